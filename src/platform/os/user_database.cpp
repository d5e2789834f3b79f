#include "platform/os/user_database.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace qv {

namespace {

// Calls lookup with a buffer that grows while it answers ERANGE: its answer.
template <class TLookup>
int WithBuffer(const TLookup& lookup) {
  const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 16384);
  int err = 0;
  while ((err = lookup(buf)) == ERANGE && buf.size() < (1u << 20)) buf.resize(buf.size() * 2);
  return err;
}

TAccountEntry ToEntry(const struct passwd& pw) {
  return {pw.pw_name ? pw.pw_name : "", pw.pw_uid, pw.pw_gid, pw.pw_dir ? pw.pw_dir : ""};
}

// Guards the C library's one walk through the accounts (setpwent, getpwent_r, endpwent), which all
// threads share. Taken alone, never with another lock.
std::mutex AccountWalk;

class TSystemUserDatabase : public TUserDatabase {
public:
  std::optional<TAccountEntry> Account(uid_t uid) const override {
    std::optional<TAccountEntry> entry;
    WithBuffer([&](std::vector<char>& buf) {
      struct passwd pw {};
      struct passwd* found = nullptr;
      const int err = ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
      if (err == 0 && found) entry = ToEntry(*found);
      return err;
    });
    return entry;
  }

  std::optional<TGroupEntry> Group(gid_t gid) const override {
    std::optional<TGroupEntry> entry;
    WithBuffer([&](std::vector<char>& buf) {
      struct group gr {};
      struct group* found = nullptr;
      const int err = ::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found);
      if (err == 0 && found) {
        entry = TGroupEntry{found->gr_name ? found->gr_name : "", found->gr_gid, {}};
        for (char** member = found->gr_mem; member && *member; ++member) entry->Members.push_back(*member);
      }
      return err;
    });
    return entry;
  }

  std::vector<TAccountEntry> Accounts() const override {
    const std::lock_guard<std::mutex> walk(AccountWalk);
    std::vector<TAccountEntry> all;
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 16384);
    ::setpwent();
    for (;;) {
      struct passwd pw {};
      struct passwd* found = nullptr;
      const int err = ::getpwent_r(&pw, buf.data(), buf.size(), &found);
      if (err == ERANGE && buf.size() < (1u << 20)) {
        buf.resize(buf.size() * 2);
        continue;
      }
      if (err != 0 || !found) break;
      all.push_back(ToEntry(*found));
    }
    ::endpwent();
    return all;
  }
};

// Never destroyed: locks held in objects of static lifetime look at the database as the program
// exits.
const TUserDatabase* const SystemUserDatabase = new TSystemUserDatabase();
std::atomic<const TUserDatabase*> InUse{nullptr};

}  // namespace

const TUserDatabase& UserDatabase() {
  const TUserDatabase* database = InUse.load();
  return database ? *database : *SystemUserDatabase;
}

void SetUserDatabase(const TUserDatabase* database) { InUse.store(database); }

bool IsPrivateGroup(gid_t group, uid_t user, const TUserDatabase& database) {
  const auto account = database.Account(user);
  if (!account || account->Gid != group) return false;
  const auto entry = database.Group(group);
  if (!entry || entry->Name != account->Name) return false;
  for (const std::string& member : entry->Members)
    if (member != account->Name) return false;
  // The member list leaves out the accounts whose primary group it is.
  for (const TAccountEntry& other : database.Accounts())
    if (other.Gid == group && other.Uid != user) return false;
  return true;
}

}  // namespace qv
