/*
 * Drives the archive's administration dialogs (user and group administration, user editing,
 * options, about box) as a user would, and checks what they leave behind. Each TModalDriver takes
 * a list of steps; each step runs once on the next modal form that opens, clicking and typing into
 * it. Results are read back from the user manager, from a fresh manager that rereads the users
 * file, from the decrypted audit trail, from the captured message boxes and from the files on
 * disk. The fixtures set global hooks (dialog factories, audit service, print sink, common-dialog
 * script) in their constructors and clear them in their destructors, so no test sees another's
 * hooks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "archive/archive_options.h"
#include "archive/archive_start.h"
#include "archive/dy_audit_manager.h"
#include "archive/dy_crypt.h"
#include "archive/dy_user_manager.h"
#include "archive/forms/d52_dossaly_about_box.h"
#include "archive/forms/d53_dossaly_options.h"
#include "archive/forms/d55_edit_user.h"
#include "archive/forms/d56_edit_group.h"
#include "archive/forms/d59_admin_user.h"
#include "archive/forms/d68_print_user_data.h"
#include "archive_test_support.h"
#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "base/resource_locale.h"
#include "controls/sty_check_list.h"
#include "controls/sty_spin_edit.h"
#include "crypto/openssl_tool.h"
#include "../support/modal_driver.h"
#include "platform/gui/folder_dialog.h"
#include "platform/gui/printers.h"
#include "platform/gui/user_input.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"
#include "shell/std_dialog_form.h"
#include "support/answer_box.h"
#include "support/english_texts.h"
#include "support/file_size_limit.h"
#include "support/pdf_text.h"

namespace qv {
namespace {

using test::TModalDriver;

// Each line of the trail file is decrypted and parsed. A line that fails to parse is reported but
// still pushed as a default event, so the count always equals the number of lines.
std::vector<TDY_AuditEvent> TrailEvents(const std::string& file_name) {
  std::vector<TDY_AuditEvent> events;
  for (const std::string& line : ReadAuditFileLines(file_name)) {
    TDY_AuditEvent event;
    EXPECT_TRUE(ParseAuditLine(ArchiveCrypt().Decrypt(line), event)) << line;
    events.push_back(event);
  }
  return events;
}

// A check box takes clicks on its box and its caption only.
void Tick(TControl* box) { UserClick(box, TPoint{7, box->Height() / 2}); }

// The click first gives the edit the focus; without it the retyped text would go to whichever
// control held the focus before.
void Retype(TControl* edit, const std::string& text) {
  UserClick(edit);
  UserRetype(edit, text);
}

// Holds the users file in a temporary folder, with the trail as audit service, the real user and
// group dialogs behind the factory hooks, and printing captured into printed instead of sent to a
// printer.
class AdminDialogs : public ::testing::Test {
protected:
  AdminDialogs() {
    InitializeGui();
    // The members are built before this body runs, so the folder already exists when the users
    // file is named inside it.
    UsersFile = folder.File("Users.dat");
    AuditTrail = &trail;
    InstallAuditService(&trail);
    CreateEditUserDialog = CreateD55EditUser;
    CreateAdminUserDialog = CreateD59AdminUser;
    CreateAdminGroupDialog = CreateD58AdminGroup;
    CreateEditGroupDialog = CreateD56EditGroup;
    // The lambda keeps this fixture's address, so the hook is cleared again in the destructor
    // before the fixture is freed.
    PrintUserSheet = [this](const std::vector<TUserSheetPage>& pages) { printed = pages; };
  }
  // Clears every hook the constructor set, and any common-dialog script a test installed, so that
  // no later test calls into a freed fixture.
  ~AdminDialogs() override {
    InstallAuditService(nullptr);
    AuditTrail = nullptr;
    CreateEditUserDialog = nullptr;
    CreateAdminUserDialog = nullptr;
    CreateAdminGroupDialog = nullptr;
    CreateEditGroupDialog = nullptr;
    PrintUserSheet = nullptr;
    SetCommonDialogUser(nullptr);
  }

  // The three default groups; chef administers, ann is a user, rea a reader. Keys are present,
  // so no key is generated unless a test removes one.
  void MakeUsers(const std::string& current) {
    // The groups come first, so group ids 1 to 3 exist before the users refer to them.
    manager.AddDefaultGroups();
    // Ids 1, 2 and 3 go to the three users in list order; later tests reach the second user as
    // EditUser(2) and as User(1).
    int32_t id = 1;
    for (auto [name, group] : {std::pair{"chef", 1}, {"ann", 2}, {"rea", 3}}) {
      TDY_User u;
      u.UserID = id++;
      u.UserName = name;
      u.Password = "Secret12";
      u.FirstName = name == std::string("ann") ? "Ann" : "First";
      u.SurName = "Lee";
      u.GroupID = group;
      u.RSAPrivateKey = "30";
      u.RSAPublicKey = "30";
      manager.AddUser(u);
    }
    // Both files are written before the current user is chosen, so a fresh TDY_UserManager rereads
    // the same three users and three groups.
    manager.SaveGroups();
    manager.SaveUsers();
    manager.SetCurrentUser(current);
  }
  // Reads back every event written so far, in order.
  std::vector<TDY_AuditEvent> Events() { return TrailEvents(trail.FileName()); }

  TArchiveTestFolder folder;
  TCapturedBoxes boxes;
  TDY_AuditManager trail;
  TDY_UserManager manager;
  std::vector<TUserSheetPage> printed;
};

// The administrator opens the list; the first entry cannot be deleted, the second can. Editing the
// second user shows group index 1, the zero-based place of group 2, with OK disabled until a field
// changes.
TEST_F(AdminDialogs, AnAdministratorEditsAUserChosenInTheList) {
  MakeUsers("chef");
  TModalDriver driver({[](TForm&) {
                         ASSERT_NE(D59_AdminUser, nullptr);
                         EXPECT_EQ(D59_AdminUser->UserListBox->Count(), 3);
                         UserClickListItem(D59_AdminUser->UserListBox, 0);
                         EXPECT_FALSE(D59_AdminUser->DeleteUserButton->Enabled());  // the first user stays
                         UserClickListItem(D59_AdminUser->UserListBox, 1);
                         EXPECT_TRUE(D59_AdminUser->DeleteUserButton->Enabled());
                         UserClick(D59_AdminUser->EditUserButton);
                       },
                       [](TForm&) {
                         ASSERT_NE(D55_EditUser, nullptr);
                         EXPECT_EQ(D55_EditUser->UserIDNameEdit->Text(), "ann");
                         EXPECT_EQ(D55_EditUser->GroupComboBox->ItemIndex(), 1);
                         EXPECT_FALSE(D55_EditUser->OkButton->Enabled());
                         Retype(D55_EditUser->FirstNameEdit, "Anna");
                         UserClick(D55_EditUser->OkButton);
                       }});
  manager.AdminUsers();
  // Done equal to Count proves that every scripted step ran, so no expected dialog was skipped.
  EXPECT_EQ(driver.Done(), driver.Count());
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Kind, TAuditKind::UserChanged);
  EXPECT_EQ(events[0].Subject, "ann");
  // The comment names the field, the old value and the new value in that order, as the resource
  // texts join them.
  EXPECT_EQ(events[0].Comment, LoadResString("umg_FirstNameChanged") + " " + LoadResString("umg_From") + ": Ann " +
                                   LoadResString("umg_To") + ": Anna");
  // A fresh manager reads the file, which proves the change was saved and not only held in memory.
  TDY_UserManager reread;
  EXPECT_EQ(reread.User(1).FirstName, "Anna");
}

// Changing a field and changing it back leaves the record as it was: EditUser returns false and
// writes no event.
TEST_F(AdminDialogs, TypingAFieldBackToItsOldValueStoresNothing) {
  MakeUsers("chef");
  TModalDriver driver({[](TForm&) {
    Retype(D55_EditUser->SurNameEdit, "Lea");
    Retype(D55_EditUser->SurNameEdit, "Lee");
    UserClick(D55_EditUser->OkButton);
  }});
  EXPECT_FALSE(manager.EditUser(2));
  EXPECT_EQ(driver.Done(), 1u);
  EXPECT_TRUE(Events().empty());
}

// The second user, without the administration right, gets the edit dialog for himself at once,
// with every field but the passwords disabled.
TEST_F(AdminDialogs, AUserWithoutTheAdministrationRightChangesOnlyHisPassword) {
  MakeUsers("ann");
  TModalDriver driver({[](TForm& f) {
    ASSERT_EQ(&f, D55_EditUser);  // no user list
    EXPECT_EQ(D55_EditUser->UserIDNameEdit->Text(), "ann");
    for (TControl* c : std::initializer_list<TControl*>{D55_EditUser->UserIDNameEdit, D55_EditUser->FirstNameEdit,
                                                        D55_EditUser->SurNameEdit, D55_EditUser->CompanyEdit,
                                                        D55_EditUser->EmailEdit, D55_EditUser->GroupComboBox})
      EXPECT_FALSE(c->Enabled());
    Retype(D55_EditUser->PasswordEdit1, "Neues123");
    Retype(D55_EditUser->PasswordEdit2, "Neues123");
    UserClick(D55_EditUser->OkButton);
  }});
  manager.AdminUsers();
  EXPECT_EQ(driver.Done(), 1u);
  // The new password is checked through the manager, and the single event names a password change.
  EXPECT_TRUE(manager.CheckPassword("ann", "Neues123"));
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Comment, LoadResString("umg_PasswdChanged"));

  // The groups are not his to change.
  manager.AdminGroups();
  // The refusal names the missing right in brackets. No dialog opens, as the driver's single step
  // is already spent, and the trail stays at one event.
  EXPECT_EQ(boxes.Texts,
            std::vector<std::string>{LoadResString("umg_ActionNotAllowed") + " [" + LoadResString("ua_IsAdmin") + "]"});
  EXPECT_EQ(Events().size(), 1u);
}

// New and Delete are each reached from the list. The new user's group starts at index 1, the
// second group.
TEST_F(AdminDialogs, NewAndDeleteRunFromTheUserList) {
  MakeUsers("chef");
  TModalDriver driver({[](TForm&) { UserClick(D59_AdminUser->NewUserButton); },
                       [](TForm&) {
                         EXPECT_EQ(D55_EditUser->GroupComboBox->ItemIndex(), 1);  // the second group
                         for (auto [edit, text] : {std::pair{D55_EditUser->UserIDNameEdit, "Ann"},
                                                   {D55_EditUser->PasswordEdit1, "Geheim12"},
                                                   {D55_EditUser->PasswordEdit2, "Geheim12"},
                                                   {D55_EditUser->FirstNameEdit, "Ann"},
                                                   {D55_EditUser->SurNameEdit, "Berg"}})
                           Retype(edit, text);
                         UserClick(D55_EditUser->OkButton);
                       },
                       // Without a selection, delete asks for one.
                       [](TForm&) { UserClick(D59_AdminUser->DeleteUserButton); },
                       [](TForm& f) {
                         // The request for a selection comes as a modal form the driver sees,
                         // while the delete confirmation later goes to the captured boxes.
                         EXPECT_EQ(f.Text(), LoadResString("umg_PlsSelectUser"));
                         UserClickListItem(D59_AdminUser->UserListBox, 3);
                         UserClick(D59_AdminUser->DeleteUserButton);
                       }});
  // The name differs from an existing one only in capitals and is still accepted.
  manager.AdminUsers();  // "Ann" differs from "ann" only in capitals: accepted
  ASSERT_EQ(manager.UserCount(), 4);
  EXPECT_EQ(manager.User(3).UserName, "Ann");
  // The new user takes the next id, 4, after the three made by MakeUsers.
  EXPECT_EQ(manager.User(3).UserID, 4);
  // No key was typed, so a key pair was generated for the new user.
  EXPECT_FALSE(manager.User(3).RSAPublicKey.empty());
  // The confirmation box is answered OK by the captured boxes, so the user at index 3 is deleted.
  manager.AdminUsers();  // the confirmation answers OK
  EXPECT_EQ(driver.Done(), driver.Count());
  EXPECT_EQ(boxes.Texts, std::vector<std::string>{LoadResString("umg_ConfirmDelUser")});
  EXPECT_EQ(manager.UserCount(), 3);
  const auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].Kind, TAuditKind::UserAdded);
  EXPECT_EQ(events[0].Comment, LoadResString("umg_Group") + ": " + LoadResString("ug_User"));
  EXPECT_EQ(events[1].Kind, TAuditKind::UserDeleted);
  EXPECT_EQ(events[1].Subject, "Ann");
  // A fresh manager also counts three users, so the deletion reached the file.
  EXPECT_EQ(TDY_UserManager().UserCount(), 3);
}

// The administrator edits his own record and tries to move into the second group. OK brings up a
// message while the edit dialog stays open; Cancel then ends it with the group kept and no event.
TEST_F(AdminDialogs, TheLastAdministratorCannotLeaveTheAdministrators) {
  MakeUsers("ann");  // ann may not administer, but chef is the only administrator
  manager.SetCurrentUser("chef");
  TModalDriver driver({[](TForm&) {
                         UserClick(D55_EditUser->GroupComboBox);
                         // Down and Return in the opened list pick the next group, index 1.
                         UserKey(VK_DOWN);
                         UserKey(VK_RETURN);
                         EXPECT_EQ(D55_EditUser->GroupComboBox->ItemIndex(), 1);
                         UserClick(D55_EditUser->OkButton);
                       },
                       [](TForm& f) {
                         EXPECT_EQ(f.Text(), LoadResString("umg_AdminNeeded"));  // still open
                         UserClick(D55_EditUser->CancelButton);
                       }});
  EXPECT_FALSE(manager.EditUser(1));
  EXPECT_EQ(driver.Done(), 2u);
  EXPECT_EQ(manager.User(0).GroupID, 1);
  EXPECT_TRUE(Events().empty());
}

// Rights are ticked through the check list. The first group's administration item is disabled, so
// a click on it changes nothing.
TEST_F(AdminDialogs, GroupRightsAreTickedAndTheFirstGroupKeepsAdministration) {
  MakeUsers("chef");
  // The click lands 8 pixels in from the item's left edge, on its check box; a click on the
  // caption would not be counted.
  auto click_item = [](int index) {
    TStyCheckList* list = D56_EditGroup->GroupPermissionsCheckListBox;
    const TRect r = list->ItemRect(index);
    UserClick(list, TPoint{r.Left + 8, (r.Top + r.Bottom) / 2});
  };
  // The first edit click has no selection, so the next step gets the request for a group as a form
  // of its own.
  TModalDriver driver({[](TForm&) { UserClick(D58_AdminGroup->EditGroupButton); },
                       [](TForm& f) {
                         EXPECT_EQ(f.Text(), LoadResString("umg_PlsSelectGroup"));
                         UserClickListItem(D58_AdminGroup->GroupListBox, 2);
                         UserClick(D58_AdminGroup->EditGroupButton);
                       },
                       [&](TForm&) {
                         // The third entry of the list shows group id 3.
                         EXPECT_EQ(D56_EditGroup->GroupIDEdit->Text(), "3");
                         EXPECT_FALSE(D56_EditGroup->GroupPermissionsCheckListBox->ItemChecked(urShowAuditLog));
                         click_item(urShowAuditLog);
                         Retype(D56_EditGroup->GroupNameEdit, "Auditors");
                         UserClick(D56_EditGroup->OKButton);
                       },
                       [](TForm&) {
                         UserClickListItem(D58_AdminGroup->GroupListBox, 0);
                         UserClick(D58_AdminGroup->EditGroupButton);
                       },
                       [&](TForm&) {
                         EXPECT_FALSE(D56_EditGroup->GroupPermissionsCheckListBox->ItemEnabled(urIsAdmin));
                         click_item(urIsAdmin);  // refused: the item is disabled
                         EXPECT_TRUE(D56_EditGroup->GroupPermissionsCheckListBox->ItemChecked(urIsAdmin));
                         UserClick(D56_EditGroup->CancelButton);
                       }});
  // Two runs of the group administration: the first edits the third group, the second tries the
  // first group.
  manager.AdminGroups();
  manager.AdminGroups();
  EXPECT_EQ(driver.Done(), driver.Count());
  // Only the audit-log bit is set, so the third group held no other right before; 1u <<
  // urShowAuditLog is that single bit.
  EXPECT_EQ(manager.Group(2).Rights, 1u << urShowAuditLog);
  EXPECT_EQ(manager.Group(2).GroupName, "Auditors");
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Kind, TAuditKind::GroupChanged);
  EXPECT_EQ(events[0].Subject, "Auditors");
  EXPECT_EQ(TDY_UserManager().Group(2).Rights, 1u << urShowAuditLog);
}

// Button1 hands the sheet's pages to the captured print hook. One page of 3 + 3 * 7 = 24 lines
// comes out, three lines plus seven for each of the three users.
TEST_F(AdminDialogs, TheUserSheetIsPrintedFromTheList) {
  MakeUsers("chef");
  TModalDriver driver({[](TForm&) { UserClick(D59_AdminUser->Button1); }});
  manager.AdminUsers();
  EXPECT_EQ(driver.Done(), 1u);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].size(), 3u + 3 * 7);

  // Thirteen users print as two jobs.
  std::vector<TUserSheetPage> pages = {TUserSheetPage(3 + 12 * 7, "x"), TUserSheetPage(3 + 7, "y")};
  const std::string pdf = folder.File("sheet.pdf");
  Printer().SetOutputFile(pdf);
  TD68_PrintUserData form(nullptr);
  const test::EnglishTexts texts;
  // Answers OK to the box naming the second job's file, and records what that box said.
  const test::TNextBoxAnswer named(folder.File("sheet-2.pdf"), "OK");  // where the second job went
  // One title is returned for each job, numbered from 1.
  const std::vector<std::string> titles = form.PrintPages(pages);
  // The output file is reset so that later prints go to the printer again.
  Printer().SetOutputFile("");
  EXPECT_EQ(titles, (std::vector<std::string>{"Dossaly_Users-1", "Dossaly_Users-2"}));
  EXPECT_TRUE(std::filesystem::exists(pdf));
  EXPECT_FALSE(named.Asked().empty());
}

// Thirteen users print as two jobs. Into the PDF file chosen in the print dialog, the second job
// goes to the file numbered after it, which is named when it is new and asked for when it exists:
// No keeps it, Yes writes it anew.
TEST_F(AdminDialogs, TheUserSheetsSecondJobGoesToAFileOfItsOwn) {
  // The ten added users make thirteen, enough for a second job. The real print form and standard
  // dialogs replace the captured hook here.
  const test::EnglishTexts texts;
  MakeUsers("chef");
  for (int32_t id = 4; id <= 13; ++id) {
    TDY_User u;
    u.UserID = id;
    u.UserName = "user" + std::to_string(id);
    u.GroupID = 2;
    manager.AddUser(u);
  }
  TStdDialogForm dialogs(nullptr);
  StdDialogForm = &dialogs;
  PrintUserSheet = PrintD68UserSheet;
  // The resolution is set to 72 for the print and put back to 300 at the end.
  Printer().SetPixelsPerInch(72);
  const std::string first = folder.File("sheet.pdf"), second = folder.File("sheet-2.pdf");
  struct Round {
    const char* answer;  // to the question about the second file; "" while it does not exist
    bool written;        // the second file, anew
  };
  // Three rounds against the second file: first it does not exist and is written; then it exists
  // and No keeps it; then Yes writes it anew.
  for (const Round& r : {Round{"", true}, Round{"No", false}, Round{"Yes", true}}) {
    SCOPED_TRACE(r.answer);
    const bool existed = std::filesystem::exists(second);
    // Once the files exist, both are set an hour back, so a rewrite is seen as a changed write
    // time.
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const std::string& f : {first, second})
      if (existed) std::filesystem::last_write_time(f, old_time);
    // The print dialog asks about the first file once it exists; the user agrees.
    std::optional<test::TNextBoxAnswer> about_first;
    // Scripts the print dialog: it sets the first file and prepares the Yes answer to the
    // overwrite question before OK, so the answer is ready when that box appears.
    SetCommonDialogUser([&](TCommonDialog& d, TCommonDialogWindow& window) {
      // No to the second file offers another one: the user takes none.
      if (dynamic_cast<TOpenDialog*>(&d)) return false;
      EXPECT_TRUE(window.SetPrintFile(first));
      about_first.emplace(first, "Yes");
      return window.PressOk();
    });
    // Before the file exists the box only tells where the job went and is answered OK.
    const test::TNextBoxAnswer about_second(second, existed ? r.answer : "OK");
    TModalDriver driver({[](TForm&) { UserClick(D59_AdminUser->Button1); }});
    manager.AdminUsers();
    EXPECT_EQ(driver.Done(), 1u);
    SetCommonDialogUser(nullptr);
    ASSERT_TRUE(about_first);
    // The first file is asked about only in rounds where the files already existed.
    EXPECT_EQ(!about_first->Asked().empty(), existed) << about_first->Asked();
    EXPECT_NE(std::filesystem::last_write_time(first), old_time);
    EXPECT_EQ(about_second.Asked(), Format(LoadResString(existed ? "m_OverwriteFileF" : "m_PrintedToPdfF"), second));
    EXPECT_EQ(std::filesystem::last_write_time(second) != old_time, r.written);
  }
  // The last added user appears in the second file, so that user went to the second job.
  const std::vector<std::string> text = test::PdfText(second);
  EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](const std::string& line) {
    return line.find("user13") != std::string::npos;
  })) << ::testing::PrintToString(text);
  StdDialogForm = nullptr;
  Printer().SetOutputFile("");
  Printer().SetPixelsPerInch(300);
}

// Certificates made by openssl, imported through the open dialog.
TEST_F(AdminDialogs, CertificatesAreImportedFromGoodFilesOnly) {
  // Without the openssl tool no certificates can be made, so the test is skipped.
  if (!test::OpensslAvailable()) GTEST_SKIP() << "openssl not installed";
  const std::string pem = folder.File("c.pem"), der = folder.File("c.der");
  // A self-signed certificate and its key; the same certificate is then written as DER and copied
  // under the extensions .cer and .txt.
  test::RunOpenssl("req -x509 -newkey rsa:1024 -nodes -keyout " + folder.File("k.pem") + " -out " + pem +
                   " -subj /CN=ann -days 1");
  test::RunOpenssl("x509 -in " + pem + " -outform DER -out " + der);
  ASSERT_TRUE(std::filesystem::exists(der));
  std::filesystem::copy_file(der, folder.File("c.cer"));
  std::filesystem::copy_file(pem, folder.File("c.txt"));
  // Two files that cannot be read as certificates, one for each of the two formats.
  WriteFileAtomic(folder.File("bad.cer"), std::string("\x30\x82\x01\x00garbage", 12));
  WriteFileAtomic(folder.File("bad.pem"), "no armour here\n");
  struct TCase {
    std::string file;
    bool stored;
    bool error;
  } cases[] = {{"c.pem", true, false},   {"c.der", true, false},   {"c.cer", true, false},
               {"bad.cer", false, true}, {"bad.pem", false, true}, {"c.txt", false, false}};
  MakeUsers("chef");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    // Each round starts the second user with no certificate, so a stored flag can only come from
    // that round's file.
    manager.User(1).HasCertificate = false;
    manager.User(1).Certificate.clear();
    boxes.Texts.clear();
    const std::string chosen = folder.File(c.file);
    SetCommonDialogUser([&](TCommonDialog& d, TCommonDialogWindow&) {
      EXPECT_EQ(d.Title, LoadResString("TD55_ReadCert"));
      // The open dialog returns the round's file as if the user had picked it.
      static_cast<TOpenDialog&>(d).FileName = chosen;
      return true;
    });
    TModalDriver driver({[&](TForm&) {
      UserClick(D55_EditUser->BtnChangeCertificate);
      EXPECT_EQ(D55_EditUser->CheckBox1->Checked(), c.stored);
      // OK is disabled unless a certificate loaded, so after a failure the click does nothing and
      // Cancel closes the dialog.
      UserClick(D55_EditUser->OkButton);  // disabled unless something loaded
      if (!c.stored) UserClick(D55_EditUser->CancelButton);
    }});
    // EditUser returns true exactly when the certificate was taken and saved.
    EXPECT_EQ(manager.EditUser(2), c.stored);
    EXPECT_EQ(manager.User(1).HasCertificate, c.stored);
    ASSERT_EQ(boxes.Texts.size(), c.error ? 1u : 0u);
    if (c.error) {
      // The message starts with the read-error text followed by " [" and the reason.
      EXPECT_EQ(boxes.Texts[0].rfind(LoadResString("DY_ErrorReadCert") + " [", 0), 0u) << boxes.Texts[0];
    }
  }
  // The stored certificate comes back into the dialog.
  TModalDriver driver({[](TForm&) {
    EXPECT_TRUE(D55_EditUser->CheckBox1->Checked());
    EXPECT_FALSE(D55_EditUser->GetCertificateText().empty());
    UserClick(D55_EditUser->CancelButton);
  }});
  // The file still holds the certificate of the last round that stored one, and it is put back
  // into memory for the dialog to show.
  manager.User(1).HasCertificate = true;
  manager.User(1).Certificate = TDY_UserManager().User(1).Certificate;
  EXPECT_FALSE(manager.EditUser(2));
  EXPECT_TRUE(boxes.Texts.empty());

  // A stored certificate the dialog cannot read is reported and kept when other fields change.
  manager.User(1).Certificate = "30 03 02 01\r\n";
  TModalDriver change({[](TForm&) {
    EXPECT_FALSE(D55_EditUser->CheckBox1->Checked());
    Retype(D55_EditUser->CompanyEdit, "Acme");
    UserClick(D55_EditUser->OkButton);
  }});
  EXPECT_TRUE(manager.EditUser(2));
  EXPECT_EQ(change.Done(), 1u);
  ASSERT_EQ(boxes.Texts.size(), 1u);
  EXPECT_EQ(boxes.Texts[0].rfind(LoadResString("DY_ErrorReadCert"), 0), 0u);
  EXPECT_TRUE(manager.User(1).HasCertificate);
  EXPECT_EQ(manager.User(1).Certificate, "30 03 02 01\r\n");
}

// Runs the options dialog with an administrator logged on, the users file in the data folder and
// the trail as audit service.
class OptionsDialog : public ::testing::Test {
protected:
  OptionsDialog() {
    InitializeGui();
    UsersFile = ArchiveDataPath + "Users.dat";
    AuditTrail = &trail;
    InstallAuditService(&trail);
  }
  // The outside folder is removed with an error code, so a failure to remove it cannot throw from
  // the destructor.
  ~OptionsDialog() override {
    std::error_code ec;
    std::filesystem::remove_all(elsewhere, ec);
    InstallAuditService(nullptr);
    AuditTrail = nullptr;
    SetCommonDialogUser(nullptr);
    // A test may have set the open-documents hook; it is cleared so later tests see none.
    AnyDocumentOpen = nullptr;
  }
  std::vector<TDY_AuditEvent> Events() { return TrailEvents(trail.FileName()); }

  TArchiveTestFolder folder;
  TCapturedBoxes boxes;
  TDY_AuditManager trail;
  TAdminLoggedOn admin;
  // A folder outside the data folder.
  std::string elsewhere = [] {
    // mkdtemp replaces the X characters and creates the folder, so each fixture gets a folder of
    // its own.
    char pattern[] = "/tmp/qv_moved_XXXXXX";
    return std::string(::mkdtemp(pattern));
  }();
};

// Every option is changed once through the dialog, then checked in the globals, in the trail and
// in a second showing.
TEST_F(OptionsDialog, OptionsAreEditedStoredAndShownAgain) {
  UseWinLogon = false;
  PwdOnStartup = true;
  PwdOnSign = true;
  AlwaysSendAlarmEmail = false;
  InactInterval = 5;
  // The interval is a fraction of a day: 15 / 1440 is 15 minutes, shown as 00:15.
  SendAlarmEmailInterval = 15.0 / 1440;
  int shown_interval = 0;
  TModalDriver driver({[&](TForm& f) {
    TD53_DossalyOptions& d = static_cast<TD53_DossalyOptions&>(f);
    // OK stays disabled until something changes.
    EXPECT_FALSE(d.OKBtn->Enabled());
    // With the Windows logon off, the start-up password box is disabled; ticking the logon enables
    // it.
    EXPECT_FALSE(d.PasswordOnStartupCheckBox->Enabled());
    EXPECT_TRUE(d.AlarmEmailDateTimePicker->Enabled());
    // The mail interval in hours and minutes; the hours stepped up with the keyboard.
    EXPECT_EQ(d.AlarmEmailDateTimePicker->ShownText(), "00:15");
    UserClick(d.AlarmEmailDateTimePicker, TPoint{6, d.AlarmEmailDateTimePicker->Height() / 2});
    // Up steps the hours, so 00:15 becomes 01:15, stored as 75 / 1440 of a day.
    UserKey(VK_UP);
    EXPECT_EQ(d.AlarmEmailDateTimePicker->ShownText(), "01:15");
    // Password on start-up off and on again: only the final state counts.
    Tick(d.UseWindowsLogonCheckBox);
    EXPECT_TRUE(d.PasswordOnStartupCheckBox->Enabled());
    EXPECT_TRUE(d.OKBtn->Enabled());
    // Two ticks return the box to where it was, so only the final state is stored and no event is
    // written for it.
    Tick(d.PasswordOnStartupCheckBox);
    Tick(d.PasswordOnStartupCheckBox);
    Tick(d.PasswordOnSignCheckBox);
    Tick(d.SendEmailOnAlarmOfflineCheckBox);
    Tick(d.SendEmailOnAlarmRecorderCheckBox);
    Tick(d.AlwaysSendAlarmEmailCheckBox);
    // Always sending the alarm mail leaves no interval to set, so the picker is disabled.
    EXPECT_FALSE(d.AlarmEmailDateTimePicker->Enabled());
    Tick(d.CheckInactTimer);
    UserClick(d.InactInterval, TPoint{10, d.InactInterval->Height() / 2});
    EXPECT_TRUE(d.InactInterval->Focused());
    UserKey(VK_UP);
    shown_interval = d.InactInterval->IntValue();
    EXPECT_GT(shown_interval, 5);
    UserClick(d.OKBtn);
  }});
  // The only event is the one for turning the signing password off.
  ASSERT_TRUE(ShowD53DossalyOptions());
  EXPECT_EQ(driver.Done(), 1u);
  EXPECT_TRUE(UseWinLogon);
  EXPECT_TRUE(PwdOnStartup);
  EXPECT_FALSE(PwdOnSign);
  EXPECT_TRUE(SendEmailOnAlarmOffline);
  EXPECT_TRUE(SendEmailOnAlarmRecorder);
  EXPECT_TRUE(AlwaysSendAlarmEmail);
  EXPECT_TRUE(UseInactTimer);
  EXPECT_EQ(InactInterval, shown_interval);
  EXPECT_NEAR(SendAlarmEmailInterval, 75.0 / 1440, 1e-9);
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Kind, TAuditKind::SignPwdOff);

  // A second showing reflects the stored values, with OK disabled again until a change; Cancel
  // makes the call return false.
  TModalDriver again({[&](TForm& f) {
    TD53_DossalyOptions& d = static_cast<TD53_DossalyOptions&>(f);
    EXPECT_TRUE(d.UseWindowsLogonCheckBox->Checked());
    EXPECT_TRUE(d.PasswordOnStartupCheckBox->Enabled());
    EXPECT_FALSE(d.PasswordOnSignCheckBox->Checked());
    EXPECT_FALSE(d.AlarmEmailDateTimePicker->Enabled());
    EXPECT_EQ(d.InactInterval->IntValue(), shown_interval);
    EXPECT_FALSE(d.OKBtn->Enabled());
    UserClick(d.CancelBtn);
  }});
  EXPECT_FALSE(ShowD53DossalyOptions());
  EXPECT_EQ(again.Done(), 1u);
}

// The minutes are typed as in every number field: digits in place of the value, a letter refused,
// a value past the limits brought within them when the field is left; OK takes what is typed.
TEST_F(OptionsDialog, TheInactivityMinutesAreTyped) {
  // Digits are kept, the letter in "1x2" is dropped, the large value is brought down to the
  // field's upper limit, and the negative one up to 0.
  const struct {
    const char* typed;
    const char* shown;  // after Tab
  } cases[] = {{"45", "45"}, {"1x2", "12"}, {"99999", "35791"}, {"-7", "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    InactInterval = 5;
    TModalDriver driver({[&](TForm& f) {
      TD53_DossalyOptions& d = static_cast<TD53_DossalyOptions&>(f);
      UserClick(d.InactInterval, TPoint{10, d.InactInterval->Height() / 2});
      ASSERT_TRUE(d.InactInterval->Focused());
      UserRetype(d.InactInterval, c.typed);
      // Any change to the text enables OK, even before the value is checked.
      EXPECT_TRUE(d.OKBtn->Enabled());
      UserKey(VK_TAB);
      EXPECT_FALSE(d.InactInterval->Focused());
      EXPECT_EQ(d.InactInterval->Text(), c.shown);
      // Typed again, and OK clicked straight from the field.
      UserClick(d.InactInterval, TPoint{10, d.InactInterval->Height() / 2});
      UserRetype(d.InactInterval, c.typed);
      // OK is clicked with the focus still in the field; the stored value is the clamped one shown
      // after Tab.
      UserClick(d.OKBtn);
    }});
    ASSERT_TRUE(ShowD53DossalyOptions());
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_EQ(InactInterval, std::stoi(c.shown));
  }
}

// The data folder with a users file, a document type folder and a large document.
void FillDataFolder(const std::string& path) {
  // The 256 KiB document lets a 64 KiB size limit fail part way through a copy.
  WriteFileAtomic(path + "Users.dat", "[Groups]\r\nNumGroups=0\r\n[Users]\r\nNumUsers=0\r\n");
  std::filesystem::create_directory(path + "Reports");
  WriteFileAtomic(path + "Reports/big.xml", std::string(256 * 1024, 'd'));
  WriteFileAtomic(path + "Reports/small.xml", "<doc/>");
  std::filesystem::create_directory(path + "Type.v2");
  WriteFileAtomic(path + "Type.v2/Type.v2-20260504.xml", "<doc/>");
}

// The move copies everything into the chosen folder and ends the dialog with OK. The old folder
// keeps its files, and a user manager made earlier follows to the new users file.
TEST_F(OptionsDialog, TheDataFolderMovesWithEverythingInIt) {
  const std::string old_path = ArchiveDataPath;
  FillDataFolder(old_path);
  const std::string target = elsewhere + "/moved";
  TDY_UserManager users;  // made before the move
  SetCommonDialogUser([&](TCommonDialog& d, TCommonDialogWindow&) {
    static_cast<TFolderDialog&>(d).Folder = target;
    return true;
  });
  // Only one step: the move closes the dialog itself, so no second form comes.
  TModalDriver driver({[](TForm& f) { UserClick(static_cast<TD53_DossalyOptions&>(f).ChangePathButton); }});
  EXPECT_TRUE(ShowD53DossalyOptions());  // the move ends the dialog with OK
  EXPECT_EQ(driver.Done(), 1u);
  EXPECT_EQ(boxes.Texts, std::vector<std::string>{LoadResString("DY_FilesCopied")});
  EXPECT_EQ(ArchiveDataPath, target + "/");
  EXPECT_EQ(UsersFile, target + "/Users.dat");
  EXPECT_EQ(ReadFileBytes(target + "/Reports/big.xml").size(), 256u * 1024);
  EXPECT_EQ(ReadFileBytes(target + "/Type.v2/Type.v2-20260504.xml"), "<doc/>");
  EXPECT_TRUE(std::filesystem::exists(old_path + "Reports/big.xml"));  // the old folder stays as it was
  // The users file follows at once.
  EXPECT_EQ(users.FileName(), target + "/Users.dat");
}

// A folder that holds files of the archive's names already is written over only after a question
// naming it and one of them: No keeps both folders as they were, Yes moves into it; what else it
// holds stays.
TEST_F(OptionsDialog, AMoveOntoFilesOfTheSameNamesAsksFirst) {
  // The question names the folder and one of its clashing files. No leaves both folders as they
  // were and returns to the dialog; Yes overwrites the clashing file, and Notes.txt stays in
  // either case.
  const test::EnglishTexts texts;
  const std::string old_path = ArchiveDataPath;
  FillDataFolder(old_path);
  const std::string target = elsewhere + "/used";
  std::filesystem::create_directories(target + "/Reports");
  WriteFileAtomic(target + "/Reports/small.xml", "theirs");
  WriteFileAtomic(target + "/Notes.txt", "mine");
  SetCommonDialogUser([&](TCommonDialog& d, TCommonDialogWindow&) {
    static_cast<TFolderDialog&>(d).Folder = target;
    return true;
  });
  for (const std::string answer : {"No", "Yes"}) {
    SCOPED_TRACE(answer);
    const bool moved = answer == "Yes";
    const test::TNextBoxAnswer question(target, answer);
    TModalDriver driver({[](TForm& f) { UserClick(static_cast<TD53_DossalyOptions&>(f).ChangePathButton); },
                         [&](TForm& f) {
                           TD53_DossalyOptions& d = static_cast<TD53_DossalyOptions&>(f);
                           EXPECT_EQ(d.DYPathEdit->Text(), old_path);
                           UserClick(d.CancelBtn);
                         }});
    EXPECT_EQ(ShowD53DossalyOptions(), moved);
    // After No the dialog stays open, so a second step cancels it; after Yes it closes on its own.
    EXPECT_EQ(driver.Done(), moved ? 1u : 2u);
    EXPECT_NE(question.Asked().find("Reports/small.xml"), std::string::npos) << question.Asked();
    EXPECT_EQ(ArchiveDataPath, moved ? target + "/" : old_path);
    EXPECT_EQ(ReadFileBytes(target + "/Reports/small.xml"), moved ? "<doc/>" : "theirs");
    EXPECT_EQ(ReadFileBytes(target + "/Notes.txt"), "mine");
  }
}

// The program's texts in one of its shipped languages, the common dialogs' included, while it
// lives.
class ShippedLanguage {
public:
  // Points the resource loader at the shipped resources of the source tree, switches the locale
  // and installs the common dialogs' texts. The destructor undoes these steps in reverse order.
  explicit ShippedLanguage(uint32_t locale) {
    TResourceLanguageSetup setup;
    setup.ModuleFile = std::string(QV_SOURCE_DIR) + "/res/quarvel";
    setup.ProgramFile = setup.ModuleFile;
    SetResourceLanguageSetup(setup);
    EXPECT_TRUE(SetResourceLocale(locale, false));
    InstallCommonDialogTexts();
  }
  ~ShippedLanguage() {
    SetCommonDialogTextProc(nullptr);
    SetResourceLocale(0, false);
    ResetResourceLanguageSetup();
  }
  // Copying is disabled, as two copies would both reset the same global language settings when
  // they end.
  ShippedLanguage(const ShippedLanguage&) = delete;
  ShippedLanguage& operator=(const ShippedLanguage&) = delete;
};

constexpr uint32_t German = 0x0407, English = 0x0409;

// Another program's data folder or a folder inside its home is refused at once, before any
// question about its files, and so is the data folder under another name (a link), as what it
// is, and a folder whose lock file cannot be used, as nothing copied; the dialog stays open on the
// old folder and the other folders stay as they were.
TEST_F(OptionsDialog, AFolderAnotherProgramUsesIsNotMovedInto) {
  namespace fs = std::filesystem;
  // Each refused folder is tried in English and in German. The dialog always stays open on the old
  // folder, and after the loop none of the refused folders has received a file.
  const std::string old_path = ArchiveDataPath;
  FillDataFolder(old_path);
  const std::string theirs = elsewhere + "/theirs/", their_home = elsewhere + "/home/", odd = elsewhere + "/odd/";
  fs::create_directories(theirs);
  fs::create_directories(their_home + "Reports");
  // A folder stands where the lock file would go, so the lock file cannot be used there.
  fs::create_directories(odd + DataLockFileName);
  WriteFileAtomic(theirs + "Users.dat", "theirs");
  fs::create_directory_symlink(old_path, elsewhere + "/link");
  TFolderLock other, other_home;
  // Another holder locks one folder as a data folder and another as a home, as a second running
  // program would.
  ASSERT_EQ(other.Lock(theirs, DataLockFileName), TFolderLock::TResult::Locked);
  ASSERT_EQ(other_home.Lock(their_home, HomeLockFileName), TFolderLock::TResult::Locked);
  // The texts are built lazily, so LoadResString runs only after the round's ShippedLanguage has
  // switched the locale.
  const auto text = [](const char* key, const std::string& a, const std::string& b = "") {
    return [=] { return b.empty() ? Format(LoadResString(key), a) : Format(LoadResString(key), a, b); };
  };
  const struct {
    uint32_t locale;
    std::string target;
    std::function<std::string()> text;
    std::string word;  // shown in that language only
  } cases[] = {
      {English, theirs, text("DY_FolderInUse", theirs), "nothing has been copied"},
      {German, theirs, text("DY_FolderInUse", theirs), "nichts dorthin kopiert"},
      {English, their_home + "Reports/", text("DY_FolderInsideInUse", their_home + "Reports/", their_home),
       "lies in the folder"},
      {German, their_home + "Reports/", text("DY_FolderInsideInUse", their_home + "Reports/", their_home),
       "liegt im Ordner"},
      {English, elsewhere + "/link/", text("D53_AlreadyDataFolderF", elsewhere + "/link/"),
       "is the data folder already"},
      {German, elsewhere + "/link/", text("D53_AlreadyDataFolderF", elsewhere + "/link/"),
       "ist bereits der Datenordner"},
      {English, odd,
       [&] {
         return Format(LoadResString("DY_LockFileUnusable"), odd + DataLockFileName, std::string("it is a folder"));
       },
       "Nothing has been copied"},
      {German, odd,
       [&] {
         return Format(LoadResString("DY_LockFileUnusable"), odd + DataLockFileName, std::string("sie ist ein Ordner"));
       },
       "nichts dorthin kopiert"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " " + std::to_string(c.locale));
    const ShippedLanguage language(c.locale);
    boxes.Texts.clear();
    SetCommonDialogUser([&](TCommonDialog& d, TCommonDialogWindow&) {
      static_cast<TFolderDialog&>(d).Folder = c.target;
      return true;
    });
    TModalDriver driver({[](TForm& f) { UserClick(static_cast<TD53_DossalyOptions&>(f).ChangePathButton); },
                         [&](TForm& f) {
                           TD53_DossalyOptions& d = static_cast<TD53_DossalyOptions&>(f);
                           EXPECT_EQ(d.DYPathEdit->Text(), old_path);
                           UserClick(d.CancelBtn);
                         }});
    EXPECT_FALSE(ShowD53DossalyOptions());
    EXPECT_EQ(driver.Done(), 2u);
    // The box shows exactly the expected text in the round's language.
    EXPECT_EQ(boxes.Texts, std::vector<std::string>{c.text()});
    // The word occurs only in that language's text, which proves the translation was used rather
    // than a fallback.
    EXPECT_NE(c.text().find(c.word), std::string::npos) << c.text();
    EXPECT_EQ(ArchiveDataPath, old_path);
  }
  EXPECT_EQ(ReadFileBytes(theirs + "Users.dat"), "theirs");
  EXPECT_FALSE(fs::exists(theirs + "Reports"));
  EXPECT_FALSE(fs::exists(their_home + "Reports/Users.dat"));
  EXPECT_FALSE(fs::exists(odd + "Users.dat"));
}

// "Choose the data folder": a folder typed there that does not exist is made when Return takes
// it, and the data folder moves into it; one that cannot be made is named with the system's
// reason in the program's language, and the chooser stays open with nothing made. A folder made
// for a move that is then refused goes again.
TEST_F(OptionsDialog, AFolderTypedInTheChooserIsMadeOrSaysWhyNot) {
  namespace fs = std::filesystem;
  // A path under a plain file cannot be created, and the system's ENOTDIR reason is shown. A
  // folder made inside a locked folder is made first and removed again when the move is refused.
  const std::string old_path = ArchiveDataPath;
  FillDataFolder(old_path);
  WriteFileAtomic(elsewhere + "/plain", "a file");
  const std::string theirs = elsewhere + "/theirs/";
  fs::create_directories(theirs);
  TFolderLock other;
  ASSERT_EQ(other.Lock(theirs, DataLockFileName), TFolderLock::TResult::Locked);
  const struct {
    uint32_t locale;
    std::string typed;
    bool made;         // by the chooser
    std::string word;  // in the chooser's message, that language's only
    std::string box;   // said by the options dialog afterwards
    bool moved;
  } cases[] = {
      {German, elsewhere + "/plain/new", false, "kann nicht angelegt werden", "", false},
      {English, elsewhere + "/plain/new", false, "cannot be created", "", false},
      {English, theirs + "new/deeper", true, "",
       Format("The folder \"%s\" lies in the folder \"%s\", which another running Quarvel2 uses: nothing has been "
              "copied there.",
              theirs + "new/deeper/", theirs),
       false},
      {English, elsewhere + "/new/deeper", true, "", "The files have been copied.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed + " " + std::to_string(c.locale));
    const ShippedLanguage language(c.locale);
    boxes.Texts.clear();
    std::string asked;
    SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow&) {
      // Ctrl+A selects the field's text, so the typing replaces it instead of adding to it.
      UserKey('A', ssCtrl);  // what the field shows makes way for what is typed
      UserType(c.typed);
      // Answers OK to whatever box the Return key brings up, and records its text.
      const test::TNextBoxAnswer box("", "OK");  // any box that comes
      UserKey(VK_RETURN);
      asked = box.Asked();
      // Returning false closes the chooser without a choice; a folder taken by Return has already
      // been chosen.
      return false;  // left open, the chooser is closed without a choice
    });
    std::vector<std::function<void(TForm&)>> steps = {
        [](TForm& f) { UserClick(static_cast<TD53_DossalyOptions&>(f).ChangePathButton); }};
    if (!c.moved)
      steps.push_back([&](TForm& f) {
        TD53_DossalyOptions& d = static_cast<TD53_DossalyOptions&>(f);
        EXPECT_EQ(d.DYPathEdit->Text(), old_path);
        UserClick(d.CancelBtn);
      });
    TModalDriver driver(steps);
    EXPECT_EQ(ShowD53DossalyOptions(), c.moved);
    EXPECT_EQ(driver.Done(), steps.size());
    EXPECT_EQ(boxes.Texts, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    if (c.made) {
      EXPECT_EQ(asked, "");
    } else {
      // The message names the typed path and the system's reason in the round's language.
      EXPECT_EQ(asked, Format(LoadResString("The folder %s cannot be created: %s"), c.typed, SystemErrorText(ENOTDIR)));
      EXPECT_NE(asked.find(c.word), std::string::npos) << asked;
    }
    if (c.moved) {
      EXPECT_EQ(ArchiveDataPath, c.typed + "/");
      EXPECT_EQ(ReadFileBytes(c.typed + "/Reports/small.xml"), "<doc/>");
      // The data path is set back so the next round starts from the old folder.
      ArchiveDataPath = old_path;
    } else {
      EXPECT_EQ(ArchiveDataPath, old_path);
    }
  }
  EXPECT_EQ(ReadFileBytes(elsewhere + "/plain"), "a file");
  // The folder made for the refused move is gone again.
  EXPECT_FALSE(fs::exists(theirs + "new"));
}

// A folder typed in the chooser is the folder its path names, ".", ".." and doubled or trailing
// separators cleaned away: the archive moves there, its lock with it, and nowhere else; a path
// that names the data folder itself changes nothing and says nothing; one that names a folder
// inside it is refused under its cleaned name.
TEST_F(OptionsDialog, ATypedPathMovesTheArchiveIntoTheFolderItNames) {
  namespace fs = std::filesystem;
  // Each path is typed into the chooser and must land in the folder it names. A relative path is
  // taken from the data folder: "." is the data folder, and "../Images/../Support" is the home's
  // Support folder.
  const test::EnglishTexts english;
  const std::string users = "[Groups]\r\nNumGroups=0\r\n[Users]\r\nNumUsers=0\r\n";
  enum TSaid { Nothing, Copied, AlreadyData, Inside };
  const struct {
    std::string typed;  // "~" stands for the home holding the data folder "Dossaly"
    std::string used;   // the data folder afterwards, below the home
    TSaid said;
  } cases[] = {
      {"~/Dossaly/../Support", "Support/", Copied},
      {"~/Dossaly/../Dossaly", "Dossaly/", Nothing},
      {"~/./Dossaly//", "Dossaly/", Nothing},
      {"~/Dossaly/", "Dossaly/", Nothing},
      {".", "Dossaly/", Nothing},
      {"~/Support/", "Support/", Copied},
      {"../Images/../Support", "Support/", Copied},
      {"~/Dossaly/../New", "New/", Copied},
      {"~/link", "Dossaly/", AlreadyData},
      {"~/Dossaly/../Dossaly/Sub", "Dossaly/", Inside},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case gets its own home, so the folders moved in one case cannot affect the next.
    const std::string home = elsewhere + "/home" + std::to_string(++n);
    const std::string data = home + "/Dossaly/";
    fs::create_directories(data);
    FillDataFolder(data);
    fs::create_directories(home + "/Support");
    WriteFileAtomic(home + "/Support/readme.txt", "shipped");
    fs::create_directories(home + "/Images");
    fs::create_directory_symlink(data, home + "/link");
    ArchiveDataPath = data;
    UsersFile = data + "Users.dat";
    // The data folder's lock is taken first, so the test can check that the lock moves with the
    // archive.
    ASSERT_EQ(ArchiveDataLock.Lock(data, DataLockFileName), TFolderLock::TResult::Locked);
    std::string typed = c.typed;
    // A leading "~" becomes the case's home.
    if (typed.rfind("~", 0) == 0) typed = home + typed.substr(1);
    boxes.Texts.clear();
    SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow&) {
      UserKey('A', ssCtrl);
      UserType(typed);
      UserKey(VK_RETURN);
      return false;
    });
    const bool moved = c.said == Copied;
    std::vector<std::function<void(TForm&)>> steps = {
        [](TForm& f) { UserClick(static_cast<TD53_DossalyOptions&>(f).ChangePathButton); }};
    if (!moved)
      steps.push_back([&](TForm& f) {
        TD53_DossalyOptions& d = static_cast<TD53_DossalyOptions&>(f);
        EXPECT_EQ(d.DYPathEdit->Text(), data);
        // Nothing was moved here, so OK stays disabled.
        EXPECT_FALSE(d.OKBtn->Enabled());
        UserClick(d.CancelBtn);
      });
    TModalDriver driver(steps);
    EXPECT_EQ(ShowD53DossalyOptions(), moved);
    EXPECT_EQ(driver.Done(), steps.size());
    const std::string used = home + "/" + c.used;
    EXPECT_EQ(ArchiveDataPath, used);
    EXPECT_EQ(UsersFile, used + "Users.dat");
    // The lock now sits in the folder in use, and nowhere else.
    EXPECT_EQ(ArchiveDataLock.Folder(), used);
    EXPECT_TRUE(fs::exists(used + DataLockFileName));
    EXPECT_EQ(ReadFileBytes(used + "Users.dat"), users);
    EXPECT_EQ(ReadFileBytes(used + "Type.v2/Type.v2-20260504.xml"), "<doc/>");
    EXPECT_EQ(ReadFileBytes(data + "Users.dat"), users);  // the old folder stays as it was
    // Nothing of the archive lands anywhere else: not in the home, not in a folder it holds.
    for (const std::string other : {"", "Support/", "Images/", "New/", "Dossaly/Sub/"}) {
      if (home + "/" + other == used) continue;
      EXPECT_FALSE(fs::exists(home + "/" + other + "Users.dat")) << other;
      EXPECT_FALSE(fs::exists(home + "/" + other + DataLockFileName)) << other;
    }
    EXPECT_FALSE(fs::exists(home + "/Dossaly/Sub"));
    EXPECT_EQ(ReadFileBytes(home + "/Support/readme.txt"), "shipped");
    std::vector<std::string> said;
    if (c.said == Copied) said.push_back("The files have been copied.");
    if (c.said == AlreadyData)
      said.push_back(Format("The folder \"%s\" is the data folder already: nothing has been copied.", home + "/link/"));
    if (c.said == Inside)
      said.push_back(Format("The folder \"%s\" lies inside the data folder \"%s\": nothing has been copied.",
                            data + "Sub/", data));
    EXPECT_EQ(boxes.Texts, said);
    // Unlocking lets the next case lock its own data folder.
    ArchiveDataLock.Unlock();
  }
}

// The size limit makes the copy fail at the large file. The message names that file and the EFBIG
// reason, the partial target is removed, and the paths still point to the old folder.
TEST_F(OptionsDialog, AMoveThatFailsHalfWayKeepsTheOldFolderInUse) {
  const test::EnglishTexts english;  // the message is checked as the user reads it
  const std::string old_path = ArchiveDataPath;
  FillDataFolder(old_path);
  const std::string target = elsewhere + "/full";
  SetCommonDialogUser([&](TCommonDialog& d, TCommonDialogWindow&) {
    static_cast<TFolderDialog&>(d).Folder = target;
    return true;
  });
  TModalDriver driver({[](TForm& f) {
                         // The limit holds only while the click runs and ends with this scope,
                         // before the next step.
                         test::FileSizeLimit full(64 * 1024);  // the target fills up at the large file
                         UserClick(static_cast<TD53_DossalyOptions&>(f).ChangePathButton);
                       },
                       [&](TForm& f) {
                         TD53_DossalyOptions& d = static_cast<TD53_DossalyOptions&>(f);
                         EXPECT_EQ(d.DYPathEdit->Text(), old_path);  // still open, old folder
                         UserClick(d.CancelBtn);
                       }});
  EXPECT_FALSE(ShowD53DossalyOptions());
  EXPECT_EQ(driver.Done(), 2u);
  ASSERT_EQ(boxes.Texts.size(), 1u);
  EXPECT_EQ(boxes.Texts[0].rfind(LoadResString("D53_CopyFailed"), 0), 0u) << boxes.Texts[0];
  EXPECT_NE(boxes.Texts[0].find(target + "/Reports/big.xml\". " + SystemErrorText(EFBIG)), std::string::npos)
      << boxes.Texts[0];
  EXPECT_FALSE(std::filesystem::exists(target));  // no partial copy
  EXPECT_EQ(ArchiveDataPath, old_path);
  EXPECT_EQ(UsersFile, old_path + "Users.dat");
  EXPECT_EQ(ReadFileBytes(old_path + "Reports/big.xml"), std::string(256 * 1024, 'd'));
  EXPECT_EQ(ReadFileBytes(old_path + "Users.dat"), "[Groups]\r\nNumGroups=0\r\n[Users]\r\nNumUsers=0\r\n");
}

// While documents are open, the chooser is not shown at all and a box says why. Choosing the data
// folder itself, even written without its trailing separator, changes nothing.
TEST_F(OptionsDialog, TheDataFolderStaysWhileDocumentsAreOpenOrWhenChosenAgain) {
  const std::string old_path = ArchiveDataPath;
  FillDataFolder(old_path);
  int asked = 0;
  SetCommonDialogUser([&](TCommonDialog& d, TCommonDialogWindow&) {
    ++asked;
    static_cast<TFolderDialog&>(d).Folder = old_path.substr(0, old_path.size() - 1);  // the same folder
    return true;
  });
  bool open = true;
  AnyDocumentOpen = [&] { return open; };
  TModalDriver driver({[&](TForm& f) {
    TD53_DossalyOptions& d = static_cast<TD53_DossalyOptions&>(f);
    UserClick(d.ChangePathButton);
    EXPECT_EQ(asked, 0);
    open = false;
    UserClick(d.ChangePathButton);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(d.OKBtn->Enabled());  // nothing happened
    UserClick(d.CancelBtn);
  }});
  EXPECT_FALSE(ShowD53DossalyOptions());
  EXPECT_EQ(driver.Done(), 1u);
  EXPECT_EQ(boxes.Texts, std::vector<std::string>{LoadResString("D53_DocumentsOpen")});
  EXPECT_EQ(ArchiveDataPath, old_path);
}

// A move whose store is then refused, as the trail is full, has moved all the same: the dialog
// says so to its caller, which saves the settings naming the new folder; the options stay.
TEST_F(OptionsDialog, AFolderMovedUnderARefusedStoreIsReportedMoved) {
  // The trail is copied whole but cannot grow, so the store that follows the move is refused. The
  // move still counts: the call returns true, the dialog stays open, and the ticked option is not
  // stored.
  const std::string old_path = ArchiveDataPath;
  WriteFileAtomic(old_path + "Users.dat", "[Groups]\r\nNumGroups=0\r\n[Users]\r\nNumUsers=0\r\n");
  // The trail is the largest file: it is copied whole and can grow no further.
  trail.AddEvent(TAuditKind::DeviceData, "1", std::string(20000, 'x'));
  const std::string target = elsewhere + "/moved";
  SetCommonDialogUser([&](TCommonDialog& d, TCommonDialogWindow&) {
    static_cast<TFolderDialog&>(d).Folder = target;
    return true;
  });
  PwdOnSign = true;
  TModalDriver driver({[&](TForm& f) {
    TD53_DossalyOptions& d = static_cast<TD53_DossalyOptions&>(f);
    Tick(d.PasswordOnSignCheckBox);
    {
      // The limit equals the trail's size, so the copy fits exactly and the store's next trail
      // entry exceeds it.
      test::FileSizeLimit full(ReadFileBytes(trail.FileName()).size());
      UserClick(d.ChangePathButton);
    }
    // The dialog did not close, as mrNone shows; Cancel closes it, yet the call still reports the
    // move.
    EXPECT_EQ(d.ModalResult(), mrNone);
    UserClick(d.CancelBtn);
  }});
  EXPECT_TRUE(ShowD53DossalyOptions());
  EXPECT_EQ(driver.Done(), 1u);
  EXPECT_EQ(ArchiveDataPath, target + "/");
  EXPECT_TRUE(PwdOnSign);
  ASSERT_EQ(boxes.Texts.size(), 2u);
  EXPECT_EQ(boxes.Texts[0], LoadResString("DY_FilesCopied"));
  // The second box names the trail in the new folder and says it is too large.
  EXPECT_NE(boxes.Texts[1].find(target + "/AuditLog.dat"), std::string::npos) << boxes.Texts[1];
  EXPECT_NE(boxes.Texts[1].find("too large"), std::string::npos) << boxes.Texts[1];
}

// The about box shows the program's version, and the version text holds exactly one dot.
TEST(AboutBox, ShowsTheProgramVersion) {
  InitializeGui();
  TModalDriver driver({[](TForm& f) {
    ASSERT_EQ(&f, D52_DossalyAboutBox);
    EXPECT_EQ(f.Text(), LoadResString("D52_DossalyInfo"));
    EXPECT_NE(D52_DossalyAboutBox->Version->Text().find(ArchiveVersionText()), std::string::npos);
    UserClick(D52_DossalyAboutBox->OKButton);
  }});
  ShowD52DossalyAboutBox();
  EXPECT_EQ(driver.Done(), 1u);
  const std::string v = ArchiveVersionText();
  ASSERT_EQ(std::count(v.begin(), v.end(), '.'), 1) << v;  // major.minor
}

}  // namespace
}  // namespace qv
