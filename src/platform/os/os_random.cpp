/*
 * Fills the caller's buffer with random bytes from the kernel's getrandom, calling it until every
 * requested byte is written.
 */
#include "platform/os/os_random.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/rtl/exception.h"
#include "platform/rtl/stream.h"

namespace qv {

void FillOsRandom(void* buf, size_t len) {
  auto* p = static_cast<unsigned char*>(buf);
  while (len > 0) {
    ssize_t got = getrandom(p, len, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Exception(std::string("getrandom failed: ") + SystemErrorText(errno));
    }
    // getrandom may return fewer bytes than asked, so the next pass asks only for the rest.
    p += got;
    len -= static_cast<size_t>(got);
  }
}

}  // namespace qv
