#include "shell/program_start.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <iostream>

#include "base/app_globals.h"
#include "base/locale_helpers.h"
#include "base/msg_handler.h"
#include "base/forms/msg_handler_dialogs.h"
#include "base/folder_lock_texts.h"
#include "base/forms/text_keys.h"
#include "base/res_string.h"
#include "base/resource_locale.h"
#include "base/select_dlg.h"
#include "comm/forms/comm_gui_install.h"
#include "comm/process_window_service.h"
#include "comm/qv_com_port.h"
#include "devices/forms/device_editors.h"
#include "shell/base_dev_dialogs.h"
#include "comm/forms/phone_book.h"
#include "comm/recorder.h"
#include "comm/tv10_dev_hndl.h"
#include "devices/app_hooks.h"
#include "platform/os/home_folder.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/format.h"
#include "serial/forms/com_select_form.h"
#include "shell/appl_module.h"
#include "shell/autobac.h"
#include "shell/d20_select_dlg.h"
#include "shell/d21_edit_title.h"
#include "shell/d43_print_select.h"
#include "visual/table_vo.h"
#include "visual/visual_services.h"
#include "shell/d32_insert_dt_range.h"
#include "shell/d72_sel_start_date_time.h"
#include "shell/export_manager.h"
#include "datastore/dt_navigator.h"
#include "shell/qv_main_fm.h"
#include "shell/process_window.h"
#include "shell/std_dialog_form.h"
#include "platform/gui/forms.h"
#include "platform/rtl/stream.h"

namespace qv {

namespace {
constexpr uint32_t EnglishUS = 0x0409;
// What a start says of its data folder, then of its home, where it meets a folder another program
// holds: in the order of TFolderPlace (the same folder, one it lies in, one it holds).
constexpr const char* InUseKeys[2][3] = {
    {"app_DataFolderInUse", "app_DataFolderInsideInUse", "app_DataFolderHoldsInUse"},
    {"app_HomeFolderInUse", "app_HomeInsideInUse", "app_HomeHoldsInUse"}};
}  // namespace

TProgram::TProgram(std::vector<std::string> args, std::string resource_dir)
    : args_(std::move(args)), resource_dir_(std::move(resource_dir)) {}

void TProgram::SetMainWindow(std::function<TForm*()> create, std::function<void()> end_on_signal) {
  create_main_ = std::move(create);
  end_main_on_signal_ = std::move(end_on_signal);
}

void TProgram::SetArchiveServices(std::function<void()> start, std::function<void()> stop,
                                  std::function<void(const std::string& home)> lock_data_folder,
                                  std::function<void()> withdraw_data_folder) {
  archive_start_ = std::move(start);
  archive_stop_ = std::move(stop);
  lock_archive_data_ = std::move(lock_data_folder);
  withdraw_archive_data_ = std::move(withdraw_data_folder);
}

void TProgram::WithdrawFolders() {
  // The data folder first: it may lie in the home, which then goes too when the start made it.
  if (withdraw_archive_data_) withdraw_archive_data_();
  home_lock_.Withdraw();
}

void TProgram::Report(const std::string& text) {
  reports_.push_back(text);
  std::cerr << "quarvel: " << text << "\n";
  MessageDlg(text, TMsgDlgType::mtWarning, mbOK);
}

void TProgram::Fail(const std::string& text) {
  error_ = text;
  std::cerr << "quarvel: " << text << "\n";
  MessageDlg(text, TMsgDlgType::mtError, mbOK);
}

bool TProgram::Start() {
  InitializeGui();
  Application->SetTitle("Quarvel2");
  // From the first moment on, also while a dialog of the start (the log-on) is open: that dialog
  // ends as cancelled and the start ends as it then does.
  try {
    SetTerminationSignalHandler([this](int) { EndOnSignal(); });
    signals_ = true;
  } catch (const std::exception& e) {
    Fail(e.what());
    return false;
  }
  std::string home;
  try {
    home = ResolveHomeFolder(args_);
  } catch (const ENoHomeFolder& e) {
    // The shipped language files need no home.
    SetCmdLineParams(args_);
    Fail(UseShippedLanguage(false) ? LoadResString("app_NoHomeFolder") : "Quarvel2 cannot start: " + e.Message() + ".");
    return false;
  } catch (const Exception& e) {
    Fail("Quarvel2 cannot start: " + e.Message() + ".");
    return false;
  }
  try {
    if (!LockFolders(home)) return false;
    try {
      PrepareHomeFolder(home, resource_dir_);
    } catch (const EShippedFolderUnreadable& e) {
      // A home that an earlier start prepared has the files it needs; without them the program
      // would have no texts to show. Either way the start says which folder it could not read, and
      // which folder keeps it out.
      const std::string why =
          "its shipped files in " + e.Folder() + " cannot be read (" +
          (e.Blocking() == e.Folder() ? std::string() : "the folder " + e.Blocking() + " cannot be entered: ") +
          SystemErrorText(e.Code()) + ")";
      if (FindFileIgnoringCase(home, "quarvel.ENU").empty()) {
        // The start ends as if it had not begun: what it made goes again.
        WithdrawFolders();
        Fail("Quarvel2 cannot start: " + why + ", and its home folder " + home + " holds none of an earlier start.");
        return false;
      }
      std::cerr << "quarvel: " << why << "; those of its home folder " << home << " are used.\n";
      resource_dir_.clear();
    }
  } catch (const Exception& e) {
    WithdrawFolders();
    // No language file can be read without the home folder, so this text stays English.
    Fail("Quarvel2 cannot use its home folder " + home + ": " + e.Message());
    return false;
  }
  SetHomeFolder(home);
  InstallComPortMap();
  InstallComSelectForm();
  InstallMsgHandlerDialogs();
  InstallCommGuiHooks();
  InstallProcessWindowFactory();
  InstallCommonDialogTexts();
  InstallConvertTexts();
  InstallDeviceEditors();
  SelectDlgProc = StartD20SelectDlg;
  MultiSelectDlgProc = StartD20MultiSelectDlg;
  EditTitleDlgProc = StartD21EditTitle;
  PrintSelectDlgProc = [](int32_t& selection) {
    Td43_PrintSelect* dialog = PrintSelectDialog();
    const int result = dialog->ShowModal();
    selection = dialog->ItemIndex();
    return result;
  };
  PictureDialogProc = []() -> TOpenPictureDialog* {
    return StdDialogForm ? StdDialogForm->OpenPictureDialog : nullptr;
  };
  SelStartDateTimeProc = RunD72SelStartDateTime;
  DeleteProgramRegistryKey = [](const std::string& key) { EraseRegistryKey(RegistryKey + key); };
  InsertDtRangeDialog = [](TDateTime& start, TDateTime& stop) { return RunD32InsertDtRange(start, stop) == mrOk; };

  // The application-wide objects whose types the layers below the shell build.
  RegisterApplObjectFactory("TTv10DevHndlColl", {[] { DevHandlColl = new TTv10DevHndlColl(); },
                                                 [] {
                                                   delete DevHandlColl;
                                                   DevHandlColl = nullptr;
                                                 }});
  RegisterApplObjectFactory("Recorder", {[] {
                                           new TRecorder();
                                           if (DevHandlColl) DevHandlColl->BindRecorder(Recorder);
                                           RecorderConfirmStop = [] { return !Recorder || Recorder->ConfirmStop(); };
                                         },
                                         [] {
                                           RecorderConfirmStop = nullptr;
                                           delete Recorder;
                                         }});
  RegisterApplObjectFactory("ExportManager", {[] { new TExportManager(); }, [] { delete ExportManager; }});
  RegisterApplObjectFactory("PhoneBook", {[] { PhoneBook = new TPhoneBook(); },
                                          [] {
                                            delete PhoneBook;
                                            PhoneBook = nullptr;
                                          }});
  RegisterAutobac();

  // The toolkit's own dialogs take the language too, from the first one loaded on.
  InstallFormTranslation();
  LoadLanguage();
  if (!CheckSettingsFile()) return false;
  if (archive_start_) {
    try {
      archive_start_();
    } catch (const std::exception& e) {
      // The events stay kept in memory; the program can still read and show logger data.
      Report(Format(LoadResString("app_ArchiveStartFailed"), std::string(e.what())));
    }
  }
  // The main window has the module chain made; a failure there has been shown and logged.
  if (create_main_) {
    try {
      top_form_ = create_main_();
    } catch (const std::exception& e) {
      // The main form refused the start (its start could not be recorded) and is gone again.
      Fail(Format(LoadResString("app_StartFailed"), std::string(e.what())));
      return false;
    }
    main_form_ = QVMainFm;
    if (!main_form_) {
      error_ = Format(LoadResString("app_StartFailed"), std::string("no main window"));
      return false;
    }
  } else {
    main_form_ = CreateQVMainFm(Application);
  }
  if (main_form_->InitFailed()) {
    error_ = Format(LoadResString("app_StartFailed"), main_form_->InitError());
    std::cerr << "quarvel: " << error_ << "\n";
    if (!MsgHandler) MessageDlg(error_, TMsgDlgType::mtError, mbOK);
    return false;
  }
  try {
    // The protocol options dialog hangs on the message handler the module chain made.
    InstallBaseDevDialogs();
    StdDialogForm = new TStdDialogForm(Application);
    Application->SetMainForm(top_form_ ? top_form_ : main_form_);
  } catch (const std::exception& e) {
    Fail(Format(LoadResString("app_StartFailed"), std::string(e.what())));
    return false;
  }
  return true;
}

void TProgram::SetHomeFolder(const std::string& home) {
  ExePath = home;
  IniFileName = ProgramIniFileName(home, "quarvel");
  SetCmdLineParams(args_);
  // The language files are named after the program, whatever the running file is called.
  TResourceLanguageSetup languages = DefaultResourceLanguageSetup();
  languages.ModuleFile = home + "quarvel";
  languages.EmbeddedFolder = resource_dir_;
  SetResourceLanguageSetup(languages);
}

bool TProgram::LockFolders(const std::string& home) {
  // Said once the language of the home's settings is set.
  std::function<std::string()> refusal;
  // Whether the home's settings may be read for that language: not where the list of held folders
  // failed, whose way may pass through another user's folders that hold the home too (the home
  // below ~/.local), nor where the home could not be made.
  bool read_home = true;
  const auto lock_failed = [&](const std::string& file, int code, TLockFault fault, const std::string& folder) {
    // The list of held folders names itself and the folder that fails, with what helps; a lock
    // file that cannot be read may be held.
    if (IsHeldListFolder(file)) {
      read_home = false;
      refusal = [file, folder, code, fault] { return HeldListRefusal(file, folder, fault, code); };
      return;
    }
    refusal = [file, code, fault] { return LockFileRefusal(file, fault, code); };
  };
  const auto in_use = [&](bool is_home, const std::string& folder, const TFolderConflict& conflict) {
    if (!conflict.LockFile.empty()) return lock_failed(conflict.LockFile, conflict.Code, TLockFault::Unreadable, "");
    const char* key = InUseKeys[is_home ? 1 : 0][static_cast<int>(conflict.Place)];
    refusal = [key, folder, conflict] {
      return conflict.Place == TFolderPlace::Same ? Format(LoadResString(key), folder)
                                                  : Format(LoadResString(key), folder, conflict.Held);
    };
  };
  // The home is made and locked before anything in it is written, and only then looked at around:
  // of two starts at the same instant, at least one sees the other's lock. A home in which no
  // lock file can be made (read-only) is left unlocked: no program can rewrite a file there
  // either, as every rewrite makes its new file in the same folder.
  // Another user could have made, or could change, a folder on the way to it (a ~/.local/share
  // in a home others may write in): its settings, its data folder and its language would be
  // theirs.
  switch (home_lock_.Claim(home, HomeLockFileName, TFolderLock::TMake::TrustedWay)) {
    case TFolderLock::TResult::InUse: refusal = [home] { return Format(LoadResString("app_HomeInUse"), home); }; break;
    case TFolderLock::TResult::Failed:
      lock_failed(home_lock_.LockFile(), home_lock_.ErrorCode(), home_lock_.Fault(), home_lock_.ErrorPath());
      break;
    case TFolderLock::TResult::Untrusted: {
      // Nothing of such a home is read: its language file included.
      read_home = false;
      const std::string folder = home_lock_.ErrorPath();
      const TLockFault fault = home_lock_.Fault();
      const int code = home_lock_.ErrorCode();
      refusal = [home, folder, fault, code] { return HomeWayRefusal(home, folder, fault, code); };
      break;
    }
    case TFolderLock::TResult::NotMade: {
      // A home below a $HOME that is missing or read-only ("/"): another home helps.
      read_home = false;
      const std::string folder = home_lock_.ErrorPath();
      const int code = home_lock_.ErrorCode();
      refusal = [home, folder, code] {
        return Format(LoadResString("app_HomeNotMade"), home, folder, SystemErrorText(code));
      };
      break;
    }
    case TFolderLock::TResult::Locked:
    case TFolderLock::TResult::NotWritable:
      // Another program's home or data folder, one that holds it or one inside it.
      if (const auto conflict = TFolderLock::Conflict(home, {home + HomeLockFileName})) {
        in_use(true, home, *conflict);
        break;
      }
      if (!lock_archive_data_) break;
      try {
        lock_archive_data_(home);
      } catch (const EFolderInUse& e) {
        in_use(false, e.Folder(), {e.Place(), e.Holder(), e.LockFile(), e.Code()});
      } catch (const EFolderLockFailed& e) {
        lock_failed(e.File(), e.Code(), e.Fault(), e.Folder());
      } catch (const EFolderNotMade& e) {
        // The reason too is said once the language is set.
        const std::string folder = e.Folder();
        const int code = e.Code();
        refusal = [folder, code] {
          return Format(LoadResString("app_DataFolderNotMade"), folder, SystemErrorText(code));
        };
      } catch (const std::exception&) {
        // The archive says what is wrong with its settings when it reads them.
      }
  }
  if (!refusal) return true;
  // The start ends as if it had not begun: the lock file and the folders it made go again (the
  // archive has taken back its own already).
  home_lock_.Withdraw();
  // The other program's settings are read, never written; the start ends before this program has
  // anything of its own to write.
  SetHomeFolder(home);
  UseShippedLanguage(read_home);
  Fail(refusal());
  return false;
}

bool TProgram::UseShippedLanguage(bool read_home) {
  // The shipped language files, never the home's: another program may still be copying them
  // there, and nothing may be extracted into the home. Without shipped files, those of a home that
  // may be read; else the built-in texts.
  TResourceLanguageSetup languages = ResourceLanguageSetup();
  if (!resource_dir_.empty())
    languages.ModuleFile = (std::filesystem::path(resource_dir_) / "quarvel").string();
  else if (!read_home)
    languages.ModuleFile.clear();
  languages.EmbeddedFolder.clear();
  SetResourceLanguageSetup(languages);
  InstallFormTranslation();
  // The language asked on the command line, else that of the home's settings, else English.
  uint32_t wanted = LANG_ENGLISH;
  if (read_home)
    wanted = ChosenLanguageLocale();
  else
    GetCmdLineLocale(wanted, 0, "", "");
  if (languages.ModuleFile.empty() || (!SetResourceLocale(wanted, true) && !SetResourceLocale(EnglishUS, true)))
    SetResourceLocale(0, true);
  return ResourceModuleActive();
}

void TProgram::LoadLanguage() {
  const uint32_t wanted = ChosenLanguageLocale();
  if (SetResourceLocale(wanted, true)) return;
  // English, then the built-in texts, so the user can still read what follows.
  if (!SetResourceLocale(EnglishUS, true)) SetResourceLocale(0, true);
  const std::string file = SpecificLanguageFile(ResourceLanguageSetup().ModuleFile, wanted);
  Report(Format(LoadResString("app_LanguageFileMissing"), file.empty() ? std::to_string(wanted) : file));
}

bool TProgram::CheckSettingsFile() {
  const std::string dir = ExePath;
  const std::string name = IniFileName.substr(dir.size());
  struct stat st {};
  if (::stat(IniFileName.c_str(), &st) != 0) {
    if (FindFileIgnoringCase(dir, name).empty()) return true;  // a first start: no settings yet
  }
  try {
    ReadFileBytes(IniFileName);
  } catch (const Exception& e) {
    // Every part of the program writes its settings into this file; running on would replace
    // settings it could not read with defaults.
    Fail(Format(LoadResString("app_SettingsUnreadable"), e.Message()));
    return false;
  }
  return true;
}

int TProgram::Run() {
  if (!main_form_) return 1;
  // A main form of its own has shown the logger window when the start went well.
  const bool show_main = Application->ShowMainForm;
  if (top_form_)
    Application->ShowMainForm = false;
  else
    main_form_->Show();
  Application->Run();
  Application->ShowMainForm = show_main;
  Shutdown();
  // The message handler's own settings go now, so that a file they cannot be written to is
  // told in the box below with the others; its end then has nothing new to tell.
  if (MsgHandler) {
    try {
      MsgHandler->SaveSettings();
    } catch (const std::exception& e) {
      try {
        MsgHandler->HandleMessage(e.what(), MsgHandler->ClassName(), TMsgDlgType::mtError, mbOK, 0, 0, true, mkError);
      } catch (const std::exception&) {
        // Kept for the box all the same; only its line in the log is missing.
      }
    }
  }
  // The windows and modules are gone; nothing a dialog's loop could reach is left half freed.
  // An end by SIGTERM or SIGHUP asks nobody: what could not be saved stays in the log.
  const std::vector<std::string> unsaved = MsgHandler ? MsgHandler->TakeShutdownMessages() : std::vector<std::string>{};
  if (!unsaved.empty() && !ending_) {
    // The user closed the window and is there to read it; its loop is the last one.
    Application->ClearTerminated();
    std::string text = LoadResString("app_ShutdownErrors");
    for (const std::string& line : unsaved) text += "\n\n" + line;
    MessageDlg(text, TMsgDlgType::mtError, mbOK);
  }
  return 0;
}

void TProgram::EndOnSignal() {
  // The end of closing the main window, without its question: a running recording is stopped
  // and saved now, the rest is freed in order once the loop has ended.
  if (ending_) return;
  ending_ = true;
  // Nobody answers from now on: what would have asked or told the user is logged.
  if (MsgHandler) MsgHandler->BeginShutdown();
  StopRecording();
  // A main form still being made (its log-on open) is ended by its own start, as after a cancel.
  if (top_form_ && end_main_on_signal_) end_main_on_signal_();
  if (main_form_) main_form_->Closing = true;
  Application->Terminate();
}

void TProgram::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  // Freeing the windows and the module chain writes what they hold. A dialog's loop would run
  // idle tasks and timers of objects half freed: what goes wrong now is logged and kept.
  if (MsgHandler) MsgHandler->BeginShutdown();
  if (top_form_) {
    delete top_form_;  // frees the logger window too
    top_form_ = nullptr;
  } else {
    delete main_form_;
  }
  main_form_ = nullptr;
  delete StdDialogForm;
  // A chain whose window could not be made.
  delete ApplModule;
  ApplModule = nullptr;
  if (archive_stop_) archive_stop_();
}

TProgram::~TProgram() {
  Shutdown();
  // The message handler goes last and logs the program's end.
  delete MsgHandler;
  MsgHandler = nullptr;
  if (signals_) SetTerminationSignalHandler(nullptr);
}

}  // namespace qv
