// Start-up of the whole program in a fresh home folder, and with the damaged or missing files
// it must live with or stop on.
#include "shell/program_start.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/dy_audit_manager.h"
#include "archive/dy_crypt.h"
#include "archive/dy_user_manager.h"
#include "base/app_globals.h"
#include "base/folder_lock_texts.h"
#include "base/idle_task_manager.h"
#include "base/ini_file2.h"
#include "base/res_string.h"
#include "base/resource_locale.h"
#include "devices/db_shell.h"
#include "devices/device.h"
#include "devices/tv10_modul.h"
#include "platform/gui/forms.h"
#include "platform/rtl/convert_error.h"
#include "platform/rtl/format_settings.h"
#include "shell/appl_module.h"
#include "shell/qv_main_fm.h"
#include "shell/std_dialog_form.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"
#include "support/english_texts.h"
#include "support/environment_variable.h"
#include "support/fake_user_database.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

class ProgramStart : public ::testing::Test {
protected:
  void SetUp() override {
    InitializeGui();
    formats_ = FormatSettings;
    const std::string res = std::string(QV_SOURCE_DIR) + "/res/";
    resources.Write("quarvel.ENU", test::TempDir().Read("x"));  // the folder exists
    std::filesystem::copy_file(res + "quarvel.ENU", resources.File("quarvel.ENU"),
                               std::filesystem::copy_options::overwrite_existing);
    SetMessageDlgAnswerer([this](const std::string& msg, TMsgDlgType, TMsgDlgButtons) {
      shown.push_back(msg);
      return static_cast<int>(mrOk);
    });
  }
  void TearDown() override {
    SetMessageDlgAnswerer(nullptr);
    SetResourceLocale(0, false);
    ResetResourceLanguageSetup();
    // The program takes the formats of its language at the start.
    ReplaceFormatSettings(formats_);
  }
  std::vector<std::string> Args() const { return {"--home", home.Path()}; }
  test::TempDir resources;  // the shipped files: English only
  test::TempDir home;
  std::vector<std::string> shown;
  TFormatSettings formats_;
};

TEST_F(ProgramStart, FreshHomeOpensTheMainWindowAndEndsInOrder) {
  {
    TProgram program(Args(), resources.Path());
    ASSERT_TRUE(program.Start()) << program.Error();
    EXPECT_TRUE(program.Reports().empty());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(ExePath, home.Path());
    EXPECT_EQ(Application->Title(), "Quarvel2");
    ASSERT_NE(program.MainForm(), nullptr);
    EXPECT_EQ(Application->MainForm(), program.MainForm());
    EXPECT_NE(StdDialogForm, nullptr);
    EXPECT_NE(ApplModule, nullptr);
    EXPECT_NE(DbShell, nullptr);
    for (const char* name : {"FMenSelDev", "IMenComm", "IMenDelDevice", "FMenExit", "IMenDevType", "IMenReadMem"})
      EXPECT_NE(program.MainForm()->Item(name), nullptr) << name;
    EXPECT_EQ(program.MainForm()->Item("FMenSelDev")->Caption(), LoadResString("m_FMenSelDev"));
    EXPECT_NE(LoadResString("m_FMenSelDev"), "m_FMenSelDev");  // English is loaded
    // The runtime's conversion messages come from the language in use.
    SetResStringLookup([](const std::string& key) { return key == "rtl_InvalidDate" ? std::string("<%s>") : key; });
    EXPECT_EQ(ConvertErrorText(TConvertKind::ckDate, "31.02.2026"), "<31.02.2026>");
    SetResStringLookup(nullptr);
    // The loop runs the idle tasks; closing the window ends it.
    int passes = 0;
    IdleTaskManager->AddTask(this, nullptr, [&](TIdleTaskManager*, TTimer2*, bool& done) {
      ++passes;
      done = true;
      program.MainForm()->Item("FMenExit")->Click();
    });
    EXPECT_EQ(program.Run(), 0);
    Application->ClearTerminated();
    EXPECT_EQ(passes, 1);
  }
  EXPECT_EQ(ApplModule, nullptr);
  EXPECT_EQ(StdDialogForm, nullptr);
  TIniFile2 ini(home.File("quarvel.INI"));
  EXPECT_EQ(ini.ReadString("Main", "IniVersion", ""), GetExeVersionText());
}

// A desktop session that ends sends SIGTERM or SIGHUP: the program ends as when its main window
// closes, without a question, and its loop returns normally.
TEST_F(ProgramStart, TerminationSignalsEndTheProgramInOrder) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove(home.File("Monitors.ini"));
    {
      TProgram program(Args(), resources.Path());
      ASSERT_TRUE(program.Start()) << program.Error();
      bool sent = false;
      IdleTaskManager->AddTask(this, nullptr, [&](TIdleTaskManager*, TTimer2*, bool& done) {
        done = true;
        if (!sent) ::raise(signal);
        sent = true;
      });
      EXPECT_EQ(program.Run(), 0);
      Application->ClearTerminated();
      EXPECT_EQ(program.MainForm(), nullptr);  // the windows went in order at the loop's end
    }
    EXPECT_EQ(ApplModule, nullptr);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(std::filesystem::exists(home.File("Monitors.ini")));  // the session's pages
    TIniFile2 ini(home.File("quarvel.INI"));
    EXPECT_EQ(ini.ReadString("Main", "IniVersion", ""), GetExeVersionText());
  }
}

TEST_F(ProgramStart, ArchiveServicesStartBeforeTheModuleChainAndEndAfterIt) {
  std::vector<std::string> calls;
  {
    TProgram program(Args(), resources.Path());
    program.SetArchiveServices(
        [&] { calls.push_back("start home=" + ExePath + (ApplModule ? " chain" : " no chain")); },
        [&] { calls.push_back(ApplModule ? "stop chain" : "stop no chain"); });
    ASSERT_TRUE(program.Start()) << program.Error();
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"start home=" + home.Path() + " no chain", "stop no chain"}));

  // An archive that cannot start is reported; the logger side still runs.
  TProgram program(Args(), resources.Path());
  program.SetArchiveServices([] { throw std::runtime_error("disk gone"); }, nullptr);
  ASSERT_TRUE(program.Start()) << program.Error();
  ASSERT_EQ(program.Reports().size(), 1u);
  EXPECT_NE(program.Reports()[0].find("disk gone"), std::string::npos);
  EXPECT_NE(ApplModule, nullptr);
}

// A device that cannot write its settings at the end: no dialog runs while the windows and the
// module chain are being freed (its loop would run idle tasks of half-freed objects); the user
// is told once, naming the file, when they are gone.
TEST_F(ProgramStart, WhatCannotBeSavedAtTheEndIsToldOnceWhenTheWindowsAreGone) {
  std::vector<bool> while_freeing;
  std::string device_ini;
  {
    TProgram program(Args(), resources.Path());
    ASSERT_TRUE(program.Start()) << program.Error();
    auto m = TDevice::Create<TTv10Modul>(DbShell->Root());
    m->SetTavraTyp(5);
    m->SetKennung(0x2345);
    m->SetId(DbShell->Root()->FindNextId(1, TDevice::MaxId));
    m->SetName("Logger_1");
    ASSERT_TRUE(m->SetUpDevice());
    device_ini = m.release()->Dir() + TDevice::IniFile;
    std::filesystem::remove(device_ini);
    std::filesystem::create_directories(device_ini + "/blocked");
    SetMessageDlgAnswerer([&](const std::string& msg, TMsgDlgType, TMsgDlgButtons) {
      shown.push_back(msg);
      while_freeing.push_back(ApplModule != nullptr || QVMainFm != nullptr);
      // A dialog's loop runs the idle passes.
      if (IdleTaskManager) IdleTaskManager->Run();
      return static_cast<int>(mrOk);
    });
    IdleTaskManager->AddTask(this, nullptr, [&](TIdleTaskManager*, TTimer2*, bool& done) {
      done = true;
      program.MainForm()->Item("FMenExit")->Click();
    });
    EXPECT_EQ(program.Run(), 0);
    Application->ClearTerminated();
  }
  EXPECT_EQ(while_freeing, std::vector<bool>{false});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind(LoadResString("app_ShutdownErrors"), 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find(device_ini), std::string::npos) << shown[0];
}

TEST_F(ProgramStart, MissingLanguageFileIsReportedAndEnglishUsed) {
  home.Write("quarvel.INI", "[Language]\r\nLocale=1031\r\n");
  TProgram program(Args(), resources.Path());
  ASSERT_TRUE(program.Start()) << program.Error();
  ASSERT_EQ(program.Reports().size(), 1u);
  EXPECT_NE(program.Reports()[0].find("quarvel.DEU"), std::string::npos);
  EXPECT_NE(program.Reports()[0].find("English"), std::string::npos);
  EXPECT_EQ(shown, program.Reports());
  EXPECT_EQ(CurrentResourceLocale(), 0x0409u);
}

TEST_F(ProgramStart, DamagedSettingsFiles) {
  // Garbage is read as far as it goes: defaults, no complaint, and the program ends cleanly.
  {
    home.Write("quarvel.INI", std::string("\0\xff\xfe[Main\r\n=\x01\x02\r\n[[[", 18));
    TProgram program(Args(), resources.Path());
    ASSERT_TRUE(program.Start()) << program.Error();
    EXPECT_TRUE(program.Reports().empty());
  }
  // One that cannot be read at all stops the program before anything writes over it.
  std::filesystem::remove(home.File("quarvel.INI"));
  std::filesystem::create_directory(home.File("quarvel.INI"));
  {
    TProgram program(Args(), resources.Path());
    EXPECT_FALSE(program.Start());
    EXPECT_NE(program.Error().find(home.File("quarvel.INI")), std::string::npos);
    EXPECT_NE(program.Error().find("repair or remove"), std::string::npos);
    EXPECT_EQ(shown.back(), program.Error());
    EXPECT_EQ(program.MainForm(), nullptr);
  }
  EXPECT_EQ(ApplModule, nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(home.File("quarvel.INI")));
}

// A home that cannot be made (below a file here, as below a $HOME that is missing or "/") ends the
// start in the language asked for, naming the home, the folder that cannot be made and why, and
// what helps: another home, by --home or QUARVEL_HOME.
TEST_F(ProgramStart, UnusableHomeFolderStopsWithAClearMessage) {
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/res/quarvel.DEU", resources.File("quarvel.DEU"));
  home.Write("file", "not a folder");
  const std::string unusable = home.File("file") + "/quarvel/";
  for (const char* language : {"ENU", "DEU"}) {
    SCOPED_TRACE(language);
    shown.clear();
    std::vector<std::string> args = {"--home", unusable};
    if (std::string(language) == "DEU") args.push_back("de");
    {
      TProgram program(args, resources.Path());
      EXPECT_FALSE(program.Start());
      std::string says;
      {
        const test::ShippedTexts texts(language);
        says = Format(LoadResString("app_HomeNotMade"), unusable, home.File("file"), SystemErrorText(ENOTDIR));
      }
      EXPECT_EQ(program.Error(), says);
      for (const char* remedy : {"--home", "QUARVEL_HOME"})
        EXPECT_NE(program.Error().find(remedy), std::string::npos) << program.Error();
      EXPECT_EQ(shown, std::vector<std::string>{program.Error()});
      EXPECT_EQ(program.MainForm(), nullptr);
    }
    EXPECT_EQ(ApplModule, nullptr);
  }
}

// A user that the user database does not know, started without $HOME, has no home: the start
// says so in the language the command line asks for, from the shipped files, with what helps.
TEST_F(ProgramStart, NoHomeAtAllIsSaidInTheLanguageAsked) {
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/res/quarvel.DEU", resources.File("quarvel.DEU"));
  test::FakeUserDatabase database("");
  database.accounts.clear();
  const test::EnvironmentVariable no_home("HOME", nullptr), no_quarvel_home("QUARVEL_HOME", nullptr);
  for (const char* language : {"ENU", "DEU"}) {
    SCOPED_TRACE(language);
    shown.clear();
    TProgram program({std::string(language) == "DEU" ? "de" : "en_US"}, resources.Path());
    EXPECT_FALSE(program.Start());
    std::string says;
    {
      const test::ShippedTexts texts(language);
      says = LoadResString("app_NoHomeFolder");
    }
    EXPECT_EQ(program.Error(), says);
    for (const char* remedy : {"--home", "QUARVEL_HOME"})
      EXPECT_NE(program.Error().find(remedy), std::string::npos) << program.Error();
    EXPECT_EQ(shown, std::vector<std::string>{program.Error()});
  }
}

// A home that others may change (here one in a sticky folder, holding settings that ask for
// German) ends the start before anything of it is read: in the language the command line asks for,
// else in English, naming the folder and why, and with what helps.
TEST_F(ProgramStart, AHomeOthersMayChangeIsRefusedInTheLanguageAsked) {
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/res/quarvel.DEU", resources.File("quarvel.DEU"));
  home.Write("open/quarvel.INI", "[Language]\r\nLocale=1031\r\n");
  const std::string open = home.File("open") + "/";
  ASSERT_EQ(::chmod(open.c_str(), 01777), 0);
  for (const char* language : {"ENU", "DEU"}) {
    SCOPED_TRACE(language);
    shown.clear();
    std::vector<std::string> args = {"--home", open};
    if (std::string(language) == "DEU") args.push_back("de");
    TProgram program(args, resources.Path());
    EXPECT_FALSE(program.Start());
    std::string says;
    {
      const test::ShippedTexts texts(language);
      says = HomeWayRefusal(open, open, TLockFault::Writable, EACCES);
    }
    EXPECT_EQ(program.Error(), says);
    EXPECT_EQ(shown, std::vector<std::string>{program.Error()});
    EXPECT_FALSE(std::filesystem::exists(open + HomeLockFileName));
  }
}

// Every file below folder with its bytes, and the folders with their times of change: what a
// start made and removed again shows too.
std::map<std::string, std::string> Traces(const std::string& folder) {
  std::map<std::string, std::string> all;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::ifstream in(e.path(), std::ios::binary);
    all[e.path().string()] = e.is_directory()
                                 ? std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec)
                                 : std::string(std::istreambuf_iterator<char>(in), {});
  }
  return all;
}

// Where the list of held folders cannot be used, the start ends before it makes, locks or reads
// anything in its home: the home it takes without --home lies below ~/.local, on the list's way,
// where another user may change what it finds. The home's settings do not choose the language
// then: the command line does, else English.
TEST_F(ProgramStart, AListThatCannotBeUsedEndsTheStartBeforeItsHomeIsTouched) {
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/res/quarvel.DEU", resources.File("quarvel.DEU"));
  const std::string account = home.File("account"), own = account + "/.local/share/quarvel/";
  home.Write("account/.local/share/quarvel/quarvel.INI", "[Language]\r\nLocale=1031\r\n");
  // ~/.local is writable by its group, which is another account's primary group too.
  ASSERT_EQ(::chmod(account.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((account + "/.local").c_str(), 0775), 0);
  struct stat st {};
  ASSERT_EQ(::stat(account.c_str(), &st), 0);
  test::FakeUserDatabase database(account, st.st_gid);
  database.accounts.push_back({"other", ::geteuid() + 1, st.st_gid, "/other"});
  const test::EnvironmentVariable no_home("HOME", nullptr), no_quarvel_home("QUARVEL_HOME", nullptr);
  const auto before = Traces(account);
  for (const char* language : {"ENU", "DEU"}) {
    SCOPED_TRACE(language);
    shown.clear();
    const std::vector<std::string> args =
        std::string(language) == "DEU" ? std::vector<std::string>{"de"} : std::vector<std::string>{};
    TProgram program(args, resources.Path());
    EXPECT_FALSE(program.Start());
    std::string says;
    {
      const test::ShippedTexts texts(language);
      says =
          HeldListRefusal(account + "/.local/state/quarvel-held/", account + "/.local/", TLockFault::Writable, EACCES);
    }
    EXPECT_EQ(program.Error(), says);
    EXPECT_EQ(shown, std::vector<std::string>{program.Error()});
    EXPECT_EQ(Traces(account), before);
  }
}

// The built program, started in a home folder as a user starts it. It is killed at the end when
// it is still there.
class TProgramProcess {
public:
  explicit TProgramProcess(const std::string& home) : home_(home) {
    std::vector<std::string> env = {"HOME=" + home + "/user", "QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e; ++e) {
      const std::string var = *e;
      if (var.rfind("HOME=", 0) != 0 && var.rfind("QUARVEL_HOME=", 0) != 0 && var.rfind("QT_QPA_PLATFORM=", 0) != 0)
        env.push_back(var);
    }
    std::vector<char*> envp;
    for (std::string& var : env) envp.push_back(var.data());
    envp.push_back(nullptr);
    std::string exe = QV_QUARVEL_EXE, home_option = "--home", home_folder = home;
    char* argv[] = {exe.data(), home_option.data(), home_folder.data(), nullptr};
    if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
  }
  ~TProgramProcess() {
    if (pid_ <= 0 || ended_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
  TProgramProcess(const TProgramProcess&) = delete;
  TProgramProcess& operator=(const TProgramProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  bool Ended() {
    if (!ended_ && pid_ > 0) ended_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
    return ended_;
  }
  // Looks until done() holds; false when it does not within the bound of a program that never
  // gets there.
  bool WaitUntil(const std::function<bool()>& done) {
    while (!done()) {
      if (std::chrono::steady_clock::now() >= bound_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // Whether the program waits for its user: its main thread sleeps and has used no processor time
  // for a while.
  bool WaitsForTheUser() {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the name in parentheses: state is the first, user and system time the 12th
    // and 13th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
    if (f.size() < 13) return false;
    const std::string times = f[11] + " " + f[12];
    quiet_ = f[0] == "S" && times == times_ ? quiet_ + 1 : 0;
    times_ = times;
    return quiet_ >= 10;
  }
  // Sends the signal and waits for the program's end: empty when it exited by itself with status
  // 0, else what happened instead.
  std::string EndOn(int signal) {
    ::kill(pid_, signal);
    if (!WaitUntil([&] { return Ended(); })) return "the program did not end";
    if (!WIFEXITED(status_)) return "ended by signal " + std::to_string(WIFSIGNALED(status_) ? WTERMSIG(status_) : 0);
    if (WEXITSTATUS(status_) != 0) return "exit status " + std::to_string(WEXITSTATUS(status_));
    return "";
  }
  // The trail's events by kind, in their order.
  std::vector<TAuditKind> Trail() const {
    std::vector<TAuditKind> kinds;
    for (const std::string& line : ReadAuditFileLines(home_ + "Dossaly/AuditLog.dat")) {
      TDY_AuditEvent event;
      if (ParseAuditLine(ArchiveCrypt().Decrypt(line), event)) kinds.push_back(event.Kind);
    }
    return kinds;
  }

private:
  std::string home_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
  int quiet_ = 0;
  std::string times_;
  const std::chrono::steady_clock::time_point bound_ = std::chrono::steady_clock::now() + std::chrono::minutes(3);
};

// SIGTERM while the start's log-on dialog is open ends the built program as a cancelled log-on
// does: the trail records the cancel and the end, and the exit status is 0.
TEST_F(ProgramStart, TerminationSignalDuringTheLogonEndsTheProgramInOrder) {
  // An archive with a user: the program asks for the log-on as it starts.
  std::filesystem::create_directories(home.File("Dossaly"));
  {
    TDY_UserManager users(home.File("Dossaly/Users.dat"));
    users.AddGroup({1, "Admins", 1});
    TDY_User admin;
    admin.UserID = 1, admin.UserName = "admin", admin.Password = "Secret12", admin.GroupID = 1;
    users.AddUser(admin);
    users.SaveGroups();
    users.SaveUsers();
  }
  TProgramProcess program(home.Path());
  ASSERT_TRUE(program.Started());
  // The start is recorded right before the log-on asks.
  ASSERT_TRUE(program.WaitUntil([&] {
    const std::vector<TAuditKind> kinds = program.Trail();
    return std::find(kinds.begin(), kinds.end(), TAuditKind::DossalyStart) != kinds.end() || program.Ended();
  }));
  ASSERT_FALSE(program.Ended()) << "the program ended before its log-on";
  ASSERT_EQ(program.EndOn(SIGTERM), "");
  const std::vector<TAuditKind> kinds = program.Trail();
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(std::vector<TAuditKind>(kinds.end() - 2, kinds.end()),
            (std::vector<TAuditKind>{TAuditKind::UserLogonCancel, TAuditKind::DossalyEnd}));
  EXPECT_TRUE(std::find(kinds.begin(), kinds.end(), TAuditKind::UserLogon) == kinds.end());
}

// SIGTERM while the first start's dialog for the administrator is open ends the built program as
// a cancelled dialog does, but without the message that an administrator is needed, which nobody
// would answer: it goes to the protocol. The exit status is 0, no users file is written and the
// trail holds the end alone.
TEST_F(ProgramStart, TerminationSignalDuringTheFirstStartEndsTheProgramWithoutAMessage) {
  TProgramProcess program(home.Path());
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitUntil(
      [&] { return (std::filesystem::exists(home.File("Dossaly")) && program.WaitsForTheUser()) || program.Ended(); }));
  ASSERT_FALSE(program.Ended()) << "the program ended before its first start asked for the administrator";
  ASSERT_EQ(program.EndOn(SIGTERM), "");
  EXPECT_EQ(program.Trail(), std::vector<TAuditKind>{TAuditKind::DossalyEnd});
  EXPECT_FALSE(std::filesystem::exists(home.File("Dossaly/Users.dat")));
  // The program's own English text, from its home.
  std::istringstream texts(home.Read("quarvel.ENU"));
  std::string needed;
  for (std::string line; std::getline(texts, line);)
    if (line.rfind("umg_AdminNeeded=", 0) == 0) needed = line.substr(line.find('=') + 1);
  ASSERT_FALSE(needed.empty());
  EXPECT_NE(home.Read("Protocol.log").find(needed), std::string::npos);
}

// SIGTERM to the running program whose archive settings cannot be written at its end: the end
// asks and tells nobody (a message box would wait for an answer that no one gives). The failed
// save goes to the protocol, the trail records the log-off and the end, and the exit status is 0.
TEST_F(ProgramStart, TerminationSignalToTheRunningProgramShowsNothingAtItsEnd) {
  // The system's user is an archive user who is logged on without a question.
  struct passwd* me = ::getpwuid(::getuid());
  ASSERT_TRUE(me && me->pw_name);
  std::filesystem::create_directories(home.File("Dossaly"));
  {
    TDY_UserManager users(home.File("Dossaly/Users.dat"));
    users.AddGroup({1, "Admins", static_cast<uint16_t>((1u << UserRightCount) - 1)});
    TDY_User user;
    user.UserID = 1, user.UserName = me->pw_name, user.Password = "Secret12", user.GroupID = 1;
    users.AddUser(user);
    users.SaveGroups();
    users.SaveUsers();
  }
  home.Write("Dossaly.ini", "[Dossaly]\r\nUseWinLogon=1\r\nPwdOnStartup=0\r\n");
  TProgramProcess program(home.Path());
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitUntil([&] {
    const std::vector<TAuditKind> kinds = program.Trail();
    return (std::find(kinds.begin(), kinds.end(), TAuditKind::UserLogon) != kinds.end() && program.WaitsForTheUser()) ||
           program.Ended();
  }));
  ASSERT_FALSE(program.Ended()) << "the program ended before its user was logged on";
  // A folder that the settings cannot replace has taken the file's place.
  std::filesystem::remove(home.File("Dossaly.ini"));
  std::filesystem::create_directories(home.File("Dossaly.ini/kept"));
  ASSERT_EQ(program.EndOn(SIGTERM), "");
  const std::vector<TAuditKind> kinds = program.Trail();
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(std::vector<TAuditKind>(kinds.end() - 2, kinds.end()),
            (std::vector<TAuditKind>{TAuditKind::UserLogoff, TAuditKind::DossalyEnd}));
  EXPECT_NE(home.Read("Protocol.log").find(home.File("Dossaly.ini")), std::string::npos) << home.Read("Protocol.log");
}

}  // namespace
}  // namespace qv
