/*
 * Keeps the program's one serial connection: it owns the port, the chosen connection type and the
 * set of permitted types, reads them from the "Connection" section of IniFileName on creation and
 * writes them back on destruction. Connect, Reopen and DisConnect open and close the port. After
 * each attempt SetInProcess copies the port's open state into in_process_. The setters, Edit and
 * the comm menu check that flag, so nothing about the connection changes while it is open. Only
 * the direct type can be opened; for any other type the open and close calls throw.
 */
#include "comm/connection.h"

#include <chrono>
#include <exception>
#include <thread>

#include "base/app_globals.h"
#include "base/ini_file2.h"
#include "base/msg_handler.h"
#include "base/res_string.h"
#include "base/select_dlg.h"
#include "base/utils.h"
#include "comm/com_port_list.h"
#include "comm/comm_gui_hooks.h"
#include "comm/process_window_service.h"
#include "serial/ser_base_component.h"
#include "serial/serial_exception.h"

namespace qv {

// The global connection; the destructor clears it only when it points at the object being
// destroyed.
TConnection* Connection = nullptr;

namespace {

// Indexed by TConnType; the same names, each followed by "-", make up the permitted-types list in
// the INI file.
const char* const kConnTypeNames[kConnTypeCount] = {"Direct", "Modem", "Funk", "GSM", "Tapi"};
const char* const kSection = "Connection";

// Upper-cases ASCII letters only, byte by byte, so matching INI values does not depend on the
// locale.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// An out-of-range type gives "", which ReadSettings would later match to no type.
const char* ConnTypeName(TConnType type) { return type < kConnTypeCount ? kConnTypeNames[type] : ""; }

// Sleep, used for the pause between open attempts in Connect, by default blocks the calling thread
// for the given milliseconds.
TConnection::TConnection()
    : Sleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }),
      port_(std::make_unique<TQvComPort>()) {
  // A protocol that runs then ends on its own; the user learns here that the port is gone.
  port_->OnLineLost = [this](TComponent*) {
    const std::string text = port_->LineLostText();
    // A handler of OnLineLost that returns true has dealt with the text itself, and the error box
    // below is skipped.
    if (OnLineLost && OnLineLost(text)) return;
    // Nobody answers the dialog of a log line: no button text is glued to it.
    if (MsgHandler)
      MsgHandler->HandleMessage(text, "TConnection", TMsgDlgType::mtError, mbOK, 0, 0, true, mkError);
    else
      SerialShowException(Exception(text));
  };
  // Runs after the port exists, because the stored COM number is handed to it.
  ReadSettings();
}

TConnection::~TConnection() {
  // A destructor must not throw, so a failed write only goes to the message handler as a diagnosis
  // and is otherwise dropped.
  try {
    WriteSettings();
  } catch (const std::exception& e) {
    if (MsgHandler)
      MsgHandler->HandleMessage(e.what(), "TConnection.WriteSettings", TMsgDlgType::mtError, mbOK, 0, 0, true,
                                mkDiagnoseOnly);
  }
  // The menu binding is dropped before the port is freed, because its click handler calls back
  // into this object.
  SetCommMenu(nullptr);
  port_.reset();
  if (Connection == this) Connection = nullptr;
}

void TConnection::ReadSettings() {
  if (IniFileName.empty()) return;
  TIniFile2 ini(IniFileName);
  // The default makes a missing key look like a list with an unknown part. Each known name with
  // its "-" is taken out of the list, and the set is taken only when nothing is left over. So a
  // missing key or a value with any unknown part leaves the permitted set as it was, and so does a
  // value naming no type, since SetPermCTypes ignores an empty set.
  std::string perm = Upper(ini.ReadString(kSection, "PermCTypes", "$$Invalid$$"));
  TConnTypes found = 0;
  for (int t = 0; t < kConnTypeCount; ++t)
    if (RemoveToken(perm, Upper(kConnTypeNames[t]) + "-")) found |= ConnTypeBit(static_cast<TConnType>(t));
  if (perm.empty()) SetPermCTypes(found);

  // Read after the permitted set, because SetConnType ignores a type that the set does not permit;
  // a name matching no type leaves the type unchanged.
  const std::string type = Upper(ini.ReadString(kSection, "ConnType", ""));
  for (int t = 0; t < kConnTypeCount; ++t)
    if (type == Upper(kConnTypeNames[t])) SetConnType(static_cast<TConnType>(t));

  // Only 1..65535 fit the port's number; 0, a negative value or a larger one keeps the port's
  // current number.
  const int32_t number = ini.ReadInteger(kSection, "ComNumber", 0);
  if (number > 0 && number <= 0xFFFF) port_->SetComNumber(static_cast<uint16_t>(number));
}

void TConnection::WriteSettings() const {
  if (IniFileName.empty()) return;
  std::string perm;
  for (int t = 0; t < kConnTypeCount; ++t)
    if (perm_ctypes_ & ConnTypeBit(static_cast<TConnType>(t))) AddToken(perm, std::string(kConnTypeNames[t]) + "-");
  TIniFile2 ini(IniFileName);
  // All three values are written within one Update of the file.
  ini.Update([&] {
    ini.WriteString(kSection, "ConnType", ConnTypeName(conn_type_));
    ini.WriteString(kSection, "PermCTypes", perm);
    ini.WriteInteger(kSection, "ComNumber", port_->ComNumber());
  });
}

// Bits beyond the five types are dropped first. A set that still contains the current type is
// taken at once, even during a connection, because the type stays the same. Otherwise the type has
// to change. That is refused during a connection, and an empty set is ignored because it would
// leave no type. If the change goes ahead, the current type becomes the lowest permitted one: with
// Direct current and a new set of Modem and GSM, the type becomes Modem.
void TConnection::SetPermCTypes(TConnTypes types) {
  types &= static_cast<TConnTypes>((1u << kConnTypeCount) - 1);
  if (types == perm_ctypes_) return;
  if (types & ConnTypeBit(conn_type_)) {
    perm_ctypes_ = types;
    return;
  }
  if (in_process_)
    throw EAlreadyOpen("Error in TConnection.SetPermCTypes: Can not modify ConnectType. Connection in process!");
  if (types == 0) return;
  perm_ctypes_ = types;
  for (int t = 0; t < kConnTypeCount; ++t)
    if (types & ConnTypeBit(static_cast<TConnType>(t))) {
      conn_type_ = static_cast<TConnType>(t);
      break;
    }
}

void TConnection::SetConnType(TConnType type) {
  // A type equal to the current one, out of range or not permitted is ignored silently; only a
  // real change during a connection throws.
  if (type == conn_type_ || type >= kConnTypeCount || !(perm_ctypes_ & ConnTypeBit(type))) return;
  if (in_process_)
    throw EAlreadyOpen("Error in TConnection.SetConnType: Can not modify ConnectType. Connection in process!");
  conn_type_ = type;
}

void TConnection::SetCommMenu(TMenuItem* item) {
  if (item == CommMenu()) return;
  comm_menu_.reset();
  // The bound item opens Edit on click, but only while no connection is open; UpdateMenu also
  // greys it out then.
  comm_menu_ = BindMenuItem(item, [this] {
    if (!in_process_) Edit();
  });
  UpdateMenu();
}

TMenuItem* TConnection::CommMenu() const { return comm_menu_ ? comm_menu_->Item() : nullptr; }

void TConnection::UpdateMenu() {
  if (comm_menu_) comm_menu_->SetEnabled(!in_process_);
}

void TConnection::SetInProcess(bool value) {
  // Called with the port's open state after every open or close, so the flag and the menu follow
  // the port.
  if (value == in_process_) return;
  in_process_ = value;
  UpdateMenu();
}

bool TConnection::Connect() {
  // Connecting while already connected is an error, not a no-op.
  if (in_process_) throw EAlreadyOpen("TConnection.Connect: Can not connect. Connection in process!");
  int failures = 0;
  for (;;) {
    // The type is checked again on every pass of the retry loop.
    if (conn_type_ != ctDirect) throw Exception("Error in TConnection.Connect: connect type not supported!");
    try {
      port_->SetOpen(true);
    } catch (const EAlreadyOpen&) {
      // Translated texts replace the port's messages for a port that is already open or does not
      // exist, and both end the attempt at once without retries.
      throw EAlreadyOpen(LoadResString("sco_AlreadyOpen"));
    } catch (const EBadId&) {
      throw EBadId(LoadResString("sco_BadId"));
    } catch (const ENoPortSelected& e) {
      // The user declined to choose a port: asking again twice would not respect that.
      if (MsgHandler)
        MsgHandler->HandleMessage(e.what(), "exception open com port", TMsgDlgType::mtError, 0, 0, 0, true, mkLogOnly);
      // The in-process flag still takes the port's real state, and the port's state is returned
      // without a second attempt.
      SetInProcess(port_->Open());
      return port_->Open();
    } catch (const std::exception& e) {
      // The first two failures are only logged, the port is closed, and after a 1000 ms pause the
      // loop tries again. The third failure is shown to the user with an OK button, and the loop
      // ends without a pause, returning the port's state.
      ++failures;
      const bool last = failures >= 3;
      if (MsgHandler) {
        if (last)
          MsgHandler->HandleMessage(e.what(), "exception open com port", TMsgDlgType::mtError, mbOK, 0, 0, true,
                                    mkAlert);
        else
          MsgHandler->HandleMessage(e.what(), "exception open com port (retrying)", TMsgDlgType::mtError, 0, 0, 0, true,
                                    mkLogOnly);
      }
      try {
        // Closing after each failure lets the next attempt start from a closed port; an error of
        // this close is only logged.
        port_->SetOpen(false);
      } catch (const std::exception& close_error) {
        if (MsgHandler)
          MsgHandler->HandleMessage(close_error.what(), "exception closing com port", TMsgDlgType::mtError, 0, 0, 0,
                                    true, mkLogOnly);
      }
      if (!last && Sleep) Sleep(1000);
      SetInProcess(port_->Open());
      if (last) break;
      continue;
    }
    SetInProcess(port_->Open());
    // The loop ends once the open port has been recorded as in process.
    if (in_process_) break;
  }
  return port_->Open();
}

void TConnection::Reopen() {
  if (conn_type_ != ctDirect) throw Exception("Error in TConnection.Reopen: connect type not supported!");
  try {
    try {
      port_->SetOpen(false);
    } catch (const std::exception&) {
      // A port whose line is gone may fail to close cleanly; it is opened afresh all the same.
    }
    port_->SetOpen(true);
  } catch (...) {
    // On a failed open, in_process_ still takes the port's actual state before the exception goes
    // on to the caller.
    SetInProcess(port_->Open());
    throw;
  }
  SetInProcess(port_->Open());
}

bool TConnection::DisConnect() {
  // With no connection there is nothing to close, and OnDisConnect is not raised.
  if (!in_process_) return true;
  if (conn_type_ != ctDirect) throw Exception("Error in TConnection.DisConnect: connect type not supported!");
  try {
    port_->SetOpen(false);
  } catch (const std::exception& e) {
    if (MsgHandler) {
      // A close error is shown to the user only when the port stayed open; if it ended closed
      // anyway, the error is only logged.
      if (port_->Open())
        MsgHandler->HandleMessage(e.what(), "exception closing com port", TMsgDlgType::mtError, mbOK, 0, 0, true,
                                  mkAlert);
      else
        MsgHandler->HandleMessage(e.what(), "exception closing com port", TMsgDlgType::mtError, 0, 0, 0, true,
                                  mkLogOnly);
    }
  }
  SetInProcess(port_->Open());
  // OnDisConnect is raised, and true returned, only when the port is closed.
  if (!port_->Open() && OnDisConnect) OnDisConnect(this);
  return !port_->Open();
}

void TConnection::Edit() {
  if (in_process_) throw EAlreadyOpen("Error in TConnection.Edit: Can not modify. Connection in process!");
  // Editing needs the direct type to be the only permitted one.
  if (perm_ctypes_ != ConnTypeBit(ctDirect)) throw Exception("Error in TConnection.Edit: connect types not supported!");
  TStringList list;
  list.SetSorted(false);
  ListComPorts(list);
  // Preselects the port's current "COMn" entry; -1 when no number is set or the port is not in the
  // list.
  int32_t index = port_->ComNumber() == 0 ? -1 : list.IndexOf("COM" + std::to_string(port_->ComNumber()));
  if (!SelectDlgProc) return;
  const int result =
      SelectDlgProc(LoadResString("con_EditParCaption"), LoadResString("con_EditComNo"), "", 2, list, index);
  // The dialog may move index to the user's choice; only result 1 with an index inside the list
  // changes the port number.
  if (result == 1 && index >= 0 && index < list.Count())
    port_->SetComNumber(static_cast<uint16_t>(ComPortNumber(list[index])));
}

}  // namespace qv
