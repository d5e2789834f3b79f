#pragma once
// The archive options as the options dialog edits them, storing them with the audit events of
// the password options, and moving the archive to another data folder.
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct TArchiveOptions {
  std::string DataPath;
  bool UseWinLogon = false;
  bool PwdOnStartup = true;
  bool PwdOnSign = true;
  bool SendEmailOnAlarmOffline = false;
  bool SendEmailOnAlarmRecorder = false;
  bool AlwaysSendAlarmEmail = false;
  double SendAlarmEmailInterval = 0;  // time of day
  int32_t InactInterval = 5;          // minutes
  bool UseInactTimer = false;
};

// The inactivity interval the options accept, in minutes; the timer's milliseconds fit 32 bits.
inline constexpr int32_t MaxInactInterval = 35791;

TArchiveOptions CurrentArchiveOptions();
// Sets every option together with the audit events LogonPwdOn/Off and SignPwdOn/Off of those
// options that change; the interval is kept to its time of day, the data folder is set as given.
// When the events cannot be written nothing is set and the append's error (the trail's file and
// the reason) passes.
void StoreArchiveOptions(const TArchiveOptions& options);

// The folder with "/" appended when it does not end with one.
std::string WithFolderSeparator(const std::string& folder);
// The folder a path names, in the one form in which folders of the data folder's move are
// compared, locked and joined: without "." and ".." (taken as written, before any link), doubled
// and trailing separators, then through the links of the part that exists; ending in "/"
// ("" stays "").
std::string CleanFolderPath(const std::string& folder);

// Copies everything of the data folder into the folder that folder names (CleanFolderPath; every
// file, folder and link, file dates kept, existing files overwritten); each copy is read back and
// compared with its source before it takes its place, and only then ArchiveDataPath and UsersFile
// take the new folder, in its clean form, whose lock the program holds from then on. The folder is
// made when missing (one level) and locked before anything is copied there. Answers false with
// the reason when folder lies inside the data folder (also through a link), DataFolderRefusal
// refuses it, it cannot be made or locked, or another program uses it, a folder it lies in or one
// inside it (refused: nothing was copied); or with the file and the system's reason when the copy
// failed. Either way everything the move made is
// removed again (the folder and its lock file included), what the folder held before stays, and
// the old folder stays in use as it was. The data folder's own path again, however written, does
// nothing and answers true; another name of it (a link) is refused as the data folder.
bool MoveArchiveDataPath(const std::string& folder, std::string& error, bool* refused = nullptr);
// Why folder cannot become the data folder, else empty: it is the data folder already under
// another name (through a link), or another program uses it, a folder it lies in or one inside it
// as its home or data folder. Empty too for the data folder's own path, however written (with
// "." or "..", doubled or trailing separators), which moves nothing. Said before any question
// about its files; the move refuses it too.
std::string DataFolderRefusal(const std::string& folder);
// The files that moving the data folder to folder would write over: the data folder's files that
// folder holds already, as paths relative to it. Empty when there are none or a folder cannot be
// read (the move then names the reason).
std::vector<std::string> FilesReplacedByMove(const std::string& folder);

}  // namespace qv
