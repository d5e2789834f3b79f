/*
 * Holds the archive's process-wide settings and resets them to defaults, and provides the helpers
 * that settings and user screens share. Pen and pointer styles are integer indexes into two fixed
 * tables that give a stored name and a resource key for the caption. Other helpers test whether a
 * file name can be created in a folder, format date stamps, apply the password rules, reject
 * stored fields with control characters, and list a name's characters outside Windows-1252.
 * Messages go to the dialog callback, or to the diagnose log if there is none.
 */
#include "archive/archive_globals.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <ostream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/msg_handler.h"
#include "base/res_string.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text_encoding.h"
#include "platform/rtl/text_utils.h"

namespace qv {

std::string ArchiveIniFile;
// Read through Get and written through operator=, both under the object's mutex, so other threads
// can use it.
TSharedText ArchiveDataPath;
std::string UsersFile;
bool UseWinLogon = false;
bool PwdOnStartup = true;
bool PwdOnSign = true;
bool SendEmailOnAlarmOffline = false;
bool UseInactTimer = false;
int32_t InactInterval = 5;
bool RelogonPending = false;
bool RelogonActive = false;

namespace {

// Name is what the settings store; Caption is a resource key passed to LoadResString.
struct TStyleName {
  const char* Name;
  const char* Caption;
};

// A pen style's value is its index here; names are matched exactly, case included.
constexpr std::array<TStyleName, 7> PenStyles{{{"solid", "ps_Solid"},
                                               {"dash", "ps_Dash"},
                                               {"dot", "ps_Dot"},
                                               {"dashdot", "ps_DashDot"},
                                               {"dashdotdot", "ps_DashDotDot"},
                                               {"clear", "ps_Clear"},
                                               {"insideframe", "ps_InsideFrame"}}};
// Out-of-range pen styles show as "unknown", but NameToPenStyle does not know that name and gives
// 0, so 9 is written back as solid.
constexpr TStyleName UnknownPenStyle{"unknown", "ps_Unknown"};

// No unknown entry: out-of-range values and unknown names both fall back to the last entry,
// SmallDot.
constexpr std::array<TStyleName, 9> PointerStyles{{{"Rectangle", "ps_Rectangle"},
                                                   {"Circle", "ps_Circle"},
                                                   {"Triangle", "ps_Triangle"},
                                                   {"DownTriangle", "ps_DownTriangle"},
                                                   {"Cross", "ps_Cross"},
                                                   {"DiagCross", "ps_DiagCross"},
                                                   {"Star", "ps_Star"},
                                                   {"Diamond", "ps_Diamond"},
                                                   {"SmallDot", "ps_SmallDot"}}};

const TStyleName& PenStyleEntry(int32_t style) {
  // The range check comes before the cast, so a negative style cannot wrap to a huge size_t index.
  return style >= 0 && style < static_cast<int32_t>(PenStyles.size()) ? PenStyles[static_cast<size_t>(style)]
                                                                      : UnknownPenStyle;
}

const TStyleName& PointerStyleEntry(int32_t style) {
  return style >= 0 && style < static_cast<int32_t>(PointerStyles.size()) ? PointerStyles[static_cast<size_t>(style)]
                                                                          : PointerStyles.back();
}

}  // namespace

// The argument is taken by value and only moved under the lock, so any copy is made outside it.
TSharedText& TSharedText::operator=(std::string text) {
  std::lock_guard lock(mutex_);
  text_ = std::move(text);
  return *this;
}

// Returns a copy made under the lock, so later assignments do not change the caller's string.
std::string TSharedText::Get() const {
  std::lock_guard lock(mutex_);
  return text_;
}

std::ostream& operator<<(std::ostream& out, const TSharedText& text) { return out << text.Get(); }

// Defaults match the initializers above for the variables defined in this file.
void ResetArchiveGlobals() {
  ArchiveIniFile.clear();
  ArchiveDataPath.clear();
  UsersFile.clear();
  UseWinLogon = false;
  PwdOnStartup = true;
  PwdOnSign = true;
  SendEmailOnAlarmOffline = false;
  SendEmailOnAlarmRecorder = false;
  AlwaysSendAlarmEmail = false;
  SendAlarmEmailInterval = 15.0 / 1440.0;
  LastAlarmMailTime = 0.0;
  UseInactTimer = false;
  InactInterval = 5;
  RelogonPending = false;
  RelogonActive = false;
  DisconnectOnDevChange = true;
  ChangeSubject.clear();
  ChangeDetails.clear();
}

std::string PenStyleToName(int32_t style) { return PenStyleEntry(style).Name; }

// An unknown name gives 0, the "solid" entry.
int32_t NameToPenStyle(const std::string& name) {
  for (size_t i = 0; i < PenStyles.size(); ++i)
    if (name == PenStyles[i].Name) return static_cast<int32_t>(i);
  return 0;
}

std::string PenStyleCaption(int32_t style) { return LoadResString(PenStyleEntry(style).Caption); }

std::string PointerStyleToName(int32_t style) { return PointerStyleEntry(style).Name; }

int32_t NameToPointerStyle(const std::string& name) {
  for (size_t i = 0; i < PointerStyles.size(); ++i)
    if (name == PointerStyles[i].Name) return static_cast<int32_t>(i);
  return static_cast<int32_t>(PointerStyles.size() - 1);
}

std::string PointerStyleCaption(int32_t style) { return LoadResString(PointerStyleEntry(style).Caption); }

// Cuts at the last dot anywhere in the string: "a.b.txt" gives "a.b", ".profile" gives "", and
// "dir.x/file" gives "dir".
std::string StripFileExt(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Returns 0 if the name can be created, otherwise an errno value. The explicit length 3 puts the
// NUL character into the set of rejected characters.
int FileCreationError(const std::string& folder, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
    return EINVAL;
  std::string dir = folder;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // The limit is checked against the trial name, so with a 255-byte limit the name may have at
  // most 251 bytes.
  const std::string trial_name = name + ".tmp";
  // The name's length as this folder's file system limits it.
  errno = 0;
  // pathconf returns -1 without setting errno when there is no limit, which is why errno is
  // cleared first.
  const long max = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  if (max < 0 && errno != 0) return errno;
  // A result of 0 is treated as no limit.
  if (max > 0 && trial_name.size() > static_cast<size_t>(max)) return ENAMETOOLONG;
  // An unnamed file tries the folder itself: nothing of the trial can outlive it, whenever the
  // program ends. Such file systems take every name that passed the checks above.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  // These errors mean the unnamed-file flag is not supported here, so the named trial follows.
  // Other failures, such as EACCES or ENOENT, are returned at once.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  // A file system without unnamed files may refuse characters: a trial file under the name.
  // O_EXCL: a file of that name that is already there is not ours to delete, but it shows that
  // the name can be created (a trial left by a program that was killed among them).
  const std::string trial = dir + trial_name;
  fd = ::open(trial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    struct stat st {};
    // lstat is used so that a symbolic link with the trial's name does not count as an existing
    // regular file.
    return err == EEXIST && ::lstat(trial.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 0 : err;
  }
  ::close(fd);
  // Even after a successful create, a failed unlink is reported as that error.
  return ::unlink(trial.c_str()) == 0 ? 0 : errno;
}

bool IsCreatableFileName(const std::string& folder, const std::string& name) {
  return FileCreationError(folder, name) == 0;
}

// Short date, a space, then long time, both in the current format settings.
std::string DateTimeText(TDateTime time) {
  const TFormatSettings& settings = CurrentFormatSettings();
  return FormatDateTime(settings.ShortDateFormat, time, settings) + " " +
         FormatDateTime(settings.LongTimeFormat, time, settings);
}

std::string DateStamp(TDateTime time) {
  uint16_t year = 0, month = 0, day = 0;
  DecodeDate(time, year, month, day);
  char text[16];
  // Year unpadded, then month and day padded to two digits, with no separators; 16 bytes leave
  // room for any 16-bit year.
  std::snprintf(text, sizeof text, "%u%02u%02u", unsigned{year}, unsigned{month}, unsigned{day});
  return text;
}

// Rules: at least 6 Windows-1252 characters, no space, not equal to the user id byte for byte, and
// no run of four equal characters. "aaab12" passes; "aaaab1" fails.
bool IsValidPassword(const std::string& user_id, const std::string& password) {
  // Counted in characters as the users file stores them (one Windows-1252 byte each).
  const std::string chars = Utf8ToCp1252(password);
  if (chars.size() < 6 || password == user_id || chars.find(' ') != std::string::npos) return false;
  size_t run = 1;
  for (size_t i = 1; i < chars.size(); ++i) {
    run = chars[i] == chars[i - 1] ? run + 1 : 1;
    if (run >= 4) return false;
  }
  return true;
}

std::string FieldControlCharText(const std::string& field) {
  return LoadResString("DY_FieldControlChar") + " " + field;
}

// The value is only tested; the message names the place as "file [field]".
void CheckStoredField(const std::string& file, const std::string& field, const std::string& value) {
  if (HasControlCharacter(value)) throw EStoredFieldError(FieldControlCharText(file + " [" + field + "]"));
}

// Each qualifying character is listed once, in order of first appearance.
std::string TrailAmbiguousChars(const std::string& name) {
  std::string chars;
  for (size_t i = 0; i < name.size();) {
    // A letter with its accents, as the name shows it.
    const size_t len = CharacterLength(name, i);
    const std::string ch = name.substr(i, len);
    i += len;
    // The test keeps '?' and any character that CharsOutsideCp1252 returns whole.
    if ((ch == "?" || CharsOutsideCp1252(ch) == ch) && chars.find(ch) == std::string::npos) chars += ch;
  }
  return chars;
}

std::string TrailAmbiguousNameText(const std::string& name, const std::string& chars) {
  return Format(LoadResString("DY_NameTrailCharsF"), name, chars);
}

namespace {

// If neither the dialog callback nor the handler is set, the message is dropped.
void ArchiveMessageBox(const std::string& text, TMsgDlgType type) {
  if (MsgDialogProc) {
    MsgDialogProc(text, type, mbOK, 0, mbDialogDefault);
  } else if (MsgHandler) {
    MsgHandler->WriteDiagnose(text);
  }
}

}  // namespace

void ArchiveErrorBox(const std::string& text) { ArchiveMessageBox(text, TMsgDlgType::mtError); }

void ArchiveInfoBox(const std::string& text) { ArchiveMessageBox(text, TMsgDlgType::mtInformation); }

}  // namespace qv
