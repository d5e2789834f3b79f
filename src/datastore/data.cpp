/*
 * Implements the data set and the per-thread collector of write failures. TDataWriteFailures
 * groups failed files by cause, so that a run of writes ends in one message per cause;
 * ReportDataFileError sends each failure to the thread's outermost collector, or straight to a
 * message when there is none. TData keeps its records in a memory stream and writes them through
 * the subclass's WriteData only when modified. It moves a byte cursor within a read window and
 * tells registered clients about changes through NotifyClients. Lock and Unlock wrap a recursive
 * timed mutex, count its users and this thread's held locks, and report to an optional trace
 * observer.
 */
#include "datastore/data.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/ini_file.h"
#include "base/res_string.h"
#include "datastore/channels.h"
#include "datastore/data_globals.h"
#include "datastore/dt_navigator.h"
#include "platform/rtl/format.h"

namespace qv {

void ReportDataMessage(const std::string& text, TMsgKind kind) {
  // Without a message handler the text is dropped. The dialog is always an error with OK; kind
  // only tells the handler how to treat it.
  if (MsgHandler) MsgHandler->HandleMessage(text, "", TMsgDlgType::mtError, mbOK, 0, mrOk, true, kind);
}

namespace {
// Points to the outermost TDataWriteFailures alive on this thread; lists made inside it forward to
// it.
thread_local TDataWriteFailures* current_failures = nullptr;

// What keeps a file from being written: a full disk in the program's own words, as the check
// of the free space before a write says it; else the system's reason where the error carries
// one, else the first line of its message.
std::string CauseOf(const Exception& e) {
  if (const auto* stream_error = dynamic_cast<const EStreamError*>(&e)) {
    if (stream_error->OsError() == ERROR_DISK_FULL) return LoadResString("dat_OutOfDisc");
    if (!stream_error->Reason().empty()) return stream_error->Reason();
  }
  // A settings file that refused a write gives its reason apart from the file it names.
  if (const auto* ini_error = dynamic_cast<const EIniFileException*>(&e); ini_error && !ini_error->Reason().empty())
    return ini_error->Reason();
  // Falls back to the message's first line.
  const std::string& text = e.Message();
  return text.substr(0, text.find_first_of("\r\n"));
}

// Returns the folder part with its trailing '/': "d/x/a.dat" gives "d/x/". A name that already
// ends in '/' stays as it is, and a name without '/' is returned whole.
std::string FolderOf(const std::string& file) {
  if (!file.empty() && file.back() == '/') return file;
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(0, slash + 1);
}
}  // namespace

TDataWriteFailures::TDataWriteFailures() {
  // Only the first list on a thread registers. A nested one keeps outermost_ false and forwards
  // every call through current_failures, which the outer list keeps set until its destructor runs.
  if (current_failures) return;
  current_failures = this;
  outermost_ = true;
}

TDataWriteFailures::~TDataWriteFailures() {
  // Only the registering list clears the pointer, so a nested list that ends leaves the outer one
  // in place.
  if (outermost_) current_failures = nullptr;
}

TDataWriteFailures* TDataWriteFailures::Current() { return current_failures; }

// Files are grouped under their cause text, in order of first appearance; a file told twice is
// listed twice.
void TDataWriteFailures::Add(const std::string& file, const Exception& e) {
  if (!outermost_) return current_failures->Add(file, e);
  const std::string cause = CauseOf(e);
  auto it = std::find_if(causes_.begin(), causes_.end(), [&](const Cause& c) { return c.text == cause; });
  if (it == causes_.end()) it = causes_.insert(causes_.end(), Cause{cause, {}});
  it->files.push_back(file);
}

void TDataWriteFailures::AddUntold(const std::string& folder) {
  if (!outermost_) return current_failures->AddUntold(folder);
  // An empty text marks the untold cause and keeps it apart from every told one.
  auto it = std::find_if(causes_.begin(), causes_.end(), [](const Cause& c) { return c.text.empty(); });
  if (it == causes_.end()) it = causes_.insert(causes_.end(), Cause{});
  it->files.push_back(folder);
}

bool TDataWriteFailures::Told(const std::string& folder) const {
  if (!outermost_) return current_failures->Told(folder);
  for (const Cause& c : causes_)
    for (const std::string& file : c.files)
      if (!c.text.empty() && file.compare(0, folder.size(), folder) == 0) return true;
  return false;
}

void TDataWriteFailures::Show() {
  for (const std::string& text : TakeTexts()) ReportDataMessage(text, mkError);
}

std::vector<std::string> TDataWriteFailures::TakeTexts() {
  // A nested list yields nothing, because the outermost one holds the causes.
  if (!outermost_) return {};
  std::vector<Cause> causes;
  // The causes are swapped out first, so the list is empty afterwards and no cause is shown twice.
  causes.swap(causes_);
  std::vector<std::string> texts;
  for (const Cause& c : causes) {
    std::string names;
    // A single file is named whole. Several files are named by their distinct folders in
    // first-seen order, so "d/x/a.dat" and "d/x/b.dat" with one cause give "d/x/".
    if (c.files.size() == 1) {
      names = c.files[0];
    } else {
      std::vector<std::string> folders;
      for (const std::string& file : c.files)
        if (std::find(folders.begin(), folders.end(), FolderOf(file)) == folders.end())
          folders.push_back(FolderOf(file));
      for (const std::string& folder : folders) names += (names.empty() ? "" : ", ") + folder;
    }
    // The untold cause has no text of its own, so it uses a general message with the names in
    // parentheses.
    if (c.text.empty())
      texts.push_back(LoadResString("dat_CannotSaveData") + " (" + names + ")");
    else
      texts.push_back(Format(LoadResString("dat_NotSavedInF"), names, c.text));
  }
  return texts;
}

std::vector<std::string> TDataWriteFailures::FilesIn(const std::string& folder) const {
  if (!outermost_) return current_failures->FilesIn(folder);
  std::vector<std::string> out;
  for (const Cause& c : causes_)
    for (const std::string& file : c.files)
      if (FolderOf(file) == folder && std::find(out.begin(), out.end(), file) == out.end()) out.push_back(file);
  return out;
}

bool TDataWriteFailures::Empty() const {
  if (!outermost_) return current_failures->Empty();
  return causes_.empty();
}

void ReportDataFileError(const std::string& file, const Exception& e) {
  TDataWriteFailures* failures = TDataWriteFailures::Current();
  // With no collector the failure is shown at once. With one, it is grouped for later and its full
  // message goes only to the diagnose log.
  if (!failures) return ReportDataMessage(file + ": " + e.Message(), mkError);
  failures->Add(file, e);
  ReportDataMessage(file + ": " + e.Message(), mkDiagnoseOnly);
}

namespace {

// Counts the locks this thread holds across all data sets, including each re-entry;
// DataLocksHeldByThread reads it.
thread_local int32_t data_locks_held = 0;
// Not owned: the observer must stay alive until SetLockTrace installs another one or null.
thread_local const TLockTrace* lock_trace = nullptr;

void NavigatorDataChanged() {
  if (DtNavigator) DtNavigator->Changed();
}

}  // namespace

int32_t DataLocksHeldByThread() { return data_locks_held; }

void SetLockTrace(const TLockTrace* trace) { lock_trace = trace; }

void TraceLock(const void* owner, bool taken) {
  if (lock_trace) (*lock_trace)(owner, taken);
}

TData::TData(std::string path, TRecord* rec)
    : Path(std::move(path)), rec_(rec), alive_(std::make_shared<TData*>(this)) {
  // alive_ points back to this data set, so callbacks holding a copy can check whether it still
  // exists.
  if (DataGlobals) DataGlobals->RegisterData(this);
}

TData::~TData() {
  // Wait for a walk or batch of this thread's caller to end, then make sure that nobody else
  // holds or waits for the mutex: freeing it under another thread would be a use after free.
  Lock();
  // Each Lock by this thread adds one to both counters, so any extra user is another thread that
  // holds the mutex or waits for it.
  assert(lock_users_.load() == lock_depth_ && "data set destroyed while another thread uses it");
  Unlock();
  *alive_ = nullptr;
  if (DataGlobals) DataGlobals->UnregisterData(this);
  // Errors are contained, so a throwing handler neither escapes the destructor nor keeps later
  // clients from being told.
  NotifyClients(deDestroying, true);
  clients_.clear();
  buffer_.reset();
}

void TData::Lock() {
  // Counted before blocking, so that a waiter is visible to the destructor's check.
  ++lock_users_;
  mutex_.lock();
  ++lock_depth_;
  ++data_locks_held;
  TraceLock(this, true);
}

bool TData::TryLock(uint32_t ms) {
  ++lock_users_;
#ifdef QV_TSAN
  // The thread sanitizer of GCC 12 does not see libstdc++'s timed lock (pthread_mutex_clocklock)
  // and would report every unlock after it; polling the plain try-lock keeps its view right.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  bool got = mutex_.try_lock();
  while (!got && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    got = mutex_.try_lock();
  }
#else
  const bool got = mutex_.try_lock_for(std::chrono::milliseconds(ms));
#endif
  // On a timeout this undoes the user count taken above; nothing else has changed.
  if (!got) {
    --lock_users_;
    return false;
  }
  ++lock_depth_;
  ++data_locks_held;
  TraceLock(this, true);
  return true;
}

void TData::Unlock() {
  // Traced before anything is released, the reverse of Lock's order, so the observer still sees
  // the lock as held.
  TraceLock(this, false);
  --lock_depth_;
  --data_locks_held;
  mutex_.unlock();
  --lock_users_;
}

void TData::RaiseOutOfMem(const std::string& operation) {
  throw EDatOutOfMemError(Format(LoadResString("dat_OutOfMem"), operation));
}

void TData::CheckGrowth(int64_t bytes, const std::string& operation) const {
  int64_t record = rec_ ? rec_->Size() : 0;
  // Keeps the buffer plus one record below DataPosMax, so 32-bit positions stay valid. With
  // 100-byte records and 2147483500 bytes buffered, adding 100 bytes exceeds the limit of
  // 2147483547 and raises.
  if (BufferSize() + bytes > int64_t{DataPosMax} - record) RaiseOutOfMem(operation);
}

int64_t TData::BufferSize() const { return buffer_ ? buffer_->Size() : 0; }

int64_t TData::StreamPosition() const { return buffer_ ? buffer_->Position() : 0; }

void TData::SetChannels(TChannels* channels) {
  if (!channels || channels == channels_) return;
  channels_ = channels;
  // The callback captures the shared pointer rather than this, so it does nothing once the
  // destructor has cleared it.
  channels_->SetOnChange([alive = alive_](void*) {
    if (*alive) (*alive)->ChannelsChanged();
  });
}

void TData::ChannelsChanged() { NotifyClients(deChannelsChanged); }

void TData::FillChanSelList(TChanSelList* list) {
  if (!list) throw EDataError("Error in TData.FillChanSelList: ChanSelList is nil");
  if (!channels_) return;
  for (int i = 0; i < channels_->ValueCount(); ++i) list->push_back(TChanSelCell{this, channels_->GetValueChannel(i)});
}

// ---- buffer ----

int32_t TData::NewBuffer() {
  // When pending changes cannot be written, the old buffer is kept and nothing else happens.
  if (Flush() != drDone) return drRefused;
  FreeBuffer();
  GuardMemory("TData.NewBuffer", [&] { buffer_ = std::make_unique<TMemoryStream>(); });
  return drDone;
}

int32_t TData::Open() {
  // Held across both steps, so no other thread can use the data set between emptying the buffer
  // and reading into it.
  TDataLock lock(*this);
  int32_t result = NewBuffer();
  if (result == drDone) result = ReadData();
  return result;
}

int32_t TData::Flush() {
  // Nothing is written unless a change is pending. On failure modified_ stays set, so a later
  // Flush tries again.
  if (!modified_) return drDone;
  int32_t result = WriteData();
  if (result == drDone) {
    modified_ = false;
    // Clients and the navigator hear only of a successful write.
    NotifyClients(deFlushed);
    NavigatorDataChanged();
  }
  return result;
}

void TData::FreeBuffer() {
  // Discards the records without writing them; callers flush first when the records matter. The
  // cursor goes to DataPosMax, which means none.
  TDataLock lock(*this);
  buffer_.reset();
  modified_ = false;
  change_count_ = 0;
  cur_pos_ = DataPosMax;
}

int32_t TData::Close() {
  int32_t result = Flush();
  // After a failed write the buffer stays, so its records are not lost.
  if (result == drDone) FreeBuffer();
  return result;
}

int32_t TData::CopyData(TData* source) {
  TDataLock lock(*this);
  // Records of another size would be read misaligned.
  if (source && (!source->rec_ || !SameSize(*source->rec_)))
    throw EDataError("Error in TData.CopyData: record size differs");
  // The present buffer is written before it is replaced; without one there is nothing to write.
  if (buffer_) modified_ = true;
  int32_t result = NewBuffer();
  // A refused write leaves the old buffer. A null source, or the data set itself as source, leaves
  // the new, empty buffer.
  if (result != drDone || !source || source == this) return result;
  // The recorder may be inserting into the source: read it under its lock, taken after ours.
  TDataLock source_lock(*source);
  if (source->BufferSize() > 0) {
    GuardMemory("TData.CopyData", [&] {
      CheckGrowth(source->BufferSize(), "TData.CopyData");
      // The cast loses nothing, because CheckGrowth has just held the new buffer's size below
      // DataPosMax.
      buffer_->Write(source->buffer_->Memory(), static_cast<int32_t>(source->BufferSize()));
      // Rewound so that reading starts at the copy's first record.
      buffer_->SetPosition(0);
    });
  }
  return result;
}

int32_t TData::CheckDiscSpace() {
  if (!buffer_ || Path.empty()) return drDone;
  // The nearest existing folder of Path stands for the drive of the path.
  std::error_code ec;
  std::filesystem::path p(Path);
  // For example, with Path "/data/new/x.dat" and only "/data" existing, the free space of "/data"
  // is checked. The loop stops at a root, whose parent is itself.
  while (!p.empty() && !std::filesystem::exists(p, ec)) {
    std::filesystem::path parent = p.parent_path();
    if (parent == p) break;
    p = parent;
  }
  if (p.empty()) p = ".";
  std::filesystem::space_info info = std::filesystem::space(p, ec);
  // When the free space cannot be found, the check is skipped rather than refusing the write.
  if (ec) return drDone;
  // Requires 20% headroom over the buffer: 10 MB buffered needs 12 MB free, else
  // EDatOutOfDiscError is raised.
  if (static_cast<double>(info.available) < 1.2 * static_cast<double>(BufferSize()))
    throw EDatOutOfDiscError(LoadResString("dat_OutOfDisc"));
  return drDone;
}

std::string TData::GetDataIdent() { return NoIdent ? "$$NoIdent$$" : DefineIdent(); }

// ---- cursor and window ----

bool TData::First() {
  // Loads the window's first record into rec_ and leaves the stream just behind it, ready for
  // Next.
  if (!buffer_ || !rec_ || BufferSize() < rec_->Size() || win_start_ < 0) return false;
  // A window that starts behind the last whole record holds nothing to read.
  if (int64_t{win_start_} + rec_->Size() > BufferSize()) return false;
  buffer_->SetPosition(win_start_);
  rec_->SRead(*buffer_);
  return true;
}

bool TData::Next() {
  if (!buffer_ || !rec_ || win_start_ < 0 || win_stop_ < 0) return false;
  int64_t pos = buffer_->Position();
  // Reads the record at the stream's position. A record that starts exactly at WinStop is still
  // read; one that starts past it is not, and neither is a partial record at the buffer's end.
  if (pos < 0 || BufferSize() - pos < rec_->Size() || pos > win_stop_) return false;
  rec_->SRead(*buffer_);
  return true;
}

bool TData::Last() {
  if (!buffer_ || !rec_) return false;
  int64_t size = rec_->Size();
  // Needs at least two records in the buffer and a window at least two records wide.
  if (BufferSize() < 2 * size || win_start_ < 0 || win_stop_ < 0 || int64_t{win_stop_} - win_start_ < 2 * size)
    return false;
  // Fewer than one record behind WinStop: the buffer's last whole record.
  int64_t pos = win_stop_;
  // For example, 10-byte records, 95 bytes buffered and WinStop at DataPosMax give (95/10-1)*10 =
  // 80.
  if (BufferSize() - pos < size) pos = (BufferSize() / size - 1) * size;
  buffer_->SetPosition(pos);
  rec_->SRead(*buffer_);
  return true;
}

int32_t TData::RecordCount() const {
  if (!buffer_ || !rec_ || rec_->Size() == 0 || win_start_ < 0) return 0;
  // Counts the whole records between WinStart and the smaller of WinStop and the buffer's end: a
  // start of 20, 95 bytes buffered and 10-byte records give 7.
  int64_t end = std::min<int64_t>(win_stop_, BufferSize());
  int64_t n = (end - win_start_) / rec_->Size();
  return n > 0 ? static_cast<int32_t>(n) : 0;
}

bool TData::GotoFirst() {
  if (RecordCount() < 1) return false;
  cur_pos_ = win_start_;
  return true;
}

bool TData::GotoLast() {
  // Without a whole record in the window there is no last one.
  if (RecordCount() < 1) {
    cur_pos_ = DataPosMax;
    return false;
  }
  // Places the cursor on the record that ends at the window's end: 100 bytes and 10-byte records
  // give 90.
  cur_pos_ = static_cast<int32_t>(std::min<int64_t>(win_stop_, BufferSize()) - rec_->Size());
  return true;
}

bool TData::MoveByEx(int32_t n, bool& at_bound) {
  at_bound = false;
  // Needs a cursor already placed, for example by GotoFirst or GotoLast; DataPosMax means none.
  if (!buffer_ || !rec_ || cur_pos_ == DataPosMax || RecordCount() < 1) return false;
  int64_t size = rec_->Size();
  int64_t low = win_start_;
  int64_t high = std::min<int64_t>(win_stop_, BufferSize()) - size;
  // Uses 64-bit arithmetic, so n times the record size cannot overflow. For example, cursor 30, n
  // = -5 and 10-byte records give -20, which is below low 0, so the cursor goes to 0 and at_bound
  // is true.
  int64_t pos = int64_t{cur_pos_} + int64_t{n} * size;
  if (pos < low) {
    pos = low;
    at_bound = true;
  } else if (pos > high) {
    pos = high;
    at_bound = true;
  }
  cur_pos_ = static_cast<int32_t>(pos);
  return true;
}

bool TData::MoveBy(int32_t n) {
  bool at_bound;
  return MoveByEx(n, at_bound);
}

void TData::RestorePosition() {
  if (!buffer_) return;
  // A cursor of DataPosMax, or one beyond the end, puts the stream at the buffer's end.
  buffer_->SetPosition(std::min<int64_t>(cur_pos_, BufferSize()));
}

// ---- record changes ----

bool TData::ModifyRecord() {
  if (!buffer_ || BufferSize() == 0) throw EDataError("Error in Data.ModifyRecord! FBuffer Nil or empty");
  int64_t pos = buffer_->Position();
  // The stream must sit just behind the record to replace, as First and Next leave it; the write
  // goes one record back.
  if (pos < rec_->Size()) throw EDataError("Error in Data.ModifyRecord! FBuffer at position 0");
  bool written = GuardMemory("TData.ModifyRecord", [&] {
    buffer_->SetPosition(pos - rec_->Size());
    return rec_->SWrite(*buffer_) != 0;
  });
  if (!written) return false;
  modified_ = true;
  // Counted as two, so NotifyRecordChanges reports even a single modification as deManyChanged.
  change_count_ += 2;
  // Loads the following record, so a loop of ModifyRecord calls walks the window.
  return Next();
}

int32_t TData::AppendRecord(TRecord& record) {
  if (!buffer_) throw EDataError("Error in Data.AppendRecord! Buffer nil");
  if (!SameSize(record)) throw EDataError("Error in Data.AppendRecord! Record size differs");
  bool written = GuardMemory("TData.AppendRecord", [&] {
    CheckGrowth(record.Size(), "TData.AppendRecord");
    buffer_->Seek(0, TSeekOrigin::soEnd);
    return record.SWrite(*buffer_) != 0;
  });
  // If the record writes nothing, the call is refused without marking a change.
  if (!written) return drRefused;
  modified_ = true;
  change_count_ += 1;
  return drDone;
}

int32_t TData::InsertRecord(TRecord& record) {
  if (!buffer_) throw EDataError("Error in Data.InsertRecord! Buffer nil");
  if (!SameSize(record)) throw EDataError("Error in Data.InsertRecord! Record size differs");
  int64_t pos = buffer_->Position();
  bool written = GuardMemory("TData.InsertRecord", [&] {
    CheckGrowth(record.Size(), "TData.InsertRecord");
    // The record goes to the buffer's end, as in AppendRecord, and the stream returns to where it
    // was, so a walk in progress continues.
    buffer_->Seek(0, TSeekOrigin::soEnd);
    bool ok = record.SWrite(*buffer_) != 0;
    buffer_->SetPosition(pos);
    return ok;
  });
  if (!written) return drRefused;
  modified_ = true;
  change_count_ += 1;
  return drDone;
}

void TData::NotifyRecordChanges() {
  // More than one change is reported as many; NotifyClients then resets the count.
  if (change_count_ > 1)
    NotifyClients(deManyChanged);
  else if (change_count_ == 1)
    NotifyClients(deOneChanged);
}

// ---- clients ----

void TData::ClientsChanged() {
  NavigatorDataChanged();
  if (DataGlobals) DataGlobals->ScheduleCheck();
}

void TData::AddClient(const void* client, TDataEvents events, TDataNotifyEvent handler) {
  // A null client or an empty event mask is ignored.
  if (!client || events == 0) return;
  int index = IndexOfClient(client);
  bool changed;
  if (index < 0) {
    clients_.push_back(Registration{client, events, std::move(handler)});
    changed = true;
  } else {
    Registration& r = clients_[static_cast<size_t>(index)];
    // Only a changed mask counts, so a new handler on its own does not trigger ClientsChanged.
    changed = r.events != events;
    r.events = events;
    r.handler = std::move(handler);
  }
  if (changed) ClientsChanged();
}

void TData::DetachClient(const void* client) {
  int index = IndexOfClient(client);
  if (index < 0) return;
  RemoveClient(index);
  ClientsChanged();
}

int TData::IndexOfClient(const void* client) const {
  for (size_t i = 0; i < clients_.size(); ++i)
    if (clients_[i].client == client) return static_cast<int>(i);
  return -1;
}

void TData::RemoveClient(int index) {
  // Unlike DetachClient, this does not tell the navigator or the registry.
  if (index < 0 || index >= ClientCount()) throw Exception("Error in TData.RemoveClient: wrong index");
  clients_.erase(clients_.begin() + index);
}

void TData::NotifyClients(int32_t event, bool contain_errors) {
  // Reset before the range check, so the count clears even when there are no clients to tell.
  if (event == deManyChanged || event == deOneChanged) change_count_ = 0;
  // Only events 0..15 fit as bits of the 16-bit mask.
  if (event < 0 || event > 15) return;
  TDataEvents bit = DataEventBit(event);
  size_t i = 0;
  while (i < clients_.size()) {
    const void* client = clients_[i].client;
    if ((clients_[i].events & bit) && clients_[i].handler) {
      // The handler may detach itself, which destroys the registration it lives in.
      TDataNotifyEvent handler = clients_[i].handler;
      if (!contain_errors) {
        handler(this, event);
      } else {
        try {
          handler(this, event);
        } catch (const std::exception& e) {
          try {
            // A handler's error is reported, and a failure of the report itself is swallowed too.
            ReportDataMessage(e.what(), mkError);
          } catch (...) {
          }
        } catch (...) {
        }
      }
      // Detached: the registration that took its place comes next.
      if (i < clients_.size() && clients_[i].client != client) continue;
    }
    ++i;
  }
}

bool TData::HasClientFor(int32_t event) const {
  if (event < 0 || event > 15) return false;
  for (const Registration& r : clients_)
    if (r.events & DataEventBit(event)) return true;
  return false;
}

void TData::CheckBuffer() {
  TDataLock lock(*this);
  // When a client follows the navigator or keeps the buffer, the buffer is left whole and
  // unwritten.
  if (HasClientFor(deFollowDt1) || HasClientFor(deFollowDt2) || HasClientFor(deKeepBuffer)) return;
  // Records that could not be written stay in memory for the next attempt.
  auto report = [this](int32_t result) {
    ReportDataMessage("Error in TData.CheckBuffer: " + GetDataIdent() + " not written (" + std::to_string(result) +
                          "), its records stay in memory",
                      mkError);
  };
  // With no small-buffer client, the buffer is written and freed.
  if (!HasClientFor(deSmallBuffer)) {
    int32_t result = Flush();
    if (result == drDone)
      FreeBuffer();
    else
      report(result);
  } else if (buffer_ && BufferSize() <= 1000) {
    int32_t result = Flush();
    if (result != drDone) report(result);
  } else {
    // Written first, so that a failure is reported with the write's own result.
    int32_t result = Flush();
    if (result == drDone)
      NewBuffer();
    else
      report(result);
  }
}

}  // namespace qv
