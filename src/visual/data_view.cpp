#include "visual/data_view.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "datastore/channel.h"
#include "datastore/data_globals.h"
#include "datastore/global_channel.h"
#include "platform/rtl/byte_order.h"

namespace qv {

namespace {

// Orders records by date, then time.
uint64_t StampKey(uint16_t date, int32_t time) {
  return uint64_t{date} << 32 | (static_cast<uint32_t>(time) ^ 0x80000000u);
}

bool SameStamp(const TDtRecord& a, const TDtRecord& b) { return a.Date == b.Date && a.Time == b.Time; }

const std::string RebuildOperation = "TDataView.Rebuild";
const std::string AppendOperation = "TDataView.AppendNewest";

bool HasValidValue(const TDtRecord& r) {
  for (int32_t i = 0; i < r.ValueCount(); ++i)
    if (!r.ValueMissing(i)) return true;
  return false;
}

// Whether the stored record at record, of values values, has a valid value.
bool HasValidValue(const uint8_t* record, int32_t values) {
  for (int32_t i = 0; i < values; ++i)
    if (!StoredValueMissing(record + 12 + 6 * i)) return true;
  return false;
}

// Whether every value of the stored record at record, of values values, is valid: a missing
// value's image starts with the top exponent.
bool AllValuesValid(const uint8_t* record, int32_t values) {
  bool all = values > 0;
  for (int32_t i = 0; i < values; ++i) all &= record[12 + 6 * i] != NoValueExponent;
  return all;
}

// Rows of sources of V values each that advance in step, each source's values going to its own
// V columns in order: from the current records at at[i] (each moving on by records of 12 + 6V
// bytes, up to last[i]) at the stamp of key, while every source's record has all values valid
// and the next records share one later stamp, a row goes to rows (its first 12 bytes from head,
// the stamp, the values at cells[i]), as many as fit before end. The value count is fixed and
// nothing aliases the rows, so a row is a few moves. Answers the rows written; key becomes the
// stamp of the records then current.
template <int32_t V>
int64_t RowsInStep(size_t n, const uint8_t** __restrict at, const uint8_t* const* __restrict last,
                   const int32_t* __restrict cells, const uint8_t* __restrict head, int64_t row_size, uint64_t& key,
                   uint8_t* __restrict rows, const uint8_t* end) {
  constexpr int64_t size = 12 + 6 * V;
  int64_t count = 0;
  uint8_t* row = rows;
  while (end - row >= row_size) {
    uint64_t next_key = 0;
    bool in_step = true;
    for (size_t i = 0; i < n && in_step; ++i) {
      const uint8_t* r = at[i];
      const uint8_t* next = r + size;
      if (next > last[i] || !AllValuesValid(r, V)) {
        in_step = false;
        break;
      }
      const uint64_t k = StampKey(GetLE16(next), GetLE32s(next + 6));
      if (i == 0) next_key = k;
      in_step = k == next_key && k > key;
    }
    if (!in_step) break;
    std::memcpy(row, head, 12);
    std::memcpy(row, at[0], 2);
    std::memcpy(row + 6, at[0] + 6, 4);
    for (size_t i = 0; i < n; ++i) {
      std::memcpy(row + cells[i], at[i] + 12, 6 * V);
      at[i] += size;
    }
    row += row_size;
    key = next_key;
    ++count;
  }
  return count;
}

// The room that a rebuild takes from the buffer at a time for the rows it builds in place: at
// least this many bytes of whole rows.
constexpr int64_t RoomBytes = 65536;

// One source of a merge: where its values go and the cursor over its records.
struct TMergeSource {
  TDtData* data;
  // Byte offsets of its columns in a row's image and of their values in its record's.
  std::vector<std::pair<int32_t, int32_t>> cells;
  TDtCursor records;
  bool locked = false;
  uint32_t row = 0;  // the number of the last row this source put values in
};

// The sources that still have records, gathered into groups of the sources whose current records
// share a time stamp: a binary min-heap of groups on that stamp, each group's sources in list
// order. Taking the first group (merged with any other group at its stamp) hands out the sources
// in the order of (stamp, order in the list). Sources whose stamps advance together, as loggers
// of one interval do, stay in one group: a row costs one heap step, not one per source.
class TMergeGroups {
public:
  // Sources come in list order.
  void Add(uint64_t key, uint32_t order) {
    if (!heap_.empty() && groups_[heap_.front()].key == key && heap_.size() == 1) {
      groups_[heap_.front()].orders.push_back(order);
      return;
    }
    moved_.clear();
    moved_.push_back({key, order});
    PutBack(moved_);
  }
  bool Empty() const { return heap_.empty(); }
  // Whether all sources left are in one group: then First holds every one of them.
  bool OneGroup() const { return heap_.size() == 1; }
  // The sources of First, all still there, moved on together to the stamp of key.
  void MoveFirst(uint64_t key) {
    groups_[heap_.front()].key = key;
    SiftDown();
  }
  // The sources at the earliest stamp, in list order, and that stamp's key. The list stays valid
  // until Advance.
  const std::vector<uint32_t>& First(uint64_t& key) {
    key = groups_[heap_.front()].key;
    // Another group at the same stamp would be a child of the top.
    const size_t n = heap_.size();
    if ((n > 1 && groups_[heap_[1]].key == key) || (n > 2 && groups_[heap_[2]].key == key)) {
      const uint32_t g = PopGroup();
      while (!heap_.empty() && groups_[heap_.front()].key == key) {
        const uint32_t other = PopGroup();
        merged_.clear();
        std::merge(groups_[g].orders.begin(), groups_[g].orders.end(), groups_[other].orders.begin(),
                   groups_[other].orders.end(), std::back_inserter(merged_));
        groups_[g].orders.swap(merged_);
        free_.push_back(other);
      }
      PushGroup(g);
    }
    return groups_[heap_.front()].orders;
  }
  // The sources of First moved on: moved holds those with records left, at the keys of their next
  // records, in list order. When all of them are left and at one stamp, the group moves as one.
  void Advance(std::span<std::pair<uint64_t, uint32_t>> moved) {
    const uint32_t g = heap_.front();
    if (!moved.empty() && moved.size() == groups_[g].orders.size()) {
      const uint64_t key = moved.front().first;
      if (std::all_of(moved.begin(), moved.end(), [&](const auto& m) { return m.first == key; })) {
        groups_[g].key = key;
        SiftDown();
        return;
      }
    }
    PopGroup();
    free_.push_back(g);
    PutBack(moved);
  }
  // Puts sources back at the keys of their next records; moved comes in list order.
  void PutBack(std::span<std::pair<uint64_t, uint32_t>> moved) {
    if (moved.empty()) return;
    const uint64_t first = moved.front().first;
    if (std::any_of(moved.begin(), moved.end(), [&](const auto& m) { return m.first != first; }))
      std::stable_sort(moved.begin(), moved.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < moved.size();) {
      const uint32_t g = NewGroup(moved[i].first);
      for (; i < moved.size() && moved[i].first == groups_[g].key; ++i) groups_[g].orders.push_back(moved[i].second);
      PushGroup(g);
    }
  }

private:
  struct TGroup {
    uint64_t key;
    std::vector<uint32_t> orders;
  };
  uint32_t NewGroup(uint64_t key) {
    uint32_t g;
    if (free_.empty()) {
      g = static_cast<uint32_t>(groups_.size());
      groups_.push_back({});
    } else {
      g = free_.back();
      free_.pop_back();
    }
    groups_[g].key = key;
    groups_[g].orders.clear();
    return g;
  }
  bool Less(uint32_t a, uint32_t b) const { return groups_[a].key < groups_[b].key; }
  void PushGroup(uint32_t g) {
    heap_.push_back(g);
    size_t i = heap_.size() - 1;
    while (i > 0 && Less(heap_[i], heap_[(i - 1) / 2])) {
      std::swap(heap_[i], heap_[(i - 1) / 2]);
      i = (i - 1) / 2;
    }
  }
  uint32_t PopGroup() {
    const uint32_t top = heap_.front();
    heap_.front() = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) SiftDown();
    return top;
  }
  // The top group's key grew: it sinks to its place.
  void SiftDown() {
    const size_t n = heap_.size();
    size_t i = 0;
    const uint32_t e = heap_[0];
    for (;;) {
      size_t c = 2 * i + 1;
      if (c >= n) break;
      if (c + 1 < n && Less(heap_[c + 1], heap_[c])) ++c;
      if (!Less(heap_[c], e)) break;
      heap_[i] = heap_[c];
      i = c;
    }
    heap_[i] = e;
  }
  std::vector<TGroup> groups_;
  std::vector<uint32_t> heap_;
  std::vector<uint32_t> free_;
  std::vector<uint32_t> merged_;
  std::vector<std::pair<uint64_t, uint32_t>> moved_;
};

// The columns of the first n entries of list that refer to data and whose value index exists in
// its records.
std::vector<std::pair<int32_t, int32_t>> ColumnsOf(const TGlobChanList& list, int32_t n, const TDtData& data) {
  std::vector<std::pair<int32_t, int32_t>> columns;
  const int32_t values = data.DtRec()->ValueCount();
  for (int32_t i = 0; i < n; ++i) {
    const TGlobalChannel* gc = list.GetGlobChan_I(i);
    if (gc->Data() == &data && gc->ValueIndex() >= 0 && gc->ValueIndex() < values)
      columns.emplace_back(i, gc->ValueIndex());
  }
  return columns;
}

// Fills the row's missing columns from the source's current record; the values keep their
// stored bytes. A fresh row has every column missing.
void FillRow(TDtRecord& row, bool fresh, const TDtRecord& rec,
             const std::vector<std::pair<int32_t, int32_t>>& columns) {
  for (const auto& [column, index] : columns)
    if ((fresh || row.ValueMissing(column)) && !rec.ValueMissing(index))
      row.SetValueBytes(column, rec.ValueBytes(index));
}

// Fills the image's cells from the source's stored record at record; the values keep their
// stored bytes. In a row that the source has not filled before (first), its cells are all
// missing still; a record of it at the same stamp again fills only those left missing.
void FillImage(uint8_t* image, const uint8_t* record, const std::vector<std::pair<int32_t, int32_t>>& cells,
               bool first) {
  if (first) {
    for (const auto& [cell_at, value_at] : cells) {
      const uint8_t* v = record + value_at;
      if (!StoredValueMissing(v)) std::memcpy(image + cell_at, v, 6);
    }
    return;
  }
  for (const auto& [cell_at, value_at] : cells) {
    uint8_t* cell = image + cell_at;
    const uint8_t* v = record + value_at;
    if (StoredValueMissing(cell) && !StoredValueMissing(v)) std::memcpy(cell, v, 6);
  }
}

// The stamp whose key is key.
TDtStamp StampOfKey(uint64_t key) {
  return TDtStamp{static_cast<uint16_t>(key >> 32), static_cast<int32_t>(static_cast<uint32_t>(key) ^ 0x80000000u)};
}

// The row whose stored image is at image.
void ImageToRow(const uint8_t* image, TDtRecord& row) {
  row.Date = GetLE16(image);
  row.Time = GetLE32s(image + 6);
  for (int32_t i = 0; i < row.ValueCount(); ++i) {
    const uint8_t* v = image + 12 + 6 * i;
    row.SetValueBytes(i, TValue6{v[0], v[1], v[2], v[3], v[4], v[5]});
  }
}

}  // namespace

TDataView::TDataView(TDtRecord* record_prototype) : TDtData("", record_prototype) {
  NoIdent = true;
  Flags = dfMerge;
}

int32_t TDataView::Open() { throw EDataError("TDataView.Open: function not applicable"); }

int32_t TDataView::OpenDT(const TDtStamp&, const TDtStamp&, const TDtStamp&, const TDtStamp&) {
  throw EDataError("TDataView.OpenDT: function not applicable");
}

std::string TDataView::DefineIdent() { throw EDataError("TDataView.DefineIdent: function not applicable"); }
std::string TDataView::GetName() { throw EDataError("TDataView.GetName: function not applicable"); }
std::string TDataView::GetSName() { throw EDataError("TDataView.GetSName: function not applicable"); }

void TDataView::SetGlobChanList(TGlobChanList* list) {
  if (list == list_) return;
  list_ = list;
  Rebuild();
}

void TDataView::SetSourceRange(uint8_t range) {
  if (range == source_range_) return;
  source_range_ = range;
  Rebuild();
}

void TDataView::SetValueCount(int32_t n) {
  if (DtRec()->ValueCount() == n && NewestRec().ValueCount() == n) return;
  DtRec()->ChangeValCount(n);
  NewestRec().ChangeValCount(n);
  FreeBuffer();
}

int32_t TDataView::ColumnCount() const { return list_ ? std::min(list_->Count(), MaxColumns) : 0; }

void TDataView::Rebuild() {
  // The rows' memory outlives the freed buffer and takes the new rows: a rebuild to about the old
  // size neither allocates nor touches fresh pages.
  TMemoryStream memory;
  {
    TDataLock lock(*this);
    if (HasBuffer()) Buffer()->Swap(memory);
    FreeBuffer();
  }
  staged_ = nullptr;
  room_ = staged_size_ = reserved_end_ = 0;
  TDataGlobals* registry = DataGlobals;
  if (registry) registry->Lock();
  Lock();
  // Locked in the list's order of data sets; each is released as soon as it runs out of records.
  std::vector<TMergeSource> sources;
  auto release = [&] {
    for (TMergeSource& s : sources)
      if (s.locked) s.data->Unlock();
    sources.clear();
    if (registry) registry->Unlock();
    Unlock();
  };
  try {
    const int32_t n = ColumnCount();
    if (n > 0) {
      NewBuffer();
      memory.SetSize(0);
      Buffer()->Swap(memory);
      int64_t most = 0;
      sources.reserve(static_cast<size_t>(list_->DataCount()));
      TMergeGroups merge;
      for (int32_t d = 0; d < list_->DataCount(); ++d) {
        auto* data = dynamic_cast<TDtData*>(list_->GetData_I(d));
        if (!data || data == this) continue;
        data->Lock();
        TMergeSource& s = sources.emplace_back(TMergeSource{data, {}, {}, true});
        data->SelectWindow(source_range_);
        s.records = data->Records();
        if (!s.records.Next()) {
          s.locked = false;
          data->Unlock();
          continue;
        }
        merge.Add(StampKey(s.records.Date(), s.records.Time()), static_cast<uint32_t>(sources.size() - 1));
        for (const auto& [column, index] : ColumnsOf(*list_, n, *data))
          s.cells.emplace_back(12 + 6 * column, 12 + 6 * index);
        most = std::max<int64_t>(most, data->RecordCount());
      }
      TDtRecord row(n);
      const int64_t row_size = row.Size();
      // Whether no column takes values of two sources, and the cells of the sources with records
      // left: when these fill every column, a row to which each such source gives all its values
      // needs no missing values first.
      bool once = true;
      size_t live_cells = 0;
      {
        std::vector<int32_t> uses(static_cast<size_t>(n));
        for (const TMergeSource& s : sources) {
          for (const auto& cell : s.cells) ++uses[static_cast<size_t>((cell.first - 12) / 6)];
          live_cells += s.cells.size();
        }
        for (const int32_t u : uses) once = once && u <= 1;
      }
      // At least as many rows as the longest source has records: room for them at once, made
      // when the first row has started the buffer.
      reserve_ = most * row_size;
      rows_end_ = 0;
      // A row is built as its stored image, in place behind the rows staged: the empty row's
      // image, the stamp, then each value's six bytes as the sources store them.
      std::vector<uint8_t> empty(static_cast<size_t>(row_size));
      row.Clear();
      row.PutBytes(empty.data());
      uint8_t* image = nullptr;
      uint64_t row_key = 0;
      uint32_t row_number = 0;
      // Records of several sources with one time stamp are gathered into one row before it is
      // stored: the row is inserted once per time stamp, whichever source came first.
      bool pending = false;
      // The current records of the sources in step, the last each may reach, and where their
      // values go in a row.
      std::vector<const uint8_t*> fast_at, fast_last;
      std::vector<int32_t> fast_cells;
      // The sources of a batch that moved on, at the keys of their next records.
      std::vector<std::pair<uint64_t, uint32_t>> moved(sources.size());
      size_t moved_count = 0;
      while (!merge.Empty()) {
        uint64_t key;
        const std::vector<uint32_t>& batch = merge.First(key);
        moved_count = 0;
        // The common case: every source left is at this stamp with one record whose values are
        // all valid, and each one's next record is at one later stamp. The row is the stamp and
        // the records' values, built behind the last row in the room at hand without the
        // decisions below, and so on while the sources stay in step; anything else takes them.
        if (SkipEmptyRows && pending && merge.OneGroup() && staged_) {
          bool moved_on = false;
          // Sources of one or two values each, which fill every column with their values in
          // order, take the loop made for their value count.
          int32_t same_values = once && live_cells == static_cast<size_t>(n) ? -1 : 0;
          fast_at.clear();
          fast_last.clear();
          fast_cells.clear();
          for (size_t b = 0; b < batch.size() && same_values != 0; ++b) {
            const TMergeSource& s = sources[batch[b]];
            const int32_t values = static_cast<int32_t>(s.cells.size());
            if (same_values == -1) same_values = values;
            bool in_order = values == same_values && values == s.records.ValueCount();
            for (int32_t j = 0; j < values && in_order; ++j)
              in_order = s.cells[static_cast<size_t>(j)].first == s.cells.front().first + 6 * j &&
                         s.cells[static_cast<size_t>(j)].second == 12 + 6 * j;
            if (!in_order || !s.records.LastBytes()) {
              same_values = 0;
              break;
            }
            fast_at.push_back(s.records.RecordBytes());
            fast_last.push_back(s.records.LastBytes());
            fast_cells.push_back(s.cells.front().first);
          }
          if ((same_values == 1 || same_values == 2) && rows_end_ > 0 && row_key > last_key_ && key > row_key) {
            // Room for the row pending and those that follow it.
            const int64_t limit = std::min<int64_t>(room_, int64_t{DataPosMax} - rows_end_);
            uint8_t* first_row = staged_ + staged_size_ + row_size;
            const uint8_t* end = staged_ + std::max<int64_t>(limit, staged_size_ + row_size);
            const int64_t count = same_values == 1
                                      ? RowsInStep<1>(fast_at.size(), fast_at.data(), fast_last.data(),
                                                      fast_cells.data(), empty.data(), row_size, key, first_row, end)
                                      : RowsInStep<2>(fast_at.size(), fast_at.data(), fast_last.data(),
                                                      fast_cells.data(), empty.data(), row_size, key, first_row, end);
            if (count > 0) {
              // The row pending and all written but the last are whole; the last one is pending.
              staged_size_ += count * row_size;
              last_key_ = count > 1 ? StampKey(GetLE16(first_row + (count - 2) * row_size),
                                               GetLE32s(first_row + (count - 2) * row_size + 6))
                                    : row_key;
              image = first_row + (count - 1) * row_size;
              row_key = StampKey(GetLE16(image), GetLE32s(image + 6));
              row_number += static_cast<uint32_t>(count);
              for (const uint32_t order : batch) {
                TMergeSource& s = sources[order];
                s.records.Skip(count);
                s.row = row_number;
              }
              moved_on = true;
            }
          }
          while (rows_end_ > 0 && row_key > last_key_ && key > row_key && staged_size_ + 2 * row_size <= room_ &&
                 rows_end_ + staged_size_ + 2 * row_size <= DataPosMax) {
            uint64_t next_key = 0;
            bool in_step = true;
            for (const uint32_t order : batch) {
              const TDtCursor& rec = sources[order].records;
              const uint8_t* next = rec.PeekNext();
              if (!next || !AllValuesValid(rec.RecordBytes(), rec.ValueCount())) {
                in_step = false;
                break;
              }
              const uint64_t k = StampKey(GetLE16(next), GetLE32s(next + 6));
              if (order == batch.front()) next_key = k;
              if (k != next_key || k <= key) {
                in_step = false;
                break;
              }
            }
            if (!in_step) break;
            staged_size_ += row_size;
            last_key_ = row_key;
            image = staged_ + staged_size_;
            // A copy of fixed size is a few moves, not a call.
            if (once && live_cells == static_cast<size_t>(n))
              std::memcpy(image, empty.data(), 12);
            else
              std::memcpy(image, empty.data(), static_cast<size_t>(row_size));
            const uint8_t* stamp = sources[batch.front()].records.RecordBytes();
            std::memcpy(image, stamp, 2);
            std::memcpy(image + 6, stamp + 6, 4);
            row_key = key;
            ++row_number;
            for (const uint32_t order : batch) {
              TMergeSource& s = sources[order];
              const uint8_t* record = s.records.RecordBytes();
              for (const auto& [cell_at, value_at] : s.cells) std::memcpy(image + cell_at, record + value_at, 6);
              s.row = row_number;
              s.records.Next();
            }
            key = next_key;
            moved_on = true;
          }
          if (moved_on) merge.MoveFirst(key);
        }
        for (const uint32_t order : batch) {
          TMergeSource& s = sources[order];
          TDtCursor& rec = s.records;
          const int32_t values = rec.ValueCount();
          uint64_t rec_key = key;
          for (;;) {
            const uint8_t* record = rec.RecordBytes();
            if (!SkipEmptyRows || HasValidValue(record, values)) {
              // Without skipping, every record keeps a row of its own (an empty one marks the
              // start of a recording), and the insertion decides how equal stamps meet.
              if (pending && (!SkipEmptyRows || row_key != rec_key)) {
                // A row after the last one stays where it was built.
                if (rows_end_ > 0 && row_key > last_key_ && rows_end_ + staged_size_ + 2 * row_size <= DataPosMax) {
                  staged_size_ += row_size;
                  last_key_ = row_key;
                } else {
                  AddRow(row, row_key);
                }
                pending = false;
              }
              if (!pending) {
                image = staged_ && staged_size_ + row_size <= room_ ? staged_ + staged_size_ : RowSlot(row_size);
                std::memcpy(image, empty.data(), static_cast<size_t>(row_size));
                std::memcpy(image, record, 2);
                std::memcpy(image + 6, record + 6, 4);
                row_key = rec_key;
                ++row_number;
                pending = true;
              }
              FillImage(image, record, s.cells, s.row != row_number);
              s.row = row_number;
            }
            if (!rec.Next()) {
              s.locked = false;
              s.data->Unlock();
              live_cells -= s.cells.size();
              break;
            }
            // A next record at this stamp or before it (out of order) comes before every other
            // source's, as this source's place in the list comes first among those left.
            rec_key = StampKey(rec.Date(), rec.Time());
            if (rec_key > key) {
              moved[moved_count++] = {rec_key, order};
              break;
            }
          }
        }
        merge.Advance(std::span(moved.data(), moved_count));
      }
      // The rows went in ascending order: the last one is the newest.
      if (pending) {
        ImageToRow(image, row);
        AddRow(row, row_key);
      }
      FlushStaged();
      if (BufferSize() > 0) NoteNewest(row);
    }
  } catch (...) {
    // The rows staged before the error stay with those stored; the error that ended the merge
    // is the one that counts.
    try {
      FlushStaged();
    } catch (...) {
    }
    release();
    throw;
  }
  release();
}

uint8_t* TDataView::RowSlot(int64_t size) {
  if (staged_ && staged_size_ + size <= room_) return staged_ + staged_size_;
  FlushStaged();
  // Blocks of whole rows, as far as the buffer's positions reach, and inside the memory reserved
  // while that holds another row: a block beyond it would move every row into a larger buffer.
  int64_t rows = std::min(std::max<int64_t>(1, RoomBytes / size), (int64_t{DataPosMax} - rows_end_) / size);
  if (reserved_end_ - rows_end_ >= size) rows = std::min(rows, (reserved_end_ - rows_end_) / size);
  const int64_t room = rows * size;
  if (room < size) RaiseOutOfMem(RebuildOperation);
  staged_ = GuardMemory(RebuildOperation, [&] {
    Buffer()->SetPosition(rows_end_);
    return Buffer()->WriteInPlace(static_cast<int32_t>(room));
  });
  room_ = room;
  return staged_;
}

void TDataView::AddRow(TDtRecord& row, uint64_t key) {
  // A row after the last one stays where it was built, as InsertRecord would append it; the first
  // row, and a row that meets the last one's time stamp, take the insertion rule.
  const int64_t size = row.Size();
  if (rows_end_ == 0 || key <= last_key_) {
    ImageToRow(staged_ + staged_size_, row);
    FlushStaged();
    InsertRecord(row);
    rows_end_ = BufferSize();
    if (rows_end_ > 0) last_key_ = StampKey(RangeStop.Date, RangeStop.Time);
    if (reserve_ > 0 && rows_end_ > 0) {
      GuardMemory(RebuildOperation, [&] { Buffer()->Reserve(reserve_); });
      reserved_end_ = reserve_;
      reserve_ = 0;
    }
    return;
  }
  if (rows_end_ + staged_size_ + size > int64_t{DataPosMax} - size) RaiseOutOfMem(RebuildOperation);
  staged_size_ += size;
  last_key_ = key;
}

void TDataView::FlushStaged() {
  if (!staged_) return;
  // Shrinking keeps the memory and does not move the rows.
  Buffer()->SetSize(rows_end_ + staged_size_);
  rows_end_ += staged_size_;
  if (staged_size_ > 0) RangeStop = StampOfKey(last_key_);
  staged_ = nullptr;
  room_ = staged_size_ = 0;
}

bool TDataView::ReplaceEmptyLastRow(TDtRecord& row) {
  // As in a rebuild, the sources' records at one time stamp share one row: a row without values
  // in the columns (from a record valid only in other channels) gives way to one with values.
  const int64_t size = row.Size();
  if (!SkipEmptyRows || row.IsEmpty() || BufferSize() < size) return false;
  TDtRecord last(row.ValueCount());
  GuardMemory(AppendOperation, [&] {
    Buffer()->SetPosition(BufferSize() - size);
    last.SRead(*Buffer());
  });
  if (!SameStamp(last, row) || !last.IsEmpty()) return false;
  row_bytes_.resize(static_cast<size_t>(size));
  row.PutBytes(row_bytes_.data());
  GuardMemory(AppendOperation, [&] {
    Buffer()->SetPosition(BufferSize() - size);
    Buffer()->Write(row_bytes_.data(), static_cast<int32_t>(size));
  });
  NoteNewest(row);
  SetModified(true);
  return true;
}

void TDataView::AppendNewest(TData* source) {
  Lock();
  if (source) source->Lock();
  auto release = [&] {
    Unlock();
    if (source) source->Unlock();
  };
  try {
    auto* src = dynamic_cast<TDtData*>(source);
    const int32_t n = ColumnCount();
    const TDtRecord& newest = src ? src->NewestRec() : *DtRec();
    // Without a buffer the view waits for its next rebuild, which brings the record along.
    if (src && src != this && n > 0 && HasBuffer() && newest.Date != NoDayNo && newest.Time != -1 &&
        (!SkipEmptyRows || HasValidValue(newest))) {
      TDtRecord row(n);
      row.Date = newest.Date;
      row.Time = newest.Time;
      FillRow(row, true, newest, ColumnsOf(*list_, n, *src));
      if (!ReplaceEmptyLastRow(row)) InsertRecord(row);
    }
  } catch (...) {
    release();
    throw;
  }
  release();
}

}  // namespace qv
