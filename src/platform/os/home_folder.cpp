#include "platform/os/home_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/os/user_database.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/stream.h"

namespace fs = std::filesystem;

namespace qv {

namespace {
// The checkout's shipped files and the tree the program was built in, as the build names them.
#ifdef QV_SOURCE_RES_DIR
constexpr const char* SourceResources = QV_SOURCE_RES_DIR;
#else
constexpr const char* SourceResources = "";
#endif
#ifdef QV_BUILD_DIR
constexpr const char* BuildTree = QV_BUILD_DIR;
#else
constexpr const char* BuildTree = "";
#endif

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// A folder as the user named it, made absolute: relative to the working folder, or as written
// when even that cannot be told (the working folder is gone).
std::string Absolute(const std::string& folder) {
  std::error_code ec;
  const fs::path path = fs::absolute(folder, ec);
  return WithSlash((ec ? fs::path(folder) : path).lexically_normal().string());
}

// What lies at path: 1 a folder (any file when !folder), 0 nothing of the kind, -1 cannot be told
// (a folder on the way may not be entered).
int Found(const fs::path& path, bool folder) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
  return !folder || S_ISDIR(st.st_mode) ? 1 : 0;
}

// The folder that keeps this user from looking into folder: the first one on the way to it that
// may not be entered, else folder itself (it may be entered but not read).
std::string BlockingFolder(const std::string& folder) {
  const fs::path path = fs::path(folder).lexically_normal();
  fs::path at = path.root_path();
  for (const fs::path& part : path.relative_path()) {
    if (part.empty()) continue;
    struct stat st {};
    if (::stat((at / part).c_str(), &st) != 0) return errno == EACCES ? at.string() : folder;
    at /= part;
  }
  return folder;
}

// What PrepareHomeFolder made, removed again (the last made first) unless it is kept: a start
// that cannot prepare its home leaves nothing of it behind.
class TMadeHere {
public:
  ~TMadeHere() {
    std::error_code ec;
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) fs::remove(*it, ec);
  }
  void Add(const fs::path& path) { made_.push_back(path); }
  void Keep() { made_.clear(); }

private:
  std::vector<fs::path> made_;
};
}  // namespace

std::string AccountHomeFolder() {
  const auto account = UserDatabase().Account(::geteuid());
  if (account && !account->Home.empty() && account->Home[0] == '/') return account->Home;
  return {};
}

std::string UserHomeFolder() {
  // A relative $HOME would lie wherever the start's working folder is.
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  return AccountHomeFolder();
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  std::string joined = folder;
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  const size_t from = std::min(name.find_first_not_of('/'), name.size());
  return (joined == "/" ? joined : joined + "/") + name.substr(from);
}

std::string ResolveHomeFolder(const std::vector<std::string>& args) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--home") continue;
    // Taken as written, an empty name would be the root folder.
    if (args[i + 1].empty()) throw Exception("the option --home names no folder");
    return Absolute(args[i + 1]);
  }
  if (const char* env = std::getenv("QUARVEL_HOME"); env && *env) return Absolute(env);
  const std::string base = UserHomeFolder();
  if (base.empty())
    throw ENoHomeFolder(
        "$HOME is not set and the user database gives this user no home folder; start Quarvel2 with "
        "--home FOLDER");
  return WithSlash(JoinPath(base, ".local/share/quarvel"));
}

void PrepareHomeFolder(const std::string& home, const std::string& resource_dir) {
  TMadeHere made;
  std::error_code ec;
  if (Found(home, true) == 0) made.Add(fs::path(home).lexically_normal());
  fs::create_directories(home, ec);
  if (ec) throw Exception("Cannot create the home folder \"" + home + "\": " + SystemErrorText(ec.value()));
  if (resource_dir.empty()) {
    made.Keep();
    return;
  }
  const auto unreadable = [&](int code) {
    return EShippedFolderUnreadable(resource_dir, BlockingFolder(resource_dir), code,
                                    "Cannot read \"" + resource_dir + "\": " + SystemErrorText(code));
  };
  switch (Found(resource_dir, true)) {
    case 0: made.Keep(); return;
    case -1: throw unreadable(errno);
    default: break;
  }
  auto it = fs::recursive_directory_iterator(resource_dir, ec);
  if (ec) throw unreadable(ec.value());
  // Only the calls that answer in ec: a folder below that cannot be looked into ends the copy with
  // its name, never the program.
  std::string reading = resource_dir;  // the folder the next step reads
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path target = fs::path(home) / it->path().lexically_relative(resource_dir);
    if (it->is_directory(ec)) {
      if (fs::create_directories(target, ec)) made.Add(target);
      if (!ec) reading = it->path().string();
      // An earlier start killed while it copied there left its temporary files, which nothing
      // else rewrites; the home is this program's now, so they are leftovers at any age.
      if (!ec) RemoveRewriteLeftovers(target.string(), NoSubfolders);
    } else if (!ec && it->is_regular_file(ec) && !fs::exists(target, ec) && !ec) {
      // Written as every stored file is: only a copy whole on the disk takes the shipped file's
      // name, so a power cut never leaves a cut or empty one that later starts keep.
      WriteFileAtomic(target.string(), ReadFileBytes(it->path().string()));
      made.Add(target);
    }
    if (ec) throw Exception("Cannot prepare \"" + target.string() + "\": " + SystemErrorText(ec.value()));
  }
  if (ec) throw Exception("Cannot read \"" + reading + "\": " + SystemErrorText(ec.value()));
  made.Keep();
}

std::string ShippedResourceFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  std::string unknown;  // the first place that could not be looked into
  if (!ec) {
    for (fs::path dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
      const fs::path built = dir / "res", installed = dir / "share/quarvel/res";
      const int res = Found(built, true), cmake = res != 0 ? Found(dir / "CMakeLists.txt", false) : 0;
      if (res == 1 && cmake == 1) return built.string();
      if (res != 0 && cmake != 0 && unknown.empty()) unknown = built.string();
      const int shared = Found(installed, true);
      if (shared == 1) return installed.string();
      if (shared == -1 && unknown.empty()) unknown = installed.string();
    }
    // None found: the place where the program's layout puts its files is named before any other
    // that could not be looked into (a folder above both may not be entered): the checkout's for
    // a program in the tree it was built in, else the one installed beside the program's folder
    // (bin/ and share/quarvel/res of one prefix).
    const std::string tree = std::string(BuildTree) + "/";
    const fs::path expected = *BuildTree && exe.string().rfind(tree, 0) == 0
                                  ? fs::path(SourceResources)
                                  : exe.parent_path().parent_path() / "share/quarvel/res";
    if (!expected.empty() && Found(expected, true) == -1) return expected.string();
  }
  if (!unknown.empty()) return unknown;
  return SourceResources;
}

}  // namespace qv
