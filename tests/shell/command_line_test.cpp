// The program's command line, as a user meets it: the built program is run with a fresh home
// folder and its exit code, its output and the folders it left behind are checked.
#include "shell/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/folder_lock.h"

#include "base/folder_lock_texts.h"
#include "base/res_string.h"
#include "platform/rtl/format.h"
#include "support/admin_users_file.h"
#include "support/english_texts.h"
#include "support/posix_acl.h"
#include "support/temp_dir.h"
#include "platform/rtl/stream.h"

namespace qv {
namespace {

struct TRun {
  int exit_code = -1;
  std::string out, err;
};

// Runs the program with args (each given in single quotes) and $QUARVEL_HOME and $HOME below dir.
// A program that opened its window instead would run on: it is ended (a failure, not a wait).
TRun RunProgram(const test::TempDir& dir, const std::vector<std::string>& args) {
  std::string command =
      "QUARVEL_HOME='" + dir.File("home") + "' HOME='" + dir.File("user") + "' timeout 300 '" QV_QUARVEL_EXE "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " >'" + dir.File("out") + "' 2>'" + dir.File("err") + "' </dev/null";
  const int status = std::system(command.c_str());
  TRun run;
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.out = dir.Read("out");
  run.err = dir.Read("err");
  return run;
}

TEST(CommandLine, HelpAndWrongOptionsPrintTheUsageAndStartNothing) {
  const struct {
    std::vector<std::string> args;
    int exit_code;
    const char* error;  // on stderr before the usage; empty: the usage goes to stdout
  } cases[] = {
      {{"--help"}, 0, ""},
      {{"de", "--home", "elsewhere", "--help"}, 0, ""},
      {{"--bogus"}, 2, "quarvel: unknown option \"--bogus\""},
      {{"-x", "de"}, 2, "quarvel: unknown option \"-x\""},
      {{"--home"}, 2, "quarvel: the option --home needs a folder"},
      {{"--home", "--bogus"}, 2, "quarvel: the option --home needs a folder"},
      {{"--home", ""}, 2, "quarvel: the option --home needs a folder, not an empty name"},
  };
  // The runs are independent: they start together, as each one spends most of its time loading.
  std::vector<test::TempDir> dirs(std::size(cases));
  std::vector<std::future<TRun>> runs;
  for (size_t i = 0; i < std::size(cases); ++i)
    runs.push_back(std::async(std::launch::async, RunProgram, std::cref(dirs[i]), cases[i].args));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const test::TempDir& dir = dirs[i];
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const TRun run = runs[i].get();
    EXPECT_EQ(run.exit_code, c.exit_code);
    const std::string usage = CommandLineUsage();
    if (*c.error) {
      // The window system may have said something of its own before.
      const std::string want = std::string(c.error) + "\n\n" + usage;
      EXPECT_TRUE(run.err.size() >= want.size() &&
                  run.err.compare(run.err.size() - want.size(), want.size(), want) == 0)
          << run.err;
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.out, usage);
      EXPECT_EQ(run.err, "");
    }
    // No home folder, no settings, nothing in the user's folder or the working folder.
    EXPECT_FALSE(std::filesystem::exists(dir.File("home")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("user")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere")));
  }
}

TEST(CommandLine, OptionsTheProgramTakes) {
  using A = TCommandLine::TAction;
  const struct {
    std::vector<std::string> args;
    A action;
  } cases[] = {
      {{}, A::Run},
      {{"de"}, A::Run},
      {{"--home", "/tmp/q", "en_US"}, A::Run},
      {{"--home", "-q"}, A::Error},
      {{"--home", ""}, A::Error},
      {{"--homes", "x"}, A::Error},
      {{"-"}, A::Error},
      {{"--bogus", "--help"}, A::Help},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckCommandLine(c.args).Action, c.action) << c.args.size();
  EXPECT_NE(CommandLineUsage().find("--home FOLDER"), std::string::npos);
}

// The home that the user database gives this user: where the program keeps its list of held
// folders, whatever the environment it starts in.
std::string AccountHome() {
  const struct passwd* pw = ::getpwuid(::geteuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

// Why a started program cannot have a mount namespace of its own (it needs root), if so.
std::string NamespaceRefused() {
  const pid_t pid = fork();
  if (pid == 0)
    _exit(::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : 1);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "no mount namespace of its own can be made here";
}

// What a started program sees instead of the machine's places: the folder "account/" of the
// test's folder as its user's home from the user database, and "tmp/" as /tmp, so that what a test
// plants there reaches no other program. Needs a mount namespace of its own.
std::string OwnPlacesRefused() {
  const std::string account = AccountHome();
  if (account.empty() || account == "/") return "the user database gives this user no home of its own";
  return NamespaceRefused();
}

// How a program is started besides its home and arguments.
struct TStartWith {
  // as_user: the program has no rights over files beyond a user's, also when the test runs as
  // root, so that a folder without write permission is read-only for it.
  bool as_user = false;
  // The whole environment, else this one's with $HOME below the test's folder.
  std::optional<std::vector<std::string>> env;
  bool own_places = false;  // see OwnPlacesRefused
  std::optional<mode_t> umask;
  uid_t uid = 0;  // another user's number to run as, else this one's
  std::string exe = QV_QUARVEL_EXE;
  std::string cwd;  // the working folder as the program sees it, else this one's
};

TStartWith AsUser(bool as_user) {
  TStartWith with;
  with.as_user = as_user;
  return with;
}

// A bind mount made in a started program's own mount namespace before it runs.
struct TBind {
  std::string from, to;
  bool recursive;
};

// Whether path is folder or lies inside it.
bool Inside(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            (folder.back() == '/' || path[folder.size()] == '/'));
}

// What a started program must reach at its own paths: the test's folder, the program's folder and
// the checkout whose res/ holds its shipped files; each once, none inside another.
std::vector<std::string> Needs(const test::TempDir& dir, const TStartWith& with) {
  const std::string self = dir.Path().substr(0, dir.Path().size() - 1);
  std::vector<std::string> all;
  for (const std::string& path :
       {self, std::filesystem::path(with.exe).parent_path().string(), std::string(QV_SOURCE_DIR)})
    all.push_back(std::filesystem::weakly_canonical(path).string());
  std::vector<std::string> needs;
  for (const std::string& path : all)
    if (std::none_of(all.begin(), all.end(),
                     [&](const std::string& other) { return other != path && Inside(path, other); }) &&
        std::find(needs.begin(), needs.end(), path) == needs.end())
      needs.push_back(path);
  return needs;
}

// Binds that keep each of needs that lies below the folder over seen at its own path once the
// folder stand_in takes over's place: bound at the same place in stand_in, which is made there.
void KeepSeen(const std::string& over, const std::string& stand_in, const std::vector<std::string>& needs,
              std::vector<TBind>& binds) {
  for (const std::string& need : needs) {
    if (need == over || !Inside(need, over)) continue;
    const std::string at = stand_in + need.substr(over.size() - (over.back() == '/' ? 1 : 0));
    std::filesystem::create_directories(at);
    binds.push_back({need, at, false});
  }
  binds.push_back({stand_in, over, true});
}

// Whether a user (uid, in the groups gids) may enter a folder, by its owner and mode.
bool MayEnter(const struct stat& st, uid_t uid, const std::vector<gid_t>& gids) {
  if (st.st_uid == uid) return (st.st_mode & S_IXUSR) != 0;
  if (std::find(gids.begin(), gids.end(), st.st_gid) != gids.end()) return (st.st_mode & S_IXGRP) != 0;
  return (st.st_mode & S_IXOTH) != 0;
}

// The binds that let a program started with `with` reach what it needs (see Needs), also from a
// checkout below a home: its own places (see OwnPlacesRefused) keep them seen, and a folder on
// the way that the program's user may not enter (another user's program; root without its
// overrides) gets a stand-in that it may enter, holding them. refused says why they cannot be
// reached, if so.
std::vector<TBind> Binds(const test::TempDir& dir, const TStartWith& with, std::string& refused) {
  std::vector<TBind> binds;
  const std::vector<std::string> needs = Needs(dir, with);
  if (with.own_places) {
    std::filesystem::create_directories(dir.File("account"));
    std::filesystem::create_directories(dir.File("tmp"));
    KeepSeen(AccountHome(), dir.File("account"), needs, binds);
    KeepSeen("/tmp", dir.File("tmp"), needs, binds);
    return binds;
  }
  if (with.uid == 0 && !with.as_user) return binds;
  const uid_t uid = with.uid != 0 ? with.uid : ::geteuid();
  std::vector<gid_t> gids = {with.uid != 0 ? static_cast<gid_t>(with.uid) : ::getgid()};
  if (with.uid == 0) {
    gids.resize(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)) + 1);
    gids.resize(static_cast<size_t>(std::max(::getgroups(static_cast<int>(gids.size() - 1), gids.data() + 1), 0)) + 1);
  }
  const auto may_enter = [&](const std::string& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && MayEnter(st, uid, gids);
  };
  // The first folder on the way to each need that the user may not enter, and the needs below it.
  std::map<std::string, std::vector<std::string>> blocked;
  for (const std::string& need : needs) {
    std::filesystem::path at = "/";
    for (const auto& part : std::filesystem::path(need).relative_path()) {
      if (!may_enter(at.string())) break;
      at /= part;
    }
    if (may_enter(at.string())) continue;
    if (at.string() == need || at.string() == "/") {
      refused = at.string() + " may not be entered by the program's user";
      return {};
    }
    blocked[at.string()].push_back(need);
  }
  // Another user's program reads its files by the class of others (a checkout made under a strict
  // umask keeps them from it), through the folders of the needs they lie in.
  const auto may = [&](const std::string& path, mode_t user, mode_t group, mode_t others) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const mode_t bits = st.st_uid == uid                                               ? user
                        : std::find(gids.begin(), gids.end(), st.st_gid) != gids.end() ? group
                                                                                       : others;
    if ((st.st_mode & bits) != bits) return false;
    const auto in_need = [&](const std::string& folder) {
      return std::any_of(needs.begin(), needs.end(), [&](const std::string& need) { return Inside(folder, need); });
    };
    for (auto at = std::filesystem::weakly_canonical(path).parent_path(); in_need(at.string()); at = at.parent_path())
      if (!may_enter(at.string())) return false;
    return true;
  };
  const std::string texts = std::string(QV_SOURCE_DIR) + "/res/quarvel.ENU";
  if (with.uid != 0 && (!may(with.exe, S_IXUSR, S_IXGRP, S_IXOTH) || !may(texts, S_IRUSR, S_IRGRP, S_IROTH))) {
    refused = "the program or its shipped files may not be read by the program's user";
    return {};
  }
  if (!blocked.empty() && !(refused = NamespaceRefused()).empty()) return {};
  int n = 0;
  for (const auto& [folder, below] : blocked) {
    const std::string stand_in = dir.File("reach" + std::to_string(n++));
    std::filesystem::create_directories(stand_in);
    std::filesystem::permissions(stand_in, std::filesystem::perms(0755));
    KeepSeen(folder, stand_in, below, binds);
  }
  return binds;
}

// Why a program started with `with` could not reach what it needs (see Binds), if so.
std::string ReachRefused(const test::TempDir& dir, const TStartWith& with) {
  std::string refused;
  Binds(dir, with, refused);
  return refused;
}

// A program started on home (none: without --home) in the background, its output in files of
// dir; the test ends it.
class TRunning {
public:
  TRunning(const test::TempDir& dir, const std::string& name, const std::string& home,
           const std::vector<std::string>& args = {}, bool as_user = false)
      : TRunning(dir, name, home, args, AsUser(as_user)) {}
  TRunning(const test::TempDir& dir, const std::string& name, const std::string& home,
           const std::vector<std::string>& args, const TStartWith& with)
      : err_file_(dir.File(name + ".err")) {
    std::vector<std::string> argv = {with.exe};
    if (!home.empty()) argv.insert(argv.end(), {"--home", home});
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"HOME=" + dir.File("user"), "QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) env.push_back(*e);
    if (with.env) env = *with.env;
    // Everything the child needs is made here: between fork and exec it may only make system
    // calls, as another thread of this process may hold the allocator's lock.
    std::vector<char*> argv_list, env_list;
    for (std::string& a : argv) argv_list.push_back(a.data());
    for (std::string& e : env) env_list.push_back(e.data());
    argv_list.push_back(nullptr);
    env_list.push_back(nullptr);
    const std::string out_file = dir.File(name + ".out");
    std::string refused;
    const std::vector<TBind> binds = Binds(dir, with, refused);
    if (!refused.empty()) {
      ADD_FAILURE() << "the program cannot be started so that it reaches its files: " << refused;
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open(err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int in = ::open("/dev/null", O_RDONLY);
      if (out < 0 || err < 0 || in < 0) _exit(127);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      if (!binds.empty()) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
          _exit(126);
        for (const TBind& b : binds)
          if (::mount(b.from.c_str(), b.to.c_str(), nullptr, MS_BIND | (b.recursive ? MS_REC : 0), nullptr) != 0)
            _exit(126);
      }
      if (with.umask) ::umask(*with.umask);
      if (!with.cwd.empty() && ::chdir(with.cwd.c_str()) != 0) _exit(124);
      if (with.uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(with.uid) != 0 || ::setuid(with.uid) != 0))
        _exit(125);
      // Gone from the bounding set, root's overrides are not given back by execve.
      if (with.as_user)
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
          ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
      execve(argv_list[0], argv_list.data(), env_list.data());
      _exit(127);
    }
  }
  ~TRunning() {
    if (pid_ > 0 && !ended_) End(SIGKILL);
  }
  TRunning(const TRunning&) = delete;
  TRunning& operator=(const TRunning&) = delete;

  bool Running() { return pid_ > 0 && !ended_ && !Reap(WNOHANG); }
  std::string Err() const {
    std::ifstream in(err_file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Sends signal (none for 0; and SIGCONT, for a stopped program) and waits for the end: the exit
  // code, or -1 for an end by a signal.
  int End(int signal) {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, signal);
      ::kill(pid_, SIGCONT);
      Reap(0);
    }
    return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  // Sends signal without waiting for the end, so that programs end side by side.
  void Signal(int signal) {
    if (pid_ > 0 && !ended_) ::kill(pid_, signal);
  }
  void Stop() {
    ::kill(pid_, SIGSTOP);
    int status = 0;
    while (::waitpid(pid_, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
  }
  void Continue() { ::kill(pid_, SIGCONT); }

private:
  // True once the program has ended, its status taken.
  bool Reap(int options) {
    pid_t got;
    while ((got = ::waitpid(pid_, &status_, options)) < 0 && errno == EINTR) {
    }
    if (got < 0) ADD_FAILURE() << "waitpid " << pid_ << ": " << std::strerror(errno);
    ended_ = got != 0;
    return ended_;
  }

  std::string err_file_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

// True when some program holds the lock file. Looked at as a start looks, with a shared lock for
// a moment, which keeps no program from taking it.
bool Held(const std::string& lock_file) {
  const int fd = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// Whether a program on home has passed the checks of its start: it takes its locks first and only
// then enters them in the list of held folders and looks around, so a program stopped with its
// locks held may not be seen yet by a start that looks for it in that list, and may still see such
// a start itself. It copies the shipped files into its home after.
bool PastItsChecks(const std::string& home) { return std::filesystem::exists(home + "quarvel.ENU"); }

// Waits until done() or until the program ended; a bound that only a broken start reaches.
bool WaitFor(TRunning& program, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (!program.Running() || std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Every folder and file below root, with the bytes of the files.
// Links and what is neither a file nor a folder (a FIFO, never opened) by their kind.
std::map<std::string, std::string> Contents(const std::string& root) {
  std::map<std::string, std::string> all;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = std::filesystem::relative(e.path(), root).string();
    if (e.is_symlink()) {
      all[rel] = "-> " + std::filesystem::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      all[rel + "/"] = "";
    } else if (!e.is_regular_file()) {
      all[rel] = "(neither a file nor a folder)";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      all[rel] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return all;
}

// The paths that were added, removed or changed in after.
std::vector<std::string> Changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  for (const auto& [path, bytes] : after)
    if (auto it = before.find(path); it == before.end() || it->second != bytes) changed.push_back(path);
  for (const auto& [path, bytes] : before)
    if (!after.count(path)) changed.push_back(path + " (gone)");
  return changed;
}

// A folder below root for a program: its home or its data folder (ending in "/").
std::string Below(const std::string& root, const char* folder) { return root + folder + "/"; }

// Writes the archive's settings into home, naming data as its data folder: below root, or as
// written when it begins with "=" (a relative folder).
void NameDataFolder(const std::string& root, const char* home, const char* data) {
  std::filesystem::create_directories(Below(root, home));
  const std::string path = data[0] == '=' ? std::string(data + 1) : Below(root, data);
  std::ofstream(Below(root, home) + "Dossaly.ini", std::ios::binary) << "[Dossaly]\r\nDataPath=" << path << "\r\n";
}

// Two programs whose folders meet: a home and, unless "", its data folder, each below the test's
// folder; the second is refused, naming its folder and the other program's (held, "" when they
// are the same).
struct TMeeting {
  const char* name;
  const char* first_home;
  const char* first_data;
  const char* second_home;
  const char* second_data;
  const char* language;  // the second's: "ENU" or "DEU"
  const char* says;      // its key
  const char* folder;
  const char* held;
};

void PrintTo(const TMeeting& meeting, std::ostream* out) { *out << meeting.name; }

class FoldersThatMeet : public ::testing::TestWithParam<TMeeting> {};

// Whichever program starts first runs; the second, whose home or data folder is, lies in or holds
// a folder the first uses, says so in its language, naming both folders by the names it knows,
// and ends having changed nothing, also where it made the folder it would use.
TEST_P(FoldersThatMeet, TheSecondStartIsRefusedAndChangesNothing) {
  const TMeeting& c = GetParam();
  const test::TempDir dir;
  const std::string root = dir.Path() + "f/";
  std::filesystem::create_directories(root);
  if (*c.first_data) NameDataFolder(root, c.first_home, c.first_data);
  if (*c.second_data) NameDataFolder(root, c.second_home, c.second_data);
  const std::string first_data = !*c.first_data           ? Below(root, c.first_home) + "Dossaly/"
                                 : c.first_data[0] == '=' ? Below(root, c.first_home) + (c.first_data + 1) + "/"
                                                          : Below(root, c.first_data);
  // A start makes its data folder, not the folders above it.
  std::filesystem::create_directories(std::filesystem::path(first_data).parent_path().parent_path());
  const std::string first_locks[] = {Below(root, c.first_home) + HomeLockFileName, first_data + DataLockFileName};
  TRunning first(dir, "first", Below(root, c.first_home));
  // Past its checks, which it makes after taking its locks (see PastItsChecks).
  ASSERT_TRUE(WaitFor(first, [&] { return PastItsChecks(Below(root, c.first_home)); })) << first.Err();
  ASSERT_TRUE(Held(first_locks[0]) && Held(first_locks[1]));
  // Held still meanwhile, so that any change in the folders is the second's doing.
  first.Stop();
  const auto before = Contents(root);
  const bool german = std::string(c.language) == "DEU";
  TRunning second(dir, "second", Below(root, c.second_home), {german ? "de" : "en_US"});
  std::string says;
  {
    const test::ShippedTexts texts(c.language);
    const std::string real_root = std::filesystem::canonical(root).string() + "/";
    says = "quarvel: " + (*c.held ? Format(LoadResString(c.says), Below(root, c.folder), Below(real_root, c.held))
                                  : Format(LoadResString(c.says), Below(root, c.folder)));
  }
  EXPECT_TRUE(WaitFor(second, [&] { return second.Err().find(says) != std::string::npos; })) << second.Err();
  EXPECT_EQ(second.End(SIGKILL), -1);
  EXPECT_EQ(Changes(before, Contents(root)), std::vector<std::string>{});
  first.Continue();
  EXPECT_TRUE(first.Running());
  EXPECT_TRUE(Held(first_locks[0]) && Held(first_locks[1]));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, FoldersThatMeet,
    ::testing::Values(
        TMeeting{"SameHome", "h", "", "h", "", "ENU", "app_HomeInUse", "h", ""},
        TMeeting{"SameHomeGerman", "h", "", "h", "", "DEU", "app_HomeInUse", "h", ""},
        TMeeting{"HomeIsTheirData", "a", "b", "b", "", "ENU", "app_HomeFolderInUse", "b", ""},
        TMeeting{"HomeIsTheirRelativeData", "a", "=Archive", "a/Archive", "", "DEU", "app_HomeFolderInUse", "a/Archive",
                 ""},
        TMeeting{"HomeInTheirData", "a", "b", "b/h", "", "ENU", "app_HomeInsideInUse", "b/h", "b"},
        TMeeting{"HomeInTheirHome", "h", "", "h/in", "", "DEU", "app_HomeInsideInUse", "h/in", "h"},
        TMeeting{"HomeHoldsTheirHome", "h/in", "", "h", "", "ENU", "app_HomeHoldsInUse", "h", "h/in"},
        TMeeting{"HomeHoldsTheirData", "a", "b/d", "b", "", "DEU", "app_HomeHoldsInUse", "b", "b/d"},
        TMeeting{"DataIsTheirData", "a", "b", "c", "b", "DEU", "app_DataFolderInUse", "b", ""},
        TMeeting{"DataIsTheirHome", "h", "", "c", "h", "ENU", "app_DataFolderInUse", "h", ""},
        TMeeting{"DataInTheirData", "a", "b", "c", "b/d", "DEU", "app_DataFolderInsideInUse", "b/d", "b"},
        TMeeting{"DataInTheirHome", "h", "", "c", "h/Archive2", "ENU", "app_DataFolderInsideInUse", "h/Archive2", "h"},
        TMeeting{"DataHoldsTheirHome", "b/h", "", "a", "b", "DEU", "app_DataFolderHoldsInUse", "b", "b/h"},
        TMeeting{"DataHoldsTheirData", "a", "b/d", "c", "b", "ENU", "app_DataFolderHoldsInUse", "b", "b/d"}),
    [](const ::testing::TestParamInfo<TMeeting>& info) { return std::string(info.param.name); });

// Two programs whose folders meet, started at the same instant, never both run; rounds of them at
// once. A program that passed the checks has copied the shipped files into its home.
class FoldersThatMeetAtOnce : public ::testing::TestWithParam<TMeeting> {};

TEST_P(FoldersThatMeetAtOnce, NeverBothRun) {
  const TMeeting& c = GetParam();
  constexpr int Rounds = 2;
  const test::TempDir dir;
  struct TStart {
    std::string home;
    std::unique_ptr<TRunning> program;
    int outcome = 0;  // 1 ran, -1 refused
  };
  std::vector<TStart> starts;
  for (int round = 0; round < Rounds; ++round) {
    const std::string root = dir.Path() + std::to_string(round) + "/";
    std::filesystem::create_directories(root);
    if (*c.first_data) NameDataFolder(root, c.first_home, c.first_data);
    if (*c.second_data) NameDataFolder(root, c.second_home, c.second_data);
    for (const char* home : {c.first_home, c.second_home}) starts.push_back({Below(root, home), nullptr});
  }
  for (size_t i = 0; i < starts.size(); ++i)
    starts[i].program = std::make_unique<TRunning>(dir, std::to_string(i), starts[i].home);
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (bool open = true; open && std::chrono::steady_clock::now() < end;) {
    open = false;
    for (TStart& s : starts) {
      if (s.outcome == 0 && std::filesystem::exists(s.home + "quarvel.ENU")) s.outcome = 1;
      if (s.outcome == 0 && s.program->Err().find("This start ends without changing anything") != std::string::npos)
        s.outcome = -1;
      open = open || s.outcome == 0;
    }
    if (open) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (TStart& s : starts) s.program->End(SIGKILL);
  for (size_t i = 0; i < starts.size(); i += 2) {
    SCOPED_TRACE("round " + std::to_string(i / 2));
    EXPECT_NE(starts[i].outcome, 0) << starts[i].program->Err();
    EXPECT_NE(starts[i + 1].outcome, 0) << starts[i + 1].program->Err();
    EXPECT_FALSE(starts[i].outcome == 1 && starts[i + 1].outcome == 1);
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, FoldersThatMeetAtOnce,
                         ::testing::Values(TMeeting{"HomeIsData", "a", "b", "b", "", "", "", "", ""},
                                           TMeeting{"HomeInData", "a", "b", "b/h", "", "", "", "", ""},
                                           TMeeting{"DataInDataNotMadeYet", "a", "b", "c", "b/d", "", "", "", ""},
                                           TMeeting{"DataHoldsHome", "b/h", "", "a", "b", "", "", "", ""},
                                           TMeeting{"HomeInHome", "h", "", "h/in", "", "", "", "", ""}),
                         [](const ::testing::TestParamInfo<TMeeting>& info) { return std::string(info.param.name); });

// A program killed once it holds its folders leaves its lock files behind, not their locks: a
// program started after it on a folder inside its home runs.
TEST(CommandLine, AProgramKilledLeavesNoLockBehind) {
  const test::TempDir dir;
  const std::string home = dir.Path() + "home/", inner = home + "inner/";
  {
    TRunning killed(dir, "killed", home);
    ASSERT_TRUE(WaitFor(killed, [&] {
      return Held(home + HomeLockFileName) && Held(home + "Dossaly/" + DataLockFileName);
    })) << killed.Err();
    EXPECT_EQ(killed.End(SIGKILL), -1);
  }
  EXPECT_FALSE(Held(home + HomeLockFileName) || Held(home + "Dossaly/" + DataLockFileName));
  TRunning next(dir, "next", inner);
  EXPECT_TRUE(WaitFor(next, [&] { return std::filesystem::exists(inner + "quarvel.ENU"); })) << next.Err();
  EXPECT_TRUE(Held(inner + HomeLockFileName));
  EXPECT_TRUE(next.Running());
}

// A lock file that cannot be used, other than in a read-only folder, is no lock: the start says
// what is wrong with it, naming the file and the system's reason, and changes nothing.
TEST(CommandLine, ALockFileThatCannotBeUsedEndsTheStart) {
  const struct {
    const char* what;
    std::string lock_file;  // below the home
    bool folder;            // else a link to nothing
    std::string language, says;
  } cases[] = {
      {"home lock, a folder", HomeLockFileName, true, "en_US", "The lock file \"%s\" cannot be used: it is a folder."},
      {"data lock, a link", std::string("Dossaly/") + DataLockFileName, false, "de",
       "Die Sperrdatei „%s“ kann nicht verwendet werden: sie ist eine symbolische Verknüpfung."},
  };
  // The cases at once, each in its own folder.
  struct TStart {
    test::TempDir dir;
    std::map<std::string, std::string> before;
    std::unique_ptr<TRunning> program;
  };
  std::vector<TStart> starts(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const test::TempDir& dir = starts[i].dir;
    const std::string home = dir.Path() + "home/", lock = home + c.lock_file;
    std::filesystem::create_directories(home + "Dossaly");
    if (c.lock_file != HomeLockFileName) dir.Write(std::string("home/") + HomeLockFileName, "");
    if (c.folder)
      std::filesystem::create_directory(lock);
    else
      std::filesystem::create_symlink(home + "gone", lock);
    starts[i].before = Contents(home);
    starts[i].program = std::make_unique<TRunning>(dir, "start", home, std::vector<std::string>{c.language});
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    TRunning& start = *starts[i].program;
    std::string says = "quarvel: " + cases[i].says;
    says.replace(says.find("%s"), 2, starts[i].dir.Path() + "home/" + cases[i].lock_file);
    EXPECT_TRUE(WaitFor(start, [&] { return start.Err().find(says) != std::string::npos; })) << start.Err();
  }
  for (TStart& s : starts) s.program->Signal(SIGTERM);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(starts[i].program->End(0), 1) << starts[i].program->Err();
    EXPECT_EQ(Changes(starts[i].before, Contents(starts[i].dir.Path() + "home/")), std::vector<std::string>{});
  }
}

// Takes the write permission from a folder and everything in it while the object lives.
class ReadOnlyTree {
public:
  explicit ReadOnlyTree(std::string root) : root_(std::move(root)) { Set(false); }
  ~ReadOnlyTree() { Set(true); }

private:
  void Set(bool writable) const {
    namespace fs = std::filesystem;
    const auto set = [&](const fs::path& p) {
      fs::permissions(p, fs::perms::owner_write, writable ? fs::perm_options::add : fs::perm_options::remove);
    };
    set(root_);
    for (const auto& e : fs::recursive_directory_iterator(root_))
      if (!e.is_symlink()) set(e.path());
  }
  std::string root_;
};

// A home that cannot be written: with the data folder inside, the start cannot be recorded in the
// audit trail, so it says why in the program's words and language, naming the file and the
// system's reason, and ends (never an abort); with the data folder elsewhere the program runs on it
// as ever. The home stays as it was.
TEST(CommandLine, AReadOnlyHomeEndsOrRunsAsItsDataFolderAllows) {
  const test::TempDir dir;
  const std::string prepared = dir.Path() + "prepared/", elsewhere = dir.Path() + "elsewhere/";
  for (const std::string& folder : {prepared + "Dossaly/", elsewhere})
    test::WriteAdministratorUsersFile(folder + "Users.dat");
  // The home as a first start leaves it, its log-on still open, then ended.
  {
    TRunning first(dir, "first", prepared);
    ASSERT_TRUE(WaitFor(first, [&] {
      return Held(prepared + "Dossaly/" + DataLockFileName) && PastItsChecks(prepared);
    })) << first.Err();
    EXPECT_EQ(first.End(SIGTERM), 0) << first.Err();
  }
  const struct {
    std::string data_path, language, says;  // says: "" for a program that runs
  } cases[] = {
      {"", "en_US",
       "Quarvel2 cannot start: The start cannot be recorded in the audit trail \"%s\": No access permission"},
      {"", "de",
       "Quarvel2 kann nicht starten: Der Start kann nicht im Prüfpfad „%s“ verzeichnet werden: Keine "
       "Zugriffsberechtigung"},
      {elsewhere, "en_US", ""},
  };
  // Each in a copy of the home, at once.
  struct TStart {
    std::string home;
    std::map<std::string, std::string> before;
    std::unique_ptr<ReadOnlyTree> read_only;
    std::unique_ptr<TRunning> program;
  };
  std::vector<TStart> starts(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    TStart& s = starts[i];
    s.home = dir.Path() + "home" + std::to_string(i) + "/";
    std::filesystem::copy(prepared, s.home, std::filesystem::copy_options::recursive);
    // The copy's own data folder, named as a folder in the home is: relative to it.
    dir.Write("home" + std::to_string(i) + "/Dossaly.ini",
              "[Dossaly]\r\nDataPath=" + (cases[i].data_path.empty() ? "Dossaly" : cases[i].data_path) + "\r\n");
    s.before = Contents(s.home);
    s.read_only = std::make_unique<ReadOnlyTree>(s.home);
    s.program = std::make_unique<TRunning>(dir, "start" + std::to_string(i), s.home,
                                           std::vector<std::string>{cases[i].language}, true);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.data_path + " " + c.language);
    TRunning& start = *starts[i].program;
    if (c.says.empty()) {
      EXPECT_TRUE(WaitFor(start, [&] { return Held(elsewhere + DataLockFileName); })) << start.Err();
      EXPECT_TRUE(start.Running());
    } else {
      std::string says = "quarvel: " + c.says;
      says.replace(says.find("%s"), 2, starts[i].home + "Dossaly/AuditLog.dat");
      EXPECT_TRUE(WaitFor(start, [&] { return start.Err().find(says) != std::string::npos; })) << start.Err();
    }
  }
  for (TStart& s : starts) s.program->Signal(SIGTERM);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    TStart& s = starts[i];
    SCOPED_TRACE(c.data_path + " " + c.language);
    EXPECT_EQ(s.program->End(0), c.says.empty() ? 0 : 1) << s.program->Err();
    if (c.says.empty()) {
      EXPECT_EQ(s.program->Err().find("quarvel: "), std::string::npos) << s.program->Err();
    }
    s.read_only.reset();
    EXPECT_EQ(Changes(s.before, Contents(s.home)), std::vector<std::string>{});
  }
}

// This environment without $HOME, $XDG_RUNTIME_DIR and the window system's platform, and with
// extra, where "@" stands for the test's folder: a runtime folder named there is made, private.
std::vector<std::string> Environment(const test::TempDir& dir, const std::vector<std::string>& extra,
                                     bool inherit = true) {
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
  for (char** e = environ; inherit && *e; ++e)
    if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0 &&
        std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
      env.push_back(*e);
  for (std::string e : extra) {
    if (const size_t at = e.find('@'); at != std::string::npos) e.replace(at, 1, dir.Path());
    if (e.rfind("XDG_RUNTIME_DIR=", 0) == 0) {
      std::filesystem::create_directories(e.substr(16));
      std::filesystem::permissions(e.substr(16), std::filesystem::perms::owner_all);
    }
    env.push_back(e);
  }
  return env;
}

// Two starts of one user, each in its environment (see Environment).
struct TEnvironments {
  const char* name;
  std::vector<std::string> first, second;
  bool inherit;  // the second's: else only what it is given
};

void PrintTo(const TEnvironments& environments, std::ostream* out) { *out << environments.name; }

class EveryStartOfAUser : public ::testing::TestWithParam<TEnvironments> {};

// Every start of one user sees the folders its other starts hold, whatever its environment: with a
// runtime folder or without, with another one, with another $HOME or none at all (a start from
// cron, after su, with env -i). The second start's data folder holds the first's home.
TEST_P(EveryStartOfAUser, SeesItsOtherStartsWhateverItsEnvironment) {
  const TEnvironments& c = GetParam();
  const test::TempDir dir;
  const std::string root = dir.Path() + "f/";
  NameDataFolder(root, "a", "b");
  TStartWith with;
  with.env = Environment(dir, c.first);
  TRunning first(dir, "first", Below(root, "b/h"), {}, with);
  ASSERT_TRUE(WaitFor(first, [&] {
    return Held(Below(root, "b/h") + HomeLockFileName) && Held(Below(root, "b/h/Dossaly") + DataLockFileName);
  })) << first.Err();
  with.env = Environment(dir, c.second, c.inherit);
  TRunning second(dir, "second", Below(root, "a"), {"en_US"}, with);
  std::string says;
  {
    const test::EnglishTexts texts;
    const std::string real_root = std::filesystem::canonical(root).string() + "/";
    says = "quarvel: " + Format(LoadResString("app_DataFolderHoldsInUse"), Below(root, "b"), Below(real_root, "b/h"));
  }
  EXPECT_TRUE(WaitFor(second, [&] { return second.Err().find(says) != std::string::npos; })) << second.Err();
  EXPECT_EQ(second.End(SIGKILL), -1);
  EXPECT_TRUE(first.Running());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, EveryStartOfAUser,
    ::testing::Values(
        TEnvironments{"RuntimeFolderThenNone", {"XDG_RUNTIME_DIR=@run", "HOME=@user"}, {"HOME=@user"}, true},
        TEnvironments{"NoneThenRuntimeFolder", {"HOME=@user"}, {"XDG_RUNTIME_DIR=@run", "HOME=@user"}, true},
        TEnvironments{"TwoRuntimeFolders", {"XDG_RUNTIME_DIR=@run"}, {"XDG_RUNTIME_DIR=@run2"}, true},
        TEnvironments{"AnotherHomeThenAnEmptyEnvironment", {"XDG_RUNTIME_DIR=@run", "HOME=@user"}, {}, false}),
    [](const ::testing::TestParamInfo<TEnvironments>& info) { return std::string(info.param.name); });

constexpr uid_t OtherUser = 4242;

// Makes path a folder (a file when text is given) of user uid with mode.
void Plant(const std::string& path, uid_t uid, mode_t mode, const char* text = nullptr) {
  if (text)
    std::ofstream(path, std::ios::binary) << text;
  else
    std::filesystem::create_directories(path);
  ASSERT_EQ(::chown(path.c_str(), uid, uid), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Makes link a link of user uid to target, a folder of this user's that only it may write in.
void PlantLink(const std::string& target, const std::string& link, uid_t uid) {
  Plant(target, ::geteuid(), 0700);
  std::filesystem::create_directory_symlink(target, link);
  ASSERT_EQ(::lchown(link.c_str(), uid, uid), 0) << link;
}

// What another user plants at or around the list's places, and the folder it may reach.
enum class TPlant { Link, OthersFolder, OpenFolder, File, OthersFile, InTheList };
struct TPlanted {
  const char* name;
  std::string place;  // below the test's folder
  TPlant plant;
  const char* reason;  // the key of why the list cannot be used; nullptr: it runs
};

void PrintTo(const TPlanted& planted, std::ostream* out) { *out << planted.name; }

class PlantedAtTheListsPlaces : public ::testing::TestWithParam<TPlanted> {};

// What is planted at the list's old places (the common temporary folder, the runtime folder) is
// never looked at. At the list's place, a link is not followed, a folder of another user's or
// one that others may write in is not used, and a file (the user's or another's) is told as a file
// to remove: the start ends, naming the list and why. In the list,
// nothing keeps a start waiting (a FIFO), and only what the program wrote goes (a leftover of a
// program that was killed), never a file it did not write, nor another machine's entry.
TEST_P(PlantedAtTheListsPlaces, IsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  if (const std::string why = OwnPlacesRefused(); !why.empty()) GTEST_SKIP() << why;
  const TPlanted& c = GetParam();
  const test::TempDir dir;
  // An entry as the program writes it, of a lock nobody holds.
  const char* entry = "2049 1234\n/somewhere/";
  const std::string place = dir.File(c.place);
  std::filesystem::create_directories(std::filesystem::path(place).parent_path());
  std::string watched = place + "/";   // the folder the plant may reach
  std::vector<std::string> leftovers;  // of a program killed, as gone
  TStartWith with;
  with.own_places = true;
  with.env = Environment(dir, c.place.rfind("run/", 0) == 0 ? std::vector<std::string>{"XDG_RUNTIME_DIR=@run"}
                                                            : std::vector<std::string>{});
  switch (c.plant) {
    case TPlant::Link:
      // Another user's link to a folder of this user's.
      watched = dir.File("victim") + "/";
      Plant(watched, ::geteuid(), 0755);
      std::filesystem::create_directory_symlink(watched, place);
      ASSERT_EQ(::lchown(place.c_str(), OtherUser, OtherUser), 0);
      break;
    case TPlant::OthersFolder: Plant(place, OtherUser, 0755); break;
    case TPlant::OpenFolder: Plant(place, ::geteuid(), 0777); break;
    case TPlant::File: Plant(place, ::geteuid(), 0600, "a file"); break;
    case TPlant::OthersFile: Plant(place, OtherUser, 0600, "a file"); break;
    case TPlant::InTheList: {
      Plant(place, ::geteuid(), 0700);
      for (const char* fifo : {"0123456789abcdef.held", "notes.held"})
        ASSERT_EQ(::mkfifo((watched + fifo).c_str(), 0600), 0);
      Plant(watched + "mine.held", ::geteuid(), 0600, "my notes");
      // A program killed while it holds its folders leaves its entries behind.
      const auto planted = Contents(watched);
      {
        TRunning killed(dir, "killed", dir.File("killed"), {}, with);
        // Killed once its entries are in the list: it takes each lock before it enters it there.
        ASSERT_TRUE(WaitFor(killed, [&] {
          return Held(dir.File("killed/Dossaly/") + DataLockFileName) && PastItsChecks(dir.File("killed") + "/");
        })) << killed.Err();
        EXPECT_EQ(killed.End(SIGKILL), -1);
      }
      std::string text;
      for (const auto& [name, bytes] : Contents(watched))
        if (!planted.count(name)) {
          leftovers.push_back(name + " (gone)");
          text = bytes;
        }
      ASSERT_EQ(leftovers.size(), 2u);
      // Its text in files it did not write: another user's, one with a second name elsewhere, and
      // one that names another machine.
      Plant(watched + "fedcba9876543210.held", OtherUser, 0600, text.c_str());
      Plant(watched + "00000000000000ff.held", ::geteuid(), 0600, text.c_str());
      ASSERT_EQ(::link((watched + "00000000000000ff.held").c_str(), dir.File("kept").c_str()), 0);
      const size_t line = text.find('\n'), machine = text.rfind(' ', line) + 1;
      Plant(watched + "0000000000000abc.held", ::geteuid(), 0600,
            text.replace(machine, line - machine, std::string(32, '0')).c_str());
      break;
    }
  }
  // Files of the folder's owner, one of them in the form of an entry.
  const bool file = c.plant == TPlant::File || c.plant == TPlant::OthersFile;
  if (!file && c.plant != TPlant::InTheList) {
    const uid_t owner = c.plant == TPlant::OthersFolder ? OtherUser : ::geteuid();
    Plant(watched + "notes.held", owner, 0644, "notes");
    Plant(watched + "0123456789abcdef.held", owner, 0600, entry);
  }
  const auto contents = [&] {
    return file ? std::map<std::string, std::string>{{"", dir.Read(c.place)}} : Contents(watched);
  };
  const auto before = contents();
  const std::string home = dir.File("home") + "/";
  TRunning start(dir, "start", home, {"en_US"}, with);
  if (c.reason) {
    std::string says;
    {
      const test::EnglishTexts texts;
      // A file in the list's place is told as the file it is.
      says = "quarvel: " + Format(LoadResString(file ? "app_HeldListIsFile" : "app_HeldListFailed"), HeldListFolder(),
                                  LoadResString(c.reason));
    }
    EXPECT_TRUE(WaitFor(start, [&] { return start.Err().find(says) != std::string::npos; })) << start.Err();
  } else {
    EXPECT_TRUE(WaitFor(start, [&] {
      return Held(home + HomeLockFileName) && Held(home + "Dossaly/" + DataLockFileName);
    })) << start.Err();
  }
  EXPECT_EQ(start.End(SIGTERM), c.reason ? 1 : 0) << start.Err();
  EXPECT_EQ(Changes(before, contents()), leftovers);
}

const std::string CommonPlace = "tmp/quarvel-held-" + std::to_string(::geteuid()),
                  ListPlace = "account/.local/state/quarvel-held";

INSTANTIATE_TEST_SUITE_P(
    CommandLine, PlantedAtTheListsPlaces,
    ::testing::Values(TPlanted{"LinkAtTheCommonTemporaryFolder", CommonPlace, TPlant::Link, nullptr},
                      TPlanted{"OthersFolderAtTheCommonTemporaryFolder", CommonPlace, TPlant::OthersFolder, nullptr},
                      TPlanted{"LinkInTheRuntimeFolder", "run/quarvel-held", TPlant::Link, nullptr},
                      TPlanted{"LinkAtTheListsPlace", ListPlace, TPlant::Link, "app_LockFileIsLink"},
                      TPlanted{"OthersFolderAtTheListsPlace", ListPlace, TPlant::OthersFolder, "app_HeldListIsForeign"},
                      TPlanted{"FolderOthersMayWriteInAtTheListsPlace", ListPlace, TPlant::OpenFolder,
                               "app_FolderIsOpen"},
                      TPlanted{"FileAtTheListsPlace", ListPlace, TPlant::File, "app_FolderIsNoFolder"},
                      TPlanted{"OthersFileAtTheListsPlace", ListPlace, TPlant::OthersFile, "app_FolderIsNoFolder"},
                      TPlanted{"FifosAndFilesTheProgramDidNotWriteInTheList", ListPlace, TPlant::InTheList, nullptr}),
    [](const ::testing::TestParamInfo<TPlanted>& info) { return std::string(info.param.name); });

// What a test plants in the account's home (the folder "account/" of its own places, see
// OwnPlacesRefused) on the way to the list of held folders.
struct TWay {
  const char* name;
  std::function<void(const test::TempDir& dir, const std::string& account)> plant;
  // The folder that is refused, below the account's home as the program sees it ("" for the home
  // itself; "=" before a folder below the test's folder), and the key of why; nullptr: it runs.
  const char* refused;
  const char* reason;
  bool private_group = false;  // the case needs the user's group to be its private one
};

void PrintTo(const TWay& way, std::ostream* out) { *out << way.name; }

class TheListsWay : public ::testing::TestWithParam<TWay> {};

// Every folder from the account's home down to the list of held folders is the user's or root's
// and writable by nobody else, or another user could swap the list between two starts (a home of
// mode 1777, as some containers make them, where another user made ~/.local first). A start that
// meets another one ends, naming it and why, and leaves nothing made. A home whose sticky bit
// keeps others from moving what they do not own is taken when the folder below it is sound; a
// link on the way counts only as the user's or root's, and is followed, the folders of its real
// path checked the same way.
TEST_P(TheListsWay, IsTheUsersAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  if (const std::string why = OwnPlacesRefused(); !why.empty()) GTEST_SKIP() << why;
  const TWay& c = GetParam();
  if (c.private_group) {
    // The user's own group, of the user's name, with no other member.
    const struct passwd* pw = ::getpwuid(::geteuid());
    const struct group* gr = pw ? ::getgrgid(pw->pw_gid) : nullptr;
    if (!gr || pw->pw_gid != ::getegid() || std::string(gr->gr_name) != pw->pw_name ||
        (gr->gr_mem[0] && (std::string(gr->gr_mem[0]) != pw->pw_name || gr->gr_mem[1])))
      GTEST_SKIP() << "this user's group is not a private one";
  }
  const test::TempDir dir;
  const std::string account = dir.File("account");
  std::filesystem::create_directories(account);
  c.plant(dir, account);
  const auto before = Contents(account);
  TStartWith with;
  with.own_places = true;
  with.env = Environment(dir, {});
  const std::string home = dir.File("home") + "/";
  TRunning start(dir, "start", home, {"en_US"}, with);
  if (c.refused) {
    std::string says;
    {
      const test::EnglishTexts texts;
      const std::string folder = c.refused[0] == '=' ? dir.File(c.refused + 1) + "/"
                                 : *c.refused        ? AccountHome() + "/" + c.refused + "/"
                                                     : AccountHome() + "/";
      says = "quarvel: " + Format(LoadResString("app_HeldListWayFailed"), HeldListFolder(),
                                  Format(LoadResString("app_HeldListWayFault"), folder, LoadResString(c.reason)));
    }
    EXPECT_TRUE(WaitFor(start, [&] { return start.Err().find(says) != std::string::npos; })) << start.Err();
    EXPECT_EQ(start.End(SIGTERM), 1) << start.Err();
    EXPECT_FALSE(std::filesystem::exists(home));
    for (const std::string& path : Changes(before, Contents(account))) EXPECT_NE(path.rfind(".local", 0), 0u) << path;
  } else {
    EXPECT_TRUE(WaitFor(start, [&] { return PastItsChecks(home); })) << start.Err();
    EXPECT_EQ(start.End(SIGTERM), 0) << start.Err();
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, TheListsWay,
                         ::testing::Values(TWay{"AHomeOthersMayWriteIn",
                                                [](const test::TempDir&, const std::string& a) { Plant(a, 0, 0777); },
                                                "", "app_FolderIsOpen"},
                                           TWay{"AStickyHomeWithoutLocal",
                                                [](const test::TempDir&, const std::string& a) { Plant(a, 0, 01777); },
                                                nullptr, nullptr},
                                           TWay{"AStickyHomeWithItsOwnLocal",
                                                [](const test::TempDir&, const std::string& a) {
                                                  Plant(a, 0, 01777);
                                                  Plant(a + "/.local", 0, 0700);
                                                },
                                                nullptr, nullptr},
                                           TWay{"AStickyHomeWhereAnotherUserMadeLocal",
                                                [](const test::TempDir&, const std::string& a) {
                                                  Plant(a, 0, 01777);
                                                  Plant(a + "/.local", OtherUser, 0755);
                                                  Plant(a + "/.local/state", OtherUser, 0755);
                                                },
                                                ".local", "app_HeldListIsForeign"},
                                           TWay{"AStickyHomeWithALocalOthersMayWriteIn",
                                                [](const test::TempDir&, const std::string& a) {
                                                  Plant(a, 0, 01777);
                                                  Plant(a + "/.local", 0, 01777);
                                                },
                                                ".local", "app_FolderIsOpen"},
                                           TWay{"AnotherUsersState",
                                                [](const test::TempDir&, const std::string& a) {
                                                  Plant(a + "/.local", 0, 0755);
                                                  Plant(a + "/.local/state", OtherUser, 0700);
                                                },
                                                ".local/state", "app_HeldListIsForeign"},
                                           TWay{"LocalWritableByTheUsersOwnGroup",
                                                [](const test::TempDir&, const std::string& a) {
                                                  Plant(a + "/.local", 0, 0775);
                                                  ASSERT_EQ(::chown((a + "/.local").c_str(), 0, ::getegid()), 0);
                                                },
                                                nullptr, nullptr, true},
                                           TWay{"LocalWritableByAnotherGroup",
                                                [](const test::TempDir&, const std::string& a) {
                                                  Plant(a + "/.local", 0, 0775);
                                                  ASSERT_EQ(::chown((a + "/.local").c_str(), 0, OtherUser), 0);
                                                },
                                                ".local", "app_FolderIsOpen"},
                                           // What the start makes there would take it as its own.
                                           TWay{"LocalWithADefaultAclThatLetsAnotherUserWrite",
                                                [](const test::TempDir&, const std::string& a) {
                                                  Plant(a + "/.local", 0, 0755);
                                                  ASSERT_EQ(test::GiveAcl(a + "/.local", OtherUser, 7,
                                                                          "system.posix_acl_default"),
                                                            "");
                                                },
                                                ".local", "app_FolderDefaultAclOpen"},
                                           TWay{"StateALinkToASoundFolder",
                                                [](const test::TempDir& dir, const std::string& a) {
                                                  Plant(a + "/.local", 0, 0755);
                                                  Plant(dir.File("elsewhere"), 0, 0700);
                                                  std::filesystem::create_directory_symlink(dir.File("elsewhere"),
                                                                                            a + "/.local/state");
                                                },
                                                nullptr, nullptr},
                                           TWay{"StateALinkToAFolderOthersMayWriteIn",
                                                [](const test::TempDir& dir, const std::string& a) {
                                                  Plant(a + "/.local", 0, 0755);
                                                  Plant(dir.File("open"), 0, 0777);
                                                  std::filesystem::create_directory_symlink(dir.File("open"),
                                                                                            a + "/.local/state");
                                                },
                                                "=open", "app_FolderIsOpen"},
                                           // Another user may put a link of theirs in the place of one they own, also
                                           // in a sticky folder: where it leads counts for nothing.
                                           TWay{"AnotherUsersLinkAsLocalInAStickyHome",
                                                [](const test::TempDir& dir, const std::string& a) {
                                                  Plant(a, 0, 01777);
                                                  PlantLink(dir.File("elsewhere"), a + "/.local", OtherUser);
                                                },
                                                ".local", "app_HeldListIsForeign"},
                                           TWay{"AnotherUsersLinkAsLocalInAStickyHomeOfAnotherGroup",
                                                [](const test::TempDir& dir, const std::string& a) {
                                                  Plant(a, 0, 01775);
                                                  ASSERT_EQ(::chown(a.c_str(), 0, OtherUser), 0);
                                                  PlantLink(dir.File("elsewhere"), a + "/.local", OtherUser);
                                                },
                                                ".local", "app_HeldListIsForeign"},
                                           // Every link on the way counts: the user's own may lead to a
                                           // name in a folder others may write in, where another user
                                           // put a link of theirs that they may point elsewhere.
                                           TWay{"TheUsersLinkAsLocalToAnotherUsersLinkInAStickyFolder",
                                                [](const test::TempDir& dir, const std::string& a) {
                                                  Plant(dir.File("sticky"), 0, 01777);
                                                  PlantLink(dir.File("elsewhere"), dir.File("sticky/local"), OtherUser);
                                                  PlantLink(dir.File("sticky/local"), a + "/.local", ::geteuid());
                                                },
                                                "=sticky/local", "app_HeldListIsForeign"},
                                           TWay{"TheUsersOwnLinkAsLocalInAStickyHome",
                                                [](const test::TempDir& dir, const std::string& a) {
                                                  Plant(a, 0, 01777);
                                                  PlantLink(dir.File("elsewhere"), a + "/.local", ::geteuid());
                                                },
                                                nullptr, nullptr}),
                         [](const ::testing::TestParamInfo<TWay>& info) { return std::string(info.param.name); });

// What another user plants on the way to a start's home, or a home that others may change, and what
// the start is given (its home, "" for none; its environment's additions; its working folder, below
// the test's folder).
struct THomeWay {
  const char* name;
  std::function<void(const test::TempDir& dir, const std::string& account)> plant;
  const char* home;
  std::vector<std::string> env;
  const char* cwd;
  // The home named and the folder that fails, below the account's home as the program sees it, or
  // with "=" before them below the test's folder; the fault.
  const char* named;
  const char* refused;
  TLockFault fault;
};

void PrintTo(const THomeWay& way, std::ostream* out) { *out << way.name; }

class TheHomesWay : public ::testing::TestWithParam<THomeWay> {};

// The way from the user's home down to the program's home passes the same check as the list's:
// nobody but the user or root may change it. Below a sticky ~/.local (which the list's way takes),
// another user's ~/.local/share/quarvel, as a folder or a link, with settings that name a data
// folder of theirs and another language, is not taken as the home; nor is a home given as "." in a
// folder others may write in. The start ends in the language the command line asks for (English
// here), naming the folder and why, and writes nothing there.
TEST_P(TheHomesWay, IsTheUsersAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  if (const std::string why = OwnPlacesRefused(); !why.empty()) GTEST_SKIP() << why;
  const THomeWay& c = GetParam();
  const test::TempDir dir;
  const std::string account = dir.File("account");
  std::filesystem::create_directories(account + "/.local");
  c.plant(dir, account);
  TStartWith with;
  with.own_places = true;
  with.env = Environment(dir, c.env);
  with.cwd = dir.File(c.cwd);
  // The stand-ins that keep a checkout below the home seen are the test's, made before it looks.
  ASSERT_EQ(ReachRefused(dir, with), "");
  const auto before = Contents(dir.Path());
  TRunning start(dir, "start", c.home, {}, with);
  const auto named = [&](const char* folder) {
    return *folder == '=' ? dir.File(folder + 1) + "/" : AccountHome() + "/" + folder + "/";
  };
  std::string says;
  {
    const test::EnglishTexts texts;
    says = "quarvel: " + HomeWayRefusal(named(c.named), named(c.refused), c.fault, EACCES);
  }
  EXPECT_TRUE(WaitFor(start, [&] { return start.Err().find(says) != std::string::npos; })) << start.Err();
  EXPECT_EQ(start.End(SIGTERM), 1) << start.Err();
  // The list of held folders is the start's own; the test's stand-in for /tmp is no change either.
  std::vector<std::string> changed;
  for (const std::string& path : Changes(before, Contents(dir.Path())))
    if (path.rfind("account/.local/state", 0) != 0 && path.rfind("start.", 0) != 0 && path.rfind("tmp/", 0) != 0)
      changed.push_back(path);
  EXPECT_EQ(changed, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, TheHomesWay,
    ::testing::Values(
        THomeWay{"AnotherUsersHomeBelowAStickyLocal",
                 [](const test::TempDir& dir, const std::string& a) {
                   Plant(a + "/.local", 0, 01777);
                   Plant(a + "/.local/share", OtherUser, 0755);
                   Plant(a + "/.local/share/quarvel", OtherUser, 0777);
                   Plant(dir.File("theirs"), OtherUser, 0777);
                   Plant(a + "/.local/share/quarvel/Dossaly.ini", OtherUser, 0666,
                         ("[Dossaly]\r\nDataPath=" + dir.File("theirs") + "\r\n").c_str());
                   Plant(a + "/.local/share/quarvel/quarvel.INI", OtherUser, 0666, "[Language]\r\nLocale=1031\r\n");
                 },
                 "",
                 {},
                 "",
                 ".local/share/quarvel",
                 ".local/share",
                 TLockFault::Foreign},
        THomeWay{"AnotherUsersLinkAsTheHome",
                 [](const test::TempDir& dir, const std::string& a) {
                   Plant(a + "/.local/share", 0, 01777);
                   Plant(dir.File("theirs"), OtherUser, 0777);
                   Plant(dir.File("theirs/Dossaly.ini"), OtherUser, 0666, "[Dossaly]\r\nDataPath=Archive\r\n");
                   std::filesystem::create_directory_symlink(dir.File("theirs"), a + "/.local/share/quarvel");
                   ASSERT_EQ(::lchown((a + "/.local/share/quarvel").c_str(), OtherUser, OtherUser), 0);
                 },
                 "",
                 {},
                 "",
                 ".local/share/quarvel",
                 ".local/share/quarvel",
                 TLockFault::Foreign},
        THomeWay{"HomeOptionDotInAStickyFolder",
                 [](const test::TempDir& dir, const std::string&) { Plant(dir.File("sticky"), 0, 01777); },
                 ".",
                 {},
                 "sticky",
                 "=sticky",
                 "=sticky",
                 TLockFault::Writable},
        THomeWay{"QuarvelHomeDotInAStickyFolder",
                 [](const test::TempDir& dir, const std::string&) { Plant(dir.File("sticky"), 0, 01777); },
                 "",
                 {"QUARVEL_HOME=."},
                 "sticky",
                 "=sticky",
                 "=sticky",
                 TLockFault::Writable}),
    [](const ::testing::TestParamInfo<THomeWay>& info) { return std::string(info.param.name); });

// Without $HOME (a service's start, env -i), or with a relative one that would lie in the working
// folder (/tmp here), the program's home is the one that the user database gives the account,
// never one in the common temporary folder, where another user may have made it first, with
// settings that send the archive's data into a folder of theirs.
TEST(CommandLine, WithoutHomeTheAccountsOwnHomeIsTaken) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  if (const std::string why = OwnPlacesRefused(); !why.empty()) GTEST_SKIP() << why;
  const test::TempDir dir;
  // Seen as /tmp/.local/share/quarvel by the program.
  const std::string planted = dir.File("tmp/.local/share/quarvel"), theirs = dir.File("theirs");
  for (const std::string& folder : {dir.File("tmp/.local"), dir.File("tmp/.local/share"), planted, theirs})
    Plant(folder, OtherUser, 0777);
  Plant(planted + "/Dossaly.ini", OtherUser, 0666, ("[Dossaly]\r\nDataPath=" + theirs + "\r\n").c_str());
  const auto before = Contents(dir.File("tmp/.local"));
  for (const char* home : {"", "."}) {
    SCOPED_TRACE(std::string("HOME=") + home);
    TStartWith with;
    with.own_places = true;
    with.env = Environment(
        dir, *home ? std::vector<std::string>{std::string("HOME=") + home} : std::vector<std::string>{}, false);
    with.cwd = "/tmp";
    TRunning start(dir, "start", "", {}, with);
    const std::string own = dir.File("account/.local/share/quarvel/");
    // The home of the first round is there already: it is this start's once it holds it.
    const auto runs_on_own = [&] { return Held(own + "Dossaly/" + DataLockFileName) && PastItsChecks(own); };
    EXPECT_TRUE(WaitFor(start, [&] { return runs_on_own() || PastItsChecks(planted + "/"); })) << start.Err();
    EXPECT_TRUE(runs_on_own());
    EXPECT_EQ(start.End(SIGTERM), 0) << start.Err();
    EXPECT_EQ(Changes(before, Contents(dir.File("tmp/.local"))), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::is_empty(theirs));
  }
}

// An account's home that cannot hold the list of held folders (missing, read-only, or the root
// folder, while --home names a folder that can be written) ends every start before it makes its
// home: the start says what is wrong and what helps, in the user's language, and leaves nothing
// made.
TEST(CommandLine, AnAccountsHomeThatCannotHoldTheListIsNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a program as another user";
  if (const std::string why = OwnPlacesRefused(); !why.empty()) GTEST_SKIP() << why;
  if (::getpwuid(OtherUser)) GTEST_SKIP() << "the user database knows the user " << OtherUser;
  const test::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
  // A user that the database does not know has its list in $HOME: here a folder that is missing.
  Plant(dir.File("theirs"), OtherUser, 0755);
  TStartWith missing;
  missing.uid = OtherUser;
  missing.env = Environment(dir, {"HOME=" + dir.File("gone")}, false);
  if (const std::string why = ReachRefused(dir, missing); !why.empty()) GTEST_SKIP() << why;
  // The root folder as the home of a user that the database does not know.
  TStartWith root = missing;
  root.env = Environment(dir, {"HOME=/"}, false);
  // The account's home from the database, read-only for a program without root's overrides.
  TStartWith read_only;
  read_only.own_places = true;
  read_only.as_user = true;
  read_only.env = Environment(dir, {});
  const struct {
    const char* what;
    const TStartWith& with;
    std::string home, language;
    std::string account;  // the account's home, as the program sees it
    const char* says;     // the key of what helps
  } cases[] = {
      {"missing", missing, dir.File("theirs/home") + "/", "ENU", dir.File("gone") + "/", "app_HeldListNoHome"},
      {"read-only", read_only, dir.File("home") + "/", "DEU", AccountHome() + "/", "app_HeldListNoHome"},
      // Never "made writable": another home of the account's own helps.
      {"the root folder", root, dir.File("theirs/home") + "/", "DEU", "/", "app_HeldListRootHome"},
  };
  Plant(dir.File("account"), 0, 0555);
  std::vector<std::unique_ptr<TRunning>> starts;
  for (const auto& c : cases)
    starts.push_back(std::make_unique<TRunning>(
        dir, c.what, c.home, std::vector<std::string>{c.language == "DEU" ? "de" : "en_US"}, c.with));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    std::string says;
    {
      const test::ShippedTexts texts(c.language);
      const std::string why =
          &c.with == &missing ? Format(LoadResString("app_AccountHomeMissing"), c.account)
                              : Format(LoadResString("app_AccountHomeReadOnly"), c.account, SystemErrorText(EACCES));
      says = "quarvel: " + Format(LoadResString(c.says), c.account + ".local/state/quarvel-held/", why);
    }
    EXPECT_TRUE(WaitFor(*starts[i], [&] { return starts[i]->Err().find(says) != std::string::npos; }))
        << starts[i]->Err();
    starts[i]->Signal(SIGTERM);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(starts[i]->End(0), 1) << starts[i]->Err();
    EXPECT_FALSE(std::filesystem::exists(cases[i].home));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("gone")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("account/.local")));
  EXPECT_FALSE(std::filesystem::exists("/.local"));
}

// A data folder that cannot be made ends the start, naming it and the system's reason, both in
// the user's language, and the start leaves its home as it was.
TEST(CommandLine, ADataFolderThatCannotBeMadeIsNamedInTheUsersLanguage) {
  const char* languages[] = {"ENU", "DEU"};
  struct TStart {
    test::TempDir dir;
    std::map<std::string, std::string> before;
    std::unique_ptr<TRunning> program;
  };
  std::vector<TStart> starts(std::size(languages));
  for (size_t i = 0; i < std::size(languages); ++i) {
    TStart& s = starts[i];
    // One level is made: its folder above is missing.
    NameDataFolder(s.dir.Path(), "home", "gone/data");
    s.before = Contents(s.dir.File("home"));
    s.program = std::make_unique<TRunning>(s.dir, "start", s.dir.File("home"),
                                           std::vector<std::string>{i == 1 ? "de" : "en_US"});
  }
  for (size_t i = 0; i < std::size(languages); ++i) {
    SCOPED_TRACE(languages[i]);
    TRunning& start = *starts[i].program;
    std::string says;
    {
      const test::ShippedTexts texts(languages[i]);
      says = "quarvel: " +
             Format(LoadResString("app_DataFolderNotMade"), starts[i].dir.File("gone/data"), SystemErrorText(ENOENT));
    }
    EXPECT_TRUE(WaitFor(start, [&] { return start.Err().find(says) != std::string::npos; })) << start.Err();
    start.Signal(SIGTERM);
  }
  for (size_t i = 0; i < std::size(languages); ++i) {
    SCOPED_TRACE(languages[i]);
    EXPECT_EQ(starts[i].program->End(0), 1) << starts[i].program->Err();
    EXPECT_EQ(Changes(starts[i].before, Contents(starts[i].dir.File("home"))), std::vector<std::string>{});
  }
}

// Another user's lock files: a program of theirs that runs under a strict umask makes them readable
// to everyone, so a start whose data folder lies in its data folder is refused as usual. One that
// only its owner may read (an older version's, or made so by hand) may be held: a start that meets
// it ends, naming it and the reason, whether its folder is that one or lies inside it.
TEST(CommandLine, AnotherUsersLockFilesAreReadOrCountAsHeld) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a program as another user";
  const test::TempDir dir;
  // The other user reaches its folders through the test's.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
  const std::string theirs = dir.Path() + "theirs/", data = theirs + "Dossaly/";
  Plant(dir.File("their-user"), OtherUser, 0700);
  Plant(theirs, OtherUser, 0755);
  Plant(data, OtherUser, 0755);
  std::filesystem::create_directories(data + "mine");
  // Lock files of theirs that only they may read, of no running program.
  for (const char* folder : {"closed", "closed-home"}) std::filesystem::create_directories(dir.File(folder) + "/in");
  Plant(dir.File("closed/") + DataLockFileName, OtherUser, 0600, "");
  Plant(dir.File("closed-home/") + HomeLockFileName, OtherUser, 0600, "");
  TStartWith as_them;
  as_them.uid = OtherUser;
  as_them.umask = 077;
  as_them.env = Environment(dir, {"HOME=" + dir.File("their-user")}, false);
  if (const std::string why = ReachRefused(dir, as_them); !why.empty()) GTEST_SKIP() << why;
  TRunning them(dir, "them", theirs, {}, as_them);
  ASSERT_TRUE(WaitFor(them, [&] { return Held(theirs + HomeLockFileName) && Held(data + DataLockFileName); }))
      << them.Err();
  for (const std::string& lock : {theirs + HomeLockFileName, data + DataLockFileName}) {
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << lock;
  }
  const struct {
    const char* what;
    std::string home, data;  // below the test's folder; data "" for the home's own
    const char* language;
    std::string says;  // below the test's folder: the lock file, or the held folder
  } cases[] = {
      {"in their running program's data folder", "h1", "theirs/Dossaly/mine", "ENU", "theirs/Dossaly"},
      {"at a lock file they alone may read", "h2", "closed", "ENU", std::string("closed/") + DataLockFileName},
      {"inside it", "h3", "closed/in", "DEU", std::string("closed/") + DataLockFileName},
      {"a home inside a home whose lock file they alone may read", "closed-home/in", "", "ENU",
       std::string("closed-home/") + HomeLockFileName},
  };
  std::vector<std::unique_ptr<TRunning>> starts;
  for (const auto& c : cases) {
    if (!c.data.empty()) NameDataFolder(dir.Path(), c.home.c_str(), c.data.c_str());
    TStartWith with;
    with.as_user = true;
    starts.push_back(std::make_unique<TRunning>(dir, c.home.substr(0, 2), dir.File(c.home),
                                                std::vector<std::string>{c.language[0] == 'D' ? "de" : "en_US"}, with));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    std::string says;
    {
      const test::ShippedTexts texts(c.language);
      says = "quarvel: " +
             (i == 0 ? Format(LoadResString("app_DataFolderInsideInUse"), Below(dir.Path(), c.data.c_str()),
                              dir.File(c.says) + "/")
                     : Format(LoadResString("app_LockUnreadable"), dir.File(c.says), (SystemErrorText(EACCES))));
    }
    EXPECT_TRUE(WaitFor(*starts[i], [&] { return starts[i]->Err().find(says) != std::string::npos; }))
        << starts[i]->Err();
    starts[i]->Signal(SIGTERM);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(starts[i]->End(0), 1) << starts[i]->Err();
  }
  EXPECT_TRUE(them.Running());
}

// A program whose shipped files lie below a folder it may not enter (one above them, or the
// program's folder's own parent): in a home without the files of an earlier start it ends, naming
// where they lie, the folder that keeps it out and the reason (never an abort), and leaves
// nothing of that home behind; in a home that has them it runs on with those, and says so.
TEST(CommandLine, ShippedFilesBelowAFolderThatCannotBeEntered) {
  for (const char* closed : {"prog/share", "prog"}) {
    SCOPED_TRACE(closed);
    const test::TempDir dir;
    std::filesystem::create_directories(dir.File("prog/bin"));
    std::filesystem::create_directories(dir.File("prog/share/quarvel/res"));
    const std::string exe = dir.File("prog/bin/quarvel"), shipped = dir.File("prog/share/quarvel/res");
    // Installed there as a link of the built program: it finds its files by where it lies.
    if (::link(QV_QUARVEL_EXE, exe.c_str()) != 0)
      GTEST_SKIP() << "the built program cannot be linked into " << dir.Path() << ": " << std::strerror(errno);
    const std::string fresh = dir.Path() + "fresh/", prepared = dir.Path() + "prepared/";
    {
      TRunning earlier(dir, "earlier", prepared);
      ASSERT_TRUE(WaitFor(earlier, [&] {
        return Held(prepared + "Dossaly/" + DataLockFileName) && PastItsChecks(prepared);
      })) << earlier.Err();
      EXPECT_EQ(earlier.End(SIGTERM), 0) << earlier.Err();
    }
    ASSERT_EQ(::chmod(dir.File(closed).c_str(), 0), 0);
    // Started by root, which may still pass there; the program itself may not.
    TStartWith with;
    with.as_user = true;
    with.exe = exe;
    TRunning in_fresh(dir, "fresh", fresh, {}, with), in_prepared(dir, "prepared", prepared, {}, with);
    const std::string why = "its shipped files in " + shipped + " cannot be read (the folder " + dir.File(closed) +
                            " cannot be entered: " + SystemErrorText(EACCES) + ")";
    EXPECT_TRUE(WaitFor(in_fresh, [&] {
      return in_fresh.Err().find("quarvel: Quarvel2 cannot start: " + why + ", and its home folder " + fresh) !=
             std::string::npos;
    })) << in_fresh.Err();
    EXPECT_TRUE(WaitFor(in_prepared, [&] {
      return Held(prepared + "Dossaly/" + DataLockFileName) &&
             in_prepared.Err().find("quarvel: " + why + "; those of its home folder " + prepared + " are used.") !=
                 std::string::npos;
    })) << in_prepared.Err();
    in_fresh.Signal(SIGTERM);
    in_prepared.Signal(SIGTERM);
    EXPECT_EQ(in_fresh.End(0), 1) << in_fresh.Err();
    EXPECT_EQ(in_prepared.End(0), 0) << in_prepared.Err();
    EXPECT_FALSE(std::filesystem::exists(fresh));
    ::chmod(dir.File(closed).c_str(), 0755);
  }
}

}  // namespace
}  // namespace qv
