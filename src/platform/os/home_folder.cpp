#include "platform/os/home_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/rtl/file_io.h"
#include "platform/rtl/stream.h"

namespace fs = std::filesystem;

namespace qv {

namespace {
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
}  // namespace

std::string AccountHomeFolder() {
  const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  int err = 0;
  while ((err = ::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found)) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  if (err == 0 && found && found->pw_dir && found->pw_dir[0] == '/') return found->pw_dir;
  return {};
}

std::string ResolveHomeFolder(const std::vector<std::string>& args) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--home") return Absolute(args[i + 1]);
  if (const char* env = std::getenv("QUARVEL_HOME"); env && *env) return Absolute(env);
  const char* home = std::getenv("HOME");
  const std::string base = (home && *home) ? std::string(home) : AccountHomeFolder();
  if (base.empty())
    throw Exception(
        "$HOME is not set and the user database gives this user no home folder; start Quarvel2 with "
        "--home FOLDER");
  return WithSlash(base + "/.local/share/quarvel");
}

void PrepareHomeFolder(const std::string& home, const std::string& resource_dir) {
  std::error_code ec;
  fs::create_directories(home, ec);
  if (ec) throw Exception("Cannot create the home folder \"" + home + "\": " + SystemErrorText(ec.value()));
  if (resource_dir.empty()) return;
  const auto unreadable = [&](int code) {
    return EShippedFolderUnreadable(resource_dir, code,
                                    "Cannot read \"" + resource_dir + "\": " + SystemErrorText(code));
  };
  switch (Found(resource_dir, true)) {
    case 0: return;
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
      fs::create_directories(target, ec);
      if (!ec) reading = it->path().string();
    } else if (!ec && it->is_regular_file(ec) && !fs::exists(target, ec) && !ec) {
      // Written as every stored file is: only a copy whole on the disk takes the shipped file's
      // name, so a power cut never leaves a cut or empty one that later starts keep.
      WriteFileAtomic(target.string(), ReadFileBytes(it->path().string()));
    }
    if (ec) throw Exception("Cannot prepare \"" + target.string() + "\": " + SystemErrorText(ec.value()));
  }
  if (ec) throw Exception("Cannot read \"" + reading + "\": " + SystemErrorText(ec.value()));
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
  }
  if (!unknown.empty()) return unknown;
#ifdef QV_SOURCE_RES_DIR
  return QV_SOURCE_RES_DIR;
#else
  return {};
#endif
}

}  // namespace qv
