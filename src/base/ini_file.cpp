#include "base/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/app_globals.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text_encoding.h"
#include "platform/rtl/text_utils.h"

namespace qv {

namespace {

constexpr size_t kPlainMaxChars = 2047;
constexpr size_t kNone = static_cast<size_t>(-1);

// Names and values lose surrounding blanks and tabs only.
std::string TrimBlank(const std::string& s) { return Trim(s, " \t"); }

// A refused write as the user reads it: the file and the reason.
EIniFileException WriteRefusal(const std::string& file_name, const std::string& reason) {
  return EIniFileException(Format(ProgramWords("ini_WriteFailedF", "Unable to write to %s: %s"), file_name, reason),
                           reason);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// By hand: the library's search for a set of characters looks each character up in the set.
std::string_view TrimBlankView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return std::string(v.substr(1, v.size() - 2));
  return std::string(v);
}

// Cuts UTF-8 text after max_chars characters, never inside a character.
std::string CutChars(const std::string& s, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (chars == max_chars) return s.substr(0, i);
    ++chars;
  }
  return s;
}

// The runtime's integer text: optional sign, then decimal digits or "$"/"0x" and hex digits.
bool ParseInt32(const std::string& s, int32_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    int d;
    char c = s[i];
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFull) return false;
  }
  if (base == 16) {
    // A hex text gives the 32-bit pattern.
    uint32_t bits = static_cast<uint32_t>(v);
    if (negative) bits = 0u - bits;
    out = static_cast<int32_t>(bits);
    return true;
  }
  if (negative ? v > 2147483648ull : v > 2147483647ull) return false;
  out = static_cast<int32_t>(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
  return true;
}

std::string ResolveFileName(const std::string& file_name) {
  std::string path = file_name.find('/') == std::string::npos ? ExePath + file_name : file_name;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return path;
  // Files from older installations may differ in case.
  const size_t slash = path.find_last_of('/');
  const std::string found = FindFileIgnoringCase(path.substr(0, slash + 1), path.substr(slash + 1));
  return found.empty() ? path : found;
}

// SameText, by hand while the texts agree exactly, as names mostly do.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return SameText(a.substr(i), b.substr(i));
  return true;
}

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII lower case, the key under which SameText finds a name.
std::string FoldedName(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Fold(c);
  return out;
}

// One line of the file, its name and value trimmed views of its text.
struct Line {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string_view text;
  std::string_view name;   // section or key name
  std::string_view value;  // key value, quotes kept
};

Line ParseLine(std::string_view text) {
  Line l;
  l.text = text;
  const std::string_view t = TrimBlankView(text);
  if (t.empty() || t[0] == ';') return l;
  if (t[0] == '[') {
    l.kind = Line::kSection;
    const size_t close = t.find(']');
    l.name = TrimBlankView(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return l;
  }
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return l;
  l.kind = Line::kKey;
  l.name = TrimBlankView(t.substr(0, eq));
  l.value = TrimBlankView(t.substr(eq + 1));
  return l;
}

// The store holds the file's text with every line ended by CR LF, as the lines are written
// back, so untouched lines are copied as they stand. Lines are walked as [pos, next).
size_t NextLine(std::string_view text, size_t pos) { return text.find('\n', pos) + 1; }
std::string_view LineText(std::string_view text, size_t pos, size_t next) { return text.substr(pos, next - 2 - pos); }

// Calls f(line, pos, next) for the lines in [begin, end).
template <class F>
void ForEachLine(std::string_view text, size_t begin, size_t end, F f) {
  for (size_t pos = begin; pos < end;) {
    const size_t next = NextLine(text, pos);
    f(ParseLine(LineText(text, pos, next)), pos, next);
    pos = next;
  }
}

struct SectionRef {
  size_t header = 0;  // the header line
  size_t body = 0;    // the line after it
  std::string_view name;
};

// The next section header at or after pos. Only a '[' after nothing but blanks on its line opens
// a section, so the search jumps from bracket to bracket instead of parsing every line.
bool NextSection(std::string_view text, size_t pos, SectionRef& out) {
  while ((pos = text.find('[', pos)) != std::string_view::npos) {
    size_t start = pos;
    while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t')) --start;
    if (start == 0 || text[start - 1] == '\n') {
      const size_t next = NextLine(text, pos);
      out.header = start;
      out.body = next;
      out.name = ParseLine(LineText(text, start, next)).name;
      return true;
    }
    ++pos;
  }
  return false;
}

// True when every line already ends with CR LF and is UTF-8. Eight bytes at a time while they are
// plain ASCII without a line end, which most of a file is.
bool IsNormalText(const std::string& t) {
  if (!t.empty() && t.back() != '\n') return false;
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull, kLf = 0x0A0A0A0A0A0A0A0Aull;
  size_t line = 0;
  for (size_t i = 0; i < t.size();) {
    if (i + 8 <= t.size()) {
      uint64_t w;
      std::memcpy(&w, t.data() + i, 8);
      const uint64_t lf = w ^ kLf;
      if (((w | ((lf - kOnes) & ~lf)) & kHigh) == 0) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(t[i]);
    if (c == '\n') {
      if (i == 0 || t[i - 1] != '\r') return false;
      line = ++i;
    } else if (c >= 0x80) {
      const size_t nl = t.find('\n', i);
      if (!IsValidUtf8(t.substr(line, nl - line))) return false;
      i = nl;
    } else {
      ++i;
    }
  }
  return true;
}

// The file's bytes as the store holds them: without a byte order mark, every line ended by CR LF
// (one CR before the LF is the line end), a line that is not UTF-8 read as Windows-1252. spare
// takes the rewritten text when the file needs one.
void NormalizeText(std::string& text, std::string& spare) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (IsNormalText(text)) return;
  std::string& out = spare;
  out.clear();
  out.reserve(text.size() + text.size() / 8 + 2);
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.append(IsValidUtf8(line) ? line : Cp1252ToUtf8(line)).append("\r\n");
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  text.swap(out);
}

// The whole file into text, whose memory is kept from the last read. Errors as ReadFileBytes.
// A text no shorter than the file is cut rather than filled again first.
void ReadFileInto(const std::string& path, std::string& text) {
  auto fail = [&](const char* key, const char* english, int err) {
    throw EInOutError(FileFailureText(key, english, path, SystemErrorText(err)), err);
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("rtl_CannotOpenFileF", "Cannot open file \"%s\"", errno);
  struct stat st {};
  text.resize(::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0);
  size_t done = 0;
  char more[4096];  // past the expected end: the file grew meanwhile, or its size is not known
  for (;;) {
    const bool past_end = done == text.size();
    const ssize_t n = past_end ? ::read(fd, more, sizeof more) : ::read(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      text.clear();
      fail("rtl_CannotReadFileF", "Cannot read file \"%s\"", err);
    }
    if (n == 0) break;
    if (past_end) text.append(more, static_cast<size_t>(n));
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(done);
}

// The n < 8 bytes at p in the low bytes of a word, the others zero: the word a copy of them into
// a cleared word gives, without a call for a copy of variable length.
uint64_t LoadShort(const char* p, size_t n) {
  uint64_t w = 0;
  for (size_t k = 0; k < n; ++k) w |= uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
  return w;
}

// A hash of a name that ignores ASCII letter case, eight bytes at a time. Setting bit 5 of every
// byte folds the letters (and a few other pairs, which only collide).
uint64_t NameHash(std::string_view name) {
  constexpr uint64_t kFold = 0x2020202020202020ull, kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = name.size() * kMul;
  size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, name.data() + i, 8);
    h = (h ^ (w | kFold)) * kMul;
    h ^= h >> 29;
  }
  if (i < name.size()) {
    uint64_t w = 0;
    if (name.size() >= 8) {
      // The last eight bytes, shifted down to the ones not hashed yet: the same word as a copy of
      // those alone gives, without a call for a copy of variable length.
      std::memcpy(&w, name.data() + name.size() - 8, 8);
      w >>= 8 * (8 - (name.size() - i));
    } else {
      w = LoadShort(name.data() + i, name.size() - i);
    }
    h = (h ^ (w | kFold)) * kMul;
    h ^= h >> 29;
  }
  return h * kMul;
}

// The memory of a NameTable, kept from one rewrite to the next.
struct NameTableMemory {
  std::vector<uint64_t> slots;  // the hash's upper half and the entry's index, or kEmptySlot
  struct Entry {
    std::string_view name;
    size_t value;
    uint64_t hash;
  };
  std::vector<Entry> entries;
};

// Names found ignoring case without memory of their own per name (they are views of text that
// outlives the table), for the long lists of sections one rewrite erases and writes. A slot holds
// part of the hash, so that a probe reads an entry only when that part matches, and an entry its
// whole hash, so that a name is read only when that matches too: the names lie spread over a
// long text, where each read costs a trip to memory.
class NameTable {
public:
  NameTable(NameTableMemory& memory, size_t count) : slots_(memory.slots), entries_(memory.entries) {
    size_t slots = 16;
    while (slots < count * 2) slots *= 2;
    slots_.assign(slots, kEmptySlot);
    entries_.clear();
    entries_.reserve(count);
  }

  // The value stored for the name, or kNone.
  size_t Find(std::string_view name) const { return Find(name, NameHash(name)); }
  size_t Find(std::string_view name, uint64_t hash) const {
    for (size_t s = hash & (slots_.size() - 1);; s = (s + 1) & (slots_.size() - 1)) {
      if (slots_[s] == kEmptySlot) return kNone;
      if ((slots_[s] >> 32) == (hash >> 32)) {
        const auto& e = entries_[slots_[s] & 0xFFFFFFFFu];
        if (e.hash == hash && SameText(e.name, name)) return e.value;
      }
    }
  }

  // Stores the name with value unless it is there; answers the value stored for it. hash is the
  // name's NameHash.
  size_t Insert(std::string_view name, size_t value) { return Insert(name, NameHash(name), value); }
  size_t Insert(std::string_view name, uint64_t hash, size_t value) {
    size_t s = hash & (slots_.size() - 1);
    for (; slots_[s] != kEmptySlot; s = (s + 1) & (slots_.size() - 1)) {
      if ((slots_[s] >> 32) == (hash >> 32)) {
        const auto& e = entries_[slots_[s] & 0xFFFFFFFFu];
        if (e.hash == hash && SameText(e.name, name)) return e.value;
      }
    }
    entries_.push_back({name, value, hash});
    slots_[s] = (hash & 0xFFFFFFFF00000000ull) | (entries_.size() - 1);
    if (entries_.size() * 2 > slots_.size()) Grow();
    return value;
  }

private:
  static constexpr uint64_t kEmptySlot = ~0ull;

  void Grow() {
    slots_.assign(slots_.size() * 2, kEmptySlot);
    for (size_t i = 0; i < entries_.size(); ++i) {
      const uint64_t hash = entries_[i].hash;
      size_t s = hash & (slots_.size() - 1);
      while (slots_[s] != kEmptySlot) s = (s + 1) & (slots_.size() - 1);
      slots_[s] = (hash & 0xFFFFFFFF00000000ull) | i;
    }
  }

  std::vector<uint64_t>& slots_;
  std::vector<NameTableMemory::Entry>& entries_;
};

// One bit per hash of a set of names, small enough to stay in the processor's cache: a name
// whose bit is clear is not in the set; names whose bits are set twice may be there twice.
class NameBits {
public:
  static constexpr size_t kBits = size_t{1} << 21;
  explicit NameBits(std::vector<uint64_t>& memory) : words_(memory) { words_.assign(kBits / 64, 0); }
  static size_t Bit(uint64_t hash) { return hash >> (64 - 21); }
  bool Test(size_t bit) const { return (words_[bit / 64] >> (bit % 64)) & 1u; }
  // Answers whether the bit was set already.
  bool Set(size_t bit) {
    const uint64_t mask = uint64_t{1} << (bit % 64);
    const bool was = (words_[bit / 64] & mask) != 0;
    words_[bit / 64] |= mask;
    return was;
  }

private:
  std::vector<uint64_t>& words_;
};

}  // namespace

// One INI file's text, shared by every TIniFile object on that file. It outlives its objects for
// a while (see StoreFor) to keep its memory: a long file is read and rewritten again into the
// same buffers, as fresh memory costs more than the rewrite itself.
class IniStore : public std::enable_shared_from_this<IniStore> {
public:
  explicit IniStore(std::string path) : path_(std::move(path)) {}

  // A section of a rewrite's text while it grows: positions, no views.
  struct Placed {
    size_t header, body, name, name_length;
  };

  // What a rewrite needs besides the text, kept from one rewrite to the next.
  struct Scratch {
    NameTableMemory erased, written;
    std::vector<uint64_t> written_bits, twice_bits;
    std::vector<uint8_t> dropped;
    // The sections of the new text, when the rewrite placed them: no need to look for them again.
    std::vector<Placed> placed;
    bool all_placed = false;
    bool given_high_bytes = false;  // the rewrite wrote bytes above 127 it was given
  };

  // The text with its sections in file order; a section's lines run to the next header.
  struct View {
    std::string_view text;
    const std::vector<SectionRef>& sections;
    Scratch& scratch;
    size_t End(size_t i) const { return i + 1 < sections.size() ? sections[i + 1].header : text.size(); }
  };

  // Reads the text under the store's lock.
  template <class F>
  auto Read(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    Refresh();
    return f(View{text_, sections_, scratch_});
  }

  // f(view, out) answers whether it changed anything and then leaves the new text in out, which
  // is written to disk at once, or at the end of this thread's update. out holds the memory of
  // an earlier text, bytes and all, so that a text of the same length is built without filling
  // it first: f clears or replaces it.
  template <class F>
  void Modify(const std::string& file_name, F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    Refresh();
    // Writing what could not be read would replace the file with the new keys alone.
    if (unreadable_) throw WriteRefusal(file_name, read_errno_ ? SystemErrorText(read_errno_) : read_error_);
    std::string& bytes = spare_;
    scratch_.all_placed = false;
    scratch_.given_high_bytes = false;
    if (!f(View{text_, sections_, scratch_}, bytes)) return;
    const bool held = update_depth_ > 0 && update_thread_ == std::this_thread::get_id();
    // The file's text before the update's first change, to tell whether the update changed it.
    if (held && !held_) update_base_ = text_;
    // Another thread's write takes the held keys along.
    if (!held) Write(file_name, bytes);
    // The text is what was written, lines as they were given. Its sections are those the rewrite
    // placed, or are looked for when next needed.
    text_.swap(bytes);
    sections_.clear();
    current_ = scratch_.all_placed;
    if (current_)
      for (const Placed& p : scratch_.placed)
        sections_.push_back({p.header, p.body, std::string_view(text_).substr(p.name, p.name_length)});
    written_ = true;
    maybe_raw_ = maybe_raw_ || scratch_.given_high_bytes;
    held_ = held;
  }

  // An update holds back the writes of the thread that opens it until it ends; one opened inside
  // it on that thread joins it. Answers false when another thread's update is open: this one's
  // writes then go to disk at once.
  bool BeginUpdate() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (update_depth_ > 0 && update_thread_ != std::this_thread::get_id()) return false;
    update_thread_ = std::this_thread::get_id();
    ++update_depth_;
    return true;
  }
  // With keep, the outermost end writes what was held back in one rewrite; without, it is
  // dropped and the file is read again.
  void EndUpdate(const std::string& file_name, bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--update_depth_ > 0 || !held_) return;
    held_ = false;
    // An update that put back what it changed (sections erased and written again as they
    // were) leaves the file as it is.
    const bool same = text_ == update_base_;
    update_base_.clear();
    if (!keep) {
      loaded_ = false;
      return;
    }
    if (!same) Write(file_name, text_);
  }

  // A new object on the file after none used it sees the lines of the store's own rewrites as
  // a read of the file gives them: a line it was given that is not UTF-8 is read as
  // Windows-1252.
  void Reattach() { reattached_ = true; }

  // Memory for a list of sections to write, and back.
  void TakeSectionBuffers(TIniSections::Buffers& to) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(to, sections_buffers_);
  }
  void ReturnSectionBuffers(TIniSections::Buffers& from) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (from.text.capacity() > sections_buffers_.text.capacity()) std::swap(from, sections_buffers_);
  }

  // Guarded by the registry's lock.
  int users = 0;
  uint64_t last_use = 0;

private:
  struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
    bool operator==(const FileStamp&) const = default;
  };

  // Raises the error that names the file and the reason; the file is then as it was.
  void Write(const std::string& file_name, const std::string& bytes) {
    try {
      WriteFileAtomic(path_, bytes);
    } catch (const Exception& e) {
      // The text is the file's contents again next time; keys held back stay for their update.
      if (!held_) loaded_ = false;
      const auto* stream_error = dynamic_cast<const EStreamError*>(&e);
      const std::string reason = stream_error && !stream_error->Reason().empty() ? stream_error->Reason() : e.Message();
      throw WriteRefusal(file_name, reason);
    }
    TAtomicRewriteSet* set = TAtomicRewriteSet::Current();
    if (set && set->Staged(path_)) {
      // The file keeps its old text until the set puts the new one in place; the text stays
      // this one's meanwhile (the store stays in the registry: a store made anew would read the
      // old text), and is read from the file again when the set does not.
      if (!staged_) set->OnEnd([self = shared_from_this()](bool committed) { self->StagedEnd(committed); });
      staged_ = true;
      return;
    }
    stamp_ = Stamp();
  }

  void StagedEnd(bool committed) {
    std::lock_guard<std::mutex> lock(mutex_);
    staged_ = false;
    if (committed)
      stamp_ = Stamp();
    else
      loaded_ = false;
  }

public:
  // A rewrite waits in a set for its commit.
  bool Staged() const { return staged_; }

private:
  FileStamp Stamp() const {
    FileStamp s;
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
  }

  void Refresh() {
    if (reattached_.exchange(false) && written_ && maybe_raw_) {
      written_ = maybe_raw_ = false;
      if (!IsNormalText(text_)) {
        NormalizeText(text_, spare_);
        current_ = false;
      }
    }
    FileStamp now = Stamp();
    // Keys held back by an update are not lost to a change made on disk meanwhile: they are
    // written over it, as when they were written before it.
    if (!loaded_ || (!held_ && !(now == stamp_))) {
      unreadable_ = false;
      if (!now.exists) text_.clear();
      if (now.exists) {
        try {
          ReadFileInto(path_, text_);
        } catch (const Exception& e) {
          text_.clear();  // an unreadable file reads as empty, as the profile calls do
          unreadable_ = true;
          const auto* io = dynamic_cast<const EInOutError*>(&e);
          read_errno_ = io ? io->ErrorCode : 0;
          read_error_ = e.Message();
        }
      }
      stamp_ = now;
      loaded_ = true;
      current_ = false;
      written_ = maybe_raw_ = false;
    }
    if (current_) return;
    if (!written_) NormalizeText(text_, spare_);
    sections_.clear();
    SectionRef s;
    for (size_t pos = 0; NextSection(text_, pos, s); pos = s.body) sections_.push_back(s);
    current_ = true;
  }

  const std::string path_;
  std::atomic<bool> reattached_{false};
  std::mutex mutex_;  // guards everything below; never held while taking another lock
  std::string text_;
  std::vector<SectionRef> sections_;  // views of text_, while current_
  std::string spare_;                 // the memory of the text before the last rewrite
  Scratch scratch_;
  TIniSections::Buffers sections_buffers_;
  FileStamp stamp_;
  bool loaded_ = false;
  bool current_ = false;           // text_ is normal and sections_ index it
  bool written_ = false;           // text_ is what this store wrote, every line ended by CR LF
  bool maybe_raw_ = false;         // and may hold a line it was given that is not UTF-8
  bool unreadable_ = false;        // the file exists but its bytes could not be read
  std::string read_error_;         // why, while unreadable_
  int read_errno_ = 0;             // and the system's error, told in the language of the moment
  std::thread::id update_thread_;  // while update_depth_ > 0
  int update_depth_ = 0;
  bool held_ = false;                // text_ holds writes of the update that are not on disk yet
  std::atomic<bool> staged_{false};  // a rewrite waits in a set for its commit
  std::string update_base_;          // while held_: the text before the update's first change
};

namespace {

using View = IniStore::View;

// The first section of that name, or kNone.
size_t FindSection(const View& v, const std::string& section) {
  const std::string_view name = TrimBlankView(section);
  for (size_t i = 0; i < v.sections.size(); ++i)
    if (SameText(v.sections[i].name, name)) return i;
  return kNone;
}

// The first key of that name in the first section of its name.
bool FindKey(const View& v, const std::string& section, const std::string& ident, Line& found) {
  const size_t i = FindSection(v, section);
  if (i == kNone) return false;
  const std::string_view name = TrimBlankView(ident);
  for (size_t pos = v.sections[i].body, end = v.End(i); pos < end;) {
    const size_t next = NextLine(v.text, pos);
    const Line l = ParseLine(LineText(v.text, pos, next));
    if (l.kind == Line::kKey && SameText(l.name, name)) {
      found = l;
      return true;
    }
    pos = next;
  }
  return false;
}

std::vector<std::string> KeyNames(const View& v, const std::string& section) {
  std::vector<std::string> names;
  const size_t i = FindSection(v, section);
  if (i == kNone) return names;
  std::unordered_set<std::string> seen;
  ForEachLine(v.text, v.sections[i].body, v.End(i), [&](const Line& l, size_t, size_t) {
    if (l.kind == Line::kKey && seen.insert(FoldedName(l.name)).second) names.emplace_back(l.name);
  });
  return names;
}

std::mutex& RegistryMutex() {
  static std::mutex m;  // protects Registry() and the stores' users and last_use; a leaf lock
  return m;
}

struct StoreRegistry {
  std::map<std::string, std::shared_ptr<IniStore>> stores;  // by canonical path
  uint64_t tick = 0;                                        // orders the uses
};

StoreRegistry& Registry() {
  static auto* registry = new StoreRegistry;  // outlives every object
  return *registry;
}

// Stores no object uses are kept, the last used first, up to this many, for their memory.
constexpr size_t kIdleStores = 2;

std::shared_ptr<IniStore> StoreFor(const std::string& path) {
  std::error_code ec;
  std::string key = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec).string();
  if (ec || key.empty()) key = path;
  std::shared_ptr<IniStore> store;
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    StoreRegistry& r = Registry();
    std::shared_ptr<IniStore>& slot = r.stores[key];
    if (!slot) slot = std::make_shared<IniStore>(key);
    store = slot;
    if (store->users++ == 0) store->Reattach();
    store->last_use = ++r.tick;
    std::vector<std::pair<uint64_t, std::string>> idle;
    for (const auto& [name, s] : r.stores)
      if (s->users == 0 && !s->Staged()) idle.emplace_back(s->last_use, name);
    if (idle.size() > kIdleStores) {
      std::sort(idle.begin(), idle.end(), std::greater<>());
      for (size_t i = kIdleStores; i < idle.size(); ++i) r.stores.erase(idle[i].second);
    }
  }
  return store;
}

void ReleaseStore(IniStore& store) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  --store.users;
  store.last_use = ++Registry().tick;
}

}  // namespace

TIniFile::TIniFile(const std::string& file_name)
    : file_name_(ResolveFileName(file_name)), store_(StoreFor(file_name_)) {}

TIniFile::~TIniFile() { ReleaseStore(*store_); }

std::string TIniFile::ReadValue(const std::string& section, const std::string& ident, const std::string& def,
                                size_t max_chars) const {
  std::string v = store_->Read([&](const View& view) {
    Line l;
    return FindKey(view, section, ident, l) ? Unquote(l.value) : def;
  });
  return CutChars(v, max_chars);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident, const std::string& def) const {
  return ReadValue(section, ident, def, MaxValueChars());
}

size_t TIniFile::MaxValueChars() const { return kPlainMaxChars; }

namespace {

constexpr unsigned kLineBreak = 1, kControlChar = 2, kHighByte = 4, kMarked = 8;

// kLineBreak when the text holds CR or LF, kMarked when it holds the character mark, kHighByte
// when it holds a byte above 127: eight bytes at a time, for names.
template <char mark>
unsigned NameChars(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  auto any_zero = [](uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
  unsigned found = 0;
  auto look = [&](uint64_t w) {
    const uint64_t cr = w ^ ('\r' * kOnes), lf = w ^ ('\n' * kOnes), marked = w ^ (mark * kOnes);
    // Mostly none of them: one test for all.
    if (((((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf) | ((marked - kOnes) & ~marked) | w) & kHigh) == 0) return;
    if (any_zero(cr) || any_zero(lf)) found |= kLineBreak;
    if (any_zero(marked)) found |= kMarked;
    if ((w & kHigh) != 0) found |= kHighByte;
  };
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    look(w);
  }
  if (i < text.size()) {
    uint64_t w = 0;  // zero bytes match none of the characters looked for
    if (text.size() >= 8) {
      std::memcpy(&w, text.data() + text.size() - 8, 8);  // overlaps bytes looked at already
    } else {
      w = LoadShort(text.data() + i, text.size() - i);
    }
    look(w);
  }
  return found;
}

// The high bit of each byte below 32, DEL or above 127 in w, or of some byte when there is one.
inline uint64_t SpecialBytes(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const uint64_t del = w ^ (0x7F * kOnes);
  return (((w - 0x20 * kOnes) & ~w) | ((del - kOnes) & ~del) | w) & kHigh;
}

// kControlChar when the text holds a character below 32 or DEL, with kLineBreak when one is CR
// or LF; kHighByte when it holds a byte above 127. Eight bytes at a time while they hold none,
// as nearly all text does.
unsigned ControlChars(std::string_view text) {
  auto plain = [&](size_t at) {
    uint64_t w;
    std::memcpy(&w, text.data() + at, 8);
    return SpecialBytes(w) == 0;
  };
  size_t i = 0;
  while (i + 8 <= text.size() && plain(i)) i += 8;
  // The rest of a long text in one word that overlaps the bytes looked at already.
  if (i < text.size() && text.size() >= 8 && i + 8 > text.size()) {
    if (plain(text.size() - 8)) return 0;
    i = text.size() - 8;
  }
  unsigned found = 0;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') found |= kLineBreak | kControlChar;
    if (c < 32 || c == 127) found |= kControlChar;
    if (c > 127) found |= kHighByte;
  }
  return found;
}

// Copies text to out, writing no byte beyond its length, in words rather than a call for a copy
// of variable length, as the short names and values of a list mostly are. With check, answers
// whether the text may hold a control character or a byte above 127 (ControlChars tells which);
// false means it holds none.
template <bool check>
inline bool CopyText(char* out, std::string_view text) {
  const char* in = text.data();
  const size_t n = text.size();
  uint64_t special = 0;
  if (n >= 8) {
    if (n > 64) {
      std::memcpy(out, in, n);
      return check && ControlChars(text) != 0;
    }
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, in + i, 8);
      std::memcpy(out + i, &w, 8);
      if (check) special |= SpecialBytes(w);
    }
    if (i < n) {  // the last word overlaps bytes copied already
      uint64_t w;
      std::memcpy(&w, in + n - 8, 8);
      std::memcpy(out + n - 8, &w, 8);
      if (check) special |= SpecialBytes(w);
    }
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, in, 4);
    std::memcpy(&b, in + n - 4, 4);
    std::memcpy(out, &a, 4);
    std::memcpy(out + n - 4, &b, 4);
    if (check) special = SpecialBytes(uint64_t{a} | uint64_t{b} << 32);
  } else {
    uint64_t w = 0x2020202020202020ull;  // blanks are plain
    for (size_t i = 0; i < n; ++i) {
      out[i] = in[i];
      w = (w << 8) | static_cast<unsigned char>(in[i]);
    }
    if (check) special = SpecialBytes(w);
  }
  return special != 0;
}

bool HasLineBreak(std::string_view text) { return (ControlChars(text) & kLineBreak) != 0; }
bool HasHighByte(std::string_view text) { return (ControlChars(text) & kHighByte) != 0; }

std::string LineBreakError(const std::string& file_name, const std::string& section, const std::string& ident) {
  return Format(ProgramWords("ini_LineBreakF", "Unable to write to %s: [%s] %s holds a line break"), file_name, section,
                ident);
}

// A line break would end the line and turn the rest into keys or sections of their own, and a
// blank put in its place would change the value: such a write is refused before anything is
// written, so every value reads back as it was given.
void CheckOneLine(const std::string& file_name, const std::string& section, const std::string& ident,
                  const std::string& value) {
  for (const std::string* text : {&section, &ident, &value})
    if (HasLineBreak(*text)) throw EIniFileException(LineBreakError(file_name, section, ident));
}

// Sets one key in the text; false when it held that value already.
bool SetKey(std::string& text, const std::string& sec, const std::string& key, const std::string& v) {
  SectionRef s;
  bool found = false;
  for (size_t pos = 0; !found && NextSection(text, pos, s); pos = s.body) found = SameText(s.name, sec);
  if (!found) {
    text.append("[").append(sec).append("]\r\n").append(key).append("=").append(v).append("\r\n");
    return true;
  }
  SectionRef following;
  const size_t end = NextSection(text, s.body, following) ? following.header : text.size();
  size_t insert_at = s.body;
  for (size_t pos = s.body; pos < end;) {
    const size_t next = NextLine(text, pos);
    const Line l = ParseLine(LineText(text, pos, next));
    if (l.kind == Line::kKey && SameText(l.name, key)) {
      if (l.value == v) return false;
      const std::string line = std::string(l.name) + "=" + v + "\r\n";
      text.replace(pos, next - pos, line);
      return true;
    }
    if (!TrimBlankView(l.text).empty()) insert_at = next;
    pos = next;
  }
  text.insert(insert_at, key + "=" + v + "\r\n");
  return true;
}

}  // namespace

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  WriteValues(section, {{ident, value}});
}

void TIniFile::WriteValues(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [ident, value] : values) CheckOneLine(file_name_, section, ident, value);
  const std::string sec = TrimBlank(section);
  store_->Modify(file_name_, [&](const View& v, std::string& out) {
    v.scratch.given_high_bytes = HasHighByte(section) || std::any_of(values.begin(), values.end(), [](const auto& kv) {
                                   return HasHighByte(kv.first) || HasHighByte(kv.second);
                                 });
    out.assign(v.text);
    bool changed = false;
    for (const auto& [ident, value] : values) changed = SetKey(out, sec, TrimBlank(ident), value) || changed;
    return changed;  // unchanged: no rewrite
  });
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& ident, int32_t def) const {
  int32_t v;
  return ParseInt32(ReadString(section, ident, ""), v) ? v : def;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int32_t value) {
  WriteString(section, ident, std::to_string(value));
}

bool TIniFile::ParseInteger(const std::string& text, int32_t& value) { return ParseInt32(text, value); }

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

double TIniFile::ReadFloat(const std::string& section, const std::string& ident, double def) const {
  double v;
  return TryStrToFloat(ReadString(section, ident, ""), v, CurrentFormatSettings().DecimalSeparator) ? v : def;
}

void TIniFile::WriteFloat(const std::string& section, const std::string& ident, double value) {
  WriteString(section, ident, FloatToStr(value, CurrentFormatSettings().DecimalSeparator));
}

void TIniFile::ReadSection(const std::string& section, TStringList& strings) const {
  strings.Clear();
  for (const std::string& n : store_->Read([&](const View& v) { return KeyNames(v, section); })) strings.Add(n);
}

void TIniFile::ReadSections(TStringList& strings) const {
  strings.Clear();
  const std::vector<std::string> names = store_->Read([](const View& v) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const SectionRef& s : v.sections)
      if (seen.insert(FoldedName(s.name)).second) out.emplace_back(s.name);
    return out;
  });
  for (const std::string& n : names) strings.Add(n);
}

void TIniFile::ReadSectionValues(const std::string& section, TStringList& strings) const {
  strings.Clear();
  // One pass over the section: each key's first line gives its value, as ReadString would find.
  const size_t max_chars = MaxValueChars();
  const std::vector<std::string> pairs = store_->Read([&](const View& v) {
    std::vector<std::string> out;
    const size_t i = FindSection(v, section);
    if (i == kNone) return out;
    std::unordered_set<std::string> seen;
    ForEachLine(v.text, v.sections[i].body, v.End(i), [&](const Line& l, size_t, size_t) {
      if (l.kind == Line::kKey && seen.insert(FoldedName(l.name)).second)
        out.push_back(std::string(l.name) + "=" + CutChars(Unquote(l.value), max_chars));
    });
    return out;
  });
  for (const std::string& p : pairs) strings.Add(p);
}

std::vector<std::pair<std::string, TIniFile::TKeyValues>> TIniFile::ReadAllSections() const {
  const size_t max_chars = MaxValueChars();
  return store_->Read([&](const View& v) {
    std::vector<std::pair<std::string, TKeyValues>> out;
    out.reserve(v.sections.size());
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < v.sections.size(); ++i) {
      out.emplace_back(std::string(v.sections[i].name), TKeyValues());
      TKeyValues& keys = out.back().second;
      seen.clear();
      ForEachLine(v.text, v.sections[i].body, v.End(i), [&](const Line& l, size_t, size_t) {
        if (l.kind == Line::kKey && seen.insert(FoldedName(l.name)).second)
          keys.emplace_back(std::string(l.name), CutChars(Unquote(l.value), max_chars));
      });
    }
    return out;
  });
}

TIniKeyNames::TIniKeyNames(std::span<const std::string_view> idents) {
  if (idents.size() > 32) throw std::logic_error("TIniKeyNames: more than 32 keys");
  std::unordered_set<std::string> seen;
  for (const std::string_view ident : idents) {
    const std::string_view key = TrimBlankView(ident);
    given_.emplace_back(ident);
    lines_.emplace_back(std::string(key) + "=");
    const unsigned chars = NameChars<'='>(key);
    high_bytes_ = high_bytes_ || (chars & kHighByte) != 0;
    if ((chars & (kLineBreak | kMarked)) != 0 || (!key.empty() && (key[0] == ';' || key[0] == '[')) ||
        !seen.insert(FoldedName(key)).second)
      plain_ = false;
  }
}

void TIniSections::Buffers::Clear() {
  used = 0;  // the bytes stay, to be written over without being filled first
  sections.clear();
  ident_lengths.clear();
  erase_text.clear();
  erase_ends.clear();
  erase_numbered.clear();
}

TIniSections::TIniSections(const TIniFile& file) : store_(file.store_) {
  store_->TakeSectionBuffers(b_);
  b_.Clear();
}

TIniSections::~TIniSections() {
  if (store_) store_->ReturnSectionBuffers(b_);
}

void TIniSections::Buffers::Grow(size_t n) { text.resize(std::max(used + n, text.size() * 2)); }

void TIniSections::Reserve(size_t sections, size_t bytes) {
  b_.sections.reserve(sections);
  if (b_.text.size() < bytes) b_.text.resize(bytes);
}

void TIniSections::Erase(std::string_view name) {
  b_.erase_text.append(TrimBlankView(name));
  b_.erase_ends.push_back(b_.erase_text.size());
}

void TIniSections::EraseNumbered(std::string_view prefix, int64_t count) {
  if (count <= 0) return;
  size_t blanks = 0;  // the name loses its leading blanks; the number follows the rest
  while (blanks < prefix.size() && IsBlank(prefix[blanks])) ++blanks;
  b_.erase_numbered.emplace_back(std::string(prefix.substr(blanks)), count);
}

void TIniSections::AddSection(std::string_view name) {
  const std::string_view trimmed = TrimBlankView(name);
  const unsigned chars = NameChars<']'>(trimmed);
  const bool name_break = (chars & kLineBreak) != 0, bracket = (chars & kMarked) != 0;
  high_bytes_ = high_bytes_ || (chars & kHighByte) != 0;
  if (!line_break_ && name_break) {
    line_break_ = line_break_in_section_ = true;
    line_break_section_ = std::string(name);
  } else {
    line_break_in_section_ = false;
  }
  // An error names the section as given.
  padded_name_ = trimmed.size() != name.size();
  header_like_ = header_like_ || bracket;
  if (padded_name_) given_name_ = std::string(name);
  keys_before_ = 0;
  if (!b_.sections.empty() && b_.sections.back().plain) {
    keys_before_ = std::min(b_.sections.back().keys, kFirstKeys);
    before_first_key_ = b_.sections.back().first_key;
  }
  turn_ ^= 1;
  as_before_ = true;
  Section& s = b_.sections.emplace_back();
  s.begin = b_.used;
  s.hash = NameHash(trimmed);
  s.name_length = static_cast<uint32_t>(trimmed.size());
  s.first_key = static_cast<uint32_t>(b_.ident_lengths.size());
  char* p = b_.Room(trimmed.size() + 4);
  *p++ = '[';
  CopyText<false>(p, trimmed);
  p += trimmed.size();
  p[0] = ']';
  p[1] = '\r';
  p[2] = '\n';
  s.end = b_.used;
  if (!idents_.empty()) idents_.clear();
}

bool TIniSections::AddKey(std::string_view ident, std::string_view value) {
  if (b_.sections.empty()) throw std::logic_error("TIniSections: a key before any section");
  Section& s = b_.sections.back();
  const unsigned in_value = ControlChars(value);
  const std::string_view key = TrimBlankView(ident);
  // A key that would not read back as itself takes the slow way, as does a name given twice.
  const unsigned chars = NameChars<'='>(key);
  const bool ident_break = (chars & kLineBreak) != 0, high = (chars & kHighByte) != 0;
  if ((chars & kMarked) != 0 || (!key.empty() && (key[0] == ';' || key[0] == '['))) s.plain = false;
  if (line_break_in_section_) {
    line_break_in_section_ = false;
    line_break_ident_ = std::string(ident);
  } else if (!line_break_ && ((in_value & kLineBreak) != 0 || ident_break)) {
    line_break_ = true;
    line_break_section_ = padded_name_ ? given_name_ : std::string(Name(s));
    line_break_ident_ = std::string(ident);
  }
  const std::string_view text = b_.Text();
  header_like_ = header_like_ || (!key.empty() && key[0] == '[');
  if (s.plain) {
    if (s.keys < kFirstKeys) {
      // The keys of the section before, in the same order and spelling, are known to differ.
      const uint32_t k = s.keys;
      const size_t* first_keys = first_keys_[turn_];
      as_before_ = as_before_ && k < keys_before_ && b_.ident_lengths[before_first_key_ + k] == key.size() &&
                   SameName(text.substr(first_keys_[turn_ ^ 1][k], key.size()), key);
      for (uint32_t j = 0; j < s.keys && s.plain && !as_before_; ++j)
        if (SameText(text.substr(first_keys[j], b_.ident_lengths[s.first_key + j]), key)) s.plain = false;
      first_keys_[turn_][s.keys] = text.size();
      if (s.keys + 1 == kFirstKeys && s.plain)
        for (uint32_t k = 0; k <= s.keys; ++k)
          idents_.insert(FoldedName(k < s.keys ? text.substr(first_keys[k], b_.ident_lengths[s.first_key + k]) : key));
    } else if (!idents_.insert(FoldedName(key)).second) {
      s.plain = false;
    }
  }
  b_.ident_lengths.push_back(static_cast<uint32_t>(key.size()));
  char* p = b_.Room(key.size() + value.size() + 3);
  std::memcpy(p, key.data(), key.size());
  p += key.size();
  *p++ = '=';
  std::memcpy(p, value.data(), value.size());
  p += value.size();
  p[0] = '\r';
  p[1] = '\n';
  s.end = b_.used;
  ++s.keys;
  high_bytes_ = high_bytes_ || (in_value & kHighByte) != 0 || high;
  return (in_value & kControlChar) != 0;
}

uint32_t TIniSections::AddSection(std::string_view name, const TIniKeyNames& keys,
                                  std::span<const std::string_view> values) {
  if (values.size() != keys.lines_.size()) throw std::logic_error("TIniSections: a value for each key");
  uint32_t controls = 0;
  uint32_t k = 0;
  // Keys that need a look in every section, and sections whose keys are looked up in a set,
  // take the general way.
  if (!keys.plain_ || keys.lines_.size() >= kFirstKeys) {
    AddSection(name);
    for (const std::string_view value : values) {
      if (AddKey(keys.given_[k], value)) controls |= uint32_t{1} << k;
      ++k;
    }
    return controls;
  }
  AddSection(name);
  if (keys.lines_.empty()) return 0;
  if (line_break_in_section_) {
    line_break_in_section_ = false;
    line_break_ident_ = keys.given_[0];
  }
  size_t bytes = 0;
  for (const std::string_view value : values) bytes += keys.lines_[k++].size() + value.size() + 2;
  const size_t start = b_.used;
  char* const lines = b_.Room(bytes);
  char* p = lines;
  Section& s = b_.sections.back();
  size_t* const first_keys = first_keys_[turn_];
  k = 0;
  for (const std::string_view value : values) {
    const std::string& line = keys.lines_[k];
    first_keys[k] = start + static_cast<size_t>(p - lines);
    b_.ident_lengths.push_back(static_cast<uint32_t>(line.size() - 1));  // without the "="
    CopyText<false>(p, line);
    p += line.size();
    if (CopyText<true>(p, value)) {
      const unsigned in_value = ControlChars(value);
      if ((in_value & kControlChar) != 0) controls |= uint32_t{1} << k;
      if (!line_break_ && (in_value & kLineBreak) != 0) {
        line_break_ = true;
        line_break_section_ = padded_name_ ? given_name_ : std::string(Name(s));
        line_break_ident_ = keys.given_[k];
      }
      high_bytes_ = high_bytes_ || (in_value & kHighByte) != 0;
    }
    p += value.size();
    p[0] = '\r';
    p[1] = '\n';
    p += 2;
    ++k;
  }
  s.end = b_.used;
  s.keys = k;
  high_bytes_ = high_bytes_ || keys.high_bytes_;
  // A key added next to this section is compared with all of these.
  as_before_ = false;
  return controls;
}

namespace {

using TKeyViews = std::vector<std::pair<std::string_view, std::string_view>>;

// Sets the keys of one section's lines (header excluded) as SetKey would one after the other:
// the first key of a name takes the value, a new key goes after the last line that is not
// blank.
void SetKeysOfSection(std::vector<std::string>& body, const TKeyViews& keys) {
  size_t insert_at = 0;
  for (size_t i = 0; i < body.size(); ++i)
    if (!TrimBlankView(body[i]).empty()) insert_at = i + 1;
  std::vector<std::string> added;
  // The key lines by folded name: (an added line?, its index).
  std::unordered_map<std::string, std::pair<bool, size_t>> index;
  for (size_t i = 0; i < body.size(); ++i)
    if (const Line l = ParseLine(body[i]); l.kind == Line::kKey) index.emplace(FoldedName(l.name), std::pair(false, i));
  for (const auto& [key, v] : keys) {
    if (const auto it = index.find(FoldedName(key)); it != index.end()) {
      std::string& text = it->second.first ? added[it->second.second] : body[it->second.second];
      const Line l = ParseLine(text);
      if (l.value != v) text = std::string(l.name) + "=" + std::string(v);
      continue;
    }
    added.push_back(std::string(key) + "=" + std::string(v));
    if (const Line l = ParseLine(added.back()); l.kind == Line::kKey)
      index.emplace(FoldedName(l.name), std::pair(true, added.size() - 1));
  }
  body.insert(body.begin() + static_cast<std::ptrdiff_t>(insert_at), std::make_move_iterator(added.begin()),
              std::make_move_iterator(added.end()));
}

// True for prefix and a number below count in decimal digits, as EraseNumbered names them: no
// sign, no leading zero.
bool IsNumberedName(std::string_view name, std::string_view prefix, int64_t count) {
  // Nineteen digits fit in 64 bits unsigned; twenty make a number beyond any count.
  if (name.size() <= prefix.size() || name.size() - prefix.size() > 19) return false;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.size() > 1 && digits[0] == '0') return false;
  uint64_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n < static_cast<uint64_t>(count) && SameName(name.substr(0, prefix.size()), prefix);
}

}  // namespace

void TIniFile::ReplaceSections(const std::vector<std::string>& erase,
                               const std::vector<std::pair<std::string, TKeyValues>>& write) {
  TIniSections sections(*this);
  for (const std::string& e : erase) sections.Erase(e);
  for (const auto& [section, values] : write) {
    sections.AddSection(section);
    for (const auto& [ident, value] : values) sections.AddKey(ident, value);
  }
  ReplaceSections(std::move(sections));
}

void TIniFile::ReplaceSections(TIniSections&& write) {
  if (write.line_break_)
    throw EIniFileException(LineBreakError(file_name_, write.line_break_section_, write.line_break_ident_));
  const auto& ws = write.b_.sections;
  const std::string_view wtext = write.b_.Text();
  // A section of write named again takes the keys of both; rare, so kept aside.
  std::unordered_map<size_t, std::vector<size_t>> more;  // the first -> the later ones of its name
  std::unordered_set<size_t> later;
  // The keys of a section of write and of the later ones of its name.
  auto keys_of = [&](size_t first) {
    TKeyViews keys;
    std::vector<size_t> all = {first};
    if (const auto it = more.find(first); it != more.end()) all.insert(all.end(), it->second.begin(), it->second.end());
    for (size_t i : all) {
      const TIniSections::Section& s = ws[i];
      size_t pos = s.begin + s.name_length + 4;
      for (uint32_t k = 0; k < s.keys; ++k) {
        const size_t next = NextLine(wtext, pos);
        const std::string_view line = LineText(wtext, pos, next);
        const size_t ident_length = write.b_.ident_lengths[s.first_key + k];
        keys.emplace_back(line.substr(0, ident_length), line.substr(ident_length + 1));
        pos = next;
      }
    }
    return keys;
  };
  auto append_lines = [](std::string& out, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) out.append(l).append("\r\n");
  };

  store_->Modify(file_name_, [&](const View& v, std::string& out) {
    v.scratch.given_high_bytes = write.high_bytes_;
    // Names of write whose bits are set twice may be written twice: only those are compared.
    NameBits written(v.scratch.written_bits), twice(v.scratch.twice_bits);
    size_t twice_count = 0;
    for (const TIniSections::Section& s : ws) {
      if (const size_t bit = NameBits::Bit(s.hash); written.Set(bit)) {
        twice.Set(bit);
        ++twice_count;
      }
    }
    if (twice_count != 0) {
      NameTable seen(v.scratch.written, 2 * twice_count);
      for (size_t i = 0; i < ws.size(); ++i) {
        const std::string_view name = write.Name(ws[i]);
        if (!twice.Test(NameBits::Bit(ws[i].hash))) continue;
        if (const size_t first = seen.Insert(name, ws[i].hash, i); first != i) {
          more[first].push_back(i);
          later.insert(i);
        }
      }
    }
    // The first section of write of a name, found only for kept sections whose bit is set.
    std::optional<NameTable> first_of;
    auto find_written = [&](std::string_view name) {
      const uint64_t hash = NameHash(name);
      if (!written.Test(NameBits::Bit(hash))) return kNone;
      if (!first_of) {
        first_of.emplace(v.scratch.written, ws.size());
        for (size_t i = 0; i < ws.size(); ++i) first_of->Insert(write.Name(ws[i]), ws[i].hash, i);
      }
      return first_of->Find(name, hash);
    };
    // The sections to erase mostly come in the file's order: each is tried after the one found
    // last before all of them are looked up.
    const size_t erase_count = write.b_.erase_ends.size();
    std::optional<NameTable> erased;
    size_t next_erased = 0;
    auto is_erased = [&](std::string_view name) {
      for (const auto& [prefix, count] : write.b_.erase_numbered)
        if (IsNumberedName(name, prefix, count)) return true;
      if (next_erased < erase_count && SameName(write.ErasedName(next_erased), name)) {
        ++next_erased;
        return true;
      }
      if (!erased) {
        erased.emplace(v.scratch.erased, erase_count);
        for (size_t i = 0; i < erase_count; ++i) erased->Insert(write.ErasedName(i), i);
      }
      const size_t found = erased->Find(name);
      if (found == kNone) return false;
      next_erased = found + 1;
      return true;
    };
    // Erased sections go; the first kept section of a name in write takes its keys in place.
    std::vector<uint8_t>& dropped = v.scratch.dropped;
    dropped.assign(v.sections.size(), 0);
    std::unordered_map<size_t, size_t> in_place;  // file section -> first section of write
    std::unordered_set<size_t> placed;
    // New sections take the place of the first erased one, so rewriting keeps the file's order.
    size_t insert_at = kNone;
    for (size_t i = 0; i < v.sections.size(); ++i) {
      if (is_erased(v.sections[i].name)) {
        dropped[i] = 1;
        if (insert_at == kNone) insert_at = i;
        continue;
      }
      if (const size_t first = find_written(v.sections[i].name); first != kNone && placed.insert(first).second)
        in_place.emplace(i, first);
    }
    // Every section of the file goes and every one of write is new and written as it stands:
    // the new text is write's text, taken over.
    const bool whole = later.empty() && placed.empty() &&
                       std::all_of(dropped.begin(), dropped.end(), [](uint8_t d) { return d != 0; }) &&
                       (v.sections.empty() ? v.text.empty() : v.sections.front().header == 0) &&
                       std::all_of(ws.begin(), ws.end(), [](const TIniSections::Section& s) { return s.plain; });
    // Mostly the one or the other: more would take fresh memory on every rewrite.
    if (!whole) {
      out.clear();
      out.reserve(std::max(v.text.size(), wtext.size()));
    }
    size_t copied = 0;  // the old text before this is in out or dropped
    auto copy_to = [&](size_t pos) {
      out.append(v.text.substr(copied, pos - copied));
      copied = pos;
    };
    // Each section of the new text where it lands, in order.
    auto& placed_at = v.scratch.placed;
    placed_at.clear();
    auto place_new = [&](const TIniSections::Section& s, size_t at) {
      placed_at.push_back({at, at + s.name_length + 4, at + 1, s.name_length});
    };
    auto place_kept = [&](const SectionRef& s) {
      const size_t at = out.size() + (s.header - copied);  // after what is still to copy
      placed_at.push_back(
          {at, at + (s.body - s.header), at + static_cast<size_t>(s.name.data() - &v.text[s.header]), s.name.size()});
    };
    auto add_new_sections = [&] {
      // Plain sections are written as they stand, neighbours in one piece.
      size_t run_begin = 0, run_end = 0;
      for (size_t i = 0; i < ws.size(); ++i) {
        if ((!later.empty() && later.count(i) != 0) || (!placed.empty() && placed.count(i) != 0)) continue;
        const TIniSections::Section& s = ws[i];
        if (s.plain && (more.empty() || more.count(i) == 0)) {
          if (s.begin != run_end) {
            out.append(wtext.substr(run_begin, run_end - run_begin));
            run_begin = s.begin;
          }
          place_new(s, out.size() + (s.begin - run_begin));
          run_end = s.end;
          continue;
        }
        out.append(wtext.substr(run_begin, run_end - run_begin));
        run_begin = run_end = 0;
        place_new(s, out.size());
        out.append(wtext.substr(s.begin, s.name_length + 4));
        std::vector<std::string> body;
        SetKeysOfSection(body, keys_of(i));
        append_lines(out, body);
      }
      out.append(wtext.substr(run_begin, run_end - run_begin));
    };
    if (whole) {
      for (const TIniSections::Section& s : ws) place_new(s, s.begin);
      write.b_.text.resize(write.b_.used);
      out.swap(write.b_.text);
      v.scratch.all_placed = !write.header_like_;
      return true;
    }
    for (size_t i = 0; i < v.sections.size(); ++i) {
      const SectionRef& s = v.sections[i];
      if (i == insert_at) {
        copy_to(s.header);
        add_new_sections();
      }
      if (dropped[i] != 0) {
        copy_to(s.header);
        copied = v.End(i);
        continue;
      }
      place_kept(s);
      if (in_place.empty()) continue;
      const auto target = in_place.find(i);
      if (target == in_place.end()) continue;
      copy_to(s.body);
      std::vector<std::string> body;
      ForEachLine(v.text, s.body, v.End(i), [&](const Line& l, size_t, size_t) { body.emplace_back(l.text); });
      SetKeysOfSection(body, keys_of(target->second));
      append_lines(out, body);
      copied = v.End(i);
    }
    copy_to(v.text.size());
    if (insert_at == kNone) add_new_sections();
    v.scratch.all_placed = !write.header_like_;
    return true;
  });
}

size_t TIniFile::SectionCount() const {
  return store_->Read([](const View& v) { return v.sections.size(); });
}

void TIniFile::EraseSection(const std::string& section) {
  const std::string_view sec = TrimBlankView(section);
  store_->Modify(file_name_, [&](const View& v, std::string& out) {
    out.clear();
    bool changed = false;
    size_t copied = 0;
    for (size_t i = 0; i < v.sections.size(); ++i) {
      if (!SameText(v.sections[i].name, sec)) continue;
      out.append(v.text.substr(copied, v.sections[i].header - copied));
      copied = v.End(i);
      changed = true;
    }
    out.append(v.text.substr(copied));
    return changed;
  });
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  const std::string_view key = TrimBlankView(ident);
  store_->Modify(file_name_, [&](const View& v, std::string& out) {
    const size_t i = FindSection(v, section);
    if (i == kNone) return false;
    out.clear();
    bool changed = false;
    size_t copied = 0;
    ForEachLine(v.text, v.sections[i].body, v.End(i), [&](const Line& l, size_t pos, size_t next) {
      if (l.kind != Line::kKey || !SameText(l.name, key)) return;
      out.append(v.text.substr(copied, pos - copied));
      copied = next;
      changed = true;
    });
    out.append(v.text.substr(copied));
    return changed;
  });
}

void TIniFile::Update(const std::function<void()>& store) { RunUpdate(store, true); }

void TIniFile::UpdateWithoutWriting(const std::function<void()>& store) { RunUpdate(store, false); }

void TIniFile::RunUpdate(const std::function<void()>& store, bool keep) {
  if (!store_->BeginUpdate()) {
    store();
    return;
  }
  try {
    store();
  } catch (...) {
    store_->EndUpdate(file_name_, false);
    throw;
  }
  store_->EndUpdate(file_name_, keep);
}

bool TIniFile::SectionExists(const std::string& section) const {
  return store_->Read([&](const View& v) { return !KeyNames(v, section).empty(); });
}

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const {
  return store_->Read([&](const View& v) {
    Line l;
    return FindKey(v, section, ident, l);
  });
}

}  // namespace qv
