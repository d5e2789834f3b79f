// The archive's writers refuse a stored text that holds a line break or another control
// character: such a text could carry keys of its own into the file (another GroupID inside a
// user's parameters, another section in the settings). Nothing is written then.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_globals.h"
#include "archive/dy_doc_type_info.h"
#include "archive/dy_user_manager.h"
#include "archive/send_mail.h"
#include "archive_test_support.h"
#include "base/res_string.h"
#include "platform/rtl/file_io.h"
#include "support/english_texts.h"

namespace qv {
namespace {

class StoredFields : public ::testing::Test {
protected:
  StoredFields() {
    UsersFile = folder.File("Users.dat");
    ArchiveIniFile = folder.File("Dossaly.ini");
  }

  // Administrators, users and readers; bob is a reader.
  void WriteUsers() {
    TDY_UserManager users;
    users.AddDefaultGroups();
    TDY_User admin;
    admin.UserID = 1, admin.UserName = "admin", admin.Password = "Secret12", admin.GroupID = 1;
    TDY_User bob;
    bob.UserID = 2, bob.UserName = "bob", bob.Password = "Bob-pw99", bob.FirstName = "Bob", bob.SurName = "Lee";
    bob.GroupID = 3;
    users.AddUser(admin);
    users.AddUser(bob);
    users.SaveGroups();
    users.SaveUsers();
  }

  test::EnglishTexts texts;
  TArchiveTestFolder folder;
  TCapturedBoxes boxes;
  TArchiveStandIns archive;
};

// Each writer with one of its fields spoiled by each kind of control character: the write is
// refused with an error that names the field (and, for the INI files, the file) but not the
// text, and the file keeps its bytes.
TEST_F(StoredFields, EveryWriterRefusesControlCharactersAndWritesNothing) {
  WriteUsers();
  TSendMail mail;
  TMailSettings settings;
  settings.Recipient = "ann@example.com";
  settings.SmtpHost = "mail.example.com";
  settings.User = "ann";
  settings.Password = "pw";
  mail.SetSettings(settings);
  mail.SaveSettings();
  TDY_DocTypeList catalogue;
  auto entry = std::make_unique<TDY_DocTypeInfo>();
  entry->ID = 1, entry->Name = "Weekly", entry->FileName = "Weekly.dyt";
  catalogue.Add(std::move(entry));
  catalogue.SaveToIni();
  TDY_DocTypeInfo type;
  type.Name = "Weekly";
  type.Title = "Cold store";
  type.Save(folder.File("Weekly.dyt"));

  using TSpoil = std::function<void(const std::string& bad)>;
  struct TWriter {
    std::string field;  // as the error names it (for the users file: up to the user's name or in it)
    std::string file;   // empty: the type file, whose error names the element
    TSpoil write;
  };
  auto user_field = [](std::string TDY_User::*field) {
    return [field](const std::string& bad) {
      TDY_UserManager users;
      users.User(1).*field = bad;
      users.SaveUsers();
    };
  };
  auto mail_field = [&](std::string TMailSettings::*field) {
    return [&mail, settings, field](const std::string& bad) {
      TMailSettings s = settings;
      s.*field = bad;
      mail.SetSettings(s);
      mail.SaveSettings();
    };
  };
  auto catalogue_field = [](std::string TDY_DocTypeInfo::*field) {
    return [field](const std::string& bad) {
      TDY_DocTypeList list;
      list.LoadFromIni();
      (*list.Get(0)).*field = bad;
      list.SaveToIni();
    };
  };
  auto type_field = [&](std::string TDY_DocTypeInfo::*field) {
    return [&, field](const std::string& bad) {
      TDY_DocTypeInfo t;
      ASSERT_TRUE(t.Load(folder.File("Weekly.dyt")));
      t.*field = bad;
      t.Save(folder.File("Weekly.dyt"));
    };
  };
  const std::string users = folder.File("Users.dat");
  const std::string email = TSendMail::SettingsFileName();
  const std::string ini = folder.File("Dossaly.ini");
  const std::vector<TWriter> writers = {
      // The users and groups by their names and the dialogs' words; a name that is itself spoiled
      // is shown with blanks for its control characters.
      {"User name of the user \"", users, user_field(&TDY_User::UserName)},
      {"Password of the user \"bob\"", users, user_field(&TDY_User::Password)},
      {"First name of the user \"bob\"", users, user_field(&TDY_User::FirstName)},
      {"Surname of the user \"bob\"", users, user_field(&TDY_User::SurName)},
      {"Company of the user \"bob\"", users, user_field(&TDY_User::Company)},
      {"E-mail of the user \"bob\"", users, user_field(&TDY_User::Email)},
      {"User information of the user \"bob\"", users, user_field(&TDY_User::UserInfo)},
      {"Signature keys of the user \"bob\"", users, user_field(&TDY_User::RSAPublicKey)},
      {"Group name of the group \"", users,
       [](const std::string& bad) {
         TDY_UserManager m;
         m.Group(2).GroupName = bad;
         m.SaveGroups();
       }},
      // The users file is saved whole: a changed group with it, or nothing.
      {"Company of the user \"bob\"", users,
       [](const std::string& bad) {
         TDY_UserManager m;
         m.Group(2).GroupName = "Staff";
         m.User(1).Company = bad;
         m.SaveGroups();
         m.SaveUsers();
       }},
      {"AlarmEmail Recipient", email, mail_field(&TMailSettings::Recipient)},
      {"AlarmEmail CCRecipients", email, mail_field(&TMailSettings::CCRecipients)},
      {"AlarmEmail Subject", email, mail_field(&TMailSettings::Subject)},
      {"AlarmEmail SenderName", email, mail_field(&TMailSettings::SenderName)},
      {"AlarmEmail SenderEmail", email, mail_field(&TMailSettings::SenderEmail)},
      {"AlarmEmail SmtpHost", email, mail_field(&TMailSettings::SmtpHost)},
      {"AlarmEmail User", email, mail_field(&TMailSettings::User)},
      {"AlarmEmail Password", email, mail_field(&TMailSettings::Password)},
      {"DocType0 Name", ini, catalogue_field(&TDY_DocTypeInfo::Name)},
      {"DocType0 FileName", ini, catalogue_field(&TDY_DocTypeInfo::FileName)},
      {"[DocTypeInfo] Title", "", type_field(&TDY_DocTypeInfo::Title)},
      {"[DocTypeInfo] Name", "", type_field(&TDY_DocTypeInfo::Name)},
  };
  const std::vector<std::string> bad_texts = {"Bob-pw99\r\nGroupID=1",    "Lee\r[Group9]", "Lee\nx=1", "Lee\tBob",
                                              std::string("Lee\0Bob", 7), "Lee\x1b",       "Lee\x7f"};
  for (const TWriter& w : writers) {
    const std::string file = w.file.empty() ? folder.File("Weekly.dyt") : w.file;
    const std::string stored = ReadFileBytes(file);
    for (const std::string& bad : bad_texts) {
      SCOPED_TRACE(w.field + " <- " + bad);
      try {
        w.write(bad);
        ADD_FAILURE() << "written";
      } catch (const Exception& e) {
        // The users file comes after the user's or group's name, the other files before their keys.
        if (w.file == users) {
          EXPECT_NE(e.Message().find(w.field), std::string::npos) << e.Message();
          EXPECT_NE(e.Message().find("\" [" + users + "]"), std::string::npos) << e.Message();
        } else {
          EXPECT_NE(e.Message().find(w.file.empty() ? w.field : w.file + " [" + w.field + "]"), std::string::npos)
              << e.Message();
        }
        if (!w.file.empty()) {
          EXPECT_EQ(e.Message().find(LoadResString("DY_FieldControlChar")), 0u) << e.Message();
        }
        EXPECT_EQ(e.Message().find(bad), std::string::npos) << "the text itself is not shown: " << e.Message();
      }
      EXPECT_EQ(ReadFileBytes(file), stored);
    }
  }
  // The password that would have added a GroupID line leaves bob a reader.
  TDY_UserManager reloaded;
  ASSERT_EQ(reloaded.UserCount(), 2);
  EXPECT_EQ(reloaded.User(1).Password, "Bob-pw99");
  EXPECT_EQ(reloaded.User(1).GroupID, 3);
  EXPECT_TRUE(boxes.Texts.empty());
}

}  // namespace
}  // namespace qv
