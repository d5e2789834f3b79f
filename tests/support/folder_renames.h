#pragma once
// The names that files were renamed to inside one folder while the watch lives, in order, as
// the kernel reports them. Every atomic rewrite ends in one such rename, so this tells how often
// a stored file was rewritten, without a hook in the program.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test {

class FolderRenames {
public:
  explicit FolderRenames(const std::string& folder) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The kernel merges an event with the one queued before it when both are alike, cookie
    // aside: the names renamed from, which differ, keep the renames to one name apart.
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO) < 0)
      throw std::runtime_error("cannot watch " + folder);
  }
  ~FolderRenames() { ::close(fd_); }
  FolderRenames(const FolderRenames&) = delete;
  FolderRenames& operator=(const FolderRenames&) = delete;

  // The names renamed to since the last call. A rename has reached the queue when it returns.
  std::vector<std::string> Take() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->mask & IN_Q_OVERFLOW) throw std::runtime_error("too many renames to follow");
        if ((e->mask & IN_MOVED_TO) && e->len > 0) names.emplace_back(e->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return names;
  }

private:
  int fd_ = -1;
};

}  // namespace qv::test
