#pragma once
// A users file as a first start leaves it: the group of administrators with every right and its
// one user "admin" (password "Secret12").
#include <filesystem>
#include <string>

#include "archive/dy_user_manager.h"

namespace qv::test {

// Writes the users file, making its folder when missing.
inline void WriteAdministratorUsersFile(const std::string& file_name) {
  std::filesystem::create_directories(std::filesystem::path(file_name).parent_path());
  TDY_UserManager users(file_name);
  users.AddGroup({1, "Admins", static_cast<uint16_t>((1u << UserRightCount) - 1)});
  TDY_User admin;
  admin.UserID = 1, admin.UserName = "admin", admin.Password = "Secret12", admin.GroupID = 1;
  users.AddUser(admin);
  users.SaveGroups();
  users.SaveUsers();
}

}  // namespace qv::test
