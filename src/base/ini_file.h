#pragma once
// INI files with the semantics of the platform's profile calls: sections and keys are found
// ignoring case, the first match wins, names and values are trimmed and one pair of surrounding
// quotes is removed on read. Every write reaches the disk at once through an atomic rewrite that
// keeps every other line, or, inside Update, together with the update's other writes when it
// ends. All objects on one file, in any thread, share one cached copy that is re-read when the
// file changes on disk, so they see each other's writes.
//
// Text is UTF-8 with CR LF lines; a line that is not valid UTF-8 is read as Windows-1252.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"

namespace qv {

// A write the file refused: the message names the file and the reason in the language in use;
// Reason() is the reason alone, for a caller that names the file the user knows (a store that
// writes through a file of its own beside it).
class EIniFileException : public Exception {
public:
  explicit EIniFileException(std::string message, std::string reason = "")
      : Exception(std::move(message)), reason_(std::move(reason)) {}
  std::string ClassName() const override { return "EIniFileException"; }
  const std::string& Reason() const { return reason_; }

private:
  std::string reason_;
};

class IniStore;
class TIniFile;

// Key names that many sections share, trimmed and looked at once for all of them, so that a
// long list of alike sections does not look at its key names again for every section.
class TIniKeyNames {
public:
  TIniKeyNames(std::initializer_list<std::string_view> idents)
      : TIniKeyNames(std::span<const std::string_view>(idents.begin(), idents.size())) {}
  explicit TIniKeyNames(std::span<const std::string_view> idents);

private:
  friend class TIniSections;
  std::vector<std::string> given_;  // as given, for errors
  std::vector<std::string> lines_;  // trimmed and followed by "=", as each key's line starts
  // Each reads back as the key it is and no name repeats (case ignored); no line break.
  bool plain_ = true;
  bool high_bytes_ = false;
};

// The sections to erase and the sections with their keys to write in one ReplaceSections, kept
// as the lines they become in one buffer, so that a list of many sections costs no memory of its
// own per section or key. Names are trimmed; a line break in a name or value is kept to be
// refused by ReplaceSections.
class TIniSections {
public:
  TIniSections() = default;
  // Takes the memory of the file's last rewrite, so that rewriting a long file again takes no
  // fresh memory, which costs more than the rewrite itself.
  explicit TIniSections(const TIniFile& file);
  ~TIniSections();
  TIniSections(const TIniSections&) = delete;
  TIniSections& operator=(const TIniSections&) = delete;

  void Reserve(size_t sections, size_t bytes);
  // Every section of that name is removed first.
  void Erase(std::string_view name);
  // The same for the names prefix0, prefix1 ... up to the number count - 1, as a list numbered
  // from 0 names its sections: without a name of its own per section.
  void EraseNumbered(std::string_view prefix, int64_t count);
  // Starts a section: the keys added next are its own.
  void AddSection(std::string_view name);
  // Answers whether the value holds a control character (a tab, DEL, a line break), so that a
  // caller whose fields refuse them needs no second look at each value.
  bool AddKey(std::string_view ident, std::string_view value);
  // A section with one value for each of keys, in their order, as AddSection and an AddKey for
  // each would add it. Answers which values hold a control character: bit i for value i.
  uint32_t AddSection(std::string_view name, const TIniKeyNames& keys, std::span<const std::string_view> values);
  uint32_t AddSection(std::string_view name, const TIniKeyNames& keys, std::initializer_list<std::string_view> values) {
    return AddSection(name, keys, std::span<const std::string_view>(values.begin(), values.size()));
  }

private:
  friend class TIniFile;
  friend class IniStore;
  struct Section {
    size_t begin = 0;   // the header line in text
    size_t end = 0;     // after its last key line
    uint64_t hash = 0;  // of the name, ignoring case
    uint32_t name_length = 0;
    uint32_t first_key = 0;  // in ident_lengths
    uint32_t keys = 0;
    // Its lines can be written as they stand: no key name repeats (case ignored) and each
    // reads back as the key it was given.
    bool plain = true;
  };
  struct Buffers {
    // "[name]" and "ident=value" lines, each ended by CR LF, in the first used bytes of text.
    std::string text;
    size_t used = 0;
    std::vector<Section> sections;
    std::vector<uint32_t> ident_lengths;  // per key line, in order
    std::string erase_text;               // the names to erase, one after the other
    std::vector<size_t> erase_ends;       // where each ends in erase_text
    // The numbered names to erase: prefix, and the numbers below count.
    std::vector<std::pair<std::string, int64_t>> erase_numbered;
    void Clear();
    std::string_view Text() const { return std::string_view(text).substr(0, used); }
    // n more bytes at the end of the lines.
    char* Room(size_t n) {
      if (used + n > text.size()) Grow(n);
      char* p = text.data() + used;
      used += n;
      return p;
    }
    void Grow(size_t n);
  };
  std::string_view Name(const Section& s) const { return std::string_view(b_.text).substr(s.begin + 1, s.name_length); }
  std::string_view ErasedName(size_t i) const {
    const size_t begin = i == 0 ? 0 : b_.erase_ends[i - 1];
    return std::string_view(b_.erase_text).substr(begin, b_.erase_ends[i] - begin);
  }

  Buffers b_;
  std::shared_ptr<IniStore> store_;  // takes the buffers back
  // Where the first keys of the last section and of the section before start in text, for
  // finding a name given twice (the two rows take turns); the folded names of a longer section.
  static constexpr uint32_t kFirstKeys = 8;
  size_t first_keys_[2][kFirstKeys] = {};
  uint32_t turn_ = 0;  // the row of the last section
  // The keys of the section before when it had no name twice, with the first of their lengths
  // in ident_lengths, and whether the last section's keys so far are the same as its first ones.
  uint32_t keys_before_ = 0;
  uint32_t before_first_key_ = 0;
  bool as_before_ = false;
  std::unordered_set<std::string> idents_;
  // A line that reads back as another section's header, or a header whose name reads back
  // shorter: the written text is then looked through again for its sections.
  bool header_like_ = false;
  bool high_bytes_ = false;   // a name or value holds a byte above 127
  bool padded_name_ = false;  // the last section's name as given had blanks around it
  std::string given_name_;    // then that name
  // The first name or value with a line break: the section as given and the key.
  bool line_break_ = false;
  bool line_break_in_section_ = false;  // the section's name: the next key of it is named
  std::string line_break_section_, line_break_ident_;
};

class TIniFile {
public:
  // A name without a folder is taken from ExePath. When the file does not exist, a file whose
  // name differs only in case is used instead.
  explicit TIniFile(const std::string& file_name);
  virtual ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return file_name_; }

  // Values are cut at 2047 characters.
  virtual std::string ReadString(const std::string& section, const std::string& ident, const std::string& def) const;
  // Raises EIniFileException, naming the file and the reason, when the file cannot be written,
  // and, with nothing written, when the section, the name or the value holds a line break.
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  // Several keys of one section (name, value) in one rewrite of the file, so that they reach the
  // disk together or not at all.
  void WriteValues(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values);
  // Decimal, "$1F" or "0x1F"; anything else, or a number outside 32 bits, gives Default.
  int32_t ReadInteger(const std::string& section, const std::string& ident, int32_t def) const;
  void WriteInteger(const std::string& section, const std::string& ident, int32_t value);
  bool ReadBool(const std::string& section, const std::string& ident, bool def) const;
  // The integer text ReadInteger accepts, for values taken from ReadAllSections.
  static bool ParseInteger(const std::string& text, int32_t& value);
  void WriteBool(const std::string& section, const std::string& ident, bool value);
  // The locale's decimal separator; Default when the text is no number.
  double ReadFloat(const std::string& section, const std::string& ident, double def) const;
  void WriteFloat(const std::string& section, const std::string& ident, double value);

  // Key names, section names and "Name=Value" lines, in file order and stored spelling; each
  // name once. The list is cleared first.
  void ReadSection(const std::string& section, TStringList& strings) const;
  void ReadSections(TStringList& strings) const;
  void ReadSectionValues(const std::string& section, TStringList& strings) const;
  // Every section with its keys (first line of each key, unquoted and cut as ReadString does),
  // in file order, in one pass: for files of many sections.
  using TKeyValues = std::vector<std::pair<std::string, std::string>>;
  std::vector<std::pair<std::string, TKeyValues>> ReadAllSections() const;
  // The number of section lines, each counted.
  size_t SectionCount() const;
  // Removes the sections named in erase, then sets the keys of the sections in write (a new
  // section takes the place of the first erased one, or goes to the end), all in one rewrite of
  // the file. Line breaks are refused as by
  // WriteString.
  void ReplaceSections(const std::vector<std::string>& erase,
                       const std::vector<std::pair<std::string, TKeyValues>>& write);
  // The same with the sections to erase and to write in one list. When the new file is the
  // list's lines as they stand, their text is taken over instead of copied.
  void ReplaceSections(TIniSections&& sections);
  // Removes every section of that name with all its lines.
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& ident);
  // Writes are on disk already.
  void UpdateFile() {}
  // Runs store with the writes of this thread to the file, through any object on it, held back,
  // and writes them in one rewrite when store returns: a store of many keys rewrites the file
  // once instead of once per key. When store raises, or the rewrite fails (raising the error
  // that names the file and the reason), they are dropped and the file stays as it was. Reads
  // meanwhile see them, and a write of another thread meanwhile writes them along with its own.
  // An update inside another one on the same file joins it. In a TAtomicRewriteSet of the
  // thread, the rewrite waits beside the file for the set's commit.
  void Update(const std::function<void()>& store);
  // The same, but what store wrote is dropped when it returns, so that the file stays as it is:
  // for bringing values in memory back to what the file holds.
  void UpdateWithoutWriting(const std::function<void()>& store);
  // True when the section holds at least one key.
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& ident) const;

protected:
  // The characters a read value keeps; the rest is cut.
  virtual size_t MaxValueChars() const;
  std::string ReadValue(const std::string& section, const std::string& ident, const std::string& def,
                        size_t max_chars) const;

private:
  friend class TIniSections;
  void RunUpdate(const std::function<void()>& store, bool keep);
  std::string file_name_;
  std::shared_ptr<IniStore> store_;
};

}  // namespace qv
