#pragma once
// POSIX ACLs as the system stores them in a file's attributes, made by tests without the acl
// tools: a header of version 2, then per entry its tag, permissions and id, little-endian.
#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/byte_order.h"

namespace qv::test {

struct TAclEntry {
  uint16_t tag, perm;
  uint32_t id;
};
constexpr uint16_t UserObj = 0x01, NamedUser = 0x02, GroupObj = 0x04, NamedGroup = 0x08, Mask = 0x10, Other = 0x20;

inline std::string Acl(const std::vector<TAclEntry>& entries, uint32_t version = 2) {
  std::vector<uint8_t> bytes(4 + 8 * entries.size());
  PutLE32(bytes.data(), version);
  for (size_t i = 0; i < entries.size(); ++i) {
    PutLE16(&bytes[4 + 8 * i], entries[i].tag);
    PutLE16(&bytes[6 + 8 * i], entries[i].perm);
    PutLE32(&bytes[8 + 8 * i], entries[i].id);
  }
  return std::string(bytes.begin(), bytes.end());
}

// Gives folder an access ACL (or a default ACL, which what is made in it takes) that lets the user
// other write (as far as mask lets it): "", else why it cannot (a file system without ACLs, a user
// unknown where the test runs).
inline std::string GiveAcl(const std::string& folder, uid_t other, uint16_t mask,
                           const char* attribute = "system.posix_acl_access") {
  const std::string acl =
      Acl({{UserObj, 7, 0}, {NamedUser, 7, other}, {GroupObj, 5, 0}, {Mask, mask, 0}, {Other, 5, 0}});
  if (::setxattr(folder.c_str(), attribute, acl.data(), acl.size(), 0) == 0) return "";
  return std::string("no ACL can be given here: ") + std::strerror(errno);
}

}  // namespace qv::test
