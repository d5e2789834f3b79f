#pragma once
// The archive's settings globals with their start-up defaults, the pen- and pointer-style
// names, the file-name and time-stamp helpers, the password rule and the archive's error box.
// The options the recorder's worker reads (SendEmailOnAlarmRecorder, AlwaysSendAlarmEmail,
// SendAlarmEmailInterval, LastAlarmMailTime), DisconnectOnDevChange and the change details live
// in base/archive_hooks.h because the logger side uses them too.
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>

#include "base/archive_hooks.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"

namespace qv {

// A text that other threads read while the main thread may set it: each read is a whole copy
// taken under its lock, so no reader ever sees half of a change.
class TSharedText {
public:
  TSharedText() = default;
  TSharedText(const TSharedText&) = delete;
  TSharedText& operator=(const TSharedText&) = delete;
  TSharedText& operator=(std::string text);
  std::string Get() const;
  operator std::string() const { return Get(); }
  bool empty() const { return Get().empty(); }
  void clear() { *this = std::string(); }

  friend std::string operator+(const TSharedText& a, const std::string& b) { return a.Get() + b; }
  friend std::string operator+(const TSharedText& a, const char* b) { return a.Get() + b; }
  friend std::string operator+(const std::string& a, const TSharedText& b) { return a + b.Get(); }
  friend std::string operator+(const char* a, const TSharedText& b) { return a + b.Get(); }
  friend bool operator==(const TSharedText& a, const std::string& b) { return a.Get() == b; }
  friend std::ostream& operator<<(std::ostream& out, const TSharedText& text);

private:
  mutable std::mutex mutex_;  // guards text_; taken alone, never while holding another lock
  std::string text_;
};

extern std::string ArchiveIniFile;  // full name of the archive settings file
// The archive data folder, ending in "/". The audit trail's file lies in it, and events are
// recorded from the recorder's and the mail sender's threads while the options change it.
extern TSharedText ArchiveDataPath;
extern std::string UsersFile;  // full name of "Users.dat"
extern bool UseWinLogon;
extern bool PwdOnStartup;
extern bool PwdOnSign;
extern bool SendEmailOnAlarmOffline;
extern bool UseInactTimer;
extern int32_t InactInterval;  // minutes
extern bool RelogonPending;
extern bool RelogonActive;

// Puts every setting back to its start-up default (the program start and tests).
void ResetArchiveGlobals();

// Line styles of curves (0 to 6) and point markers of series (0 to 8) by their stored names.
std::string PenStyleToName(int32_t style);
int32_t NameToPenStyle(const std::string& name);
std::string PenStyleCaption(int32_t style);
std::string PointerStyleToName(int32_t style);
int32_t NameToPointerStyle(const std::string& name);
std::string PointerStyleCaption(int32_t style);

// The text before the last "."; the name itself when it holds none.
std::string StripFileExt(const std::string& name);
// 0 when a file of that name can be created in folder, else the system's reason (errno; EINVAL
// for a name holding a folder separator or a zero, or "." or "..", which would lead out of the
// folder meant for it). The trial leaves no file behind, even when the program is killed in it.
int FileCreationError(const std::string& folder, const std::string& name);
bool IsCreatableFileName(const std::string& folder, const std::string& name);
// The locale's short date, a blank and its long time.
std::string DateTimeText(TDateTime time);
// yyyymmdd.
std::string DateStamp(TDateTime time);

// At least 6 characters, not the user id, no blank, no character 4 or more times in a row.
bool IsValidPassword(const std::string& user_id, const std::string& password);

// A stored text with a line break or another control character could carry keys or lines of its
// own into the file that holds it: where such a field is entered it is refused with this message
// (the text of "DY_FieldControlChar" and the field's name)...
std::string FieldControlCharText(const std::string& field);
QV_DECLARE_EXCEPTION(EStoredFieldError, Exception);
// ...and a writer refuses it again before anything is written: EStoredFieldError naming the file
// and the field.
void CheckStoredField(const std::string& file, const std::string& field, const std::string& value);

// The audit trail names a document or a type by its name, in Windows-1252, with "?" for every
// character it cannot hold: two names that differ only there would share one history. These are
// the characters of name the trail cannot keep apart, each once in the order they first appear:
// every one outside Windows-1252, and "?" itself; "" when there are none.
std::string TrailAmbiguousChars(const std::string& name);
// The message that refuses a new name for them ("DY_NameTrailCharsF"), naming the name and them.
std::string TrailAmbiguousNameText(const std::string& name, const std::string& chars);

// Shows a fixed error text of the archive: the message dialog where the program installed one,
// else the message handler's diagnose log.
void ArchiveErrorBox(const std::string& text);
// The same as an information box.
void ArchiveInfoBox(const std::string& text);

}  // namespace qv
