// The program's command line, as a user meets it: the built program is run with a fresh home
// folder and its exit code, its output and the folders it left behind are checked.
#include "shell/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include <string>
#include <thread>
#include <vector>

#include "platform/os/folder_lock.h"

#include "support/admin_users_file.h"
#include "support/temp_dir.h"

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
      {{"--homes", "x"}, A::Error},
      {{"-"}, A::Error},
      {{"--bogus", "--help"}, A::Help},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckCommandLine(c.args).Action, c.action) << c.args.size();
  EXPECT_NE(CommandLineUsage().find("--home FOLDER"), std::string::npos);
}

// A program started on home in the background, its output in files of dir; the test ends it.
class TRunning {
public:
  // as_user: the program has no rights over files beyond a user's, also when the test runs as
  // root, so that a folder without write permission is read-only for it.
  TRunning(const test::TempDir& dir, const std::string& name, const std::string& home,
           const std::vector<std::string>& args = {}, bool as_user = false)
      : err_file_(dir.File(name + ".err")) {
    std::vector<std::string> argv = {QV_QUARVEL_EXE, "--home", home};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"HOME=" + dir.File("user"), "QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) env.push_back(*e);
    // Everything the child needs is made here: between fork and exec it may only make system
    // calls, as another thread of this process may hold the allocator's lock.
    std::vector<char*> argv_list, env_list;
    for (std::string& a : argv) argv_list.push_back(a.data());
    for (std::string& e : env) env_list.push_back(e.data());
    argv_list.push_back(nullptr);
    env_list.push_back(nullptr);
    const std::string out_file = dir.File(name + ".out");
    pid_ = fork();
    if (pid_ == 0) {
      const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open(err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int in = ::open("/dev/null", O_RDONLY);
      if (out < 0 || err < 0 || in < 0) _exit(127);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      // Gone from the bounding set, root's overrides are not given back by execve.
      if (as_user)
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
  // Sends signal (and SIGCONT, for a stopped program) and waits for the end: the exit code, or
  // -1 for an end by a signal.
  int End(int signal) {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, signal);
      ::kill(pid_, SIGCONT);
      Reap(0);
    }
    return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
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

// True when some program holds the lock file (the test takes none of its own).
bool Held(const std::string& lock_file) {
  const int fd = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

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
std::map<std::string, std::string> Contents(const std::string& root) {
  std::map<std::string, std::string> all;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = std::filesystem::relative(e.path(), root).string();
    if (e.is_directory()) {
      all[rel + "/"] = "";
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

TEST(CommandLine, OneProgramPerHomeAndDataFolder) {
  const test::TempDir dir;
  const std::string home = dir.Path() + "home/";
  const std::string home_lock = home + HomeLockFileName, data_lock = home + "Dossaly/" + DataLockFileName;
  // A program killed once it holds its folders leaves its lock files behind, not their locks.
  {
    TRunning killed(dir, "killed", home);
    ASSERT_TRUE(WaitFor(killed, [&] { return Held(home_lock) && Held(data_lock); })) << killed.Err();
    EXPECT_EQ(killed.End(SIGKILL), -1);
  }
  EXPECT_FALSE(Held(home_lock) || Held(data_lock));
  TRunning first(dir, "first", home);
  ASSERT_TRUE(WaitFor(first, [&] { return Held(home_lock) && Held(data_lock); })) << first.Err();
  // The first is held still meanwhile, so that any change in the folders is the others' doing.
  first.Stop();
  // Another home, a copy of the first, whose settings name a data folder in what the first uses:
  // its data folder, its home, and folders inside them (the first's own, by their real paths).
  const std::string other = dir.Path() + "other/";
  std::filesystem::copy(home, other, std::filesystem::copy_options::recursive);
  const std::string real_home = std::filesystem::canonical(home).string() + "/";
  const auto home_before = Contents(home);
  const struct {
    std::string home, data_path, language, says;
  } cases[] = {
      {home, "", "en_US", "Quarvel2 is already running on the home folder \"" + home + "\"."},
      {home, "", "de", "Quarvel2 läuft bereits mit dem Programmordner „" + home + "“."},
      {other, home + "Dossaly/", "en_US",
       "The archive's data folder \"" + home + "Dossaly/\" is in use by another running Quarvel2."},
      {other, home + "Dossaly/", "de",
       "Der Datenordner des Archivs „" + home + "Dossaly/“ wird von einem anderen laufenden Quarvel2"},
      {other, home, "en_US", "The archive's data folder \"" + home + "\" is in use by another running Quarvel2."},
      {other, home + "Dossaly/Reports/", "de",
       "Der Datenordner des Archivs „" + home + "Dossaly/Reports/“ liegt im Ordner „" + real_home +
           "Dossaly/“, den ein anderes laufendes Quarvel2 verwendet."},
      {other, home + "Archive2", "en_US",
       "The archive's data folder \"" + home + "Archive2/\" lies in the folder \"" + real_home +
           "\", which another running Quarvel2 uses."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home + " " + c.data_path + " " + c.language);
    if (!c.data_path.empty()) dir.Write("other/Dossaly.ini", "[Dossaly]\r\nDataPath=" + c.data_path + "\r\n");
    const auto other_before = Contents(other);
    TRunning second(dir, "second", c.home, {c.language});
    // Its message box waits for the user, who closes it.
    const std::string says = "quarvel: " + c.says;
    EXPECT_TRUE(WaitFor(second, [&] { return second.Err().find(says) != std::string::npos; })) << second.Err();
    EXPECT_EQ(second.End(SIGTERM), 1) << second.Err();
    EXPECT_EQ(Changes(other_before, Contents(other)), std::vector<std::string>{});
  }
  EXPECT_EQ(Changes(home_before, Contents(home)), std::vector<std::string>{});
  EXPECT_TRUE(first.Running());
  first.Continue();
  EXPECT_TRUE(Held(home_lock));
  EXPECT_TRUE(first.Running());
  EXPECT_NE(first.End(SIGTERM), -1) << first.Err();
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
      {"home lock, a folder", HomeLockFileName, true, "en_US", "The lock file \"%s\" cannot be used: %s."},
      {"data lock, a link", std::string("Dossaly/") + DataLockFileName, false, "de",
       "Die Sperrdatei „%s“ kann nicht verwendet werden: %s."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test::TempDir dir;
    const std::string home = dir.Path() + "home/", lock = home + c.lock_file;
    std::filesystem::create_directories(home + "Dossaly");
    if (c.lock_file != HomeLockFileName) dir.Write(std::string("home/") + HomeLockFileName, "");
    if (c.folder)
      std::filesystem::create_directory(lock);
    else
      std::filesystem::create_symlink(home + "gone", lock);
    const auto before = Contents(home);
    TRunning start(dir, "start", home, {c.language});
    std::string says = "quarvel: " + c.says;
    says.replace(says.find("%s"), 2, lock);
    says.replace(says.find("%s"), 2, std::strerror(c.folder ? EISDIR : ELOOP));
    EXPECT_TRUE(WaitFor(start, [&] { return start.Err().find(says) != std::string::npos; })) << start.Err();
    EXPECT_EQ(start.End(SIGTERM), 1) << start.Err();
    EXPECT_EQ(Changes(before, Contents(home)), std::vector<std::string>{});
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
// audit trail, so it says why, naming the file and the system's reason, and ends (never an abort);
// with the data folder elsewhere the program runs on it as ever. The home stays as it was.
TEST(CommandLine, AReadOnlyHomeEndsOrRunsAsItsDataFolderAllows) {
  const test::TempDir dir;
  const std::string home = dir.Path() + "home/", elsewhere = dir.Path() + "elsewhere/";
  for (const std::string& folder : {home + "Dossaly/", elsewhere})
    test::WriteAdministratorUsersFile(folder + "Users.dat");
  // The home as a first start leaves it, its log-on still open, then ended.
  {
    TRunning first(dir, "first", home);
    ASSERT_TRUE(WaitFor(first, [&] { return Held(home + "Dossaly/" + DataLockFileName); })) << first.Err();
    EXPECT_EQ(first.End(SIGTERM), 0) << first.Err();
  }
  const std::string trail = home + "Dossaly/AuditLog.dat";
  const struct {
    std::string data_path, language, says;  // says: "" for a program that runs
  } cases[] = {
      {"", "en_US", "Quarvel2 cannot start: Cannot open file \"" + trail + "\": "},
      {"", "de", "Quarvel2 kann nicht starten: Cannot open file \"" + trail + "\": "},
      {elsewhere, "en_US", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data_path + " " + c.language);
    if (!c.data_path.empty()) dir.Write("home/Dossaly.ini", "[Dossaly]\r\nDataPath=" + c.data_path + "\r\n");
    const auto before = Contents(home);
    const ReadOnlyTree read_only(home);
    TRunning start(dir, "start", home, {c.language}, true);
    if (c.says.empty()) {
      EXPECT_TRUE(WaitFor(start, [&] { return Held(elsewhere + DataLockFileName); })) << start.Err();
      EXPECT_TRUE(start.Running());
      EXPECT_EQ(start.End(SIGTERM), 0) << start.Err();
      EXPECT_EQ(start.Err().find("quarvel: "), std::string::npos) << start.Err();
    } else {
      const std::string says = "quarvel: " + c.says + std::strerror(EACCES);
      EXPECT_TRUE(WaitFor(start, [&] { return start.Err().find(says) != std::string::npos; })) << start.Err();
      EXPECT_EQ(start.End(SIGTERM), 1) << start.Err();
    }
    EXPECT_EQ(Changes(before, Contents(home)), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace qv
