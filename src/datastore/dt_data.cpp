/*
 * Keeps time-stamped records sorted by stamp in a memory buffer and turns two stamp windows into
 * byte positions that select what First and Next read. OpenDT validates and unites the two
 * windows, caps the range at one year and reads the data. SetPositions finds each window's bounds
 * by bisection, and SyncReadWindow passes the selected window, or the span from the append
 * position, to SetReadWindow. InsertRecord finds a place with FindInsertPlace, whose check
 * callback leaves the compared neighbours in before_ and after_. It then appends, shifts or
 * overwrites, and updates the window positions, range, newest and oldest stamps and append
 * position.
 */
#include "datastore/dt_data.h"

#include <algorithm>
#include <cstring>

#include "base/res_string.h"
#include "datastore/dt_navigator.h"
#include "platform/rtl/byte_order.h"

namespace qv {

namespace {

// NoDayNo and -1 mark a missing date or time, and a stamp with either one missing takes part in no
// comparison.
bool Complete(const TDtStamp& s) { return s.Date != NoDayNo && s.Time != -1; }

// Date decides first and time only breaks a tie, giving -1, 0 or 1.
int Cmp(const TDtStamp& a, const TDtStamp& b) {
  if (a.Date != b.Date) return a.Date < b.Date ? -1 : 1;
  if (a.Time != b.Time) return a.Time < b.Time ? -1 : 1;
  return 0;
}

TDtStamp StampOf(const TDtRecord& r) { return TDtStamp{r.Date, r.Time}; }

TDtStamp PlusOneSec(TDtStamp s) {
  IncDtStampSecs(s, 1);
  return s;
}

// The stored record keeps its valid values and takes each missing one from rec.
bool MergeInto(TDtRecord& stored, const TDtRecord& rec) {
  bool changed = false;
  for (int32_t i = 0; i < stored.ValueCount(); ++i) {
    // Values above NoValue count as present, so valid stored values are never overwritten.
    // Example: stored {5, missing} merged with {7, 9} becomes {5, 9} and returns true.
    if (stored.GetValues(i) > NoValue) continue;
    double v = rec.GetValues(i);
    if (v <= NoValue) continue;
    stored.SetValues(i, v);
    changed = true;
  }
  return changed;
}

}  // namespace

bool TDtData::Win::Set() const { return Complete(start) && Complete(stop); }

bool TDtData::Win::Reaches(const TDtStamp& stamp) const {
  // An unset window reaches nothing. The upper bound is stop + 1 s, so the second after stop still
  // counts.
  return Set() && Cmp(start, stamp) <= 0 && Cmp(stamp, PlusOneSec(stop)) <= 0;
}

TDtData::TDtData(std::string path, TRecord* rec) : TData(std::move(path), rec) {
  auto* dt = dynamic_cast<TDtRecord*>(rec);
  // newest_rec_ must exist before EnsureScratch, which compares its value count with the record's.
  if (!dt) throw EDataError("Error in TDtData.Create: Rec must be a TDtRecord!");
  newest_rec_ = std::make_unique<TDtRecord>(dt->ValueCount());
  EnsureScratch();
  SyncReadWindow();
}

TDtData::~TDtData() = default;

void TDtData::EnsureScratch() {
  int32_t n = DtRec()->ValueCount();
  // Scratch records are rebuilt only when the record's value count has changed.
  if (!before_ || before_->ValueCount() != n) before_ = std::make_unique<TDtRecord>(n);
  if (!after_ || after_->ValueCount() != n) after_ = std::make_unique<TDtRecord>(n);
  if (newest_rec_->ValueCount() != n) newest_rec_->ChangeValCount(n);
}

TDtCursor::TDtCursor(const uint8_t* bytes, int64_t size, int64_t start, int64_t stop, int32_t values)
    : bytes_(bytes),
      size_(bytes ? size : 0),
      start_(start),
      stop_(stop),
      record_size_(12 + 6 * values),
      values_(values) {
  // last_ is the last record start that lies within stop and whole in the buffer. Example: 2
  // values give 24-byte records, and with size 100 and an open stop last_ is 76.
  if (stop_ >= 0) last_ = std::min(stop_, size_ - record_size_);
}

void TDtCursor::BadIndex(int32_t index) {
  throw Exception("TTRecord.GetValues: invalid Index: " + std::to_string(index));
}

TDtCursor TDtData::Records() const {
  // The default cursor has start_ -1, so its Next returns false at once.
  if (!HasBuffer()) return TDtCursor{};
  return TDtCursor(Buffer()->Memory(), BufferSize(), WinStart(), WinStop(), DtRec()->ValueCount());
}

TDtStamp TDtData::StampAt(int64_t pos) const {
  const uint8_t* p = Buffer()->Memory() + pos;
  // Reads the 16-bit date at byte 0 and the signed 32-bit time at byte 6 from memory, leaving the
  // stream position untouched.
  return TDtStamp{GetLE16(p), GetLE32s(p + 6)};
}

void TDtData::ReadAt(int64_t pos, TDtRecord& rec) {
  // Moves the buffer's position; callers that depend on it set or restore it afterwards.
  Buffer()->SetPosition(pos);
  rec.SRead(*Buffer());
}

void TDtData::WriteAt(int64_t pos, TDtRecord& rec) {
  Buffer()->SetPosition(pos);
  rec.SWrite(*Buffer());
}

void TDtData::SyncReadWindow() {
  switch (window_) {
    case 1: SetReadWindow(win_[0].start_pos, win_[0].stop_pos); break;
    case 2: SetReadWindow(win_[1].start_pos, win_[1].stop_pos); break;
    // Window 3 reads from the earliest unwritten change to the end; with append_pos_ -1 that start
    // is passed as -1.
    case 3: SetReadWindow(append_pos_, DataPosMax); break;
    default: SetReadWindow(0, DataPosMax); break;
  }
}

void TDtData::SelectWindow(uint8_t window) {
  // Ignores an unknown or unchanged window, and clears the current position because it may lie
  // outside the new read window.
  if (window > 3 || window == window_) return;
  window_ = window;
  SyncReadWindow();
  ClearCurPos();
}

void TDtData::SetAppendPos(int32_t pos) {
  append_pos_ = pos;
  // Window 3 depends on the append position, so the read window is synced again.
  SyncReadWindow();
}

void TDtData::NoteNewest(const TDtRecord& record) {
  TDtStamp t = StampOf(record);
  TDtStamp newest = GetNewestDt();
  // While no newest stamp is known, any record counts as newer. At an equal stamp it replaces the
  // newest only when that one is empty.
  int c = Complete(newest) ? Cmp(t, newest) : 1;
  if (c > 0 || (c == 0 && newest_rec_->IsEmpty())) newest_rec_->Assign(record);
}

void TDtData::NoteOldest(const TDtStamp& stamp) {
  // OldestDt only ever moves earlier.
  if (!Complete(OldestDt) || Cmp(OldestDt, stamp) > 0) OldestDt = stamp;
}

TDtStamp TDtData::GetNewestDt() const {
  TDtStamp s = StampOf(*newest_rec_);
  return Complete(s) ? s : NoDtStamp;
}

bool TDtData::InAnyWindow(const TDtStamp& stamp) const { return win_[0].Reaches(stamp) || win_[1].Reaches(stamp); }

// ---- windows ----

int32_t TDtData::OpenDT(const TDtStamp& start1, const TDtStamp& stop1, const TDtStamp& start2, const TDtStamp& stop2) {
  TDataLock lock(*this);
  // Fails with drRefused before any window state is touched.
  if (NewBuffer() != drDone) return drRefused;
  Win w[2];
  const TDtStamp starts[2] = {start1, start2};
  const TDtStamp stops[2] = {stop1, stop2};
  for (int i = 0; i < 2; ++i) {
    // A window with an incomplete stamp stays unset; a reversed one throws before win_ changes.
    if (!Complete(starts[i]) || !Complete(stops[i])) continue;
    if (Cmp(starts[i], stops[i]) > 0) throw EDataError("Error in TDtData.OpenDT: Start after Stop!");
    w[i].start = starts[i];
    w[i].stop = stops[i];
  }
  // The range spans both windows. Example: Jan 1–3 and Jan 2–5 give Jan 1 to Jan 5.
  RangeStart = RangeStop = NoDtStamp;
  for (const Win& x : w) {
    if (!x.Set()) continue;
    if (!Complete(RangeStart) || Cmp(x.start, RangeStart) < 0) RangeStart = x.start;
    if (!Complete(RangeStop) || Cmp(x.stop, RangeStop) > 0) RangeStop = x.stop;
  }
  // At most one year is read at a time.
  TDtStamp limit = RangeStop;
  // When LimitToOneYear reports it changed limit, every window stop beyond it is cut back to it
  // and a warning is reported.
  if (Complete(RangeStart) && LimitToOneYear(RangeStart, limit)) {
    for (Win& x : w)
      if (x.Set() && Cmp(x.stop, limit) > 0) x.stop = limit;
    RangeStop = limit;
    ReportDataMessage(LoadResString("dat_InvalidTimeRange"), mkWarning);
  }
  // The windows' positions are reset here; ReadData is expected to resolve them.
  win_[0] = w[0];
  win_[1] = w[1];
  SyncReadWindow();
  int32_t result = ReadData();
  NotifyClients(deManyChanged);
  return result;
}

void TDtData::ScanRecord(Win& w, bool edges, int64_t pos, const TDtStamp& t, int64_t min_edge) {
  const int64_t size = Rec()->Size();
  // A window whose start is unresolved takes this record when its stamp lies in start..stop;
  // otherwise an open stop closes at the first record at or after stop + 1 s.
  if (w.start_pos < 0) {
    if (Cmp(w.start, t) > 0 || Cmp(t, w.stop) > 0) return;
    int64_t first = pos;
    // An empty record starts a recording: the record in front of it belongs to another one.
    if (edges && pos - size >= min_edge) {
      ReadAt(pos, *after_);
      // Uses the record just written at pos.
      if (!after_->IsEmpty()) first = pos - size;
    }
    w.start_pos = static_cast<int32_t>(first);
    w.stop_pos = DataPosMax;
  } else if (w.stop_pos == DataPosMax && Cmp(t, PlusOneSec(w.stop)) >= 0) {
    // With edges, the record that crosses the stop is kept in the window.
    w.stop_pos = static_cast<int32_t>(edges ? pos + size : pos);
  }
}

int64_t TDtData::FirstAtOrAfter(const TDtStamp& stamp, int64_t base, int64_t lo, int64_t hi) const {
  const int64_t size = Rec()->Size();
  // Lower-bound bisection over record indices. Example: stamps 10, 20, 20, 30 give 1 for 20 and 4
  // (hi) for 35.
  while (lo < hi) {
    int64_t mid = lo + (hi - lo) / 2;
    if (Cmp(StampAt(base + mid * size), stamp) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

bool TDtData::SetPositions(bool from_start, int32_t start_pos) {
  if (start_pos < 0) throw EDataError("Error in TDtData.SetPositions: StartPos < 0");
  // Unset windows become -1/-1; on a fresh start or unknown start they become -2/-2 pending; a
  // known start with an unknown stop reopens the stop to DataPosMax.
  for (Win& w : win_) {
    if (!w.Set()) {
      w.start_pos = w.stop_pos = -1;
    } else if (from_start || w.start_pos < 0) {
      w.start_pos = w.stop_pos = -2;
    } else if (w.stop_pos < 0) {
      w.stop_pos = DataPosMax;
    }
  }
  auto pending = [](const Win& w) { return w.Set() && (w.start_pos == -2 || w.stop_pos == DataPosMax); };
  TMemoryStream* buf = Buffer();
  const int64_t size = Rec()->Size();
  // Searches only with a buffer, a pending window and at least one whole record at start_pos.
  if (buf && (pending(win_[0]) || pending(win_[1])) && start_pos + size <= BufferSize()) {
    int64_t saved = buf->Position();
    // The last record tells whether anything is to be found at all.
    TDtStamp last = StampAt((BufferSize() / size - 1) * size);
    bool resolvable = false;
    for (const Win& w : win_) {
      if (!w.Set()) continue;
      if (w.start_pos == -2 && Cmp(last, w.start) >= 0) resolvable = true;
      if (w.stop_pos == DataPosMax && Cmp(last, PlusOneSec(w.stop)) >= 0) resolvable = true;
    }
    // The records are sorted by time, so each bound is found by bisection: the window starts at
    // the first record at or after its start (when that one is not past its stop) and ends at the
    // first record at or after its stop + 1 s behind that.
    const int64_t count = (BufferSize() - start_pos) / size;
    auto pos_of = [&](int64_t k) { return start_pos + k * size; };
    for (int i = 0; resolvable && i < 2; ++i) {
      Win& w = win_[i];
      if (!pending(w)) continue;
      const bool edges = Edges(i);
      int64_t from = 0;
      if (w.start_pos == -2) {
        const int64_t k = FirstAtOrAfter(w.start, start_pos, 0, count);
        // No record in start..stop leaves the window at -2, not found.
        if (k == count || Cmp(StampAt(pos_of(k)), w.stop) > 0) continue;
        int64_t first = pos_of(k);
        // An empty record starts a recording: the record in front of it belongs to another one.
        if (edges && k > 0) {
          ReadAt(first, *after_);
          if (!after_->IsEmpty()) first -= size;
        }
        w.start_pos = static_cast<int32_t>(first);
        w.stop_pos = DataPosMax;
        // The stop search begins behind the found start.
        from = k + 1;
      }
      const int64_t k = FirstAtOrAfter(PlusOneSec(w.stop), start_pos, from, count);
      // When no record reaches stop + 1 s, the stop stays open at DataPosMax.
      if (k < count) w.stop_pos = static_cast<int32_t>(edges ? pos_of(k) + size : pos_of(k));
    }
    // Restores the position that ReadAt moved.
    buf->SetPosition(saved);
  }
  SyncReadWindow();
  return std::all_of(std::begin(win_), std::end(win_), [](const Win& w) { return !w.Set() || w.start_pos >= 0; });
}

bool TDtData::GotoDt(const TDtStamp& stamp, bool from_start) {
  const int64_t size = Rec()->Size();
  bool found;
  int64_t pos = StreamPosition();
  // Continues from the record last read, re-reading it at pos - size, when the stream lies inside
  // the window after at least one record; otherwise starts at the window's first record.
  if (!from_start && HasBuffer() && WinStart() >= 0 && pos - size >= WinStart() && pos <= BufferSize()) {
    ReadAt(pos - size, *DtRec());
    found = true;
  } else {
    found = First();
  }
  while (found) {
    if (Cmp(StampOf(*DtRec()), stamp) >= 0) {
      // StreamPosition - size is the start of the record just read.
      SetCurPos(static_cast<int32_t>(StreamPosition() - size));
      return true;
    }
    found = Next();
  }
  ClearCurPos();
  return false;
}

// ---- buffer ----

void TDtData::FreeBuffer() {
  TDataLock lock(*this);
  // NotStored, OldestDt and the newest record are not reset here.
  TData::FreeBuffer();
  KeepStoredAt.clear();
  for (Win& w : win_) w = Win{};
  append_pos_ = -1;
  RangeStart = RangeStop = NoDtStamp;
  SyncReadWindow();
}

int32_t TDtData::Flush() {
  int32_t result = TData::Flush();
  // After a successful flush nothing is pending, so the append position is cleared.
  if (result == drDone) SetAppendPos(-1);
  return result;
}

int32_t TDtData::CopyData(TData* source) {
  TDataLock lock(*this);
  int32_t result = TData::CopyData(source);
  auto* src = dynamic_cast<TDtData*>(source);
  // The stamp state is copied only after a successful base copy from another TDtData; this lock is
  // taken before the source's.
  if (result != drDone || !src || src == this) return result;
  TDataLock source_lock(*src);
  RangeStart = src->RangeStart;
  RangeStop = src->RangeStop;
  win_[0] = src->win_[0];
  win_[1] = src->win_[1];
  WithEdges1 = src->WithEdges1;
  WithEdges2 = src->WithEdges2;
  OldestDt = src->OldestDt;
  newest_rec_->Assign(*src->newest_rec_);
  window_ = src->window_;
  SyncReadWindow();
  ClearCurPos();
  NotifyClients(deManyChanged);
  return result;
}

void TDtData::NavigatorChanged() {
  auto* nav = dynamic_cast<TDtNavigator*>(DtNavigator);
  // Reopens only while some client follows a navigator range.
  if (nav && (HasClientFor(deFollowDt1) || HasClientFor(deFollowDt2)))
    OpenDT(nav->Dt1Start, nav->Dt1Stop, nav->Dt2Start, nav->Dt2Stop);
}

void TDtData::AddClient(const void* client, TDataEvents events, TDataNotifyEvent handler) {
  const TDataEvents follow = DataEventBit(deFollowDt1) | DataEventBit(deFollowDt2);
  // Checked before registration, so only the first following client triggers OpenDT.
  bool followed = HasClientFor(deFollowDt1) || HasClientFor(deFollowDt2);
  TData::AddClient(client, events, std::move(handler));
  auto* nav = dynamic_cast<TDtNavigator*>(DtNavigator);
  if (!followed && client && (events & follow) && nav) OpenDT(nav->Dt1Start, nav->Dt1Stop, nav->Dt2Start, nav->Dt2Stop);
}

// ---- records ----

bool TDtData::ModifyRecord() {
  // The current record's position is taken before the base call can move the stream; the append
  // position moves back to it when it is earlier.
  int64_t pos = StreamPosition() - Rec()->Size();
  bool result = TData::ModifyRecord();
  if (pos >= 0 && (append_pos_ < 0 || append_pos_ > pos)) SetAppendPos(static_cast<int32_t>(pos));
  return result;
}

int32_t TDtData::AppendRecord(TRecord&) { throw EDataError("Error in TDtData: Operation AppendRecord not permitted!"); }

TInsertDecision TDtData::CheckInsert(const TDtRecord* before, const TDtRecord* after, const TDtRecord& rec,
                                     uint8_t flags, bool& over_before) {
  over_before = false;
  const TDtStamp t = StampOf(rec);
  // Equal stamps where neither record is empty; an empty stored record starts a recording.
  auto tie = [&](bool is_before) {
    over_before = is_before;
    if (flags & dfMerge) return idMerge;
    if (flags & dfPermitOverwrite) return idWriteOver;
    return idRefused;
  };
  // An empty stored record with the same stamp starts a recording, so the new record goes behind
  // it.
  auto equal_to_after = [&]() {
    if (rec.IsEqual(*after)) return idIdentical;
    if (after->IsEmpty()) return idStepForward;
    if (rec.IsEmpty()) return idNotNeeded;
    return tie(false);
  };
  // At the end, only the last record is compared: a later stamp appends and an earlier one steps
  // back.
  if (!after) {
    if (!before) return idWrite;
    int c = Cmp(t, StampOf(*before));
    if (c > 0) return idWrite;
    if (c < 0) return idStepBack;
    if (rec.IsEqual(*before)) return idIdentical;
    if (before->IsEmpty()) return idWrite;
    if (rec.IsEmpty()) return idNotNeeded;
    return tie(true);
  }
  // Example: before 10:00, after 10:02 and rec 10:01 give ca < 0 and cb > 0, so the record is
  // written if insertion is permitted or after is empty.
  int ca = Cmp(t, StampOf(*after));
  if (ca > 0) return idStepForward;
  if (!before) return ca == 0 ? equal_to_after() : idWrite;
  int cb = Cmp(t, StampOf(*before));
  if (cb < 0) return idStepBack;
  if (ca == 0) return equal_to_after();
  if (cb == 0) {
    if (rec.IsEqual(*before)) return idIdentical;
    // Over an empty record, overwriting is preferred when permitted; otherwise the new record goes
    // between the two.
    if (before->IsEmpty()) {
      if (flags & dfPermitOverwrite) {
        over_before = true;
        return idWriteOver;
      }
      return (flags & dfPermitInsert) || after->IsEmpty() ? idWrite : idRefused;
    }
    if (rec.IsEmpty()) return idNotNeeded;
    return tie(true);
  }
  return (flags & dfPermitInsert) || after->IsEmpty() ? idWrite : idRefused;
}

TInsertPlace FindInsertPlace(const TDtStamp& t, int64_t n, int64_t hint,
                             const std::function<TDtStamp(int64_t index)>& stamp_at,
                             const std::function<TInsertDecision(int64_t index, bool& over_before)>& check) {
  TInsertPlace place;
  int64_t& idx = place.Index;
  // The hint is clamped into 0..n. An empty set returns Index 0 with idWrite.
  idx = std::clamp<int64_t>(hint, 0, n);
  if (n == 0) return place;
  for (;;) {
    // The stamps alone decide the moves and a plain append; whole records are read only at a
    // tie or between two records.
    if (idx == n) {
      // At the end, a later stamp appends, an earlier one steps back and an equal one goes to
      // check.
      int c = Cmp(t, stamp_at(n - 1));
      if (c > 0) {
        place.Decision = idWrite;
        break;
      }
      if (c < 0) {
        --idx;
        continue;
      }
    } else {
      int ca = Cmp(t, stamp_at(idx));
      if (ca > 0) {
        ++idx;
        continue;
      }
      // A stamp before the previous record means the place lies further back.
      if (idx > 0 && Cmp(t, stamp_at(idx - 1)) < 0) {
        --idx;
        continue;
      }
      // A stamp before the first record is written at index 0 without reading records.
      if (idx == 0 && ca < 0) {
        place.Decision = idWrite;
        break;
      }
    }
    // Example: stamps 10, 20, 30, hint 3 and t = 20 step to idx 2, where check sees before 20 and
    // after 30 and decides at the tie with before.
    place.Decision = check(idx, place.OverBefore);
    if (place.Decision == idStepBack)
      --idx;
    else if (place.Decision == idStepForward)
      ++idx;
    else
      break;
  }
  return place;
}

int32_t TDtData::InsertIntoEmpty(TDtRecord& rec) {
  const TDtStamp t = StampOf(rec);
  // Truncates the buffer so the record lands at position 0.
  Buffer()->SetSize(0);
  WriteAt(0, rec);
  RangeStart = RangeStop = t;
  NoteOldest(t);
  NoteNewest(rec);
  SetPositions(true, 0);
  // A change is counted only when some window found its start at this record.
  if (win_[0].start_pos >= 0 || win_[1].start_pos >= 0) AddChanges(1);
  // The record has to be written like any other.
  SetModified(true);
  SetAppendPos(0);
  Buffer()->SetPosition(rec.Size());
  return drDone;
}

int32_t TDtData::InsertRecord(TRecord& record) {
  TMemoryStream* buf = Buffer();
  if (!buf) throw EDataError("Error in TDtData.InsertRecord: FBuffer = nil");
  auto* rec = dynamic_cast<TDtRecord*>(&record);
  if (!rec || !SameSize(record)) throw EDataError("Error in TDtData.InsertRecord: record size differs");
  // A record without a complete stamp is refused with drRefused (3).
  if (rec->Date == NoDayNo || rec->Time == -1) return drRefused;
  return GuardMemory("TDtData.InsertRecord", [&]() -> int32_t {
    // Scratch records must match the value count before neighbours are read into them.
    EnsureScratch();
    const int64_t size = rec->Size();
    const int64_t n = BufferSize() / size;
    if (n == 0) {
      CheckGrowth(size, "TDtData.InsertRecord");
      return InsertIntoEmpty(*rec);
    }
    const TDtStamp t = StampOf(*rec);
    // The last check leaves the neighbours it compared in before_ and after_.
    const TInsertPlace place = FindInsertPlace(
        t, n, buf->Position() / size, [&](int64_t i) { return StampAt(i * size); },
        [&](int64_t i, bool& over) {
          const TDtRecord* before = nullptr;
          const TDtRecord* after = nullptr;
          if (i > 0) {
            ReadAt((i - 1) * size, *before_);
            before = before_.get();
          }
          if (i < n) {
            ReadAt(i * size, *after_);
            after = after_.get();
          }
          return CheckInsert(before, after, *rec, Flags, over);
        });
    const int64_t idx = place.Index;
    TInsertDecision d = place.Decision;
    const bool over_before = place.OverBefore;

    TDtRecord* written = rec;
    // Captured before the merge fills before_ or after_ in place.
    const bool target_was_empty = (d == idWriteOver || d == idMerge) && (over_before ? before_ : after_)->IsEmpty();
    if (d == idMerge) {
      written = over_before ? before_.get() : after_.get();
      // A merge that fills nothing is treated as identical and writes nothing.
      d = MergeInto(*written, *rec) ? idWriteOver : idIdentical;
    }
    int64_t rpos = -1;
    if (d == idWrite) {
      rpos = idx * size;
      CheckGrowth(size, "TDtData.InsertRecord");
      // An append leaves earlier positions valid, so ScanRecord updates the windows from this
      // record alone.
      if (idx == n) {
        WriteAt(rpos, *rec);
        RangeStop = t;
        NoteNewest(*rec);
        for (int i = 0; i < 2; ++i)
          if (win_[i].Set()) ScanRecord(win_[i], Edges(i), rpos, t, 0);
        buf->SetPosition(rpos + size);
        if (InAnyWindow(t)) AddChanges(1);
      } else {
        int64_t old_size = BufferSize();
        buf->SetSize(old_size + size);
        // The size grows first so the shifted tail fits. Example: 3 records of 24 bytes and idx 1
        // move 48 bytes from 24 to 48.
        std::memmove(buf->Memory() + rpos + size, buf->Memory() + rpos, static_cast<size_t>(old_size - rpos));
        WriteAt(rpos, *rec);
        if (idx == 0) {
          RangeStart = t;
          NoteOldest(t);
        }
        // Positions behind the new record moved; finding them again gives the window invariant.
        int64_t behind = buf->Position();
        SetPositions(true, 0);
        buf->SetPosition(behind);
        if (InAnyWindow(t)) AddChanges(2);
      }
    } else if (d == idWriteOver) {
      // OverBefore targets the record at idx - 1.
      rpos = (over_before ? idx - 1 : idx) * size;
      WriteAt(rpos, *written);
      // An empty record that starts a recording and a filled one decide edges differently.
      if (target_was_empty != written->IsEmpty()) {
        SetPositions(true, 0);
        buf->SetPosition(rpos + size);
      }
      TDtStamp newest = GetNewestDt();
      // An overwrite at the newest stamp replaces the newest record even when it is not empty,
      // unlike NoteNewest.
      if (!Complete(newest) || Cmp(t, newest) >= 0) newest_rec_->Assign(*written);
      if (InAnyWindow(t)) AddChanges(2);
    } else {
      // Nothing was written; the position still moves to the place for the next search.
      buf->SetPosition(idx * size);
    }
    if (rpos >= 0) {
      SetModified(true);
      // The append position keeps the earliest written position; otherwise the read window is
      // still synced with the changed buffer.
      if (append_pos_ < 0 || append_pos_ > rpos)
        SetAppendPos(static_cast<int32_t>(rpos));
      else
        SyncReadWindow();
    }
    // Only a refused record reports drNotPermitted; identical, not-needed and written records
    // report drDone.
    return d == idRefused ? drNotPermitted : drDone;
  });
}

}  // namespace qv
