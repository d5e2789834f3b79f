#pragma once
// The system's user database (accounts and groups), read through one small interface, so that the
// rules that trust a folder by its owner and group can be tried on a database a test makes.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qv {

struct TAccountEntry {
  std::string Name;
  uid_t Uid = 0;
  gid_t Gid = 0;  // the primary group
  std::string Home;
};

struct TGroupEntry {
  std::string Name;
  gid_t Gid = 0;
  std::vector<std::string> Members;  // by account name; those with it as primary group are not listed
};

class TUserDatabase {
public:
  virtual ~TUserDatabase() = default;
  virtual std::optional<TAccountEntry> Account(uid_t uid) const = 0;
  virtual std::optional<TGroupEntry> Group(gid_t gid) const = 0;
  // Every account the database can list.
  virtual std::vector<TAccountEntry> Accounts() const = 0;
};

// The database in use: the system's, unless SetUserDatabase put another in its place.
const TUserDatabase& UserDatabase();
// Puts database in the system's place (nullptr: the system's again). It must outlive its use.
void SetUserDatabase(const TUserDatabase* database);

// Whether group is user's private group: the user's primary group, named as the user, and no
// other account has it, as its primary group or as a member. A folder that the common umask 002
// makes is writable by that group, and by nobody else then.
bool IsPrivateGroup(gid_t group, uid_t user, const TUserDatabase& database = UserDatabase());

}  // namespace qv
