#pragma once
// A user database of the test's own, in the system's place while the object lives: this user
// (its effective user id) as the account "me", whose primary group is its private group "me",
// with its home where the test says; the test adds other accounts and groups, or changes these.
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/os/user_database.h"

namespace qv::test {

class FakeUserDatabase : public TUserDatabase {
public:
  // group: this user's primary group (the group of the folders the test makes, as a rule).
  explicit FakeUserDatabase(const std::string& home, gid_t group = ::getegid()) {
    accounts.push_back({"me", ::geteuid(), group, home});
    groups.push_back({"me", group, {}});
    SetUserDatabase(this);
  }
  ~FakeUserDatabase() override { SetUserDatabase(nullptr); }
  FakeUserDatabase(const FakeUserDatabase&) = delete;
  FakeUserDatabase& operator=(const FakeUserDatabase&) = delete;

  std::optional<TAccountEntry> Account(uid_t uid) const override {
    for (const TAccountEntry& a : accounts)
      if (a.Uid == uid) return a;
    return std::nullopt;
  }
  std::optional<TGroupEntry> Group(gid_t gid) const override {
    for (const TGroupEntry& g : groups)
      if (g.Gid == gid) return g;
    return std::nullopt;
  }
  std::vector<TAccountEntry> Accounts() const override { return accounts; }

  TAccountEntry& Me() { return accounts.front(); }
  TGroupEntry& MyGroup() { return groups.front(); }

  std::vector<TAccountEntry> accounts;
  std::vector<TGroupEntry> groups;
};

}  // namespace qv::test
