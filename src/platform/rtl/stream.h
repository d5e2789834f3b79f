#pragma once
// The runtime's streams: the abstract TStream with exact-count reads and writes, the growing
// memory stream and the file stream with the runtime's open modes and share rules.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"

namespace qv {

// Stream errors keep their class when they are raised again with another message. The
// operating system's error, where one caused the failure, travels along as a Win32 code and as
// the system's own text, so that a caller that words the message anew can still say why.
class EStreamError : public Exception {
public:
  explicit EStreamError(std::string message, uint32_t os_error = 0, std::string reason = "")
      : Exception(std::move(message)), os_error_(os_error), reason_(std::move(reason)) {}
  std::string ClassName() const override { return "EStreamError"; }
  uint32_t OsError() const { return os_error_; }
  // The system's text of the cause; empty when the system gave none.
  const std::string& Reason() const { return reason_; }

private:
  uint32_t os_error_;
  std::string reason_;
};
QV_DECLARE_EXCEPTION(EFCreateError, EStreamError);
QV_DECLARE_EXCEPTION(EFOpenError, EStreamError);
QV_DECLARE_EXCEPTION(EReadError, EStreamError);
QV_DECLARE_EXCEPTION(EWriteError, EStreamError);

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
  virtual ~TStream() = default;
  // Up to count bytes; answer the number moved.
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  int64_t Size();

  // Exactly count bytes, else EReadError "Stream read error" / EWriteError "Stream write error".
  // A write that the system refused adds the stream's file and the system's reason.
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  // Copies count bytes from source (all of it from its start when count is 0); answers the count.
  int64_t CopyFrom(TStream& source, int64_t count);

protected:
  // The file that error messages name; empty for streams without one.
  virtual std::string ErrorFileName() const { return {}; }
};

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  void Clear();
  const uint8_t* Memory() const { return data_.data(); }
  // For moving bytes inside the stream in place; valid until the next size change.
  uint8_t* Memory() { return data_.data(); }
  std::string Bytes() const { return std::string(data_.begin(), data_.begin() + size_); }
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
  // Grows the buffer to hold at least capacity bytes without changing the size, so that a
  // stream filled piece by piece to a known size is allocated once.
  void Reserve(int64_t capacity);
  // Reads count bytes of source straight into the stream at its position (no staging copy);
  // a failed read leaves the size as it was.
  void WriteFrom(TStream& source, int32_t count);
  // As Write, but the caller puts the count bytes in place, at once and before the stream is
  // read: answers where they go (valid until the next size change; null for a count of 0 or
  // less), so that records built straight into the stream are not copied a second time.
  uint8_t* WriteInPlace(int32_t count);
  // Exchanges the bytes, sizes and positions of the two streams without copying; the memory goes
  // along, so a stream emptied with SetSize(0) and handed on is filled again without allocating.
  void Swap(TMemoryStream& other) noexcept;

protected:
  // Grows or shrinks the buffer; raises EStreamError "Out of memory while expanding memory
  // stream" when it cannot. Shrinking keeps the memory, and growing again reuses it.
  virtual void SetCapacity(int64_t capacity);

private:
  // Bytes are not zeroed when the buffer grows: SetSize zeroes what it exposes, the writers fill
  // the rest, so a large buffer filled from a file is not written twice.
  struct NoInitAlloc : std::allocator<uint8_t> {
    template <class U>
    struct rebind {
      using other = NoInitAlloc;
    };
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
      ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
  };
  std::vector<uint8_t, NoInitAlloc> data_;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

// Open modes: access in the low bits, sharing in bits 4 to 6; fmCreate creates or truncates.
constexpr uint16_t fmCreate = 0xFFFF;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// Win32 codes that file failures report.
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_GEN_FAILURE = 31;
constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
constexpr uint32_t ERROR_DISK_FULL = 112;

// The reason an open gives when the program's own sharing rules refuse it.
constexpr const char* SharingViolationText = "Sharing violation: the file is in use";

// The Win32 code of a failed call's errno; path names the file for ENOENT, which is
// ERROR_PATH_NOT_FOUND when a parent folder is missing.
uint32_t Win32ErrorOfErrno(int err, const std::string& path = "");

// The reason of a failed call's errno in the program's words and language: the common reasons
// have words of their own (keys "sys_" + the errno's name, for example "sys_ENOENT"; a full disk
// those of "dat_OutOfDisc"), the others the system's text. Any thread.
std::string SystemErrorText(int err);
// The key of an errno's words, null for an errno without words of its own.
const char* SystemErrorKey(int err);
// The text of such a key in the language in use, "" for none (then the English words stand).
// The base layer installs it when it loads the language; null removes it.
using TSystemErrorWords = std::string (*)(const char* key);
void SetSystemErrorWords(TSystemErrorWords words);
// The text of a key through the same words, else english: for the texts of the layers below the
// language files (the serial port's, the INI files'), so that they reach the user in the
// language in use. Any thread.
std::string ProgramWords(const char* key, const char* english);
// The runtime's words for a failure on a file through ProgramWords: the words of key, english
// without them (each with "%s" where the file goes), then sep and the reason when there is one.
std::string FileFailureText(const char* key, const char* english, const std::string& file, const std::string& reason,
                            const char* sep = ": ");

// A file opened with the runtime's modes. Sharing is honoured among this program's own opens
// of the same file: a conflicting open fails with ERROR_SHARING_VIOLATION. Failures raise
// EFCreateError or EFOpenError with the Win32 code of the cause and the system's text of it.
class TFileStream : public TStream {
public:
  TFileStream(const std::string& file_name, uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  const std::string& FileName() const { return file_name_; }
  int Handle() const { return fd_; }

protected:
  std::string ErrorFileName() const override { return file_name_; }

private:
  void Close();

  std::string file_name_;
  int fd_ = -1;
  uint64_t share_key_dev_ = 0;
  uint64_t share_key_ino_ = 0;
  uint16_t access_ = 0;
  uint16_t share_ = 0;
};

// A stored file rewritten as a whole: the bytes go to a temporary file in the target's folder,
// which Commit flushes and renames over the target (in a TAtomicRewriteSet, an existing target
// is replaced only when the set commits). Without a successful Commit the temporary file is
// removed and the target stays as it was. A failed create raises EFCreateError naming the
// target.
//
// The temporary file has a short random name of its own (TempFilePrefix, 16 hex digits,
// TempFileSuffix), made exclusively and drawn again when taken, so it neither collides with a
// leftover of an earlier run nor lengthens a long file name. Leftovers of a crash (these names
// and the older "<file>.<pid>-<n>.tmp~" ones) are removed when their folder is next rewritten,
// once they have not changed for StaleTempSeconds and are no write of this process in progress
// (RemoveRewriteLeftovers). A commit whose folder cannot be flushed after the rename raises
// EWriteError naming the folder: the file then holds its new contents, but perhaps not on disk.
class TAtomicFileStream : public TStream {
public:
  explicit TAtomicFileStream(const std::string& target);
  ~TAtomicFileStream() override;
  TAtomicFileStream(const TAtomicFileStream&) = delete;
  TAtomicFileStream& operator=(const TAtomicFileStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override { return file_->Read(buffer, count); }
  int32_t Write(const void* buffer, int32_t count) override { return file_->Write(buffer, count); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return file_->Seek(offset, origin); }
  void SetSize(int64_t size) override { file_->SetSize(size); }
  // Raises EWriteError (with the Win32 code) when the data cannot be made durable.
  void Commit();
  const std::string& Target() const { return target_; }
  // The temporary file's descriptor, for its mode and dates before the commit.
  int Handle() const { return file_ ? file_->Handle() : -1; }
  // The temporary file's name, for a writer that can only be given a name to open (the toolkit's
  // PDF printer).
  const std::string& TempFile() const { return temp_; }

  static constexpr const char* TempFilePrefix = ".~qv";
  static constexpr const char* TempFileSuffix = ".tmp";
  // Long enough that no write still going on in another program is taken for a leftover, in a
  // folder that other programs may write as well.
  static constexpr int64_t StaleTempSeconds = 15 * 60;
  // True for a name of this kind of temporary file, the older form included.
  static bool IsTempFileName(const std::string& name);

protected:
  std::string ErrorFileName() const override { return target_; }

private:
  void Discard();

  std::string target_;
  std::string temp_;
  std::unique_ptr<TFileStream> file_;
};

// Rewrites of several stored files that must change together: while one lives on a thread, an
// atomic rewrite of an existing file committed on that thread leaves its new contents flushed
// beside the file, and Commit puts them all in place by renames, in the order they were staged
// (a file staged again moves to the end). A rename over an existing file needs no room, so a full
// disk refuses the set before any file changed. Without Commit the new files are removed and
// every file stays as it was. A file new to its folder replaces nothing and is written at once,
// and so are the files of a new node's folder while it is built (NewFolder); once the folder has
// taken its final name, a rewrite of its files waits for the commit like any other, so that a stop
// before it leaves the folder as its set-up made it. A set opened inside another one joins it.
//
// A set with a journal (JournalIn) is whole across a stop as well: before its first rename,
// Commit records the renames in a journal file in that folder, written whole and flushed, and
// removes it once they are made. A stop before the journal is in place leaves every file as it
// was (what waited beside them is a leftover); a stop after it leaves the journal, and the next
// clean-up of its folder (CompleteRewriteSets, which RemoveRewriteLeftovers runs before it
// removes anything) makes the renames that are left. So a start finds the set's files all old or
// all new.
class TAtomicRewriteSet {
public:
  // While one lives on a thread, the files below folder (a new node's folder being built under a
  // hidden name, which no load reads until it is renamed into place) are written at once, also
  // in a set: they replace nothing that is read, and a file held back there would be left behind
  // when the folder takes its final name. Its end flushes the folder.
  class NewFolder {
  public:
    // The beginning of such a folder's name; a crash leaves a folder of this name behind.
    static constexpr const char* Prefix = ".~qvnew-";
    explicit NewFolder(const std::string& folder);
    ~NewFolder();
    NewFolder(const NewFolder&) = delete;
    NewFolder& operator=(const NewFolder&) = delete;

  private:
    std::string folder_;
  };

  TAtomicRewriteSet();
  ~TAtomicRewriteSet();
  TAtomicRewriteSet(const TAtomicRewriteSet&) = delete;
  TAtomicRewriteSet& operator=(const TAtomicRewriteSet&) = delete;

  // The beginning of a journal's name: the prefix and 16 hex digits.
  static constexpr const char* JournalPrefix = ".~qvset-";
  // True for the name of a journal.
  static bool IsJournalName(const std::string& name);

  // The outermost set of this thread, or null.
  static TAtomicRewriteSet* Current();
  // Gives the set (the outermost one) a journal in folder, which holds every file of the set or
  // a folder above it.
  void JournalIn(const std::string& folder);
  // Ends the set. Raises EWriteError naming the file and the system's reason when a rename
  // fails: the files renamed before it hold their new contents then, the others stay as they
  // were. With a journal the set is decided once its journal is in place: a rename that fails
  // after it is left to the next clean-up of the journal's folder, and the set counts as
  // committed; a journal that cannot be written refuses the set before any file changed.
  void Commit();
  // True while the new contents of target wait beside it.
  bool Staged(const std::string& target) const;
  // Called once when the set ends: with true after Commit put every file in place, else with
  // false. Must not raise.
  void OnEnd(std::function<void(bool committed)> watcher);

private:
  friend class TAtomicFileStream;
  struct Entry {
    std::string target, temp;
  };
  void Stage(const std::string& target, const std::string& temp);
  void DiscardStaged();
  void End(bool committed);
  // Writes the journal of the staged renames; raises when it could not be put in place. A
  // failed flush of its folder only sets folder_error (the journal is in place then).
  std::string WriteJournal(std::exception_ptr& folder_error);

  bool outermost_ = false;
  std::string journal_folder_;  // with a trailing slash; empty: no journal
  std::vector<Entry> staged_;
  std::vector<std::function<void(bool)>> watchers_;
};

// Atomic rewrites of several files in one step: while one lives on a thread, the rewrites
// committed on that thread still flush each file before renaming it over its target (so no
// target is ever half-written), but leave the flush of their folders to it, which flushes each
// folder once: in SyncFolders, which reports a failure, else when it ends. A write that must not
// reach the disk before these renames (a file that records them as stored) comes after
// SyncFolders. The leftovers of crashed rewrites are looked for once per folder. A batch opened
// inside another one joins it.
class TAtomicWriteBatch {
public:
  TAtomicWriteBatch();
  ~TAtomicWriteBatch();
  TAtomicWriteBatch(const TAtomicWriteBatch&) = delete;
  TAtomicWriteBatch& operator=(const TAtomicWriteBatch&) = delete;

  // The outermost batch of this thread, or null.
  static TAtomicWriteBatch* Current();
  // Flushes the folders of the renames so far (of the outermost batch: nothing in a joined one).
  // Raises EWriteError naming a folder that could not be flushed and the system's reason, after
  // trying all of them.
  void SyncFolders();
  // Makes the renames into folder durable: now, or at the end of the thread's batch. Every
  // rename that puts a file or folder in its place goes through here. A flush now that fails
  // raises EWriteError naming the folder and the system's reason; a file system that cannot
  // flush a folder at all is no failure (its renames are as durable as it makes them).
  static void SyncRenamesIn(const std::string& folder);
  // The same for the folders that a rename from from to to changed.
  static void SyncRename(const std::string& from, const std::string& to);

private:
  friend class TAtomicFileStream;
  bool outermost_ = false;
  std::vector<std::string> synced_;   // folders to flush
  std::vector<std::string> cleaned_;  // folders already cleared of leftovers
};

// Flushes the entries of folder (its renames, the files and folders made in it) to the disk.
// Answers 0, or the system's error when they may not be there. A file system that cannot flush
// a folder at all (EINVAL, ENOTSUP) is no failure; nor is a folder that is gone (moved or
// removed since: nothing of it is left to flush).
int SyncFolder(const std::string& folder);

// Renames from to to, replacing a file there, and makes the rename durable with the folders it
// changed (through TAtomicWriteBatch::SyncRename). Answers false with errno set when the rename
// failed; raises EWriteError naming the folder when it was renamed but a flush failed.
bool RenameSynced(const std::string& from, const std::string& to);

// A descend for RemoveRewriteLeftovers: the folder itself only.
inline bool NoSubfolders(const std::string&) { return false; }

// Makes the renames that the journals of rewrite sets in folder record and a stop left undone
// (their files still waiting beside their targets), then removes each journal whose renames are
// all made; a journal that is not whole is removed. Journals younger than min_age_seconds, and
// those this process is writing now, are left.
void CompleteRewriteSets(const std::string& folder, int64_t min_age_seconds = 0);

// The beginning of the name of a folder being removed (RemoveFolderWhole); a stop leaves a
// folder of this name behind, which no load takes for a node.
constexpr const char* GoneFolderPrefix = ".~qvgone-";

// Takes folder out of its place in one step and then removes it: it is renamed beside itself to
// a name of GoneFolderPrefix, durably, and then removed with everything in it. A stop before the
// rename leaves it whole in its place; one after it leaves a folder that the next clean-up
// (RemoveRewriteLeftovers) removes. False, with the system's reason in why, when it could not be
// renamed: it is then whole in its place. True once it has left its place, also when something
// in it could not be removed yet. Raises EWriteError naming the folder when it left its place but
// the move could not be flushed.
bool RemoveFolderWhole(const std::string& folder, std::string& why);

// Removes what crashed rewrites left in folder and in the subfolders below it that descend
// accepts by name (all when it is empty): the temporary files of atomic rewrites, the folders
// of new nodes that were never renamed into place and of removals that were not finished, when
// they have not changed for min_age_seconds. A rewrite set whose journal is there is completed
// first (CompleteRewriteSets), so that none of its files is taken for a leftover. What this
// process is writing now is spared. Any age is for a folder no other program writes to (the
// program's locked home); elsewhere another program's write may still be going on.
void RemoveRewriteLeftovers(const std::string& folder,
                            const std::function<bool(const std::string& name)>& descend = nullptr,
                            int64_t min_age_seconds = 0);

}  // namespace qv
