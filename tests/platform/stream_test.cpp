#include "platform/rtl/stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/rtl/file_io.h"
#include "support/file_size_limit.h"
#include "support/folder_renames.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

TEST(StreamTest, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  EXPECT_EQ(m.Size(), 6);
  m.SetPosition(2);
  char buf[4] = {};
  m.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "cde");
  EXPECT_EQ(m.Read(buf, 4), 1);  // only "f" is left
  EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
  m.SetPosition(8);  // writing past the end fills the gap
  m.WriteBuffer("x", 1);
  EXPECT_EQ(m.Bytes(), std::string("abcdef\0\0x", 9));
  m.SetSize(3);
  EXPECT_EQ(m.Bytes(), "abc");
  EXPECT_EQ(m.Position(), 3);
}

// A position before the start or far beyond the end moves no byte and touches no memory.
TEST(StreamTest, MemoryStreamPositionsOutsideTheBuffer) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  char buf[4] = {};
  for (int64_t pos : {int64_t{-1}, int64_t{-6}, int64_t{-100000}}) {
    m.SetPosition(pos);
    EXPECT_EQ(m.Read(buf, 4), 0) << pos;
    EXPECT_EQ(m.Write("x", 1), 0) << pos;
  }
  m.SetPosition(INT64_MAX - 1);
  EXPECT_THROW(m.Write("xyz", 3), EStreamError);
  EXPECT_EQ(m.Bytes(), "abcdef");
}

// Bytes cut off by a smaller size never come back: growing again shows zeros, whichever way.
TEST(StreamTest, MemoryStreamRegrowsWithZeros) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  m.SetSize(2);
  m.SetSize(4);
  EXPECT_EQ(m.Bytes(), std::string("ab\0\0", 4));
  m.SetSize(2);
  m.SetPosition(5);
  m.WriteBuffer("x", 1);
  EXPECT_EQ(m.Bytes(), std::string("ab\0\0\0x", 6));
  TMemoryStream source;
  source.WriteBuffer("XYZ", 3);
  source.SetPosition(0);
  m.SetSize(2);
  m.Reserve(64);
  EXPECT_EQ(m.Size(), 2);
  m.SetPosition(4);
  m.WriteFrom(source, 3);
  EXPECT_EQ(m.Bytes(), std::string("ab\0\0XYZ", 7));
  // A source that runs short changes nothing.
  EXPECT_THROW(m.WriteFrom(source, 1), EReadError);
  EXPECT_EQ(m.Size(), 7);
}

// An emptied stream filled again keeps its memory, also when Swap hands it on; bytes written in
// place count as written, and the old bytes before them read as zeros.
TEST(StreamTest, MemoryStreamKeepsItsMemoryForTheBytesWrittenNext) {
  TMemoryStream m;
  const std::vector<uint8_t> bytes(100000, 7);
  m.WriteBuffer(bytes.data(), 100000);
  const uint8_t* memory = m.Memory();
  m.SetSize(0);
  m.WriteBuffer(bytes.data(), 50000);
  m.WriteBuffer(bytes.data(), 50000);
  EXPECT_EQ(m.Memory(), memory);
  TMemoryStream other;
  other.WriteBuffer("abc", 3);
  m.Swap(other);
  EXPECT_EQ(m.Bytes(), "abc");
  EXPECT_EQ(other.Size(), 100000);
  EXPECT_EQ(other.Memory(), memory);
  other.SetSize(0);
  other.SetPosition(2);
  uint8_t* at = other.WriteInPlace(3);
  ASSERT_NE(at, nullptr);
  std::memcpy(at, "xyz", 3);
  EXPECT_EQ(other.Bytes(), std::string("\0\0xyz", 5));
  EXPECT_EQ(other.Position(), 5);
  EXPECT_EQ(other.Memory(), memory);
  EXPECT_EQ(other.WriteInPlace(0), nullptr);
  EXPECT_EQ(other.Size(), 5);
}

TEST(StreamTest, CopyBetweenStreams) {
  TMemoryStream a;
  a.WriteBuffer("0123456789", 10);
  TMemoryStream b;
  EXPECT_EQ(b.CopyFrom(a, 0), 10);  // 0 copies the whole source
  a.SetPosition(4);
  EXPECT_EQ(b.CopyFrom(a, 3), 3);
  EXPECT_EQ(b.Bytes(), "0123456789456");
  EXPECT_THROW(b.CopyFrom(a, 10), EReadError);
  TMemoryStream c;
  c.LoadFromStream(b);
  EXPECT_EQ(c.Position(), 0);
  EXPECT_EQ(c.Bytes(), b.Bytes());
}

TEST(StreamTest, FileStreamCreatesOpensAndReads) {
  test::TempDir dir;
  std::string name = dir.File("a.bin");
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("hello", 5);
  }
  EXPECT_EQ(dir.Read("a.bin"), "hello");
  {
    TFileStream f(name, fmOpenRead);
    char buf[5];
    f.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_THROW(f.ReadBuffer(buf, 1), EReadError);
    EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
  }
  {
    TFileStream f(name, fmCreate);  // truncates
    EXPECT_EQ(f.Size(), 0);
  }
}

TEST(StreamTest, OpenFailuresCarryTheWin32Code) {
  test::TempDir dir;
  struct Case {
    std::string name;
    uint16_t mode;
    uint32_t code;
    bool create;
  } cases[] = {
      {dir.File("missing.bin"), fmOpenRead, ERROR_FILE_NOT_FOUND, false},
      {dir.File("nofolder/x.bin"), fmOpenRead, ERROR_PATH_NOT_FOUND, false},
      {dir.File("nofolder/x.bin"), fmCreate, ERROR_PATH_NOT_FOUND, true},
      {dir.Path(), fmOpenRead, ERROR_ACCESS_DENIED, false},
  };
  for (const Case& c : cases) {
    try {
      TFileStream f(c.name, c.mode);
      ADD_FAILURE() << c.name;
    } catch (const EFCreateError& e) {
      EXPECT_TRUE(c.create) << c.name;
      EXPECT_EQ(e.OsError(), c.code) << c.name;
    } catch (const EFOpenError& e) {
      EXPECT_FALSE(c.create) << c.name;
      EXPECT_EQ(e.OsError(), c.code) << c.name;
    }
  }
}

TEST(StreamTest, SharingFollowsThePlatformRules) {
  test::TempDir dir;
  std::string name = dir.File("s.bin");
  dir.Write("s.bin", "data");
  struct Case {
    uint16_t first, second;
    bool ok;
  } cases[] = {
      {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyNone, false},
      {fmOpenReadWrite | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead, fmOpenRead, false},  // the compatible mode locks others out
      {fmOpenReadWrite | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyNone, fmCreate, false},
  };
  for (const Case& c : cases) {
    TFileStream first(name, c.first);
    try {
      TFileStream second(name, c.second);
      EXPECT_TRUE(c.ok) << c.first << " " << c.second;
    } catch (const EStreamError& e) {
      EXPECT_FALSE(c.ok) << c.first << " " << c.second;
      EXPECT_EQ(e.OsError(), ERROR_SHARING_VIOLATION);
    }
  }
  // A refused create leaves the file as it was, and closing frees the file again.
  EXPECT_EQ(dir.Read("s.bin"), "data");
  EXPECT_NO_THROW(TFileStream(name, fmOpenRead));
}

TEST(StreamTest, ErrnoMapsToWin32Codes) {
  struct Case {
    int err;
    uint32_t code;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5},   {EPERM, 5}, {EROFS, 5}, {EISDIR, 5},
               {EBADF, 6},  {ENOMEM, 8},  {ENOSPC, 112}, {10, 31},   {11, 31},   {EIO, 31}};
  for (const Case& c : cases) EXPECT_EQ(Win32ErrorOfErrno(c.err), c.code) << c.err;
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(AtomicFileStreamTest, ReplacesOnlyOnCommit) {
  test::TempDir dir;
  dir.Write("d.bin", "old");
  {
    TAtomicFileStream f(dir.File("d.bin"));
    f.WriteBuffer("new!", 4);
    EXPECT_EQ(dir.Read("d.bin"), "old");
  }  // abandoned: the old file stays, no temporary file is left
  EXPECT_EQ(dir.Read("d.bin"), "old");
  {
    TAtomicFileStream f(dir.File("d.bin"));
    f.WriteBuffer("new!", 4);
    f.Commit();
  }
  EXPECT_EQ(dir.Read("d.bin"), "new!");
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  // A rewritten file keeps its mode: a private file stays private.
  for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
    ASSERT_EQ(::chmod(dir.File("d.bin").c_str(), mode), 0);
    TAtomicFileStream f(dir.File("d.bin"));
    f.WriteBuffer("again", 5);
    f.Commit();
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("d.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  try {
    TAtomicFileStream f(dir.File("no/d.bin"));
    ADD_FAILURE();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.OsError(), ERROR_PATH_NOT_FOUND);
    EXPECT_NE(e.Message().find("no/d.bin"), std::string::npos);
  }
}

// A rewrite's temporary name neither lengthens the file's name nor collides with leftovers of
// an earlier run of a process with the same id; stale leftovers go when the folder is rewritten
// (the folders of new nodes too), young ones may be another program's write.
TEST(AtomicFileStreamTest, TemporaryNamesAreShortAndLeftoversAreCleared) {
  test::TempDir dir;
  const std::string long_name(250, 'n');
  WriteFileAtomic(dir.File(long_name), "long");
  EXPECT_EQ(dir.Read(long_name), "long");

  // Leftovers of crashed runs: the older "<file>.<pid>-<n>.tmp~" form of this very process id,
  // and the present form; all of them an hour old but one, which may be another program's write.
  const std::string pid = std::to_string(::getpid());
  std::vector<std::string> stale;
  for (int n = 0; n < 1000; ++n) stale.push_back("d.bin." + pid + "-" + std::to_string(n) + ".tmp~");
  stale.push_back(".~qv0123456789abcdef.tmp");
  const std::vector<std::string> kept = {".~qvfedcba9876543210.tmp", "d.bin.tmp~", "d.bin.x-1.tmp~", "my.tmp"};
  for (const std::string& name : stale) dir.Write(name, "crashed");
  for (const std::string& name : kept) dir.Write(name, "other");
  const std::string built = std::string(TAtomicRewriteSet::NewFolder::Prefix) + "DL005-0";
  const std::string building = std::string(TAtomicRewriteSet::NewFolder::Prefix) + "DL006-0";
  dir.Write(built + "/Device.ini", "crashed");
  std::filesystem::create_directory(dir.File(building));
  const auto hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const std::string& name : stale) std::filesystem::last_write_time(dir.File(name), hour_ago);
  std::filesystem::last_write_time(dir.File("my.tmp"), hour_ago);
  std::filesystem::last_write_time(dir.File(built), hour_ago);

  WriteFileAtomic(dir.File("d.bin"), "new");
  EXPECT_EQ(dir.Read("d.bin"), "new");
  std::set<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) left.insert(e.path().filename().string());
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert({"d.bin", long_name, building});
  EXPECT_EQ(left, expected);
  for (const std::string& name : stale) EXPECT_TRUE(TAtomicFileStream::IsTempFileName(name)) << name;
  EXPECT_TRUE(TAtomicFileStream::IsTempFileName(".~qvfedcba9876543210.tmp"));
  for (const char* name : {"d.bin.tmp~", "d.bin.x-1.tmp~", "my.tmp", ".~qv0123.tmp", ".~qvXYZ3456789abcdef.tmp"})
    EXPECT_FALSE(TAtomicFileStream::IsTempFileName(name)) << name;
}

// Rewrites in a set wait beside their files until the set's commit puts them all in place, in
// the order staged (the one staged again last); a set that ends without its commit leaves every
// file as it was and no new file behind. A file new to its folder is written at once.
TEST(AtomicFileStreamTest, ARewriteSetChangesItsFilesTogether) {
  test::TempDir dir;
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "abandoned");
    for (const char* name : {"a.ini", "b.ini", "last.cfg"}) dir.Write(name, "old");
    std::vector<bool> ends;
    {
      TAtomicRewriteSet set;
      set.OnEnd([&](bool committed) { ends.push_back(committed); });
      WriteFileAtomic(dir.File("last.cfg"), "first try");
      WriteFileAtomic(dir.File("a.ini"), "new a");
      WriteFileAtomic(dir.File("b.ini"), "new b");
      WriteFileAtomic(dir.File("last.cfg"), "new last");
      WriteFileAtomic(dir.File("fresh.ini"), "fresh");
      EXPECT_TRUE(set.Staged(dir.File("a.ini")));
      EXPECT_FALSE(set.Staged(dir.File("fresh.ini")));
      for (const char* name : {"a.ini", "b.ini", "last.cfg"}) EXPECT_EQ(dir.Read(name), "old");
      EXPECT_EQ(dir.Read("fresh.ini"), "fresh");
      if (commit) {
        const std::string folder = dir.Path();
        test::FolderRenames renames(folder);
        set.Commit();
        EXPECT_EQ(renames.Take(), (std::vector<std::string>{"a.ini", "b.ini", "last.cfg"}));
      }
    }
    EXPECT_EQ(ends, std::vector<bool>{commit});
    EXPECT_EQ(dir.Read("a.ini"), commit ? "new a" : "old");
    EXPECT_EQ(dir.Read("b.ini"), commit ? "new b" : "old");
    EXPECT_EQ(dir.Read("last.cfg"), commit ? "new last" : "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 4);
    std::filesystem::remove(dir.File("fresh.ini"));
  }
}

// Every file and folder below dir, each file with its bytes, leftovers of rewrites included.
std::map<std::string, std::string> Below(const test::TempDir& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir.Path())) {
    const std::string name = e.path().lexically_relative(dir.Path()).string();
    out[name] = e.is_directory() ? "<folder>" : dir.Read(name);
  }
  return out;
}

// A set with a journal, stopped (as by a kill) at every point of its commit: the next clean-up of
// the journal's folder, as a start runs it, finds its files all as they were or all new, and no
// leftover. What the set told its watchers holds on disk afterwards: committed, the files are all
// new, once the journal is in place even when a rename after it failed.
TEST(AtomicFileStreamTest, ASetWithAJournalIsWholeAcrossAStop) {
  test::TempDir dir;
  const std::vector<std::string> files = {"Device.ini", "DL001/Device.ini", "DL002/CHANNELS.CFG", "EEPar.cfg"};
  for (const std::string& name : files) dir.Write(name, "old " + name);
  const auto old_files = Below(dir);
  auto new_files = old_files;
  for (const std::string& name : files) new_files[name] = "new " + name;
  bool completed = false;  // a stop between the renames, completed by the clean-up
  int point = 1;
  for (;; ++point) {
    SCOPED_TRACE("stopped at call " + std::to_string(point));
    test::EmptyFolder(dir.Path());
    for (const std::string& name : files) dir.Write(name, "old " + name);
    std::optional<bool> told;
    bool stopped = false;
    {
      const test::StoppedDisk stop(dir.Path(), point);
      try {
        TAtomicRewriteSet set;
        set.JournalIn(dir.Path());
        set.OnEnd([&](bool committed) { told = committed; });
        for (const std::string& name : files) WriteFileAtomic(dir.File(name), "new " + name);
        set.Commit();
      } catch (const Exception&) {
      }
      stopped = stop.Stopped();
    }
    const auto left = Below(dir);
    RemoveRewriteLeftovers(dir.Path(), nullptr);
    const auto now = Below(dir);
    EXPECT_TRUE(now == old_files || now == new_files);
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(*told, now == new_files);
    for (const std::string& name : files)
      if (left.at(name) != now.at(name) && now == new_files && left.at("EEPar.cfg") == "old EEPar.cfg")
        completed = true;
    if (!stopped || HasFailure()) break;
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(point, 10);
}

// A folder removed whole leaves its place in one step: a stop at any point leaves it whole where
// it was, or out of its place, and then the next clean-up removes it. A folder that cannot be
// renamed stays whole, with the reason.
TEST(AtomicFileStreamTest, AFolderIsRemovedWholeOrNotAtAll) {
  test::TempDir dir;
  const auto fill = [&] {
    test::EmptyFolder(dir.Path());
    for (const char* name :
         {"DL001/DL003/Device.ini", "DL001/DL003/CHANNELS.CFG", "DL001/DL003/DL001/Device.ini", "DL001/Device.ini"})
      dir.Write(name, name);
  };
  fill();
  const auto whole = Below(dir);
  auto without = whole;
  std::erase_if(without, [](const auto& f) { return f.first.rfind("DL001/DL003", 0) == 0; });
  int point = 1;
  for (;; ++point) {
    SCOPED_TRACE("stopped at call " + std::to_string(point));
    fill();
    bool stopped = false;
    {
      const test::StoppedDisk stop(dir.Path(), point);
      std::string why;
      try {
        RemoveFolderWhole(dir.File("DL001/DL003/"), why);
      } catch (const Exception&) {
      }
      stopped = stop.Stopped();
    }
    const auto left = Below(dir);
    EXPECT_TRUE(left == whole || !left.count("DL001/DL003"));
    RemoveRewriteLeftovers(dir.Path(), nullptr);
    const auto now = Below(dir);
    EXPECT_TRUE(now == whole || now == without);
    if (!stopped || HasFailure()) break;
  }
  EXPECT_EQ(Below(dir), without);
  EXPECT_GT(point, 2);

  std::string why;
  EXPECT_FALSE(RemoveFolderWhole(dir.File("DL001/DL009"), why));
  EXPECT_EQ(why, SystemErrorText(ENOENT));
}

// A new folder built inside a set, under a name of its own, is written at once and whole there: a
// rewrite held back there would have no file to go to. Once renamed into its place, a rewrite of its
// files waits for the commit with the set's other files, so that a stop before it leaves the folder
// as it was built.
TEST(AtomicFileStreamTest, ANewFolderInsideASetIsWrittenAtOnceUntilItIsInPlace) {
  test::TempDir dir;
  dir.Write("last.cfg", "old");
  const std::string building = dir.File(std::string(TAtomicRewriteSet::NewFolder::Prefix) + "DL003-0");
  const std::string placed = dir.File("DL003");
  {
    TAtomicRewriteSet set;
    ASSERT_EQ(::mkdir(building.c_str(), 0777), 0);
    {
      const TAtomicRewriteSet::NewFolder whole(building);
      WriteFileAtomic(building + "/Device.ini", "set up");
      WriteFileAtomic(building + "/Device.ini", "complete");
      EXPECT_FALSE(set.Staged(building + "/Device.ini"));
    }
    std::string why;
    ASSERT_TRUE(RenameNoReplace(building, placed, why)) << why;
    WriteFileAtomic(placed + "/Device.ini", "its sensor");
    WriteFileAtomic(dir.File("last.cfg"), "new");
    EXPECT_TRUE(set.Staged(placed + "/Device.ini"));
    EXPECT_TRUE(set.Staged(dir.File("last.cfg")));
    EXPECT_EQ(dir.Read("DL003/Device.ini"), "complete");
    EXPECT_EQ(dir.Read("last.cfg"), "old");
    set.Commit();
  }
  EXPECT_EQ(dir.Read("DL003/Device.ini"), "its sensor");
  EXPECT_EQ(dir.Read("last.cfg"), "new");
  std::set<std::string> left;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
    left.insert(std::filesystem::relative(e.path(), dir.Path()).string());
  EXPECT_EQ(left, (std::set<std::string>{"DL003", "DL003/Device.ini", "last.cfg"}));
}

// At a start, what crashed rewrites left goes at once, whatever its age: temporary files, the
// folders of new nodes never renamed into place and of removals not finished, in the folder and
// the subfolders it names, but
// not what this process is writing now, nor other files, nor anything behind a link. Their times
// may even be ahead of the clock (stamped from a finer clock just before, or the clock set back
// since).
TEST(AtomicFileStreamTest, AStartClearsTheLeftoversOfCrashedRewrites) {
  test::TempDir dir, outside;
  const std::string prefix = TAtomicRewriteSet::NewFolder::Prefix;
  for (const char* folder : {"DL001/DL002", "Archive"}) std::filesystem::create_directories(dir.File(folder));
  std::filesystem::create_directories(dir.File("DL001/" + prefix + "DL003-0"));
  std::filesystem::create_directories(dir.File(prefix + "DL002-1/DL001"));
  const std::vector<std::string> left_over = {".~qv0123456789abcdef.tmp",
                                              "DL001/.~qv00000000000000aa.tmp",
                                              "DL001/DL002/.~qv00000000000000bb.tmp",
                                              "DL001/Device.ini.12-3.tmp~",
                                              "DL001/" + prefix + "DL003-0/Device.ini",
                                              prefix + "DL002-1/DL001/Device.ini",
                                              "DL001/" + std::string(GoneFolderPrefix) + "DL005-0/Device.ini"};
  const std::vector<std::string> kept = {"quarvel.INI", "DL001/Device.ini", "DL001/DL002/KW2450.QVR",
                                         "Archive/.~qv00000000000000cc.tmp", "DL001/my.tmp"};
  for (const std::string& name : left_over) dir.Write(name, "crashed");
  for (const std::string& name : kept) dir.Write(name, "kept");
  const auto ahead = std::filesystem::file_time_type::clock::now() + std::chrono::minutes(1);
  for (const std::string& name : {left_over[2], "DL001/" + prefix + "DL003-0"})
    std::filesystem::last_write_time(dir.File(name), ahead);
  outside.Write(".~qv00000000000000dd.tmp", "another folder");
  std::filesystem::create_directory_symlink(outside.Path(), dir.File("DL009"));
  // A rewrite and a folder being built by this process now.
  TAtomicFileStream writing(dir.File("DL001/Busy.ini"));
  std::filesystem::create_directories(dir.File(prefix + "DL004-0"));
  const TAtomicRewriteSet::NewFolder building(dir.File(prefix + "DL004-0"));

  RemoveRewriteLeftovers(dir.Path(), [](const std::string& name) { return name.rfind("DL", 0) == 0; });
  std::set<std::string> files;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
    if (e.is_symlink() || !e.is_directory()) files.insert(e.path().lexically_relative(dir.Path()).string());
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert({"DL009", std::filesystem::relative(writing.TempFile(), dir.Path()).string()});
  EXPECT_EQ(files, expected);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File(prefix + "DL004-0")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("DL001/" + prefix + "DL003-0")));
  EXPECT_FALSE(std::filesystem::exists(dir.File(prefix + "DL002-1")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("DL001/" + std::string(GoneFolderPrefix) + "DL005-0")));
  EXPECT_EQ(outside.Read(".~qv00000000000000dd.tmp"), "another folder");
}

// A rename is durable only with its folder: when the folder's flush fails, the write or move is
// reported, naming the folder and the system's reason, however it was made. A file system that
// cannot flush a folder at all makes a rename as durable as it can, and that is no error.
TEST(AtomicFileStreamTest, AFailedFlushOfTheFolderAfterARenameIsReported) {
  test::TempDir dir;
  const std::string folder = dir.File("DL001");
  std::filesystem::create_directories(folder);
  int n = 0;  // every move goes to a name of its own
  const std::vector<std::pair<const char*, std::function<void()>>> renames = {
      {"rewrite", [&] { WriteFileAtomic(folder + "/Device.ini", "new"); }},
      {"rename",
       [&] {
         dir.Write("DL001/a.part", "a");
         ASSERT_TRUE(RenameSynced(folder + "/a.part", folder + "/a.cfg"));
       }},
      {"move without replacing",
       [&] {
         dir.Write("DL001/b.part", "b");
         std::string why;
         ASSERT_TRUE(RenameNoReplace(folder + "/b.part", folder + "/b" + std::to_string(++n), why)) << why;
       }},
      {"batch",
       [&] {
         TAtomicWriteBatch batch;
         WriteFileAtomic(folder + "/KW2450.QVR", "week");
         batch.SyncFolders();
       }},
      {"set",
       [&] {
         dir.Write("DL001/EEPar.cfg", "old");
         TAtomicRewriteSet set;
         WriteFileAtomic(folder + "/EEPar.cfg", "new");
         set.Commit();
       }},
  };
  for (const int error : {EIO, EINVAL, ENOTSUP}) {
    for (const auto& [what, rename] : renames) {
      SCOPED_TRACE(std::string(what) + ", " + std::strerror(error));
      test::FailingFlush flush(folder, test::FailingFlush::Folders, error);
      if (error != EIO) {
        EXPECT_NO_THROW(rename());
        continue;
      }
      try {
        rename();
        ADD_FAILURE() << "reported as durable";
      } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Cannot write folder \"" + folder + "\". " + SystemErrorText(EIO));
        EXPECT_EQ(e.Reason(), SystemErrorText(EIO));
      }
      EXPECT_GT(flush.Refused(), 0);
    }
  }
}

// Failed writes say which file and why, also when the stream itself raises the short write.
TEST(AtomicFileStreamTest, WriteErrorsNameTheFileAndTheReason) {
  test::TempDir dir;
  dir.Write("d.bin", "old");
  try {
    test::FileSizeLimit limit(100);
    TAtomicFileStream f(dir.File("d.bin"));
    const std::string bytes(200, 'x');
    f.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    ADD_FAILURE() << "no error beyond the size limit";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Stream write error: \"" + dir.File("d.bin") + "\": " + SystemErrorText(EFBIG));
    EXPECT_EQ(e.Reason(), SystemErrorText(EFBIG));
  }
  EXPECT_EQ(dir.Read("d.bin"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  // A size beyond what the disk takes, likewise.
  try {
    test::FileSizeLimit limit(100);
    TFileStream f(dir.File("d.bin"), fmOpenReadWrite);
    f.SetSize(200);
    ADD_FAILURE() << "no error beyond the size limit";
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "Stream write error: \"" + dir.File("d.bin") + "\": " + SystemErrorText(EFBIG));
    EXPECT_EQ(e.Reason(), SystemErrorText(EFBIG));
  }
}

}  // namespace
}  // namespace qv
