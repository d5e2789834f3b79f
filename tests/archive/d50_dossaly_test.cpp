// The archive window as the program starts it: log-on, rights on both windows, the re-log-on
// after inactivity, the swap with the logger window, its settings file and closing.
#include "archive/forms/d50_dossaly.h"

#include "archive/forms/archive_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "archive/archive_globals.h"
#include "archive/archive_start.h"
#include "archive/dy_audit_manager.h"
#include "archive/dy_crypt.h"
#include "archive/dy_data_import.h"
#include "archive/dy_doc_type_info.h"
#include "archive/dy_user_manager.h"
#include "archive/send_mail.h"
#include "archive/forms/d51_kiro_document.h"
#include "archive/forms/d53_dossaly_options.h"
#include "archive/forms/d54_edit_document_type.h"
#include "archive/forms/d55_edit_user.h"
#include "archive/forms/d56_edit_group.h"
#include "archive/forms/d57_logon.h"
#include "archive/forms/d59_admin_user.h"
#include "archive/forms/d60_show_log.h"
#include "archive/forms/d61_select_doc_type.h"
#include "archive_test_support.h"
#include "base/archive_hooks.h"
#include "base/forms/iv_select_resource_language_dialog.h"
#include "base/idle_task_manager.h"
#include "base/ini_file2.h"
#include "base/res_string.h"
#include "comm/forms/phone_book.h"
#include "controls/sty_edit.h"
#include "support/letter_clashes.h"
#include "controls/sty_panel.h"
#include "controls/sty_tool_button.h"
#include "controls/sty_toolbar.h"
#include "datastore/channel.h"
#include "datastore/channels.h"
#include "devices/db_shell.h"
#include "devices/device.h"
#include "base/resource_locale.h"
#include "comm/recorder.h"
#include "controls/sty_check_list.h"
#include "platform/gui/actions.h"
#include "platform/gui/common_dialogs.h"
#include "platform/gui/ext_ctrls.h"
#include "platform/gui/folder_dialog.h"
#include "platform/gui/forms.h"
#include "platform/gui/graphics.h"
#include "platform/gui/mdi.h"
#include "platform/gui/menus.h"
#include "platform/gui/outline.h"
#include "platform/gui/printers.h"
#include "platform/gui/std_ctrls.h"
#include "platform/gui/user_input.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text_encoding.h"
#include "shell/appl_module.h"
#include "shell/d32_insert_dt_range.h"
#include "shell/process_window.h"
#include "shell/program_start.h"
#include "shell/qv_main_fm.h"
#include "support/answer_box.h"
#include "support/file_size_limit.h"
#include "support/pdf_text.h"
#include "support/temp_dir.h"
#include "visual/d41_setup_gl_chans.h"

namespace qv {
namespace {

struct TLogonStep {
  std::string User, Password;  // an empty user cancels
  bool Signal = false;         // SIGTERM comes while the dialog is open
};

// Runs a scripted user on the log-on dialog once it shows and has the focus where it wants it.
void ActWhenShown(std::function<void()> act, int tries = 200) {
  PostDeferredCall([act, tries] {
    const bool ready =
        D57_Logon && D57_Logon->Visible() && (!D57_Logon->ActiveControl() || D57_Logon->ActiveControl()->Focused());
    if (!ready && tries > 0) return ActWhenShown(act, tries - 1);
    act();
  });
}

// Watches the runs under the progress window that the program installed: each run adds the first
// line its window shows while the work runs ("no window" when none shows).
void WatchProgressWindows(std::vector<std::string>& seen) {
  RunUnderProgress = [&seen, run = RunUnderProgress](const std::string& text, const std::function<void()>& work) {
    ASSERT_TRUE(run);
    run(text, [&] {
      auto* window = dynamic_cast<TProcessWindow*>(ProcessWindow);
      seen.push_back(window && window->Visible() ? window->Text1Lbl->Caption() : "no window");
      work();
    });
  };
}

// Runs act once ready() holds, looking again from the event loop (the modal loops included).
void ActWhen(std::function<bool()> ready, std::function<void()> act, int tries = 100000) {
  PostDeferredCall([ready, act, tries] {
    if (!ready() && tries > 0) return ActWhen(ready, act, tries - 1);
    act();
  });
}

// Runs act on the modal window on top once it is a shown form of class T.
template <class T>
void ActOnModal(std::function<void(T*)> act) {
  const auto top_form = [] {
    TModalWindow top;
    return TopModalWindow(top) ? dynamic_cast<T*>(top.Form) : nullptr;
  };
  ActWhen([top_form] { return top_form() && top_form()->Visible(); }, [top_form, act] { act(top_form()); });
}

class TScriptedLogon : public TLogonDialogPort {
public:
  TScriptedLogon(std::deque<TLogonStep>& steps, int& shown) : inner_(CreateD57Logon()), steps_(steps), shown_(shown) {}
  void SetUserName(const std::string& name) override { inner_->SetUserName(name); }
  std::string UserText() const override { return inner_->UserText(); }
  std::string PasswordText() const override { return inner_->PasswordText(); }
  void SetCaption(const std::string& caption) override { inner_->SetCaption(caption); }
  std::string Caption() const override { return inner_->Caption(); }
  void SetUserEditEnabled(bool enabled) override { inner_->SetUserEditEnabled(enabled); }
  void SelectUserEdit() override { inner_->SelectUserEdit(); }
  void SelectPasswordEdit() override { inner_->SelectPasswordEdit(); }
  void Beep() override { inner_->Beep(); }
  int ShowModal() override {
    ++shown_;
    TLogonStep step;
    if (!steps_.empty()) {
      step = steps_.front();
      steps_.pop_front();
    }
    ActWhenShown([step] {
      if (!D57_Logon) return;
      if (step.Signal) {
        ::raise(SIGTERM);
        return;
      }
      if (step.User.empty()) {
        UserClick(D57_Logon->CancelButton);
        return;
      }
      UserRetype(D57_Logon->UserEdit, step.User);
      UserRetype(D57_Logon->PasswordEdit, step.Password);
      UserClick(D57_Logon->OKButton);
    });
    return inner_->ShowModal();
  }

private:
  std::unique_ptr<TLogonDialogPort> inner_;
  std::deque<TLogonStep>& steps_;
  int& shown_;
};

class ArchiveWindow : public ::testing::Test {
protected:
  void SetUp() override {
    InitializeGui();
    formats_ = FormatSettings;
    ResetArchiveGlobals();
    const std::string res = std::string(QV_SOURCE_DIR) + "/res/";
    std::filesystem::create_directories(resources.Path());
    std::filesystem::copy_file(res + "quarvel.ENU", resources.File("quarvel.ENU"),
                               std::filesystem::copy_options::overwrite_existing);
    SetMessageDlgAnswerer([this](const std::string& msg, TMsgDlgType, TMsgDlgButtons) {
      shown.push_back(msg);
      return answer;
    });
    CreateLogonDialog = [this] { return std::make_unique<TScriptedLogon>(logons, logon_dialogs); };
  }
  void TearDown() override {
    program.reset();
    Application->ClearTerminated();
    CreateLogonDialog = nullptr;
    SetMessageDlgAnswerer(nullptr);
    SetResourceLocale(0, false);
    ResetResourceLanguageSetup();
    delete UserManager;
    UserManager = nullptr;
    // A test that never started the program leaves the events of its fixture's files pending,
    // for the next test's trail.
    TakePendingAuditEvents();
    ResetArchiveGlobals();
    // The program takes the formats of its language at the start.
    ReplaceFormatSettings(formats_);
  }
  TFormatSettings formats_;

  // Two users: the administrator with every right, and a reader who may only see the trail.
  void WriteUsers() {
    std::filesystem::create_directories(home.File("Dossaly"));
    TDY_UserManager users(home.File("Dossaly/Users.dat"));
    users.AddGroup({1, "Admins", static_cast<uint16_t>((1u << UserRightCount) - 1)});
    users.AddGroup({2, "Readers", static_cast<uint16_t>(1u << urShowAuditLog)});
    TDY_User admin;
    admin.UserID = 1, admin.UserName = "admin", admin.Password = "Secret12", admin.GroupID = 1;
    TDY_User reader;
    reader.UserID = 2, reader.UserName = "reader", reader.Password = "Reader34", reader.GroupID = 2;
    // An editor may comment on documents but not save them.
    users.AddGroup({3, "Editors", static_cast<uint16_t>(1u << urEditDocument)});
    TDY_User editor;
    editor.UserID = 3, editor.UserName = "editor", editor.Password = "Editor56", editor.GroupID = 3;
    users.AddUser(admin);
    users.AddUser(reader);
    users.AddUser(editor);
    users.SaveGroups();
    users.SaveUsers();
  }
  // A document of `pages` pages (one chapter per page) in the archive data folder.
  std::string WriteDocument(const std::string& name, int pages) {
    std::filesystem::create_directories(home.File("Dossaly"));
    ArchiveDataPath = home.File("Dossaly") + "/";
    TAdminLoggedOn admin;
    TD51_KiroDocument w(nullptr);
    w.Content->DocInfo.Title = name;
    w.Content->DocInfo.Name = name;
    w.Content->DocInfo.Width = 21000, w.Content->DocInfo.Height = 29700;
    for (int i = 0; i < pages; ++i) {
      w.AddChapter("Part " + std::to_string(i + 1), 0, i > 0);
      w.AddDocElement(TDY_ElementKind::DocInfo, 0);
    }
    w.FileName = home.File("Dossaly/" + name + ".xml");
    w.SetModified(true);
    w.SaveDocument();
    EXPECT_TRUE(std::filesystem::exists(w.FileName));
    return w.FileName;
  }
  void WriteSettings(const std::string& text) { std::ofstream(home.File("Dossaly.ini")) << text; }

  void Start() {
    program = std::make_unique<TProgram>(std::vector<std::string>{"--home", home.Path()}, resources.Path());
    program->SetArchiveServices(StartArchiveServices, StopArchiveServices);
    program->SetMainWindow([] { return CreateD50Dossaly(); },
                           [] {
                             if (D50_Dossaly) D50_Dossaly->EndWithoutQuestions();
                           });
    ASSERT_TRUE(program->Start()) << program->Error();
  }
  // Runs the loop until the program ends, doing `act` on its first idle pass.
  // Runs the act from the main loop as a user's input arrives: from an event, not from an idle
  // pass, so that a modal window it opens gets its own idle passes.
  void RunDoing(std::function<void()> act) {
    PostDeferredCall(act);
    program->Run();
  }
  bool ArchiveEnabled(const std::string& action) {
    const bool enabled = D50_Dossaly->Action(action)->Enabled();
    if (TMenuItem* item = D50_Dossaly->MenuItemOf(action)) {
      EXPECT_EQ(item->Enabled(), enabled) << action;
    }
    if (TStyToolButton* button = D50_Dossaly->ButtonOf(action)) {
      EXPECT_EQ(button->Enabled(), enabled) << action;
    }
    return enabled;
  }
  std::vector<TDY_AuditEvent> TrailEvents() {
    std::vector<TDY_AuditEvent> events;
    for (const std::string& line : ReadAuditFileLines(home.File("Dossaly/AuditLog.dat"))) {
      TDY_AuditEvent event;
      if (ParseAuditLine(ArchiveCrypt().Decrypt(line), event)) events.push_back(event);
    }
    return events;
  }
  std::vector<TAuditKind> TrailKinds() {
    std::vector<TAuditKind> kinds;
    for (const std::string& line : ReadAuditFileLines(home.File("Dossaly/AuditLog.dat"))) {
      TDY_AuditEvent event;
      if (ParseAuditLine(ArchiveCrypt().Decrypt(line), event)) kinds.push_back(event.Kind);
    }
    return kinds;
  }

  test::TempDir resources;
  test::TempDir home;
  std::unique_ptr<TProgram> program;
  std::deque<TLogonStep> logons;
  int logon_dialogs = 0;
  std::vector<std::string> shown;
  int answer = mrOk;
};

// The archive window is the hidden main form; the user logs on, the rights of the reader reach
// both windows, and the two windows swap places by their buttons.
TEST_F(ArchiveWindow, StartsWithTheLogonAppliesTheRightsAndSwapsWithTheLoggerWindow) {
  WriteUsers();
  logons = {{"reader", "Reader34"}};
  Start();
  ASSERT_NE(D50_Dossaly, nullptr);
  ASSERT_NE(QVMainFm, nullptr);
  EXPECT_EQ(logon_dialogs, 1);
  EXPECT_EQ(UserManager->CurrentUserName(), "reader");
  EXPECT_EQ(Application->MainForm(), D50_Dossaly);
  EXPECT_FALSE(D50_Dossaly->Visible());
  EXPECT_TRUE(QVMainFm->Visible());
  // The reader may see the trail and nothing else.
  EXPECT_TRUE(ArchiveEnabled("ShowAuditLogAction"));
  for (const char* action : {"NewDocumentAction", "NewDocumentTypeAction", "AdminGroupAction", "OptionsAction",
                             "FileSaveAction", "SignDocumentAction"})
    EXPECT_FALSE(ArchiveEnabled(action)) << action;
  for (const char* item : {"OMenProtocol", "IMenExplorer", "IMenReadMem"})
    EXPECT_FALSE(QVMainFm->Item(item)->Enabled()) << item;

  RunDoing([&] {
    QVMainFm->SetWindowState(TWindowState::wsNormal);
    QVMainFm->SetBounds(40, 30, 700, 500);
    UserClick(QVMainFm->Button("ArchiveButton"));
    EXPECT_TRUE(D50_Dossaly->Visible());
    EXPECT_FALSE(QVMainFm->Visible());
    // In the logger window's place.
    EXPECT_EQ(D50_Dossaly->WindowState(), TWindowState::wsNormal);
    EXPECT_EQ(D50_Dossaly->Width(), 700);
    EXPECT_EQ(D50_Dossaly->Height(), 500);
    UserClick(D50_Dossaly->QuarvelToolButton());
    EXPECT_FALSE(D50_Dossaly->Visible());
    EXPECT_TRUE(QVMainFm->Visible());
    ASSERT_TRUE(UserChooseMenu(QVMainFm->Item("FMenExit")));
  });
  program.reset();
  EXPECT_EQ(D50_Dossaly, nullptr);
  EXPECT_EQ(QVMainFm, nullptr);
  const std::vector<TAuditKind> kinds = TrailKinds();
  const std::vector<TAuditKind> expected = {TAuditKind::DossalyStart, TAuditKind::UserLogon, TAuditKind::UserLogoff,
                                            TAuditKind::DossalyEnd};
  std::vector<TAuditKind> seen;
  for (TAuditKind k : kinds)
    if (std::find(expected.begin(), expected.end(), k) != expected.end()) seen.push_back(k);
  EXPECT_EQ(seen, expected);
}

// After the inactivity time the log-on is asked again; another user logs on and their rights
// replace the former user's. While a window is minimised the question waits for its restore.
TEST_F(ArchiveWindow, ReLogonAfterInactivityAppliesTheNewUsersRights) {
  WriteUsers();
  WriteSettings("[Dossaly]\nUseInactTimer=1\nInactInterval=5\n");
  logons = {{"admin", "Secret12"}, {"reader", "Reader34"}};
  const std::string file = WriteDocument("first", 1);
  Start();
  ASSERT_NE(D50_Dossaly, nullptr);
  ASSERT_TRUE(D50_Dossaly->OpenDocument(file));
  EXPECT_TRUE(ArchiveEnabled("AddCommentAction"));
  EXPECT_TRUE(ArchiveEnabled("SignDocumentAction"));
  EXPECT_TRUE(ArchiveEnabled("NewDocumentAction"));
  EXPECT_TRUE(QVMainFm->Item("OMenProtocol")->Enabled());
  // The recorder's controls follow the right to read data and the recorder.
  EXPECT_TRUE(Recorder && Recorder->Enabled());
  EXPECT_TRUE(UserMayUse("RecorderBtn"));
  EXPECT_TRUE(QVMainFm->Button("RecorderBtn")->Enabled());
  EXPECT_TRUE(QVMainFm->Item("IMenRecorder")->Enabled());
  EXPECT_TRUE(D50_Dossaly->InactTimer->Enabled());
  EXPECT_EQ(D50_Dossaly->InactTimer->Interval(), 5u * 60000u);

  RunDoing([&] {
    QVMainFm->SetWindowState(TWindowState::wsMinimized);
    D50_Dossaly->InactTimer->Timer();  // the interval has passed
    EXPECT_EQ(logon_dialogs, 1);       // nothing asked while minimised
    EXPECT_TRUE(RelogonPending);
    QVMainFm->SetWindowState(TWindowState::wsNormal);
    EXPECT_EQ(logon_dialogs, 2);
    EXPECT_FALSE(RelogonPending);
    EXPECT_EQ(UserManager->CurrentUserName(), "reader");
    EXPECT_FALSE(ArchiveEnabled("NewDocumentAction"));
    EXPECT_FALSE(ArchiveEnabled("AdminGroupAction"));
    EXPECT_FALSE(ArchiveEnabled("AddCommentAction"));  // on the open document too
    EXPECT_FALSE(ArchiveEnabled("SignDocumentAction"));
    EXPECT_TRUE(ArchiveEnabled("ShowAuditLogAction"));
    EXPECT_FALSE(QVMainFm->Item("OMenProtocol")->Enabled());
    EXPECT_FALSE(UserMayUse("RecorderBtn"));
    EXPECT_FALSE(QVMainFm->Button("RecorderBtn")->Enabled());
    EXPECT_FALSE(QVMainFm->Item("IMenRecorder")->Enabled());
    shown.clear();
    EXPECT_FALSE(DemandUse("IMenRecorder"));
    EXPECT_EQ(shown, std::vector<std::string>{LoadResString("umg_ActionNotAllowed") + " [" +
                                              LoadResString("ua_ReadData") + "]"});
    EXPECT_TRUE(D50_Dossaly->InactTimer->Enabled());  // counting again
    QVMainFm->Close();
  });
}

// The log-on after inactivity waits while either top window is minimised, whichever the user
// looks at, and comes once when that window is restored: not on anything else that happens
// meanwhile (the hidden window resized).
TEST_F(ArchiveWindow, ReLogonWaitsUntilTheMinimisedWindowIsRestored) {
  WriteUsers();
  WriteSettings("[Dossaly]\nUseInactTimer=1\nInactInterval=5\n");
  logons = {{"admin", "Secret12"}, {"reader", "Reader34"}, {"admin", "Secret12"}};
  Start();
  ASSERT_NE(D50_Dossaly, nullptr);
  // The program shows its windows maximised; the user shrinks the logger window before the
  // second round.
  const auto round = [&](bool archive_window) {
    SCOPED_TRACE(archive_window ? "archive window" : "logger window");
    const int before = logon_dialogs;
    TForm* top = archive_window ? static_cast<TForm*>(D50_Dossaly) : QVMainFm;
    TForm* hidden = archive_window ? static_cast<TForm*>(QVMainFm) : D50_Dossaly;
    if (archive_window) UserClick(QVMainFm->Button("ArchiveButton"));
    ASSERT_TRUE(top->Visible());
    const TWindowState shown = top->WindowState();
    UserMinimize(top);
    ASSERT_EQ(top->WindowState(), TWindowState::wsMinimized);
    D50_Dossaly->InactTimer->Timer();  // the interval has passed
    Application->ProcessMessages();
    // A resize of the other, hidden window is no restore.
    hidden->SetBounds(50, 40, 720, 520);
    Application->ProcessMessages();
    EXPECT_EQ(logon_dialogs, before);  // nothing asked while minimised
    EXPECT_TRUE(RelogonPending);
    UserRestore(top);
    Application->ProcessMessages();
    EXPECT_EQ(logon_dialogs, before + 1);
    EXPECT_FALSE(RelogonPending);
    EXPECT_EQ(top->WindowState(), shown);
  };
  RunDoing([&] {
    round(true);
    UserClick(D50_Dossaly->QuarvelToolButton());
    Application->ProcessMessages();  // shown maximised, as the window system says
    QVMainFm->SetWindowState(TWindowState::wsNormal);
    QVMainFm->SetBounds(40, 30, 700, 500);
    round(false);
    EXPECT_EQ(UserManager->CurrentUserName(), "admin");
    QVMainFm->Close();
  });
}

// A users file of an older installation whose administrator's company holds a tab: every user
// save is refused, and the refusal names the user and the field as the user dialog does, in the
// program's language, not the file's section.
TEST_F(ArchiveWindow, AStoredControlCharacterIsNamedByItsUserAndField) {
  const struct {
    const char* language;
    const char* locale;
    const char* named;
  } languages[] = {
      {"ENU", "1033", "A line break or another control character cannot be stored: Company of the user \"admin\""},
      {"DEU", "1031",
       "Ein Zeilenumbruch oder ein anderes Steuerzeichen kann nicht gespeichert werden: Firma des Benutzers "
       "„admin“"}};
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/res/quarvel.DEU", resources.File("quarvel.DEU"));
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    const std::string file = home.File("Dossaly/Users.dat");
    std::filesystem::remove(file);
    WriteUsers();
    {
      TIniFile2 ini(file);
      std::string params = Cp1252ToUtf8(ArchiveCrypt().Decrypt(ini.ReadString("User0", "Params", "")));
      params.insert(params.find("Company=") + 8, "Acme\tLtd");
      ini.WriteString("User0", "Params", ArchiveCrypt().Encrypt(Utf8ToCp1252(params)));
    }
    const std::string stored = ReadFileBytes(file);
    std::ofstream(home.File("quarvel.INI")) << "[Language]\r\nLocale=" << l.locale << "\r\n";
    logons = {{"admin", "Secret12"}};
    Start();
    ASSERT_NE(D50_Dossaly, nullptr);
    RunDoing([&] {
      UserClick(QVMainFm->Button("ArchiveButton"));
      // Another user's names given.
      ActOnModal<TD59_AdminUser>([](TD59_AdminUser* d) {
        ActWhen([] { return D55_EditUser && D55_EditUser->Visible() && D55_EditUser->UserIDNameEdit->Focused(); },
                [] {
                  UserRetype(D55_EditUser->FirstNameEdit, "Rea");
                  UserRetype(D55_EditUser->SurNameEdit, "Der");
                  UserClick(D55_EditUser->OkButton);
                });
        UserClickListItem(d->UserListBox, 1);
        UserClick(d->EditUserButton);
      });
      shown.clear();
      ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("AdminUserAction")));
      D50_Dossaly->Close();
    });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::string(l.named) + " [" + file + "].");
    EXPECT_EQ(ReadFileBytes(file), stored);
    program.reset();
    Application->ClearTerminated();
  }
}

// The buttons that a user's rights take away are drawn greyed in the toolbars of both windows,
// their pictures in the shadow colour, and in colour again once a user with the rights logs on;
// a button no right takes away looks the same for both.
TEST_F(ArchiveWindow, ToolbarButtonsTheRightsTakeAwayAreDrawnGreyed) {
  WriteUsers();
  WriteSettings("[Dossaly]\nUseInactTimer=1\nInactInterval=5\n");
  logons = {{"reader", "Reader34"}, {"admin", "Secret12"}};
  Start();
  // The button as its toolbar shows it.
  const auto look = [](TControl* button) {
    TBitmap shot;
    GrabWindowImage(button->Parent(), shot);
    std::vector<TColor> pixels;
    for (int y = 0; y < button->Height(); ++y)
      for (int x = 0; x < button->Width(); ++x) pixels.push_back(shot.Pixel(button->Left() + x, button->Top() + y));
    return pixels;
  };
  const std::set<TColor> greys = {ColorToRGB(clBtnFace), ColorToRGB(clBtnShadow), ColorToRGB(clBtnHighlight)};
  const auto greyed = [&](const std::vector<TColor>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [&](TColor c) { return greys.count(c) > 0; });
  };
  struct Button {
    bool archive;
    std::string name;
    bool gated;
  };
  const std::vector<Button> buttons = {{false, "ReadMemButton", true},    {false, "RecorderBtn", true},
                                       {false, "AutoScrollBtn", true},    {false, "LanguageButton", false},
                                       {true, "NewDocumentAction", true}, {true, "NewDocumentTypeAction", true},
                                       {true, "AdminGroupAction", true},  {true, "ShowAuditLogAction", false}};
  const auto control = [](const Button& b) -> TControl* {
    return b.archive ? static_cast<TControl*>(D50_Dossaly->ButtonOf(b.name)) : QVMainFm->Button(b.name);
  };
  std::map<std::string, std::vector<TColor>> reader;
  const auto look_at_window = [&](bool archive) {
    Application->ProcessMessages();
    for (const Button& b : buttons) {
      if (b.archive != archive) continue;
      TControl* button = control(b);
      ASSERT_NE(button, nullptr) << b.name;
      const std::vector<TColor> pixels = look(button);
      if (UserManager->CurrentUserName() == "reader") {
        EXPECT_EQ(button->Enabled(), !b.gated) << b.name;
        EXPECT_EQ(greyed(pixels), b.gated) << b.name;
        reader[b.name] = pixels;
        continue;
      }
      EXPECT_TRUE(button->Enabled()) << b.name;
      EXPECT_FALSE(greyed(pixels)) << b.name;
      EXPECT_EQ(pixels == reader[b.name], !b.gated) << b.name;
    }
  };
  RunDoing([&] {
    QVMainFm->SetWindowState(TWindowState::wsNormal);
    QVMainFm->SetBounds(40, 30, 700, 500);
    look_at_window(false);
    UserClick(QVMainFm->Button("ArchiveButton"));
    look_at_window(true);
    D50_Dossaly->InactTimer->Timer();  // the reader walked away; the administrator logs on
    EXPECT_EQ(UserManager->CurrentUserName(), "admin");
    look_at_window(true);
    UserClick(D50_Dossaly->QuarvelToolButton());
    look_at_window(false);
    ASSERT_TRUE(UserChooseMenu(QVMainFm->Item("FMenExit")));
  });
}

// A cancelled log-on records the end and ends the program; the settings are still written.
TEST_F(ArchiveWindow, ACancelledLogonEndsTheProgram) {
  WriteUsers();
  logons = {{"", ""}};
  Start();
  EXPECT_EQ(logon_dialogs, 1);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(QVMainFm->Visible());
  EXPECT_EQ(program->Run(), 0);
  program.reset();
  const std::vector<TAuditKind> kinds = TrailKinds();
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds.back(), TAuditKind::DossalyEnd);
  EXPECT_TRUE(std::find(kinds.begin(), kinds.end(), TAuditKind::UserLogoff) == kinds.end());
  EXPECT_TRUE(std::filesystem::exists(home.File("Dossaly.ini")));
}

// "Dossaly.ini" comes back as it was read: the options, the data folder with its slash, every
// document entry (also one whose section is missing) and the catalogue; a second run rewrites
// the same file.
TEST_F(ArchiveWindow, SettingsAreReadAndWrittenBackWhole) {
  WriteUsers();
  std::filesystem::create_directories(home.File("data"));
  std::filesystem::copy_file(home.File("Dossaly/Users.dat"), home.File("data/Users.dat"));
  WriteSettings("[Dossaly]\nDataPath=" + home.File("data") +
                "\nPwdOnSign=0\nInactInterval=7\nNumDocs=3\nNumDocTypes=1\nMaxDocTypeID=4\n"
                "[Document0]\nName=Week 1\nFileName=week1.xml\nDocTypeID=4\nDocOpen=0\n"
                "[Document2]\nName=Old\nFileName=C:\\old.xml\n"
                "[DocType0]\nDocTypeID=4\nName=Weekly\nFileName=weekly.dyt\n");
  std::ofstream(home.File("data/Email.ini")) << "[AlarmEmail]\nRecipient=ann@example.com\n";
  logons = {{"admin", "Secret12"}};
  Start();
  EXPECT_EQ(ArchiveDataPath, home.File("data") + "/");
  ASSERT_NE(MailSender, nullptr);
  EXPECT_EQ(MailSender->Settings().Recipient, "ann@example.com") << "the e-mail settings of the data folder";
  EXPECT_EQ(UsersFile, home.File("data/Users.dat"));
  ASSERT_EQ(D50_Dossaly->DocList.Count(), 3);
  EXPECT_EQ(D50_Dossaly->DocList.Get(1)->TypeID, -1);
  EXPECT_FALSE(PwdOnSign);
  EXPECT_EQ(InactInterval, 7);
  RunDoing([] { D50_Dossaly->Close(); });
  program.reset();

  TIniFile2 ini(home.File("Dossaly.ini"));
  EXPECT_EQ(ini.ReadString("Dossaly", "DataPath", ""), home.File("data") + "/");
  EXPECT_EQ(ini.ReadString("Dossaly", "PwdOnSign", ""), "0");
  EXPECT_EQ(ini.ReadString("Dossaly", "PwdOnStartup", ""), "1");
  EXPECT_NEAR(ini.ReadTime("Dossaly", "SendAlarmEmailInterval", 0), 15.0 / 1440, 1e-9);
  EXPECT_EQ(ini.ReadString("Dossaly", "InactInterval", ""), "7");
  EXPECT_EQ(ini.ReadString("Dossaly", "NumDocs", ""), "3");
  EXPECT_EQ(ini.ReadString("Dossaly", "NumDocTypes", ""), "1");
  EXPECT_EQ(ini.ReadString("Document0", "Name", ""), "Week 1");
  EXPECT_EQ(ini.ReadString("Document1", "DocTypeID", ""), "-1");
  EXPECT_EQ(ini.ReadString("Document2", "FileName", ""), "C:\\old.xml");
  EXPECT_EQ(ini.ReadString("DocType0", "Name", ""), "Weekly");
}

// A document whose changes the user wants saved but that cannot be saved (a signed document
// changed since) keeps the program open: no log-off, no end event, and the logger window stays.
// Once the user lets the changes go, the program closes with the document marked open.
TEST_F(ArchiveWindow, AnUnsavedDocumentRefusesTheClose) {
  WriteUsers();
  logons = {{"admin", "Secret12"}};
  WriteDocument("report", 1);
  WriteSettings("[Dossaly]\nNumDocs=1\n[Document0]\nName=report\nFileName=report.xml\nDocTypeID=-1\n");
  Start();
  ASSERT_TRUE(D50_Dossaly->OpenDocument(home.File("Dossaly/report.xml")));
  TD51_KiroDocument* doc = D50_Dossaly->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(D50_Dossaly->PageNumEdit->Text(), "1/" + std::to_string(doc->PageCount()));
  EXPECT_TRUE(D50_Dossaly->DocList.Get(0)->DocOpen);
  doc->Signed = true;
  doc->SetModified(true);
  answer = mrYes;
  const size_t events_before = TrailKinds().size();
  RunDoing([&] {
    ASSERT_TRUE(UserChooseMenu(QVMainFm->Item("FMenExit")));
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(QVMainFm->Visible());
    EXPECT_FALSE(QVMainFm->Closing);
    EXPECT_EQ(D50_Dossaly->DocumentWindowCount(), 1);
    EXPECT_EQ(UserManager->CurrentUserName(), "admin");
    EXPECT_EQ(TrailKinds().size(), events_before);
    answer = mrNo;
    ASSERT_TRUE(UserChooseMenu(QVMainFm->Item("FMenExit")));
    EXPECT_TRUE(Application->Terminated());
  });
  program.reset();
  const std::vector<TAuditKind> kinds = TrailKinds();
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds[kinds.size() - 2], TAuditKind::UserLogoff);
  EXPECT_EQ(kinds.back(), TAuditKind::DossalyEnd);
  TIniFile2 ini(home.File("Dossaly.ini"));
  EXPECT_EQ(ini.ReadString("Document0", "DocOpen", ""), "1");
}

// Document windows are laid out by the window menu; the page number edit shows the active
// document's page, and a page typed into it is turned to when that document has it.
TEST_F(ArchiveWindow, DocumentWindowsTileAndThePageEditFollowsTheActiveOne) {
  WriteUsers();
  logons = {{"admin", "Secret12"}};
  const std::string first = WriteDocument("first", 3);
  const std::string second = WriteDocument("second", 1);
  WriteSettings(
      "[Dossaly]\nNumDocs=2\n[Document0]\nName=first\nFileName=first.xml\n"
      "[Document1]\nName=second\nFileName=second.xml\n");
  Start();
  RunDoing([&] {
    UserClick(QVMainFm->Button("ArchiveButton"));
    ASSERT_TRUE(D50_Dossaly->Visible());
    ASSERT_TRUE(D50_Dossaly->OpenDocument(first));
    TD51_KiroDocument* one = D50_Dossaly->ActiveDocument();
    ASSERT_TRUE(D50_Dossaly->OpenDocument(second));
    TD51_KiroDocument* two = D50_Dossaly->ActiveDocument();
    ASSERT_NE(one, two);
    ASSERT_EQ(one->PageCount(), 3);
    EXPECT_EQ(D50_Dossaly->PageNumEdit->Text(), "1/1");
    // Side by side, each over the whole height.
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("WindowTileVerticalAction")));
    TMdiArea* area = D50_Dossaly->ClientArea;
    ASSERT_EQ(area->ChildCount(), 2);
    EXPECT_EQ(area->ChildBounds(0).Height(), area->Height());
    EXPECT_EQ(area->ChildBounds(0).Width() + area->ChildBounds(1).Width(), area->Width());
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("WindowTileHorizontalAction")));
    EXPECT_EQ(area->ChildBounds(0).Width(), area->Width());
    UserClick(one, {one->Width() / 2, 5});
    ASSERT_EQ(D50_Dossaly->ActiveDocument(), one);
    EXPECT_EQ(D50_Dossaly->PageNumEdit->Text(), "1/3");
    // Typed pages: one that exists is shown, the rest change nothing.
    for (const auto& [typed, page] :
         std::vector<std::pair<std::string, int>>{{"3/3", 3}, {"0", 3}, {"x", 3}, {"4", 3}, {"2", 2}}) {
      UserRetype(D50_Dossaly->PageNumEdit, typed);
      EXPECT_EQ(one->CurrentPageNumber(), page) << typed;
    }
    EXPECT_EQ(two->CurrentPageNumber(), 1);
    // Closing a document while the program runs marks it closed; one open at the end stays
    // marked open.
    one->Close();
    // The window goes from the loop, before the user's next click.
    Application->ProcessMessages();
    EXPECT_FALSE(D50_Dossaly->DocList.Get(0)->DocOpen);
    EXPECT_TRUE(D50_Dossaly->DocList.Get(1)->DocOpen);
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("FileExitAction")));
  });
  program.reset();
  TIniFile2 ini(home.File("Dossaly.ini"));
  EXPECT_EQ(ini.ReadString("Document0", "DocOpen", ""), "0");
  EXPECT_EQ(ini.ReadString("Document1", "DocOpen", ""), "1");
}

// A page number is taken as typed: at once when no longer page number starts with it, else at
// Return. What is typed stays in the field meanwhile; Return, or leaving the field, shows the
// page shown.
TEST_F(ArchiveWindow, APageNumberIsTakenWhenItIsWholeOrAtReturn) {
  WriteUsers();
  logons = {{"admin", "Secret12"}};
  const std::string file = WriteDocument("long", 15);
  Start();
  RunDoing([&] {
    UserClick(QVMainFm->Button("ArchiveButton"));
    ASSERT_TRUE(D50_Dossaly->OpenDocument(file));
    TD51_KiroDocument* doc = D50_Dossaly->ActiveDocument();
    ASSERT_EQ(doc->PageCount(), 15);
    TStyEdit* field = D50_Dossaly->PageNumEdit;
    // "^" selects the field's text first; "\r" is Return.
    const std::pair<std::string, std::pair<int, std::string>> steps[] = {
        {"^3", {3, "3"}},    {"\r", {3, "3/15"}},   {"^1", {3, "1"}},  {"2", {12, "12"}},  {"\r", {12, "12/15"}},
        {"^16", {12, "16"}}, {"\r", {12, "12/15"}}, {"^1", {12, "1"}}, {"\r", {1, "1/15"}}};
    for (const auto& [keys, shown] : steps) {
      if (keys == "\r")
        UserKey(VK_RETURN);
      else if (keys[0] == '^')
        UserRetype(field, keys.substr(1));
      else
        UserType(keys);
      EXPECT_EQ(doc->CurrentPageNumber(), shown.first) << keys;
      EXPECT_EQ(field->Text(), shown.second) << keys;
    }
    // A number left unfinished goes with the focus.
    UserRetype(field, "1");
    UserClick(D50_Dossaly->DossalyTreeView);
    EXPECT_EQ(field->Text(), "1/15");
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("FileExitAction")));
  });
}

// On the first start the administrator is typed into the user dialog and is the user from then
// on: no log-on dialog follows. The keys are generated under the progress window.
TEST_F(ArchiveWindow, TheFirstStartCreatesTheAdministratorWithoutALogon) {
  bool typed = false;
  std::vector<std::string> progress;
  ActWhen(
      [] {
        return D55_EditUser && D55_EditUser->Visible() && D55_EditUser->ActiveControl() &&
               D55_EditUser->ActiveControl()->Focused();
      },
      [&] {
        typed = true;
        for (const char* field : {"chef", "Geheim12", "Geheim12", "Ann", "Lee"}) {
          UserType(field);
          UserKey(VK_TAB);
        }
        WatchProgressWindows(progress);
        UserClick(D55_EditUser->OkButton);
      });
  Start();
  EXPECT_TRUE(typed);
  EXPECT_EQ(progress, std::vector<std::string>{LoadResString("umg_GenKeys")});
  ASSERT_EQ(UserManager->UserCount(), 1);
  EXPECT_FALSE(UserManager->User(0).RSAPrivateKey.empty());
  EXPECT_EQ(logon_dialogs, 0);
  EXPECT_EQ(UserManager->CurrentUserName(), "chef");
  EXPECT_TRUE(QVMainFm->Visible());
  EXPECT_TRUE(ArchiveEnabled("AdminGroupAction"));
  EXPECT_TRUE(std::filesystem::exists(home.File("Dossaly/Users.dat")));
  RunDoing([] { D50_Dossaly->Close(); });
}

// SIGTERM while the first start's dialog for the administrator is open ends the start as the
// cancelled dialog does, but asks nobody: that an administrator is needed goes to the protocol,
// no users file is written, and the trail records the end alone.
TEST_F(ArchiveWindow, TheTerminationSignalDuringTheFirstStartShowsNothing) {
  ActWhen([] { return D55_EditUser && D55_EditUser->Visible(); }, [] { ::raise(SIGTERM); });
  Start();
  const std::string needed = LoadResString("umg_AdminNeeded");
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(program->Run(), 0);
  program.reset();
  EXPECT_TRUE(shown.empty()) << shown.front();
  EXPECT_EQ(TrailKinds(), std::vector<TAuditKind>{TAuditKind::DossalyEnd});
  EXPECT_FALSE(std::filesystem::exists(home.File("Dossaly/Users.dat")));
  std::ifstream protocol(home.File("Protocol.log"));
  const std::string logged{std::istreambuf_iterator<char>(protocol), {}};
  EXPECT_NE(logged.find(needed), std::string::npos) << logged;
}

// The audit-trail button opens the viewer on the trail, modally.
TEST_F(ArchiveWindow, TheAuditTrailButtonOpensTheViewer) {
  WriteUsers();
  logons = {{"reader", "Reader34"}};
  Start();
  std::string viewer;
  RunDoing([&] {
    UserClick(QVMainFm->Button("ArchiveButton"));
    ActOnModal<TD60_ShowLog>([&](TD60_ShowLog* log) {
      viewer = log->ClassName();
      log->Close();
    });
    UserClick(D50_Dossaly->ButtonOf("ShowAuditLogAction"));
    D50_Dossaly->Close();
  });
  EXPECT_EQ(viewer, "TD60_ShowLog");
}

// The trail's last line was cut short before this start (a power cut during its append): the
// start's event is a line of its own, and the viewer's last page shows it.
TEST_F(ArchiveWindow, AStartAfterATrailLineCutShortShowsItsStartInTheViewer) {
  WriteUsers();
  ArchiveDataPath = home.File("Dossaly") + "/";
  const std::string file = home.File("Dossaly/AuditLog.dat");
  {
    const TFixedClock clock(EncodeDate(2026, 12, 1));
    TDY_AuditManager earlier(clock);
    earlier.AddEvent(TAuditKind::DeviceData, "7", "before the cut");
    const auto whole = std::filesystem::file_size(file);
    earlier.AddEvent(TAuditKind::DeviceData, "7", "cut short");
    std::filesystem::resize_file(file, whole + (std::filesystem::file_size(file) - whole) / 2);
  }
  logons = {{"reader", "Reader34"}};
  Start();
  std::vector<std::string> shown;
  std::string start_text;
  RunDoing([&] {
    UserClick(QVMainFm->Button("ArchiveButton"));
    ActOnModal<TD60_ShowLog>([&](TD60_ShowLog* log) {
      shown = log->RichEdit->Lines();
      start_text = "[" + LoadResString("AET_System") + "] " + LoadResString("AE_DYStart");
      log->Close();
    });
    UserClick(D50_Dossaly->ButtonOf("ShowAuditLogAction"));
    D50_Dossaly->Close();
  });
  const std::vector<TAuditKind> kinds = TrailKinds();
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds[0], TAuditKind::DeviceData);
  EXPECT_EQ(kinds[1], TAuditKind::DossalyStart);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_NE(shown[0].find("before the cut"), std::string::npos) << shown[0];
  EXPECT_NE(shown[1].find(start_text), std::string::npos) << shown[1];
}

// The phone book opens from the archive window's tools menu as well; the entry made there is
// in the book at the next start.
TEST_F(ArchiveWindow, ThePhoneBookOpensFromTheToolsMenuAndKeepsItsEntries) {
  WriteUsers();
  logons = {{"admin", "Secret12"}};
  Start();
  bool closed = false;
  RunDoing([&] {
    UserClick(QVMainFm->Button("ArchiveButton"));
    ActOnModal<TD27_EdPhoneBook>([&](TD27_EdPhoneBook* book) {
      ActOnModal<TD28_EditPhoneNr>([](TD28_EditPhoneNr* entry) {
        UserRetype(entry->NameEdit, "Depot");
        UserRetype(entry->NumberEdit, "0711 555");
        UserClick(entry->OKBtn);
      });
      UserClick(book->NewBtn);
      closed = true;
      UserClick(book->OKBtn);
    });
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("PhoneBookAction")));
    D50_Dossaly->Close();
  });
  EXPECT_TRUE(closed);
  program.reset();
  Application->ClearTerminated();

  logons = {{"admin", "Secret12"}};
  Start();
  ASSERT_NE(PhoneBook, nullptr);
  ASSERT_EQ(PhoneBook->Count(), 1);
  EXPECT_EQ(PhoneBook->Entry(0)->Name, "Depot");
  EXPECT_EQ(PhoneBook->Entry(0)->Number, "0711 555");
  RunDoing([] { D50_Dossaly->Close(); });
}

// The toolbar's buttons show no captions, so their letters are none the user sees: Alt and the
// menu bar's letter opens its menu also where a hidden caption has that letter ("New document
// &type..." and "&Tools").
TEST_F(ArchiveWindow, TheMenuBarsLetterOpensItsMenuPastTheToolbarsHiddenCaptions) {
  WriteUsers();
  logons = {{"admin", "Secret12"}};
  Start();
  std::string opened;
  RunDoing([&] {
    UserClick(QVMainFm->Button("ArchiveButton"));
    const TStyToolButton* type_button = D50_Dossaly->ButtonOf("NewDocumentTypeAction");
    ASSERT_EQ(test::AccessLetter(type_button->Caption()), "t");
    ASSERT_FALSE(type_button->ShowCaption());
    UserClick(D50_Dossaly->PageNumEdit);
    ActWhen(
        [] {
          TModalWindow top;
          return TopModalWindow(top) && top.Form && top.Form->Visible();
        },
        [&] {
          TModalWindow top;
          if (TopModalWindow(top)) opened = top.Form ? top.Form->ClassName() : top.Text;
          UserCloseModalWindow();
        });
    UserKey('T', ssAlt);
    EXPECT_TRUE(UserChoosePopupItem(D50_Dossaly->MenuItemOf("PhoneBookAction")->Caption()));
    D50_Dossaly->Close();
  });
  EXPECT_EQ(opened, "TD27_EdPhoneBook");
}

// Every button of the toolbar has a picture of its own shape, not a coloured square like the
// others; only the two page buttons share their sheet of paper.
TEST_F(ArchiveWindow, TheToolbarsPicturesDifferInShape) {
  WriteUsers();
  logons = {{"admin", "Secret12"}};
  Start();
  TCustomImageList* images = D50_Dossaly->StyToolbar->Images();
  ASSERT_NE(images, nullptr);
  std::map<std::vector<bool>, std::vector<std::string>> outlines;
  std::set<std::vector<TColor>> pictures;
  int buttons = 0;
  for (int i = 0; i < D50_Dossaly->StyToolbar->ControlCount(); ++i) {
    auto* button = dynamic_cast<TStyToolButton*>(D50_Dossaly->StyToolbar->Controls(i));
    if (!button) continue;
    ++buttons;
    ASSERT_GE(button->ImageIndex(), 0) << button->Name();
    ASSERT_LT(button->ImageIndex(), images->Count()) << button->Name();
    TBitmap glyph(images->Width(), images->Height());
    glyph.Canvas().Brush().Color = clFuchsia;
    glyph.Canvas().FillRect(Rect(0, 0, glyph.Width(), glyph.Height()));
    images->Draw(glyph.Canvas(), 0, 0, button->ImageIndex());
    std::vector<bool> outline;
    std::vector<TColor> picture;
    for (int y = 0; y < glyph.Height(); ++y)
      for (int x = 0; x < glyph.Width(); ++x) {
        outline.push_back(glyph.Pixel(x, y) != clFuchsia);  // the transparent background
        picture.push_back(glyph.Pixel(x, y));
      }
    EXPECT_GT(std::count(outline.begin(), outline.end(), true), 20) << button->Name();
    outlines[outline].push_back(button->Name());
    pictures.insert(picture);
  }
  EXPECT_EQ(buttons, 15);
  EXPECT_EQ(pictures.size(), static_cast<size_t>(buttons));
  for (const auto& [outline, names] : outlines) {
    std::string list;
    for (const std::string& n : names) list += " " + n;
    EXPECT_LE(names.size(), 2u) << "alike:" << list;
  }
  RunDoing([] { D50_Dossaly->Close(); });
}

// The options dialog opened from the tools menu: its OK writes the settings file at once.
TEST_F(ArchiveWindow, TheOptionsOkWritesTheSettingsAtOnce) {
  WriteUsers();
  logons = {{"admin", "Secret12"}};
  Start();
  RunDoing([&] {
    UserClick(QVMainFm->Button("ArchiveButton"));
    bool acted = false;
    bool email_shown = false;
    ActWhen([] { return D53_DossalyOptions && D53_DossalyOptions->Visible(); },
            [&] {
              acted = true;
              TControl* box = D53_DossalyOptions->PasswordOnSignCheckBox;
              UserClick(box, TPoint{7, box->Height() / 2});
              // The e-mail settings open over the options, and are left with Cancel.
              ActWhen(
                  [] {
                    TModalWindow w;
                    return TopModalWindow(w) && w.Form && w.Form->ClassName() == "TD65_EditEmail";
                  },
                  [&] {
                    email_shown = true;
                    UserClickDialogButton("Cancel");
                  });
              UserClick(D53_DossalyOptions->EditEmailButton);
              UserClick(D53_DossalyOptions->OKBtn);
            });
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("OptionsAction")));
    EXPECT_TRUE(acted);
    EXPECT_TRUE(email_shown);
    EXPECT_FALSE(PwdOnSign);
    TIniFile2 ini(home.File("Dossaly.ini"));
    EXPECT_EQ(ini.ReadString("Dossaly", "PwdOnSign", ""), "0");
    D50_Dossaly->Close();
  });
}

// On a full disk options whose audit events cannot be written are not stored: the error names
// the trail's file and the reason, the dialog stays open, and neither an option nor the settings
// file changes. With room again the same OK stores them together with their events.
TEST_F(ArchiveWindow, OptionsWhoseEventsCannotBeWrittenAreNotStored) {
  WriteUsers();
  WriteSettings("[Dossaly]\nUseWinLogon=0\nPwdOnStartup=1\nPwdOnSign=1\n");
  logons = {{"admin", "Secret12"}};
  Start();
  const std::string trail_file = home.File("Dossaly/AuditLog.dat");
  RunDoing([&] {
    UserClick(QVMainFm->Button("ArchiveButton"));
    // The trail fills what the disk has left.
    AddAuditEvent(TAuditKind::DeviceData, "1", std::string(20000, 'x'));
    const std::string trail_before = ReadFileBytes(trail_file);
    const std::string settings_before = ReadFileBytes(home.File("Dossaly.ini"));
    bool acted = false;
    ActWhen([] { return D53_DossalyOptions && D53_DossalyOptions->Visible(); },
            [&] {
              acted = true;
              TD53_DossalyOptions& d = *D53_DossalyOptions;
              for (TControl* box : std::vector<TControl*>{d.UseWindowsLogonCheckBox, d.PasswordOnStartupCheckBox,
                                                          d.PasswordOnSignCheckBox, d.SendEmailOnAlarmOfflineCheckBox})
                UserClick(box, TPoint{7, box->Height() / 2});
              shown.clear();
              {
                test::FileSizeLimit full(trail_before.size());
                UserClick(d.OKBtn);
              }
              EXPECT_EQ(D53_DossalyOptions, &d);
              EXPECT_EQ(d.ModalResult(), mrNone);
              EXPECT_EQ(shown.size(), 1u);
              for (const std::string& text : shown) {
                EXPECT_NE(text.find(trail_file), std::string::npos) << text;
                EXPECT_NE(text.find("too large"), std::string::npos) << text;
              }
              EXPECT_EQ(ReadFileBytes(trail_file), trail_before);
              EXPECT_EQ(ReadFileBytes(home.File("Dossaly.ini")), settings_before);
              EXPECT_FALSE(UseWinLogon);
              EXPECT_TRUE(PwdOnStartup);
              EXPECT_TRUE(PwdOnSign);
              EXPECT_FALSE(SendEmailOnAlarmOffline);
              shown.clear();
              UserClick(d.OKBtn);
            });
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("OptionsAction")));
    EXPECT_TRUE(acted);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(UseWinLogon);
    EXPECT_FALSE(PwdOnStartup);
    EXPECT_FALSE(PwdOnSign);
    EXPECT_TRUE(SendEmailOnAlarmOffline);
    const std::vector<TAuditKind> kinds = TrailKinds();
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(std::vector<TAuditKind>(kinds.end() - 2, kinds.end()),
              (std::vector<TAuditKind>{TAuditKind::LogonPwdOff, TAuditKind::SignPwdOff}));
    TIniFile2 ini(home.File("Dossaly.ini"));
    EXPECT_EQ(ini.ReadString("Dossaly", "PwdOnSign", ""), "0");
    D50_Dossaly->Close();
  });
}

// The options worked with the keys: OK, grey while nothing changed, is there as soon as a time is
// being typed, and its access key stores the time still being typed.
TEST_F(ArchiveWindow, AnOptionTypedWithTheKeysIsStoredByTheAccessKeyOfOk) {
  WriteUsers();
  WriteSettings("[Dossaly]\nUseWinLogon=0\nPwdOnStartup=1\nAlwaysSendAlarmEmail=0\n");
  logons = {{"admin", "Secret12"}};
  Start();
  RunDoing([&] {
    UserClick(QVMainFm->Button("ArchiveButton"));
    bool acted = false;
    // The user types once the dialog has the keyboard.
    ActWhen(
        [] {
          return D53_DossalyOptions && D53_DossalyOptions->Visible() && D53_DossalyOptions->ActiveControl() &&
                 D53_DossalyOptions->ActiveControl()->Focused();
        },
        [&] {
          acted = true;
          TD53_DossalyOptions& d = *D53_DossalyOptions;
          EXPECT_FALSE(d.OKBtn->Enabled());
          TDateTimePicker* interval = d.AlarmEmailDateTimePicker;
          UserClick(interval, {4, interval->Height() / 2});
          UserType("00");
          EXPECT_TRUE(d.OKBtn->Enabled()) << "the field being typed in changed";
          UserType("20");
          UserKey('O', ssAlt);
          // A dialog the key left open ends here, so that the test does.
          if (d.ModalResult() == mrNone) d.SetModalResult(mrCancel);
        });
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("OptionsAction")));
    EXPECT_TRUE(acted);
    EXPECT_TRUE(shown.empty()) << shown[0];
    EXPECT_NEAR(SendAlarmEmailInterval, EncodeTime(0, 20, 0, 0), 1e-9);
    D50_Dossaly->Close();
  });
}

// A comment changes the document; the save command still follows the user's right to save.
TEST_F(ArchiveWindow, AChangedDocumentOffersSavingOnlyToAUserWhoMaySave) {
  WriteUsers();
  const std::string file = WriteDocument("first", 1);
  for (const auto& [user, password, may_save] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"editor", "Editor56", false}, {"admin", "Secret12", true}}) {
    SCOPED_TRACE(user);
    logons = {{user, password}};
    Start();
    RunDoing([&] {
      UserClick(QVMainFm->Button("ArchiveButton"));
      ASSERT_TRUE(D50_Dossaly->OpenDocument(file));
      EXPECT_FALSE(ArchiveEnabled("FileSaveAction"));
      ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("AddCommentAction")));
      EXPECT_TRUE(D50_Dossaly->ActiveDocument()->Modified);
      EXPECT_EQ(ArchiveEnabled("FileSaveAction"), may_save);
      answer = mrNo;
      D50_Dossaly->Close();
    });
    program.reset();
    Application->ClearTerminated();
    answer = mrOk;
  }
}

// At File > Exit with a changed document, Escape on the real question "save the changes?" keeps
// the program running with the changes open: the question waits for an answer, and Yes then saves
// them and the program ends.
TEST_F(ArchiveWindow, EscapeOnTheSaveQuestionAtTheExitKeepsTheChanges) {
  WriteUsers();
  const std::string file = WriteDocument("first", 1);
  const std::string before = ReadFileBytes(file);
  logons = {{"admin", "Secret12"}};
  Start();
  bool asked = false;
  RunDoing([&] {
    UserClick(QVMainFm->Button("ArchiveButton"));
    ASSERT_TRUE(D50_Dossaly->OpenDocument(file));
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("AddCommentAction")));
    ASSERT_TRUE(D50_Dossaly->ActiveDocument()->Modified);
    SetMessageDlgAnswerer(nullptr);
    ActWhen(
        [] {
          TModalWindow top;
          return TopModalWindow(top) && !top.Form;
        },
        [&] {
          TModalWindow question;
          TopModalWindow(question);
          asked = question.Text == LoadResString("KD_SaveChanges") + " [first]";
          UserKey(VK_ESCAPE);
          TModalWindow after;
          EXPECT_TRUE(TopModalWindow(after) && after.Id == question.Id) << "Escape answered the question";
          EXPECT_FALSE(Application->Terminated());
          EXPECT_EQ(D50_Dossaly->DocumentWindowCount(), 1);
          // Later messages are answered as in the other tests.
          SetMessageDlgAnswerer([this](const std::string& msg, TMsgDlgType, TMsgDlgButtons) {
            shown.push_back(msg);
            return answer;
          });
          EXPECT_TRUE(UserClickDialogButton("Yes"));
        });
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("FileExitAction")));
    EXPECT_TRUE(Application->Terminated());
  });
  EXPECT_TRUE(asked);
  EXPECT_TRUE(shown.empty()) << shown[0];
  EXPECT_TRUE(ReadFileBytes(file) != before) << "Yes saved the comment";
}

// On a full disk a comment whose audit event cannot be written is neither added, changed by
// typing or dragging, nor deleted: the error names the trail's file and the reason, and the
// document and the trail stay as they were. With room again each is made with its event.
TEST_F(ArchiveWindow, ACommentWhoseEventCannotBeWrittenIsNotMade) {
  WriteUsers();
  const std::string file = WriteDocument("first", 1);
  const std::string trail_file = home.File("Dossaly/AuditLog.dat");
  logons = {{"admin", "Secret12"}};
  Start();
  RunDoing([&] {
    UserClick(QVMainFm->Button("ArchiveButton"));
    ASSERT_TRUE(D50_Dossaly->OpenDocument(file));
    // The program ends also when a step fails.
    struct TEnd {
      int& answer;
      ~TEnd() {
        answer = mrNo;
        D50_Dossaly->Close();
      }
    } end{answer};
    TD51_KiroDocument* w = D50_Dossaly->ActiveDocument();
    ASSERT_NE(w, nullptr);
    // The trail fills what the disk has left.
    AddAuditEvent(TAuditKind::DeviceData, "1", std::string(20000, 'x'));
    // Does what the user does with the trail full: refused with the trail's file and reason.
    auto refused = [&](const std::function<void()>& act) {
      const std::string trail_before = ReadFileBytes(trail_file);
      shown.clear();
      {
        test::FileSizeLimit full(trail_before.size());
        act();
      }
      EXPECT_EQ(ReadFileBytes(trail_file), trail_before);
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].find(trail_file), std::string::npos) << shown[0];
      EXPECT_NE(shown[0].find("too large"), std::string::npos) << shown[0];
      EXPECT_FALSE(w->Modified);
    };
    auto add = [] { ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("AddCommentAction"))); };
    refused(add);
    EXPECT_EQ(w->Content->Comments.Count(), 0);
    EXPECT_TRUE(w->CommentPanels.empty());
    add();
    ASSERT_EQ(w->Content->Comments.Count(), 1);
    EXPECT_EQ(TrailKinds().back(), TAuditKind::Comment);
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("FileSaveAction")));
    ASSERT_FALSE(w->Modified);
    // The save laid the pages out anew.
    ASSERT_EQ(w->CommentPanels.size(), 1u);
    TDY_CommentPanel* panel = w->CommentPanels[0];
    auto* memo = dynamic_cast<TMemo*>(panel->Controls(0));
    ASSERT_NE(memo, nullptr);
    const TDY_Comment& comment = *w->Content->Comments.Get(0);

    refused([&] {
      UserClick(memo);
      UserType("x");
    });
    EXPECT_EQ(memo->LinesText(), "");
    EXPECT_EQ(comment.Text, "");
    refused([&] {
      UserPress(panel, {1, 50});
      UserMove(panel, {31, 70});
      UserRelease(panel, {31, 70});
    });
    EXPECT_EQ(panel->Left(), 150);
    EXPECT_EQ(comment.PosX, 150);
    auto remove = [&] {
      bool chosen = false;
      // The menu runs its own loop once the click has been handled: the item is chosen there.
      ActWhen([&] { return chosen = UserChoosePopupItem(LoadResString("m_DeleteComment")); }, [] {}, 1000);
      UserRightClick(panel, {1, 5});
      Application->ProcessMessages();
      EXPECT_TRUE(chosen);
    };
    refused(remove);
    ASSERT_EQ(w->Content->Comments.Count(), 1);
    ASSERT_EQ(w->CommentPanels.size(), 1u);

    shown.clear();
    UserClick(memo);
    UserType("ok");
    EXPECT_EQ(w->Content->Comments.Get(0)->Text, "ok");
    EXPECT_TRUE(w->Modified);
    EXPECT_EQ(TrailKinds().back(), TAuditKind::CommentChanged);
    remove();
    EXPECT_EQ(w->Content->Comments.Count(), 0);
    EXPECT_EQ(TrailKinds().back(), TAuditKind::CommentDeleted);
    EXPECT_TRUE(shown.empty());
  });
}

// A user who may comment but not save is refused the save on both roads of the close: the
// document window's own close and the end of the program. "Yes" to the question writes nothing
// and keeps the changes open with a message naming the right; "No" lets them go.
TEST_F(ArchiveWindow, TheCloseSavesNothingForAUserWhoMayNotSave) {
  WriteUsers();
  const std::string file = WriteDocument("first", 1);
  const std::string bytes = ReadFileBytes(file);
  logons = {{"editor", "Editor56"}};
  Start();
  const std::string refusal = LoadResString("umg_ActionNotAllowed") + " [" + LoadResString("ua_SaveDocument") + "]";
  RunDoing([&] {
    UserClick(QVMainFm->Button("ArchiveButton"));
    ASSERT_TRUE(D50_Dossaly->OpenDocument(file));
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("AddCommentAction")));
    ASSERT_TRUE(D50_Dossaly->ActiveDocument()->Modified);
    answer = mrYes;
    shown.clear();
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("WindowCloseAction")));
    EXPECT_EQ(D50_Dossaly->DocumentWindowCount(), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), refusal), 1) << shown.size();
    EXPECT_EQ(ReadFileBytes(file), bytes);

    shown.clear();
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("FileExitAction")));
    EXPECT_FALSE(Application->Terminated());
    EXPECT_EQ(D50_Dossaly->DocumentWindowCount(), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), refusal), 1) << shown.size();
    EXPECT_EQ(ReadFileBytes(file), bytes);

    answer = mrNo;
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("FileExitAction")));
    EXPECT_TRUE(Application->Terminated());
  });
  EXPECT_EQ(ReadFileBytes(file), bytes);
}

// A document whose content no longer matches its digest stays read-only when the rights are
// applied again at the re-log-on, also for a user who may comment and sign.
TEST_F(ArchiveWindow, ADocumentThatIsNotValidStaysReadOnlyAfterTheReLogon) {
  WriteUsers();
  WriteSettings(
      "[Dossaly]\nUseInactTimer=1\nInactInterval=5\nNumDocs=1\n[Document0]\nName=first\nFileName=first.xml\n");
  const std::string file = WriteDocument("first", 1);
  std::string bytes = ReadFileBytes(file);
  bytes.replace(bytes.find("<Title>first"), 12, "<Title>f1rst");
  WriteFileAtomic(file, bytes);
  logons = {{"admin", "Secret12"}, {"admin", "Secret12"}};
  Start();
  RunDoing([&] {
    UserClick(QVMainFm->Button("ArchiveButton"));
    ASSERT_TRUE(D50_Dossaly->OpenDocument(file));
    ASSERT_FALSE(D50_Dossaly->ActiveDocument()->Valid);
    EXPECT_FALSE(ArchiveEnabled("AddCommentAction"));
    EXPECT_FALSE(ArchiveEnabled("SignDocumentAction"));
    D50_Dossaly->InactTimer->Timer();  // the interval has passed
    EXPECT_EQ(logon_dialogs, 2);
    EXPECT_FALSE(ArchiveEnabled("AddCommentAction"));
    EXPECT_FALSE(ArchiveEnabled("SignDocumentAction"));
    EXPECT_TRUE(ArchiveEnabled("NewDocumentAction"));
    D50_Dossaly->Close();
  });
  EXPECT_EQ(ReadFileBytes(file), bytes);
}

// An administration dialog left open over the inactivity time: a reader who logs on at the
// re-log-on and presses its OK stores nothing (not even himself as an administrator), and is
// told why. The trail names each user for his own events: the log-off of the one, the log-on of
// the other.
TEST_F(ArchiveWindow, AnAdministrationDialogLeftOpenStoresNothingForAReaderWhoTookOver) {
  auto take_over = [] {
    D50_Dossaly->InactTimer->Timer();  // the interval has passed
    EXPECT_EQ(UserManager->CurrentUserName(), "reader");
  };
  struct TCase {
    const char* action;
    std::function<void()> play;  // the administrator's steps up to the last dialog, then the reader's
  };
  const std::vector<TCase> cases = {
      {"AdminGroupAction",
       [&] {
         ActWhen([] { return D58_AdminGroup && D58_AdminGroup->Visible(); },
                 [] {
                   UserClickListItem(D58_AdminGroup->GroupListBox, 1);  // the readers
                   UserClick(D58_AdminGroup->EditGroupButton);
                 });
         ActWhen([] { return D56_EditGroup && D56_EditGroup->Visible(); },
                 [&] {
                   take_over();
                   TStyCheckList* list = D56_EditGroup->GroupPermissionsCheckListBox;
                   const TRect r = list->ItemRect(urIsAdmin);
                   UserClick(list, TPoint{r.Left + 8, (r.Top + r.Bottom) / 2});
                   EXPECT_TRUE(list->ItemChecked(urIsAdmin));
                   UserClick(D56_EditGroup->OKButton);
                 });
       }},
      {"AdminUserAction",
       [&] {
         ActWhen([] { return D59_AdminUser && D59_AdminUser->Visible(); },
                 [] {
                   UserClickListItem(D59_AdminUser->UserListBox, 1);  // the reader himself
                   UserClick(D59_AdminUser->EditUserButton);
                 });
         ActWhen([] { return D55_EditUser && D55_EditUser->Visible(); },
                 [&] {
                   take_over();
                   UserClick(D55_EditUser->GroupComboBox);
                   UserKey(VK_UP);
                   UserKey(VK_RETURN);
                   EXPECT_EQ(D55_EditUser->GroupComboBox->ItemIndex(), 0);  // the administrators
                   UserClick(D55_EditUser->OkButton);
                 });
       }},
      {"OptionsAction", [&] {
         ActWhen([] { return D53_DossalyOptions && D53_DossalyOptions->Visible(); },
                 [&] {
                   take_over();
                   TControl* box = D53_DossalyOptions->PasswordOnSignCheckBox;
                   UserClick(box, TPoint{7, box->Height() / 2});
                   UserClick(D53_DossalyOptions->OKBtn);
                 });
       }}};
  WriteUsers();
  WriteSettings("[Dossaly]\nUseInactTimer=1\nInactInterval=5\nPwdOnSign=1\n");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.action);
    const std::string users = ReadFileBytes(home.File("Dossaly/Users.dat"));
    logons = {{"admin", "Secret12"}, {"reader", "Reader34"}};
    Start();
    const std::string refusal = LoadResString("umg_ActionNotAllowed") + " [" + LoadResString("ua_IsAdmin") + "]";
    const size_t events_before = TrailEvents().size();
    RunDoing([&] {
      UserClick(QVMainFm->Button("ArchiveButton"));
      shown.clear();
      c.play();
      ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf(c.action)));
      EXPECT_EQ(shown, std::vector<std::string>{refusal});
      EXPECT_EQ(ReadFileBytes(home.File("Dossaly/Users.dat")), users);
      EXPECT_TRUE(PwdOnSign);
      D50_Dossaly->Close();
    });
    program.reset();
    Application->ClearTerminated();
    EXPECT_EQ(TIniFile2(home.File("Dossaly.ini")).ReadString("Dossaly", "PwdOnSign", ""), "1");
    std::vector<std::pair<TAuditKind, int32_t>> seen;
    const std::vector<TDY_AuditEvent> events = TrailEvents();
    for (size_t i = events_before; i < events.size(); ++i) seen.emplace_back(events[i].Kind, events[i].UserID);
    EXPECT_EQ(seen, (std::vector<std::pair<TAuditKind, int32_t>>{{TAuditKind::UserLogoff, 1},
                                                                 {TAuditKind::UserLogon, 2},
                                                                 {TAuditKind::UserLogoff, 2},
                                                                 {TAuditKind::DossalyEnd, -1}}));
  }
}

// A document window keeps its own list entry when entries before it are removed: closing it
// marks that entry closed and no other.
TEST_F(ArchiveWindow, AWindowKeepsItsListEntryWhenEntriesBeforeItGo) {
  WriteUsers();
  logons = {{"admin", "Secret12"}};
  WriteDocument("first", 1);
  const std::string second = WriteDocument("second", 1);
  WriteDocument("third", 1);
  WriteSettings(
      "[Dossaly]\nNumDocs=3\n[Document0]\nName=first\nFileName=first.xml\nDocOpen=1\n"
      "[Document1]\nName=second\nFileName=second.xml\n"
      "[Document2]\nName=third\nFileName=third.xml\nDocOpen=1\n");
  Start();
  ASSERT_TRUE(D50_Dossaly->OpenDocument(second));
  TD51_KiroDocument* doc = D50_Dossaly->ActiveDocument();
  D50_Dossaly->RemoveDocListEntry(0);
  ASSERT_EQ(D50_Dossaly->DocList.Get(0)->Name, "second");
  EXPECT_TRUE(D50_Dossaly->DocList.Get(0)->DocOpen);
  doc->Close();
  EXPECT_FALSE(D50_Dossaly->DocList.Get(0)->DocOpen);
  EXPECT_TRUE(D50_Dossaly->DocList.Get(1)->DocOpen);  // "third" keeps its mark
  RunDoing([] { D50_Dossaly->Close(); });
}

// When the logger side cannot start, the program stops, and the archive's settings, which
// were never read, stay as they were.
TEST_F(ArchiveWindow, AFailedLoggerStartLeavesTheSettingsAlone) {
  WriteUsers();
  const std::string settings = "[Dossaly]\nInactInterval=9\nNumDocs=1\n[Document0]\nName=kept\nFileName=kept.xml\n";
  WriteSettings(settings);
  program = std::make_unique<TProgram>(std::vector<std::string>{"--home", home.Path()}, resources.Path());
  program->SetArchiveServices(
      [] {
        StartArchiveServices();
        // One application object that cannot be made stops the logger side's start.
        RegisterApplObjectFactory("PhoneBook", {[] { throw Exception("no phone book"); }, [] {}});
      },
      StopArchiveServices);
  program->SetMainWindow(CreateArchiveWindow, EndArchiveWithoutQuestions);
  EXPECT_FALSE(program->Start());
  program.reset();
  Application->ClearTerminated();
  std::ifstream in(home.File("Dossaly.ini"));
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, settings);
}

// SIGTERM ends the archive as well: the user is logged off and the end recorded.
TEST_F(ArchiveWindow, TheTerminationSignalLogsOffAndRecordsTheEnd) {
  WriteUsers();
  logons = {{"admin", "Secret12"}};
  Start();
  RunDoing([] { ::raise(SIGTERM); });
  program.reset();
  const std::vector<TAuditKind> kinds = TrailKinds();
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds[kinds.size() - 2], TAuditKind::UserLogoff);
  EXPECT_EQ(kinds.back(), TAuditKind::DossalyEnd);
}

// SIGTERM while the re-log-on dialog is open ends the program as the cancelled log-on does: the
// cancel and one end are recorded, nothing after the end.
TEST_F(ArchiveWindow, TheTerminationSignalDuringTheReLogonRecordsOneEnd) {
  WriteUsers();
  WriteSettings("[Dossaly]\nUseInactTimer=1\nInactInterval=5\n");
  logons = {{"admin", "Secret12"}, {"", "", true}};
  Start();
  const size_t before = TrailKinds().size();
  RunDoing([] { D50_Dossaly->InactTimer->Timer(); });  // the interval has passed
  program.reset();
  EXPECT_EQ(logon_dialogs, 2);
  const std::vector<TAuditKind> kinds = TrailKinds();
  EXPECT_EQ(std::vector<TAuditKind>(kinds.begin() + static_cast<std::ptrdiff_t>(before), kinds.end()),
            (std::vector<TAuditKind>{TAuditKind::UserLogonCancel, TAuditKind::DossalyEnd}));
}

// --- The document tree ---------------------------------------------------------------------

// An archive with the types "Test" (1) and "Empty" (2) and three documents: "a" of Test, stored
// with the "\" of older installations; "gone" of Test, whose file is missing; and an "a" opened
// from another folder.
class ArchiveTree : public ArchiveWindow {
protected:
  void SetUp() override {
    ArchiveWindow::SetUp();
    WriteUsers();
    std::filesystem::create_directories(home.File("Dossaly/Test"));
    std::filesystem::create_directories(home.File("elsewhere"));
    std::filesystem::rename(WriteDocument("a", 1), home.File("Dossaly/Test/a.xml"));
    external = home.File("elsewhere/a.xml");
    std::filesystem::rename(WriteDocument("ext", 1), external);
    for (const char* name : {"Test", "Empty"}) {
      TDY_DocTypeInfo type;
      type.Name = name;
      type.FileName = std::string(name) + ".dyt";
      type.Width = 21000, type.Height = 29700;
      type.Save(home.File("Dossaly/" + type.FileName));
    }
    WriteSettings(
        "[Dossaly]\nNumDocTypes=2\nMaxDocTypeID=2\nNumDocs=3\n"
        "[DocType0]\nDocTypeID=1\nName=Test\nFileName=Test.dyt\n"
        "[DocType1]\nDocTypeID=2\nName=Empty\nFileName=Empty.dyt\n"
        "[Document0]\nName=a\nFileName=Test\\a.xml\nDocTypeID=1\n"
        "[Document1]\nName=gone\nFileName=Test/gone.xml\nDocTypeID=1\n"
        "[Document2]\nName=a\nFileName=" +
        external + "\nDocTypeID=-1\n");
  }
  void TearDown() override {
    RunD54EditDocumentType = nullptr;
    RunD67EnterFileName = nullptr;
    SelectChannelsDialog = nullptr;
    ArchiveWindow::TearDown();
  }
  void StartAs(const std::string& user, const std::string& password) {
    logons = {{user, password}};
    // A program ended before in this test leaves the application ended: the next one would
    // start without its log-on.
    Application->ClearTerminated();
    Start();
    ASSERT_NE(D50_Dossaly, nullptr);
    D50_Dossaly->Show();
  }

  TOutline* Tree() { return D50_Dossaly->DossalyTreeView; }
  // The tree as indented lines.
  std::vector<std::string> TreeLines() {
    std::vector<std::string> lines;
    for (int n = 1; n <= Tree()->ItemCount(); ++n)
      lines.push_back(std::string(2 * (Tree()->NodeLevel(n) - 1), ' ') + Tree()->NodeText(n));
    return lines;
  }
  TPoint PointOf(const void* entry) {
    const int node = D50_Dossaly->NodeOf(entry);
    EXPECT_NE(node, 0);
    const TRect r = Tree()->ItemRect(Tree()->NodeRow(node));
    return {r.Left + 40, (r.Top + r.Bottom) / 2};
  }
  TDY_DocInfo* Doc(int index) { return D50_Dossaly->DocList.Get(index); }
  TDY_DocTypeInfo* Type(int index) { return D50_Dossaly->DocTypes->Get(index); }
  // A right click on the entry's node and a click on the pop-up entry with that caption key;
  bool ChooseFromPopup(const void* entry, const std::string& key) {
    bool chosen = false;
    const auto saved = Application->OnIdle;
    Application->OnIdle = [&](TComponent*, bool& done) {
      done = true;
      if (chosen) return;
      chosen = UserChoosePopupItem(LoadResString(key));
      done = !chosen;
    };
    UserRightClick(Tree(), PointOf(entry));
    Application->ProcessMessages();
    Application->OnIdle = saved;
    return chosen;
  }
  int CountOf(TAuditKind kind) {
    int n = 0;
    for (const TDY_AuditEvent& e : TrailEvents()) n += e.Kind == kind;
    return n;
  }
  void End() {
    RunDoing([] { D50_Dossaly->Close(); });
  }

  std::string external;
};

// Types in catalogue order with their documents, the rest under the external node; a missing
// file says so. Every document node stands for its own entry, also where two share a name.
TEST_F(ArchiveTree, ListsTypesWithTheirDocumentsAndTheRestUnderTheExternalNode) {
  StartAs("admin", "Secret12");
  const std::string missing = LoadResString("DY_FileDoesNotExist");
  EXPECT_EQ(TreeLines(), (std::vector<std::string>{"Dossaly", "  Test", "    a", "    gone (" + missing + ")",
                                                   "  Empty", "  " + LoadResString("DY_ExternalDoc"), "    a"}));
  EXPECT_NE(D50_Dossaly->NodeOf(Doc(0)), D50_Dossaly->NodeOf(Doc(2)));
  // Double clicks open the document of the node clicked: the one stored with "\" first, then
  // the other "a", and the first again only brings its window forward.
  UserDoubleClick(Tree(), PointOf(Doc(0)));
  ASSERT_EQ(D50_Dossaly->DocumentWindowCount(), 1);
  EXPECT_EQ(D50_Dossaly->ActiveDocument()->FileName, home.File("Dossaly/Test/a.xml"));
  TD51_KiroDocument* first = D50_Dossaly->ActiveDocument();
  UserDoubleClick(Tree(), PointOf(Doc(2)));
  ASSERT_EQ(D50_Dossaly->DocumentWindowCount(), 2);
  EXPECT_EQ(D50_Dossaly->ActiveDocument()->FileName, external);
  first->SetWindowState(TWindowState::wsMinimized);
  UserDoubleClick(Tree(), PointOf(Doc(0)));
  EXPECT_EQ(D50_Dossaly->DocumentWindowCount(), 2);
  EXPECT_EQ(D50_Dossaly->ActiveDocument(), first);
  EXPECT_NE(first->WindowState(), TWindowState::wsMinimized);
  EXPECT_TRUE(Doc(0)->DocOpen && Doc(2)->DocOpen);
  End();
}

// A document whose file vanished is recorded as deleted, reported with its path and dropped.
TEST_F(ArchiveTree, AMissingFileIsRecordedAndLeavesTheList) {
  StartAs("admin", "Secret12");
  shown.clear();
  UserDoubleClick(Tree(), PointOf(Doc(1)));
  EXPECT_EQ(D50_Dossaly->DocumentWindowCount(), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], LoadResString("DY_FileDoesNotExist") + " [" + home.File("Dossaly/Test/gone.xml") + "]");
  ASSERT_EQ(D50_Dossaly->DocList.Count(), 2);
  EXPECT_EQ(Doc(1)->FileName, external);
  EXPECT_EQ(TreeLines().size(), 6u);
  const TDY_AuditEvent last = TrailEvents().back();
  EXPECT_EQ(last.Kind, TAuditKind::DocumentDeleted);
  EXPECT_EQ(last.Subject, "Test/gone.xml");
  EXPECT_EQ(last.Comment, LoadResString("DY_FileDoesNotExist"));
  End();
}

// On a full disk the vanishing of a file that cannot be recorded is said in the same box, with
// the trail's file and the reason, and the entry stays listed until it is recorded: the next open
// with room records it and drops the entry.
TEST_F(ArchiveTree, AMissingFileWhoseEventCannotBeWrittenStaysListed) {
  StartAs("admin", "Secret12");
  const std::string missing = LoadResString("DY_FileDoesNotExist") + " [" + home.File("Dossaly/Test/gone.xml") + "]";
  // The trail fills what the disk has left.
  AddAuditEvent(TAuditKind::DeviceData, "1", std::string(20000, 'x'));
  const std::string trail_file = home.File("Dossaly/AuditLog.dat");
  const std::string trail_before = ReadFileBytes(trail_file);
  shown.clear();
  {
    test::FileSizeLimit full(trail_before.size());
    UserDoubleClick(Tree(), PointOf(Doc(1)));
  }
  EXPECT_EQ(D50_Dossaly->DocumentWindowCount(), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind(missing, 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find(trail_file), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("too large"), std::string::npos) << shown[0];
  EXPECT_EQ(ReadFileBytes(trail_file), trail_before);
  EXPECT_EQ(D50_Dossaly->DocList.Count(), 3);
  EXPECT_EQ(TreeLines().size(), 7u);

  shown.clear();
  UserDoubleClick(Tree(), PointOf(Doc(1)));
  EXPECT_EQ(shown, std::vector<std::string>{missing});
  EXPECT_EQ(D50_Dossaly->DocList.Count(), 2);
  const TDY_AuditEvent last = TrailEvents().back();
  EXPECT_EQ(last.Kind, TAuditKind::DocumentDeleted);
  EXPECT_EQ(last.Subject, "Test/gone.xml");
  End();
}

// On a full disk a damaged document still opens for viewing only, and the box names the trail's
// file and the reason why the damage is not recorded; the next open records it.
TEST_F(ArchiveTree, ADamagedDocumentWhoseEventCannotBeWrittenOpensAndSaysSo) {
  const std::string file = home.File("Dossaly/Test/a.xml");
  std::string bytes = ReadFileBytes(file);
  bytes.replace(bytes.find("<Title>a<"), 9, "<Title>b<");
  WriteFileAtomic(file, bytes);
  StartAs("admin", "Secret12");
  // The trail fills what the disk has left.
  AddAuditEvent(TAuditKind::DeviceData, "1", std::string(20000, 'x'));
  const std::string trail_file = home.File("Dossaly/AuditLog.dat");
  const std::string trail_before = ReadFileBytes(trail_file);
  shown.clear();
  {
    test::FileSizeLimit full(trail_before.size());
    UserDoubleClick(Tree(), PointOf(Doc(0)));
  }
  ASSERT_EQ(D50_Dossaly->DocumentWindowCount(), 1);
  ASSERT_NE(D50_Dossaly->ActiveDocument(), nullptr);
  EXPECT_FALSE(D50_Dossaly->ActiveDocument()->Valid);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(trail_file), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("too large"), std::string::npos) << shown[0];
  EXPECT_EQ(ReadFileBytes(trail_file), trail_before);

  D50_Dossaly->ActiveDocument()->Close();
  Application->ProcessMessages();
  shown.clear();
  UserDoubleClick(Tree(), PointOf(Doc(0)));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(TrailEvents().back().Kind, TAuditKind::DocumentInvalid);
  End();
}

// The document commands follow the document the user works in: from a document that is not valid
// to a valid one and back by clicks, and after the valid one is closed, "Add comment" and "Sign"
// are enabled exactly while the active document is valid, and its save while it is changed.
TEST_F(ArchiveTree, TheDocumentCommandsFollowTheActiveDocument) {
  const std::string file = home.File("Dossaly/Test/a.xml");
  std::string bytes = ReadFileBytes(file);
  bytes.replace(bytes.find("<Title>a<"), 9, "<Title>b<");
  WriteFileAtomic(file, bytes);
  StartAs("admin", "Secret12");
  Application->ProcessMessages();
  UserDoubleClick(Tree(), PointOf(Doc(0)));
  TD51_KiroDocument* damaged = D50_Dossaly->ActiveDocument();
  UserDoubleClick(Tree(), PointOf(Doc(2)));
  TD51_KiroDocument* intact = D50_Dossaly->ActiveDocument();
  ASSERT_TRUE(damaged && intact && damaged != intact);
  ASSERT_FALSE(damaged->Valid);
  ASSERT_TRUE(intact->Valid);
  ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("WindowTileVerticalAction")));
  const auto commands_follow = [&](TD51_KiroDocument* active, const std::string& step) {
    Application->ProcessMessages();
    ASSERT_EQ(D50_Dossaly->ActiveDocument(), active) << step;
    for (const char* action : {"AddCommentAction", "SignDocumentAction"})
      EXPECT_EQ(ArchiveEnabled(action), active->Valid) << step << ": " << action;
    EXPECT_EQ(ArchiveEnabled("FileSaveAction"), active->Modified) << step;
  };
  commands_follow(intact, "opened");
  for (int round = 1; round <= 2; ++round) {
    UserClick(damaged, {20, 20});
    commands_follow(damaged, "to the damaged one, round " + std::to_string(round));
    UserClick(intact, {20, 20});
    commands_follow(intact, "to the intact one, round " + std::to_string(round));
  }
  ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("WindowCloseAction")));
  Application->ProcessMessages();
  ASSERT_EQ(D50_Dossaly->DocumentWindowCount(), 1);
  commands_follow(damaged, "the intact one closed");
  End();
}

// A language switch closes the open document: the page field and Window > Close follow it, as
// they follow a document closed by hand.
TEST_F(ArchiveTree, ALanguageSwitchClosesTheDocumentAndThePageFieldAndWindowCloseFollow) {
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/res/quarvel.DEU", resources.File("quarvel.DEU"));
  std::filesystem::rename(WriteDocument("a", 4), home.File("Dossaly/Test/a.xml"));
  StartAs("admin", "Secret12");
  Application->ProcessMessages();
  EXPECT_FALSE(ArchiveEnabled("WindowCloseAction"));
  UserDoubleClick(Tree(), PointOf(Doc(0)));
  ASSERT_EQ(D50_Dossaly->DocumentWindowCount(), 1);
  UserClick(D50_Dossaly->ButtonOf("PageDownAction"));
  UserClick(D50_Dossaly->ButtonOf("PageDownAction"));
  EXPECT_EQ(D50_Dossaly->PageNumEdit->Text(), "3/4");
  EXPECT_TRUE(ArchiveEnabled("WindowCloseAction"));

  // To the logger window, German from its Options menu, and back.
  UserClick(D50_Dossaly->QuarvelToolButton());
  ASSERT_TRUE(QVMainFm->Visible());
  ActOnModal<TIvSelectResourceLanguageDialog>([](TIvSelectResourceLanguageDialog* d) {
    int german = -1;
    for (size_t i = 0; i < d->Items().size(); ++i)
      if ((d->Items()[i]->Locale & 0x3FF) == 7) german = static_cast<int>(i);
    EXPECT_TRUE(UserClickListItem(d->LanguageList, german));
    UserClick(d->OKButton);
  });
  ASSERT_TRUE(UserChooseMenu(QVMainFm->Item("OMenLanguage")));
  UserClick(QVMainFm->Button("ArchiveButton"));
  Application->ProcessMessages();
  ASSERT_TRUE(D50_Dossaly->Visible());
  EXPECT_EQ(D50_Dossaly->MenuItemOf("WindowCloseAction")->Caption(), LoadResString("m_WindowClos&e"));
  EXPECT_NE(LoadResString("m_WindowClos&e"), "Clos&e");
  EXPECT_EQ(D50_Dossaly->DocumentWindowCount(), 0);
  EXPECT_EQ(D50_Dossaly->PageNumEdit->Text(), "0/0");
  EXPECT_FALSE(ArchiveEnabled("WindowCloseAction"));
  End();
}

// Deleting through the pop-up menu: the file, the entry and the settings go, the deletion is
// recorded; a type's documents move to the external node and its folder stays. A reader may
// open documents but not delete them, nor edit a type with a double click.
TEST_F(ArchiveTree, TreeCommandsFollowTheRights) {
  int edits = 0;
  RunD54EditDocumentType = [&](const std::string&) -> std::unique_ptr<TDY_DocTypeInfo> {
    ++edits;
    return nullptr;
  };
  StartAs("reader", "Reader34");
  EXPECT_FALSE(ArchiveEnabled("DeleteDocumentAction"));
  EXPECT_TRUE(ChooseFromPopup(Doc(0), "m_ShowDocument"));
  EXPECT_EQ(D50_Dossaly->DocumentWindowCount(), 1);
  EXPECT_FALSE(D50_Dossaly->MenuItemOf("DeleteDocumentAction")->Enabled());
  UserDoubleClick(Tree(), PointOf(Type(0)));
  EXPECT_EQ(edits, 0);
  EXPECT_FALSE(D50_Dossaly->MenuItemOf("EditKnownDocumentTypeAction")->Enabled());
  End();
  program.reset();

  StartAs("admin", "Secret12");
  answer = mrYes;
  ASSERT_TRUE(ChooseFromPopup(Doc(0), "m_DeleteDocument"));
  EXPECT_FALSE(std::filesystem::exists(home.File("Dossaly/Test/a.xml")));
  ASSERT_EQ(D50_Dossaly->DocList.Count(), 2);
  EXPECT_EQ(Doc(0)->Name, "gone");
  EXPECT_EQ(TrailEvents().back().Kind, TAuditKind::DocumentDeleted);
  EXPECT_EQ(TrailEvents().back().Subject, "Test\\a.xml");
  EXPECT_EQ(TIniFile(home.File("Dossaly.ini")).ReadInteger("Dossaly", "NumDocs", -1), 2);
  UserDoubleClick(Tree(), PointOf(Type(0)));
  EXPECT_EQ(edits, 1);

  ASSERT_TRUE(ChooseFromPopup(Type(0), "m_deleteDocType"));
  EXPECT_FALSE(std::filesystem::exists(home.File("Dossaly/Test.dyt")));
  EXPECT_TRUE(std::filesystem::is_directory(home.File("Dossaly/Test")));
  EXPECT_EQ(TrailEvents().back().Kind, TAuditKind::DocTypeDeleted);
  EXPECT_EQ(TrailEvents().back().Subject, "Test.dyt");
  EXPECT_EQ(TIniFile(home.File("Dossaly.ini")).ReadInteger("Dossaly", "NumDocTypes", -1), 1);
  const std::string missing = LoadResString("DY_FileDoesNotExist");
  EXPECT_EQ(TreeLines(), (std::vector<std::string>{"Dossaly", "  Empty", "  " + LoadResString("DY_ExternalDoc"),
                                                   "    gone (" + missing + ")", "    a"}));
  End();
}

// The toolbar as the user meets it: styled tool buttons between the spacers in their order, each
// bound to its action (hint and picture from it), and the right-aligned page field. A click runs
// the button's action; the button of an action the rights forbid is greyed, and a click on it does
// nothing.
TEST_F(ArchiveTree, TheToolbarsButtonsRunTheirActionsAndFollowTheRights) {
  int edits = 0;
  RunD54EditDocumentType = [&](const std::string&) -> std::unique_ptr<TDY_DocTypeInfo> {
    ++edits;
    return nullptr;
  };
  StartAs("reader", "Reader34");
  TStyToolbar* bar = D50_Dossaly->StyToolbar;
  std::vector<TControl*> controls;
  for (int i = 0; i < bar->ControlCount(); ++i) controls.push_back(bar->Controls(i));
  // Row by row (the controls of a row share their middle), left to right.
  std::sort(controls.begin(), controls.end(), [](TControl* a, TControl* b) {
    return std::pair(a->Top() + a->Height() / 2, a->Left()) < std::pair(b->Top() + b->Height() / 2, b->Left());
  });
  std::vector<std::string> names;
  for (TControl* c : controls) names.push_back(dynamic_cast<TStySpacer*>(c) ? "|" : c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"FileOpenToolButton",
                                             "FileSaveToolButton",
                                             "FilePrintToolButton",
                                             "|",
                                             "NewDocumentToolButton",
                                             "AddCommentToolButton",
                                             "SignDocumentToolButton",
                                             "|",
                                             "NewDocumentTypeToolButton",
                                             "EditDocumentTypeToolButton",
                                             "|",
                                             "AdminGroupToolButton",
                                             "AdminUserToolButton",
                                             "|",
                                             "ShowNaviBarToolButton",
                                             "ShowAuditLogToolButton",
                                             "|",
                                             "PageUpToolButton",
                                             "PageNumEdit",
                                             "PageDownToolButton",
                                             "QuarvelToolButton"}));
  for (TControl* c : controls) {
    if (!c->Name().ends_with("ToolButton")) continue;
    auto* button = dynamic_cast<TStyToolButton*>(c);
    ASSERT_NE(button, nullptr) << c->Name();
    EXPECT_GE(button->ImageIndex(), 0) << c->Name();
    if (button == D50_Dossaly->QuarvelToolButton()) {
      EXPECT_EQ(button->Action(), nullptr);
      EXPECT_EQ(button->Hint(), LoadResString("Quarvel"));
      continue;
    }
    const std::string action = c->Name().substr(0, c->Name().size() - 10) + "Action";
    ASSERT_EQ(button->Action(), D50_Dossaly->Action(action)) << c->Name();
    EXPECT_EQ(button->Hint(), LoadResString("hint_" + action.substr(0, action.size() - 6))) << c->Name();
    EXPECT_EQ(button->ImageIndex(), button->Action()->ImageIndex()) << c->Name();
  }
  auto* page = dynamic_cast<TStyEdit*>(D50_Dossaly->PageNumEdit);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Alignment(), TAlignment::taRightJustify);
  EXPECT_EQ(page->Text(), "0/0");
  EXPECT_EQ(page->Hint(), LoadResString("hint_PageNum"));

  UserClick(D50_Dossaly->ButtonOf("ShowNaviBarAction"));
  EXPECT_FALSE(Tree()->Visible());
  UserClick(D50_Dossaly->ButtonOf("ShowNaviBarAction"));
  EXPECT_TRUE(Tree()->Visible());
  TStyToolButton* new_type = D50_Dossaly->ButtonOf("NewDocumentTypeAction");
  EXPECT_FALSE(new_type->Enabled());
  UserClick(new_type);
  EXPECT_EQ(edits, 0);
  End();
  program.reset();

  StartAs("admin", "Secret12");
  new_type = D50_Dossaly->ButtonOf("NewDocumentTypeAction");
  EXPECT_TRUE(new_type->Enabled());
  UserClick(new_type);
  EXPECT_EQ(edits, 1);
  End();
}

// A file that cannot be deleted is reported with its path; the entry stays and nothing is
// recorded. A file that is gone already counts as deleted.
TEST_F(ArchiveTree, AFailingDeleteRecordsNothingAndKeepsTheEntry) {
  // A folder in the document's place: no user, root included, can unlink it.
  std::filesystem::remove(external);
  std::filesystem::create_directories(external + "/inside");
  StartAs("admin", "Secret12");
  const int deleted_before = CountOf(TAuditKind::DocumentDeleted);
  answer = mrYes;
  shown.clear();
  ASSERT_TRUE(ChooseFromPopup(Doc(2), "m_DeleteDocument"));
  ASSERT_EQ(shown.size(), 2u);  // the confirmation, then the error
  EXPECT_NE(shown[1].find(" [" + external + "]"), std::string::npos) << shown[1];
  EXPECT_EQ(D50_Dossaly->DocList.Count(), 3);
  EXPECT_EQ(CountOf(TAuditKind::DocumentDeleted), deleted_before);
  EXPECT_TRUE(std::filesystem::exists(external + "/inside"));

  shown.clear();
  ASSERT_TRUE(ChooseFromPopup(Doc(1), "m_DeleteDocument"));
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(D50_Dossaly->DocList.Count(), 2);
  EXPECT_EQ(CountOf(TAuditKind::DocumentDeleted), deleted_before + 1);
  End();
}

// On a full disk a deletion whose audit event cannot be written is not done: the error names the
// trail's file and the reason, and the file, the entry, the settings and the trail stay.
TEST_F(ArchiveTree, ADeleteWhoseEventCannotBeWrittenIsNotDone) {
  StartAs("admin", "Secret12");
  // The trail fills what the disk has left.
  AddAuditEvent(TAuditKind::DeviceData, "1", std::string(20000, 'x'));
  const std::string trail_file = home.File("Dossaly/AuditLog.dat");
  const std::string trail_before = ReadFileBytes(trail_file);
  const std::string settings_before = ReadFileBytes(home.File("Dossaly.ini"));
  answer = mrYes;
  for (const auto& [entry, key, file] :
       {std::tuple<const void*, const char*, std::string>{Doc(0), "m_DeleteDocument", "Dossaly/Test/a.xml"},
        {Type(0), "m_deleteDocType", "Dossaly/Test.dyt"}}) {
    SCOPED_TRACE(key);
    shown.clear();
    {
      test::FileSizeLimit full(trail_before.size());
      ASSERT_TRUE(ChooseFromPopup(entry, key));
    }
    ASSERT_EQ(shown.size(), 2u);  // the confirmation, then the error
    EXPECT_NE(shown[1].find(trail_file), std::string::npos) << shown[1];
    EXPECT_NE(shown[1].find("too large"), std::string::npos) << shown[1];
    EXPECT_TRUE(std::filesystem::exists(home.File(file)));
    EXPECT_EQ(ReadFileBytes(trail_file), trail_before);
    EXPECT_EQ(ReadFileBytes(home.File("Dossaly.ini")), settings_before);
  }
  EXPECT_EQ(D50_Dossaly->DocList.Count(), 3);
  EXPECT_EQ(D50_Dossaly->DocTypes->Count(), 2);
  End();
}

// New documents of a type are named in the type's folder: the dated name, or the name typed in
// the dialog, then "-k" for the smallest free k.
TEST_F(ArchiveTree, NewDocumentsOfATypeGetFreeNamesInTheTypesFolder) {
  ArchiveDataPath = home.File("Dossaly") + "/";
  const std::string dated = "Test-" + DateStamp(DefaultWallClock().Now());
  for (const std::string& f :
       {"Test/" + dated + ".xml", std::string("Test/r.xml"), std::string("Test/r-1.xml"), std::string("Test/r-3.xml")})
    std::ofstream(home.File("Dossaly/") + f) << "x";
  const std::vector<std::tuple<std::string, std::string>> cases = {
      {"Test-19991231", "Test/Test-19991231.xml"},
      {dated, "Test/" + dated + "-1.xml"},
      {"r", "Test/r-2.xml"},
      {"r-1", "Test/r-1-1.xml"},
  };
  for (const auto& [base, name] : cases) EXPECT_EQ(FreeDocumentName("Test", base), name) << base;
}

// The list reads names without the blanks around them: a name typed with blanks at both ends is
// taken without them, for the document's file and its window alike.
TEST_F(ArchiveTree, ADocumentNameTypedWithBlanksAroundItIsTakenWithoutThem) {
  StartAs("admin", "Secret12");
  std::string file, caption;
  ActWhen([] { return D67_EnterFileName && D67_EnterFileName->Visible(); },
          [&] {
            UserRetype(D67_EnterFileName->FileNameEdit, "  Week 12  ");
            UserKey(VK_RETURN);
            // The new document asks for the range of its data next; its window holds the name.
            ActWhen([] { return D32_InsertDtRange && D32_InsertDtRange->Visible(); },
                    [&] {
                      const TD51_KiroDocument* doc =
                          D50_Dossaly->DocumentWindow(D50_Dossaly->DocumentWindowCount() - 1);
                      file = doc->FileName;
                      caption = doc->Text();
                      UserKey(VK_ESCAPE);
                    });
          });
  ASSERT_TRUE(ChooseFromPopup(Type(0), "m_NewDocOfType"));
  EXPECT_EQ(file, home.File("Dossaly/Test/Week 12.xml"));
  EXPECT_EQ(caption, "Week 12");
  End();
}

// A name typed with its extension gets it once: the file and the document's name are those of the
// name without it.
TEST_F(ArchiveTree, ADocumentNameTypedWithItsExtensionGetsItOnce) {
  StartAs("admin", "Secret12");
  const struct {
    const char* typed;
    const char* name;
  } cases[] = {{"Bericht €.xml", "Bericht €"}, {"Woche.XML", "Woche"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string file, caption;
    ActWhen([] { return D67_EnterFileName && D67_EnterFileName->Visible(); },
            [&] {
              UserRetype(D67_EnterFileName->FileNameEdit, c.typed);
              UserKey(VK_RETURN);
              ActWhen([] { return D32_InsertDtRange && D32_InsertDtRange->Visible(); },
                      [&] {
                        const TD51_KiroDocument* doc =
                            D50_Dossaly->DocumentWindow(D50_Dossaly->DocumentWindowCount() - 1);
                        file = doc->FileName;
                        caption = doc->Text();
                        UserKey(VK_ESCAPE);
                      });
            });
    ASSERT_TRUE(ChooseFromPopup(Type(0), "m_NewDocOfType"));
    EXPECT_EQ(file, home.File("Dossaly/Test/" + std::string(c.name) + ".xml"));
    EXPECT_EQ(caption, c.name);
  }
  End();
}

// A letter typed as its base letter and a combining accent, as some keyboards give it, is the one
// letter in a document's or a type's name: the trail holds it, the name is taken with it, and the
// file carries it as the list does. A letter that stays outside with its accent is named in the
// refusal as it is seen.
TEST_F(ArchiveTree, ALetterTypedWithACombiningAccentIsTheOneLetterInANewName) {
  StartAs("admin", "Secret12");
  std::string file, caption, type;
  bool stayed = false;
  RunDoing([&] {
    shown.clear();
    ActWhen([] { return D67_EnterFileName && D67_EnterFileName->Visible(); },
            [&] {
              UserRetype(D67_EnterFileName->FileNameEdit, "Bericht x\u0302");
              UserKey(VK_RETURN);
              stayed = D67_EnterFileName && D67_EnterFileName->Visible();
              UserRetype(D67_EnterFileName->FileNameEdit, "Bericht Cafe\u0301");
              UserKey(VK_RETURN);
              ActWhen([] { return D32_InsertDtRange && D32_InsertDtRange->Visible(); },
                      [&] {
                        const TD51_KiroDocument* doc =
                            D50_Dossaly->DocumentWindow(D50_Dossaly->DocumentWindowCount() - 1);
                        file = doc->FileName;
                        caption = doc->Text();
                        UserKey(VK_ESCAPE);
                      });
            });
    ASSERT_TRUE(ChooseFromPopup(Type(0), "m_NewDocOfType"));
    ActOnModal<TD54_EditDocumentType>([&](TD54_EditDocumentType* d) {
      UserClick(d->DocTypeNameEdit);
      UserType("Typ Re\u0301sume\u0301");
      UserClick(d->OkButton);
    });
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("NewDocumentTypeAction")));
    type = D50_Dossaly->DocTypes->Get(D50_Dossaly->DocTypes->Count() - 1)->Name;
    D50_Dossaly->Close();
  });
  EXPECT_TRUE(stayed);
  EXPECT_EQ(shown, std::vector<std::string>{Format(LoadResString("DY_NameTrailCharsF"), "Bericht x\u0302", "x\u0302")});
  EXPECT_EQ(file, home.File("Dossaly/Test/Bericht Café.xml"));
  EXPECT_EQ(caption, "Bericht Café");
  EXPECT_EQ(type, "Typ Résumé");
  EXPECT_TRUE(std::filesystem::exists(home.File("Dossaly/Typ Résumé.dyt")));
}

// A document or a type is named only with characters the audit trail keeps apart: a name with a
// character that the trail stores as "?", or with "?" itself, is refused where it is typed, the box
// naming the name and those characters in the program's language, and the dialog stays open for
// another name.
TEST_F(ArchiveTree, ANameTheTrailCannotKeepApartIsRefusedWhereItIsTyped) {
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/res/quarvel.DEU", resources.File("quarvel.DEU"));
  const struct {
    const char* locale;
    const char* words;
  } languages[] = {{"1033", "which the audit trail stores as"}, {"1031", "die der Prüfpfad als"}};
  const std::string settings = ReadFileBytes(home.File("Dossaly.ini"));
  for (const auto& l : languages) {
    SCOPED_TRACE(l.locale);
    std::ofstream(home.File("quarvel.INI")) << "[Language]\r\nLocale=" << l.locale << "\r\n";
    StartAs("admin", "Secret12");
    std::vector<bool> stayed;
    std::string file, type;
    RunDoing([&] {
      shown.clear();
      ActWhen([] { return D67_EnterFileName && D67_EnterFileName->Visible(); },
              [&] {
                for (const char* name : {"Bericht Ω", "Bericht ?", "Отчёт"}) {
                  UserRetype(D67_EnterFileName->FileNameEdit, name);
                  UserKey(VK_RETURN);
                  stayed.push_back(D67_EnterFileName && D67_EnterFileName->Visible());
                }
                UserRetype(D67_EnterFileName->FileNameEdit, "Bericht Grüße");
                UserKey(VK_RETURN);
                ActWhen([] { return D32_InsertDtRange && D32_InsertDtRange->Visible(); },
                        [&] {
                          file = D50_Dossaly->DocumentWindow(D50_Dossaly->DocumentWindowCount() - 1)->FileName;
                          UserKey(VK_ESCAPE);
                        });
              });
      ASSERT_TRUE(ChooseFromPopup(Type(0), "m_NewDocOfType"));
      ActOnModal<TD54_EditDocumentType>([&](TD54_EditDocumentType* d) {
        UserClick(d->DocTypeNameEdit);
        UserType("Typ Ж");
        UserClick(d->OkButton);
        stayed.push_back(D54_EditDocumentType && D54_EditDocumentType->Visible());
        UserRetype(d->DocTypeNameEdit, "Typ €");
        UserClick(d->OkButton);
      });
      ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("NewDocumentTypeAction")));
      type = D50_Dossaly->DocTypes->Get(D50_Dossaly->DocTypes->Count() - 1)->Name;
      D50_Dossaly->Close();
    });
    EXPECT_EQ(stayed, std::vector<bool>(4, true));
    const auto refused = [](const std::string& name, const std::string& chars) {
      return Format(LoadResString("DY_NameTrailCharsF"), name, chars);
    };
    EXPECT_EQ(shown, (std::vector<std::string>{refused("Bericht Ω", "Ω"), refused("Bericht ?", "?"),
                                               refused("Отчёт", "Отчё"), refused("Typ Ж", "Ж")}));
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown[0].find(l.words), std::string::npos) << shown[0];
    // Names the trail holds as they are written are taken.
    EXPECT_EQ(file, home.File("Dossaly/Test/Bericht Grüße.xml"));
    EXPECT_EQ(type, "Typ €");
    EXPECT_TRUE(std::filesystem::exists(home.File("Dossaly/Typ €.dyt")));
    program.reset();
    Application->ClearTerminated();
    // The next language starts from the same archive.
    std::filesystem::remove(home.File("Dossaly/Typ €.dyt"));
    WriteSettings(settings);
  }
}

// Records into a trail as the program's trail does, without being one: documents saved through it
// take nothing from the trail, as those of a version that did not read it back.
class TRecordOnly : public TAuditService {
public:
  explicit TRecordOnly(TDY_AuditManager& trail) : trail_(trail) {}

protected:
  void RecordEvent(TAuditKind kind, const std::string& subject, const std::string& comment) override {
    trail_.AddEvent(kind, subject, comment);
  }

private:
  TDY_AuditManager& trail_;
};

// Documents and a type named by an earlier version with characters that the audit trail stores as
// "?" open as before, each with its own history. A document whose name no other listed document
// shares in the trail takes its events from the trail, each once and under its own name; two whose
// names the trail stores alike take none of the trail's events under that name, which may be the
// other's, only what their own windows record. A new document of such a type is refused, naming
// the character.
TEST_F(ArchiveTree, DocumentsNamedBeforeTheRefusalKeepTheirOwnHistories) {
  ArchiveDataPath = home.File("Dossaly/");
  TDY_AuditManager earlier;
  earlier.SetCurrentUser(1, "admin");
  TRecordOnly record(earlier);
  InstallAuditService(&record);
  const std::vector<std::pair<std::string, int>> saves = {{"Bericht Ω", 1}, {"Bericht Ж", 2}, {"Notiz Ω", 1}};
  std::map<std::string, int> held;  // the events each document holds
  for (const auto& [name, count] : saves) {
    TAdminLoggedOn admin;
    TD51_KiroDocument w(nullptr);
    w.Content->DocInfo.Name = name;
    w.Content->DocInfo.FileName = "Test/" + name + ".xml";
    w.Content->DocInfo.Width = 21000, w.Content->DocInfo.Height = 29700;
    w.AddChapter("Audit", 0, false);
    w.AddDocElement(TDY_ElementKind::AuditLog, 0);
    w.FileName = home.File("Dossaly/Test/" + name + ".xml");
    for (int i = 0; i < count; ++i) {
      w.SetModified(true);
      w.SaveDocument();
    }
    held[name] = w.Content->AuditLog.Count();
  }
  // Comments the trail holds and the documents do not.
  earlier.AddEvent(TAuditKind::Comment, "Test/Notiz Ω.xml");
  earlier.AddEvent(TAuditKind::Comment, "Test/Bericht Ж.xml");
  {
    TDY_DocTypeInfo type;
    type.Name = "Prüfung Ω";
    type.FileName = "Prüfung Ω.dyt";
    type.Width = 21000, type.Height = 29700;
    type.Save(home.File("Dossaly/Prüfung Ω.dyt"));
  }
  InstallAuditService(nullptr);
  WriteSettings(
      "[Dossaly]\nNumDocTypes=2\nMaxDocTypeID=3\nNumDocs=4\n"
      "[DocType0]\nDocTypeID=1\nName=Test\nFileName=Test.dyt\n"
      "[DocType1]\nDocTypeID=3\nName=Prüfung Ω\nFileName=Prüfung Ω.dyt\n"
      "[Document0]\nName=a\nFileName=Test\\a.xml\nDocTypeID=1\n"
      "[Document1]\nName=Bericht Ω\nFileName=Test/Bericht Ω.xml\nDocTypeID=1\n"
      "[Document2]\nName=Bericht Ж\nFileName=Test/Bericht Ж.xml\nDocTypeID=1\n"
      "[Document3]\nName=Notiz Ω\nFileName=Test/Notiz Ω.xml\nDocTypeID=1\n");
  StartAs("admin", "Secret12");
  ASSERT_EQ(D50_Dossaly->DocList.Count(), 4);
  // Each opened from the tree, given a comment and saved: the save takes in the events found.
  const struct {
    std::string name;
    int from_trail;  // events of earlier sessions that the trail gives it
  } docs[] = {{"Bericht Ω", 0}, {"Bericht Ж", 0}, {"Notiz Ω", 1}};
  for (int i = 0; i < 3; ++i) {
    const auto& d = docs[i];
    SCOPED_TRACE(d.name);
    UserDoubleClick(Tree(), PointOf(Doc(i + 1)));
    TD51_KiroDocument* doc = D50_Dossaly->ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->FileName, home.File("Dossaly/Test/" + d.name + ".xml"));
    // From the archive window's toolbar (the logger window's menu bar has a File menu too).
    UserClick(D50_Dossaly->ButtonOf("AddCommentAction"));
    ASSERT_TRUE(doc->Modified);
    UserClick(D50_Dossaly->ButtonOf("FileSaveAction"));
    EXPECT_FALSE(doc->Modified);
    const TDY_AuditEventList& log = doc->Content->AuditLog;
    std::map<TAuditKind, int> kinds;
    for (int k = 0; k < log.Count(); ++k) {
      ++kinds[log.Get(k).Kind];
      EXPECT_EQ(log.Get(k).Subject, "Test/" + d.name + ".xml");
    }
    // What it held, the comment of this session and the trail's, and this save's change and save.
    EXPECT_EQ(log.Count(), held[d.name] + 1 + d.from_trail + 2);
    EXPECT_EQ(kinds[TAuditKind::Comment], 1 + d.from_trail);
    EXPECT_EQ(kinds[TAuditKind::DocumentSaved], held[d.name] == 1 ? 2 : 3);
  }
  // The trail holds every event as it always did.
  EXPECT_EQ(CountOf(TAuditKind::Comment), 5);
  shown.clear();
  int named = 0;
  {
    // A name asked for all the same is let go.
    TTimer asked(nullptr);
    asked.SetInterval(20);
    asked.OnTimer = [&](TComponent*) {
      if (D67_EnterFileName && D67_EnterFileName->Visible()) {
        ++named;
        UserKey(VK_ESCAPE);
      }
    };
    ASSERT_TRUE(ChooseFromPopup(Type(1), "m_NewDocOfType"));
  }
  EXPECT_EQ(named, 0);
  EXPECT_EQ(shown, std::vector<std::string>{Format(LoadResString("DY_NameTrailCharsF"), "Prüfung Ω", "Ω")});
  End();
}

// Going back from the name of a new document, with Escape or with its Cancel button's key, makes no
// document: no file, no window, no entry in the list. The box names its field.
TEST_F(ArchiveTree, GoingBackFromTheNameOfANewDocumentMakesNone) {
  StartAs("admin", "Secret12");
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home.File("Dossaly")))
      names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = files();
  const int windows = D50_Dossaly->DocumentWindowCount();
  const int listed = D50_Dossaly->DocList.Count();
  // A document made anyway would ask for the range of its data next: it is let go.
  TTimer made_anyway(nullptr);
  made_anyway.SetInterval(20);
  made_anyway.OnTimer = [](TComponent*) {
    if (D32_InsertDtRange && D32_InsertDtRange->Visible()) UserKey(VK_ESCAPE);
  };
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    bool shown = false;
    ActWhen([] { return D67_EnterFileName && D67_EnterFileName->Visible(); },
            [&] {
              TD67_EnterFileName* d = D67_EnterFileName;
              shown = true;
              EXPECT_TRUE(d->FileNameLabel->Visible());
              EXPECT_EQ(d->FileNameLabel->FocusControl(), d->FileNameEdit);
              EXPECT_TRUE(d->CancelButton->Visible());
              UserRetype(d->FileNameEdit, "Week 12");
              if (escape)
                UserKey(VK_ESCAPE);
              else
                UserKey('C', ssAlt);  // the Cancel button's access key
            });
    ASSERT_TRUE(ChooseFromPopup(Type(0), "m_NewDocOfType"));
    EXPECT_TRUE(shown);
    EXPECT_EQ(D50_Dossaly->DocumentWindowCount(), windows);
    EXPECT_EQ(D50_Dossaly->DocList.Count(), listed);
    EXPECT_EQ(files(), before);
  }
  End();
}

// A list entry whose name or file has blanks at its ends would read back otherwise: the writer
// refuses it and leaves the file as it was, and a path that ends in a blank is refused where it
// is chosen. A file whose own name has such blanks, listed by an earlier version or chosen in the
// open dialog, is listed under its name without them and opens.
TEST_F(ArchiveTree, TheListRefusesANameWithBlanksAtItsEnds) {
  std::filesystem::copy_file(home.File("Dossaly/Test/a.xml"), home.File("Dossaly/Test/ x .xml"));
  std::string settings = ReadFileBytes(home.File("Dossaly.ini"));
  settings.replace(settings.find("NumDocs=3"), 9, "NumDocs=4");
  WriteSettings(settings + "[Document3]\nName= x \nFileName=Test/ x .xml\nDocTypeID=1\n");
  StartAs("admin", "Secret12");
  ASSERT_EQ(D50_Dossaly->DocList.Count(), 4);
  EXPECT_EQ(Doc(3)->Name, "x");
  EXPECT_EQ(TreeLines()[4], "    x");
  UserDoubleClick(Tree(), PointOf(Doc(3)));
  EXPECT_EQ(D50_Dossaly->ActiveDocument()->FileName, home.File("Dossaly/Test/ x .xml"));

  shown.clear();
  D50_Dossaly->FileOpenActionAccept({home.File("elsewhere/c.xml ")});
  EXPECT_EQ(shown,
            std::vector<std::string>{LoadResString("DY_DocNameBlanks") + " [" + home.File("elsewhere/c.xml ") + "]"});
  const std::string odd = home.File("elsewhere/ b .xml");
  std::filesystem::copy_file(external, odd);
  D50_Dossaly->FileOpenActionAccept({odd});
  ASSERT_EQ(D50_Dossaly->DocList.Count(), 5);
  EXPECT_EQ(Doc(4)->Name, "b .xml");
  EXPECT_EQ(Doc(4)->FileName, odd);
  EXPECT_EQ(D50_Dossaly->ActiveDocument()->FileName, odd);

  D50_Dossaly->SaveSettings();
  const std::string stored = ReadFileBytes(home.File("Dossaly.ini"));
  const std::string name = Doc(0)->Name, file = Doc(0)->FileName;
  const struct {
    std::string* field;
    const char* key;
    std::string value;
  } cases[] = {
      {&Doc(0)->Name, "Name", " a"}, {&Doc(0)->Name, "Name", "a "}, {&Doc(0)->FileName, "FileName", file + " "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    *c.field = c.value;
    try {
      D50_Dossaly->SaveSettings();
      ADD_FAILURE() << "written";
    } catch (const EStoredFieldError& e) {
      EXPECT_EQ(e.Message(),
                LoadResString("DY_DocNameBlanks") + " " + home.File("Dossaly.ini") + " [Document0 " + c.key + "]");
    }
    EXPECT_EQ(ReadFileBytes(home.File("Dossaly.ini")), stored);
    Doc(0)->Name = name, Doc(0)->FileName = file;
  }
  End();
}

// Save As starts in the archive's data folder: the name preset there is saved there.
TEST_F(ArchiveTree, SaveAsStartsInTheDataFolder) {
  StartAs("admin", "Secret12");
  std::string preset;
  bool accepted = false;
  SetCommonDialogUser([&](TCommonDialog& d, TCommonDialogWindow& window) {
    preset = dynamic_cast<TSaveDialog&>(d).FileName;
    accepted = window.PressOk();
    return accepted;
  });
  RunDoing([&] {
    // The archive window in the logger window's place, so that its menu bar is the one shown.
    UserClick(QVMainFm->Button("ArchiveButton"));
    UserDoubleClick(Tree(), PointOf(Doc(0)));
    ASSERT_EQ(D50_Dossaly->DocumentWindowCount(), 1);
    EXPECT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("FileSaveAsAction")));
    D50_Dossaly->Close();
  });
  SetCommonDialogUser(nullptr);
  EXPECT_EQ(preset, "a.xml");
  EXPECT_TRUE(accepted);
  ASSERT_TRUE(std::filesystem::exists(home.File("Dossaly/a.xml")));
  EXPECT_EQ(ReadFileBytes(home.File("Dossaly/a.xml")), ReadFileBytes(home.File("Dossaly/Test/a.xml")));
}

// A document printed with File > Print onto a PDF file that exists: the print dialog asks before
// it overwrites the file, and No keeps it. After Yes the file is replaced by the whole print, or,
// when the disk fills on the way, kept as it was, and the error names it with the reason; the
// next print replaces it. The print runs under the progress window, which names the document;
// the dialog proposes a file named after the document, whatever was printed before.
TEST_F(ArchiveTree, PrintingOntoAPdfFileAsksAndAFailedPrintKeepsTheFile) {
  StartAs("admin", "Secret12");
  // What the program printed before has a name of its own.
  Printer().Title = "Quarvel2 - [DL001 Logger_1]";
  Printer().FileTitle = "Logger_1";
  std::vector<std::string> offered;
  std::vector<std::string> progress;
  WatchProgressWindows(progress);
  const std::string pdf = home.File("elsewhere/report.pdf");
  WriteFileAtomic(pdf, "%PDF-1.4 the old report");
  struct Round {
    const char* answer;
    bool full_disk;
    bool replaced;
  };
  const Round rounds[] = {{"No", false, false}, {"Yes", false, true}, {"Yes", true, false}, {"Yes", false, true}};
  RunDoing([&] {
    UserClick(QVMainFm->Button("ArchiveButton"));
    UserDoubleClick(Tree(), PointOf(Doc(0)));
    ASSERT_EQ(D50_Dossaly->DocumentWindowCount(), 1);
    for (const Round& r : rounds) {
      SCOPED_TRACE(std::string(r.answer) + (r.full_disk ? ", full disk" : ""));
      const std::string before = ReadFileBytes(pdf);
      // Made older, so that a file written anew with the same bytes shows.
      std::filesystem::last_write_time(pdf, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
      const auto written = std::filesystem::last_write_time(pdf);
      std::optional<test::FileSizeLimit> full;
      std::optional<test::TNextBoxAnswer> answer;
      SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow& window) {
        offered.push_back(window.PrintFile());
        EXPECT_TRUE(window.SetPrintFile(pdf));
        answer.emplace(pdf, r.answer);
        const bool accepted = window.PressOk();
        // Less room than the print needs; the old file has less.
        if (accepted && r.full_disk) full.emplace(before.size() / 2);
        return accepted;
      });
      shown.clear();
      EXPECT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("FilePrintAction")));
      full.reset();
      SetCommonDialogUser(nullptr);
      ASSERT_TRUE(answer);
      EXPECT_NE(answer->Asked().find(pdf), std::string::npos) << "the print dialog asked: " << answer->Asked();
      const std::string after = ReadFileBytes(pdf);
      EXPECT_EQ(std::filesystem::last_write_time(pdf) != written, r.replaced);
      if (!r.replaced) {
        EXPECT_EQ(after, before);
      }
      EXPECT_EQ(after.substr(0, 5), "%PDF-");
      std::vector<std::string> files;
      for (const auto& e : std::filesystem::directory_iterator(home.File("elsewhere")))
        files.push_back(e.path().filename().string());
      std::sort(files.begin(), files.end());
      EXPECT_EQ(files, (std::vector<std::string>{"a.xml", "report.pdf"}));
      EXPECT_FALSE(D50_Dossaly->ActiveDocument()->Printing);
      if (r.full_disk) {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("\"" + pdf + "\""), std::string::npos) << shown[0];
        EXPECT_NE(shown[0].find(SystemErrorText(EFBIG)), std::string::npos) << shown[0];
      } else {
        EXPECT_TRUE(shown.empty()) << shown[0];
      }
    }
    D50_Dossaly->Close();
  });
  Printer().SetOutputFile("");
  ASSERT_EQ(offered.size(), std::size(rounds));
  // A printer installed is offered instead of a file.
  if (Printer().Printers().empty()) {
    for (const std::string& file : offered) EXPECT_EQ(std::filesystem::path(file).filename(), "a.pdf") << file;
  }
  // "Printing a on <printer> ()" for each print the dialog let through.
  const std::string shape = Format(LoadResString("m_PrintMsgF"), "a", "\x01", "");
  ASSERT_EQ(progress.size(), 3u);
  for (const std::string& text : progress) EXPECT_EQ(text.rfind(shape.substr(0, shape.find('\x01')), 0), 0u) << text;
}

// File > Print setup of the archive window with A5 and landscape chosen in the print dialog's
// properties: the window picture printed next from the logger window is on A5 landscape and the
// set-up opens on A5 again, while the document keeps its type's paper, A4.
TEST_F(ArchiveTree, ThePaperChosenInTheArchivesSetUpHoldsWhileADocumentKeepsItsTypesPaper) {
  if (!test::HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  StartAs("admin", "Secret12");
  const std::string document_pdf = home.File("elsewhere/document.pdf"), window_pdf = home.File("elsewhere/window.pdf");
  std::string paper;
  bool landscape = false;
  RunDoing([&] {
    UserClick(QVMainFm->Button("ArchiveButton"));
    UserDoubleClick(Tree(), PointOf(Doc(0)));
    ASSERT_EQ(D50_Dossaly->DocumentWindowCount(), 1);
    SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow& window) {
      EXPECT_TRUE(window.SetPrintFile(document_pdf));
      EXPECT_TRUE(window.PressButtonFor("Properties", [](TCommonDialogWindow& properties) {
        EXPECT_TRUE(properties.ChooseListEntry("Page size:", "A5"));
        EXPECT_TRUE(properties.PressButton("Landscape"));
        EXPECT_TRUE(properties.PressOk());
      }));
      return window.PressOk();
    });
    EXPECT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("FilePrintSetupAction")));
    SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow& window) {
      EXPECT_TRUE(window.SetPrintFile(document_pdf));
      return window.PressOk();
    });
    EXPECT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("FilePrintAction")));
    SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow& window) {
      window.PressButtonFor("Properties", [&](TCommonDialogWindow& properties) {
        paper = properties.ListEntry("Page size:");
        landscape = properties.Checked("Landscape");
      });
      return false;
    });
    EXPECT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("FilePrintSetupAction")));
    SetCommonDialogUser(nullptr);
    UserClick(D50_Dossaly->QuarvelToolButton());
    Printer().SetOutputFile(window_pdf);
    EXPECT_TRUE(UserChooseMenu(QVMainFm->Item("FPMenScreenshot")));
    D50_Dossaly->Close();
  });
  SetCommonDialogUser(nullptr);
  Printer().SetOutputFile("");
  const bool chosen_landscape = Printer().Orientation() == TPrinterOrientation::poLandscape;
  Printer().SetPaperSize(0, 0);
  Printer().SetOrientation(TPrinterOrientation::poPortrait);
  EXPECT_EQ(paper, "A5");
  EXPECT_TRUE(landscape);
  EXPECT_TRUE(chosen_landscape) << "the document's print leaves the user's orientation";
  const struct {
    std::string pdf;
    double width, height;
  } prints[] = {{document_pdf, 595, 842}, {window_pdf, 595, 420}};
  for (const auto& p : prints) {
    SCOPED_TRACE(p.pdf);
    const std::vector<test::TPdfPage> pages = test::PdfWords(p.pdf);
    ASSERT_EQ(pages.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_NEAR(pages[0].Width, p.width, 1);
    EXPECT_NEAR(pages[0].Height, p.height, 1);
  }
}

// The new-type command opens the type editor; the type named there is saved in its file and
// joins the catalogue.
TEST_F(ArchiveTree, ANewTypeIsMadeInTheTypeEditor) {
  StartAs("admin", "Secret12");
  RunDoing([&] {
    bool edited = false;
    ActWhen([] { return D54_EditDocumentType && D54_EditDocumentType->Visible(); },
            [&] {
              edited = true;
              UserClick(D54_EditDocumentType->DocTypeNameEdit);
              UserType("Weekly");
              UserClick(D54_EditDocumentType->OkButton);
            });
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("NewDocumentTypeAction")));
    EXPECT_TRUE(edited);
    ASSERT_EQ(D50_Dossaly->DocTypes->Count(), 3);
    EXPECT_EQ(D50_Dossaly->DocTypes->Get(2)->Name, "Weekly");
    EXPECT_TRUE(std::filesystem::exists(home.File("Dossaly/") + D50_Dossaly->DocTypes->Get(2)->FileName));
    D50_Dossaly->Close();
  });
}

// A new type whose file the data folder holds already, though no entry of the catalogue names it,
// is saved over that file only after a question naming it; No makes no type.
TEST_F(ArchiveTree, ANewTypeAsksBeforeItWritesOverAFileOfItsName) {
  StartAs("admin", "Secret12");
  SetMessageDlgAnswerer(nullptr);  // the question shows and is answered with the mouse
  const std::string file = home.File("Dossaly/Weekly.dyt");
  WriteFileAtomic(file, "from another installation");
  RunDoing([&] {
    for (const std::string answer : {"No", "Yes"}) {
      SCOPED_TRACE(answer);
      ActWhen([] { return D54_EditDocumentType && D54_EditDocumentType->Visible(); },
              [] {
                UserClick(D54_EditDocumentType->DocTypeNameEdit);
                UserType("Weekly");
                UserClick(D54_EditDocumentType->OkButton);
              });
      const test::TNextBoxAnswer question(file, answer);
      ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("NewDocumentTypeAction")));
      EXPECT_EQ(question.Asked(), Format(LoadResString("m_OverwriteFileF"), file));
      const bool made = answer == "Yes";
      EXPECT_EQ(D50_Dossaly->DocTypes->Count(), made ? 3 : 2);
      EXPECT_EQ(ReadFileBytes(file) == "from another installation", !made);
    }
    D50_Dossaly->Close();
  });
}

// Every question of the archive window whose Yes writes over or deletes something, reached with
// the mouse as a user reaches it and answered with Return on its real box: Return answers No
// (Cancel where the box has no No), and what Yes would destroy is kept.
TEST_F(ArchiveTree, ReturnOnAQuestionThatDestroysAnswersNo) {
  // A type whose channels belong to a logger that the device tree no longer holds.
  {
    TDY_DocTypeInfo type;
    ASSERT_TRUE(type.Load(home.File("Dossaly/Empty.dyt")));
    auto channel = std::make_unique<TDY_Channel>();
    channel->ChannelName = "Temperature";
    channel->Device->LoggerID = 4711;
    channel->Device->DeviceName = "Attic";
    type.Channels.Add(std::move(channel));
    type.Save(home.File("Dossaly/Empty.dyt"));
  }
  const std::string elsewhere = home.File("elsewhere");
  WriteFileAtomic(elsewhere + "/Users.dat", "theirs");
  WriteFileAtomic(home.File("Dossaly/Weekly.dyt"), "from another installation");
  StartAs("admin", "Secret12");
  SetMessageDlgAnswerer(nullptr);
  SetCommonDialogUser([&](TCommonDialog& d, TCommonDialogWindow&) {
    static_cast<TFolderDialog&>(d).Folder = elsewhere;
    return true;
  });
  // The files of the home (the trail aside) with their bytes, for "nothing was written" checks.
  const auto files = [&] {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home.Path()))
      if (e.is_regular_file() && e.path().filename() != "AuditLog.dat")
        out[e.path().string()] = ReadFileBytes(e.path());
    return out;
  };
  struct Question {
    const char* key;            // of the question's text
    std::function<void()> ask;  // the user's way to it
  };
  const Question questions[] = {
      {"DY_DeleteDocument", [&] { ASSERT_TRUE(ChooseFromPopup(Doc(0), "m_DeleteDocument")); }},
      {"DY_DeleteDocType", [&] { ASSERT_TRUE(ChooseFromPopup(Type(0), "m_deleteDocType")); }},
      {"m_OverwriteFileF",
       [&] {
         ActOnModal<TD54_EditDocumentType>([](TD54_EditDocumentType* d) {
           UserClick(d->DocTypeNameEdit);
           UserType("Weekly");
           UserClick(d->OkButton);
         });
         ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("NewDocumentTypeAction")));
       }},
      {"DY_SaveChangedChannel",
       [&] {
         // A new document of that type, under the name proposed; its data range is not chosen.
         ActOnModal<TD67_EnterFileName>([](TD67_EnterFileName*) {
           UserKey(VK_RETURN);
           ActOnModal<TD32_InsertDtRange>([](TD32_InsertDtRange*) { UserKey(VK_ESCAPE); });
         });
         ASSERT_TRUE(ChooseFromPopup(Type(1), "m_NewDocOfType"));
       }},
      {"D53_ConfOverwriteF",
       [&] {
         ActOnModal<TD53_DossalyOptions>([](TD53_DossalyOptions* d) {
           UserClick(d->ChangePathButton);
           UserClick(d->CancelBtn);
         });
         ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("OptionsAction")));
       }},
      {"umg_ConfirmDelUser",
       [&] {
         ActOnModal<TD59_AdminUser>([](TD59_AdminUser* d) {
           UserClickListItem(d->UserListBox, 1);
           UserClick(d->DeleteUserButton);
         });
         ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("AdminUserAction")));
       }},
  };
  RunDoing([&] {
    for (const Question& q : questions) {
      SCOPED_TRACE(q.key);
      const auto before = files();
      const std::string text = LoadResString(q.key);
      {
        // The box is told by the text before its first inserted name.
        const test::TNextBoxKey user(text.substr(0, text.find('%')), VK_RETURN, {"No", "Cancel"});
        q.ask();
        EXPECT_FALSE(user.Asked().empty()) << "no question";
        EXPECT_TRUE(user.Answered()) << "Return left the box open";
      }
      std::map<std::string, std::string> after = files();
      std::vector<std::string> changed;
      for (const auto& [file, bytes] : before)
        if (after.count(file) == 0 || after[file] != bytes) changed.push_back(file);
      EXPECT_TRUE(changed.empty() && after.size() == before.size())
          << "what Yes destroys is gone: " << ::testing::PrintToString(changed);
    }
    EXPECT_EQ(D50_Dossaly->DocList.Count(), 3);
    EXPECT_EQ(D50_Dossaly->DocTypes->Count(), 2);
    EXPECT_EQ(UserManager->UserCount(), 3);
    EXPECT_EQ(ArchiveDataPath, home.File("Dossaly") + "/");
    SetCommonDialogUser(nullptr);
    D50_Dossaly->Close();
  });
}

// The type editor's "Channels..." button opens the channel choice that the program installs at
// its start; the channels of a logger chosen there with the mouse are stored with the new type.
TEST_F(ArchiveTree, TheTypeEditorsChannelButtonOpensTheChannelChoice) {
  StartAs("admin", "Secret12");
  auto channels = TChannels::CreateDefault();
  for (const char* name : {"Temperature", "Humidity"})
    channels->Add(TChannel::CreateWith(channels->NewKey(), 0, 1, 1, 30, 0, 50, -10, "u", name, name));
  auto node = TDevice::Create(DbShell->Root(), std::move(channels));
  node->SetId(DbShell->Root()->FindNextId(1, TDevice::MaxId));
  node->SetLoggerId(7);
  node->SetName("Logger 7");
  ASSERT_TRUE(node->SetUpDevice());
  node.release();  // the tree owns it
  RunDoing([&] {
    bool chosen = false;
    ActWhen([] { return D41_SetupGlChans && D41_SetupGlChans->Modal() && D41_SetupGlChans->Visible(); },
            [&] {
              chosen = true;
              TD41_SetupGlChans& d = *D41_SetupGlChans;
              EXPECT_EQ(d.Text(), "Choose channels");
              EXPECT_TRUE(UserClickListItem(d.DataListBox, 0));
              UserClick(d.SelAllBtn);
              UserClick(d.AcceptSelBtn);
              UserClick(d.OkBtn);
            });
    ActWhen([] { return D54_EditDocumentType && D54_EditDocumentType->Visible(); },
            [&] {
              UserClick(D54_EditDocumentType->DocTypeNameEdit);
              UserType("Weekly");
              UserClick(D54_EditDocumentType->EditChannelsButton);
              UserClick(D54_EditDocumentType->OkButton);
            });
    ASSERT_TRUE(UserChooseMenu(D50_Dossaly->MenuItemOf("NewDocumentTypeAction")));
    EXPECT_TRUE(chosen);
    ASSERT_EQ(D50_Dossaly->DocTypes->Count(), 3);
    TDY_DocTypeInfo stored;
    ASSERT_TRUE(stored.Load(home.File("Dossaly/") + D50_Dossaly->DocTypes->Get(2)->FileName));
    EXPECT_EQ(stored.Channels.Count(), 2);
    D50_Dossaly->Close();
  });
}

// A file chosen in the open dialog joins the list with its full path under the external node,
// named with its extension; choosing it again opens no second window.
TEST_F(ArchiveTree, AFileFromTheOpenDialogIsKeptWithItsFullPath) {
  StartAs("admin", "Secret12");
  const std::string other = home.File("elsewhere/b.xml");
  std::filesystem::copy_file(external, other);
  D50_Dossaly->FileOpenActionAccept({other, other});
  ASSERT_EQ(D50_Dossaly->DocList.Count(), 4);
  EXPECT_EQ(Doc(3)->Name, "b.xml");
  EXPECT_EQ(Doc(3)->FileName, other);
  EXPECT_EQ(Doc(3)->TypeID, -1);
  EXPECT_EQ(TreeLines().back(), "    b.xml");
  EXPECT_EQ(D50_Dossaly->DocumentWindowCount(), 1);
  End();
}

// The list of documents keeps each name on a line of "Dossaly.ini": a file whose name holds a
// line break is refused where it is chosen, and the writer refuses such a name again, leaving
// the file as it was.
TEST_F(ArchiveTree, ALineBreakInADocumentNameIsRefusedAndTheSettingsStayWhole) {
  StartAs("admin", "Secret12");
  const std::string odd = home.File("elsewhere/b\n[DocType7]\nName=x.xml");
  D50_Dossaly->FileOpenActionAccept({odd});
  EXPECT_EQ(D50_Dossaly->DocList.Count(), 3);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), FieldControlCharText(odd));

  D50_Dossaly->SaveSettings();
  const std::string stored = ReadFileBytes(home.File("Dossaly.ini"));
  Doc(0)->Name = "a\r\nNumDocTypes=9";
  try {
    D50_Dossaly->SaveSettings();
    ADD_FAILURE() << "written";
  } catch (const EStoredFieldError& e) {
    EXPECT_EQ(e.Message(), FieldControlCharText(home.File("Dossaly.ini") + " [Document0 Name]"));
  }
  EXPECT_EQ(ReadFileBytes(home.File("Dossaly.ini")), stored);
  Doc(0)->Name = "a";
  End();
}

}  // namespace
}  // namespace qv
