#include "comm/tv10_dev_hndl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "base/archive_hooks.h"
#include "comm/connection.h"
#include "comm_fixture.h"
#include "handler_fixture.h"
#include "devices/db_shell.h"
#include "devices/dev_class_registry.h"
#include "datastore/dt_data.h"
#include "datastore/kw_week.h"
#include "devices/tv10_modul.h"
#include "devices/tv10_sensor_info.h"
#include "devices/tv10_sub_mod_ed0.h"
#include "platform/rtl/stream.h"
#include "support/english_texts.h"
#include "support/file_size_limit.h"
#include "support/files_below.h"
#include "support/full_disk.h"
#include "support/read_only_folder.h"

namespace qv {
namespace {

using test::ChangedFiles;
using test::FilesBelow;
using test::HandlerLine;
using test::LoggerLine;
using test::ReadFile;

sim::SimConfig Logger(int kind, int id = 0x2345, const std::function<void(sim::Faults&)>& faults = nullptr) {
  sim::SimConfig c;
  c.SetKind(kind);
  c.id = id;
  if (faults) faults(c.faults);
  return c;
}

class Tv10Handler : public ::testing::TestWithParam<int> {};

TEST_P(Tv10Handler, ReadsTheConfigurationIntoANewLoggerAndThenFindsIt) {
  const int kind = GetParam();
  HandlerLine h(Logger(kind));
  h.RetryLateAnswers();
  ASSERT_TRUE(h.handler->ReadCfgAnonym(true, true)) << h.FirstWarning();
  ASSERT_EQ(h.Root()->ChildCount(), 1);
  TTv10Modul* m = h.Module(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Name(), "Logger_1");
  EXPECT_EQ(m->Kennung(), 0x2345);
  EXPECT_EQ(m->TavraTyp(), kind);
  EXPECT_EQ(h.handler->FCurModul, m);
  EXPECT_EQ(h.handler->NewModul, nullptr);
  EXPECT_EQ(ReadFile(m->Dir() + "EEPar.cfg"), h.LoggerImage());
  ASSERT_EQ(h.audit.events.size(), 1u);
  EXPECT_EQ(h.audit.events[0].first, TDY_AuditEventKind::DeviceCreated);
  EXPECT_EQ(h.audit.events[0].second, std::to_string(0x2345));
  // A kind-7 logger stays connected.
  EXPECT_EQ(h.connection->InProcess(), kind == 7);

  ASSERT_TRUE(h.handler->ReadCfgAnonym(true, true));
  EXPECT_EQ(h.Root()->ChildCount(), 1);
  EXPECT_EQ(h.audit.events.size(), 1u);
  EXPECT_TRUE(h.line.Logger().Violations().empty());
}

TEST_P(Tv10Handler, WritesTheModulesImageAndSetsTheClock) {
  const int kind = GetParam();
  HandlerLine h(Logger(kind));
  h.RetryLateAnswers();
  ASSERT_TRUE(h.handler->ReadCfgAnonym(true, true)) << h.FirstWarning();
  TTv10Modul* m = h.Module(0);
  const std::string before = h.LoggerImage();
  m->EEImage().Memory()[20] ^= 0x21;
  const std::string image = m->EEImage().Bytes();
  ASSERT_TRUE(h.handler->WriteConfig(m, true)) << h.FirstWarning();
  // A kind-7 logger takes no configuration from here.
  EXPECT_EQ(h.LoggerImage(), kind == 7 ? before : image);

  ASSERT_TRUE(h.handler->SyncClock(true, true)) << h.FirstWarning();
  EXPECT_EQ(h.audit.events.back().first,
            kind == 7 ? TDY_AuditEventKind::DeviceCreated : TDY_AuditEventKind::DeviceClockSync);
  EXPECT_TRUE(h.line.Logger().Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, Tv10Handler, ::testing::Values(5, 6, 7));

// Another sensor chosen for a slot is sent to the logger: the read of the logger's configuration
// before the write keeps the slot pending for the new sensor's sub-module, so the block written
// carries the new type and the new sub-module holds the slot afterwards.
TEST(Tv10HandlerSensors, AChangedSensorIsWrittenAndTakesItsSlot) {
  HandlerLine h(Logger(5));
  h.RetryLateAnswers();
  TTv10DevHndlColl collection;  // the modules reach the logger through it
  ASSERT_TRUE(collection.ReadCfgAnonym(false, true)) << h.FirstWarning();
  TTv10Modul* m = h.Module(0);
  ASSERT_NE(m, nullptr);
  const uint8_t board = m->SensorPcb.Value;
  const auto* taken1 = dynamic_cast<TTv10SubModul*>(m->GetSubModul(1));
  auto* former = dynamic_cast<TTv10SubModul*>(m->GetSubModul(2));
  ASSERT_TRUE(taken1 && former);
  uint8_t other = 0;
  const auto choice = Tv10SensorSelection(2, board);
  for (size_t i = 0; i < Tv10SensorRows.size() && !other; ++i) {
    const uint8_t type = Tv10SensorRows[i].SensorType;
    if (choice.test(i) && type != taken1->SensorType && type != former->SensorType) other = type;
  }
  ASSERT_NE(other, 0);
  SetChangeSensorsDlgProc([other](uint8_t, uint8_t, uint8_t, std::array<uint8_t, 4>& types) {
    types[1] = other;
    return true;
  });
  m->ChangeSensors();
  SetChangeSensorsDlgProc(nullptr);
  ASSERT_EQ(m->Detached().size(), 1u);
  TTavra2GSubMod* chosen = m->Detached()[0].get();

  EXPECT_TRUE(m->ApplyChanges()) << h.FirstWarning();
  const std::string image = h.LoggerImage();
  ASSERT_EQ(image.size(), static_cast<size_t>(Tv10ImageSize(2)));
  EXPECT_EQ(static_cast<uint8_t>(image[Tv10HeaderSize(2) + kTv10SlotPartSize]), other);
  // The tree, as the explorer lists it: the new sub-module is set up and holds slot 2.
  EXPECT_TRUE(m->Detached().empty());
  EXPECT_EQ(m->GetSubModul(2), chosen);
  auto* holder = dynamic_cast<TTv10SubModul*>(m->GetSubModul(2));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->SensorType, other);
  EXPECT_EQ(holder->Parent(), m);
  EXPECT_NE(former->ModChanNum, 2);
  EXPECT_EQ(ReadFile(m->Dir() + "EEPar.cfg"), image);
  EXPECT_TRUE(h.line.Logger().Violations().empty());
}

TEST(Tv10HandlerWrite, TheModulesOwnKindDecidesWhetherItsImageIsSent) {
  HandlerLine h(Logger(5));
  h.RetryLateAnswers();
  TTv10Modul* m = h.AddModule(5, 0x2345, "");
  bool changed = false;
  ASSERT_TRUE(h.handler->ReadCfgDevice(m, true, changed, true)) << h.FirstWarning();
  // The logger read before this one was an interface device without a configuration of its own.
  h.handler->DevKind = 7;
  m->EEImage().Memory()[20] ^= 0x21;
  const std::string image = m->EEImage().Bytes();
  ASSERT_TRUE(h.handler->WriteConfig(m, true)) << h.FirstWarning();
  EXPECT_EQ(h.LoggerImage(), image);
  EXPECT_FALSE(h.connection->InProcess());
}

// A write the logger refuses ends with the line that names the write, in the program's language.
TEST(Tv10HandlerWrite, ARefusedWriteIsNamedInTheProgramsLanguage) {
  const struct {
    const char* language;
    const char* aborted;
  } languages[] = {{"ENU", "Writing the configuration aborted (trace file "},
                   {"DEU", "Schreiben der Konfiguration abgebrochen (Ablaufdatei "}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    HandlerLine h(Logger(5, 0x2345, [](sim::Faults& f) { f.refuse["%E"] = 100; }));
    const test::ShippedTexts texts(l.language);
    h.RetryLateAnswers();
    ASSERT_TRUE(h.handler->ReadCfgAnonym(true, true)) << h.FirstWarning();
    TTv10Modul* m = h.Module(0);
    ASSERT_NE(m, nullptr);
    m->EEImage().Memory()[20] ^= 0x21;
    // The user gives up when the logger refuses.
    h.line.Handler().Answer = [](const std::string&, TMsgDlgButtons buttons) {
      return static_cast<int>((buttons & mbAbort) ? mrAbort : mrOk);
    };
    EXPECT_FALSE(h.handler->WriteConfig(m, true));
    const std::vector<std::string> warnings = h.line.Handler().Texts(mkWarning);
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back().rfind(l.aborted, 0), 0u) << warnings.back();
  }
}

struct HandlerFault {
  const char* name;
  std::function<void(sim::Faults&)> set;
  const char* text;
  bool once = false;  // only the first read meets the fault
};

// Named by their case in test names.
void PrintTo(const HandlerFault& c, std::ostream* os) { *os << c.name; }

class Tv10HandlerFaults : public ::testing::TestWithParam<std::tuple<HandlerFault, int>> {};

TEST_P(Tv10HandlerFaults, LeaveTheTreeAndTheStoredConfigurationAlone) {
  const HandlerFault& c = std::get<0>(GetParam());
  const int kind = std::get<1>(GetParam());
  const sim::SimConfig logger = Logger(kind, 0x2345, c.set);
  std::optional<test::NoAnswerTimeOuts> quick;
  if (logger.faults.silent) quick.emplace();
  HandlerLine h(logger);
  const std::string stored = "stored image";
  const std::string file = h.AddModule(kind, 0x2345, stored)->Dir() + "EEPar.cfg";
  EXPECT_FALSE(h.handler->ReadCfgAnonym(true, true));
  EXPECT_EQ(h.FirstWarning().substr(0, std::string(c.text).size()), c.text) << h.FirstWarning();
  EXPECT_EQ(h.Root()->ChildCount(), 1);
  EXPECT_EQ(ReadFile(file), stored);
  EXPECT_FALSE(h.connection->InProcess());
  EXPECT_TRUE(h.audit.events.empty());
  // Reading the module's configuration meets the fault again, or, once it is gone, stores it.
  bool changed = false;
  EXPECT_EQ(h.handler->ReadCfgDevice(h.Module(0), true, changed, true), c.once);
  EXPECT_EQ(ReadFile(file), c.once ? h.LoggerImage() : stored);
}

const HandlerFault kHandlerFaults[] = {
    {"Silent", [](sim::Faults& f) { f.silent = true; }, "The logger does not answer."},
    {"WrongTypeCode", [](sim::Faults& f) { f.type_code = 41; }, "The logger is not compatible with this device."},
    {"EEVersionAboveLimit", [](sim::Faults& f) { f.answer_ee = 33; }, "The logger's version is not supported."},
    {"SixBadBlocks",
     [](sim::Faults& f) {
       f.bad_crc = {{true, 0, 6}};
     },
     "Checksum error"},
    {"RefusedRead", [](sim::Faults& f) { f.refuse["?E"] = 1; }, "The logger reported an error.", true},
    {"WrongSum", [](sim::Faults& f) { f.bad_sum_frames = {3}; }, "The logger does not answer.", true},
};

INSTANTIATE_TEST_SUITE_P(Faults, Tv10HandlerFaults,
                         ::testing::Combine(::testing::ValuesIn(kHandlerFaults), ::testing::Values(5, 6, 7)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "Kind" +
                                  std::to_string(std::get<1>(info.param));
                         });

// The folders of the home: the devices' and any left while one was built.
std::vector<std::string> HomeFolders() {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(ExePath))
    if (e.is_directory()) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Whether text holds the reason of err in the program's words, followed by after.
bool HoldsReason(const std::string& text, int err, const std::string& after = "") {
  return text.find(SystemErrorText(err) + after) != std::string::npos;
}

// A disk that takes no more, or a folder that refuses writes, while it lives.
class StoreFault {
public:
  StoreFault(bool full_disk, const std::string& folder) {
    if (full_disk) {
      full_.emplace(200);  // no Device.ini fits
    } else {
      locked_.emplace(folder);
      EXPECT_TRUE(locked_->Refuses());
    }
  }
  static int Error(bool full_disk) { return full_disk ? EFBIG : EACCES; }

private:
  std::optional<test::FileSizeLimit> full_;
  std::optional<test::ReadOnlyFolder> locked_;
};

// A first read whose logger cannot be stored (a full disk, a home that refuses writes) leaves no
// module, in the tree or on disk, and names the file and the reason apart from the abort line;
// the next read makes exactly one.
TEST(Tv10HandlerStore, AFirstReadThatCannotBeStoredLeavesNoModule) {
  for (const bool full_disk : {true, false}) {
    SCOPED_TRACE(full_disk ? "full disk" : "read-only home");
    HandlerLine h(Logger(5));
    h.RetryLateAnswers();
    h.line.Handler().SetModes(0);  // no log of the handler's own on the full disk
    {
      const StoreFault fault(full_disk, ExePath);
      // The line stays open: its trace is written when it closes.
      EXPECT_FALSE(h.handler->ReadCfgAnonym(true, false));
    }
    h.connection->DisConnect();
    EXPECT_EQ(h.Root()->ChildCount(), 0);
    EXPECT_EQ(HomeFolders(), std::vector<std::string>{});
    EXPECT_TRUE(h.audit.events.empty());
    const std::string warning = h.FirstWarning();
    EXPECT_NE(warning.find(ExePath + "DL001"), std::string::npos) << warning;
    EXPECT_TRUE(HoldsReason(warning, StoreFault::Error(full_disk), "\r\nReading the configuration aborted")) << warning;

    ASSERT_TRUE(h.handler->ReadCfgAnonym(true, true)) << h.FirstWarning();
    ASSERT_EQ(h.Root()->ChildCount(), 1);
    EXPECT_EQ(HomeFolders(), std::vector<std::string>{"DL001"});
    EXPECT_EQ(ReadFile(h.Module(0)->Dir() + "EEPar.cfg"), h.LoggerImage());
  }
}

// A known logger, read once, whose names were changed elsewhere since: its own to "Attic", slot
// 2's to "Damp". The handler writes no log of its own, which would take room on a full disk.
struct RenamedLogger {
  explicit RenamedLogger(HandlerLine& h) {
    h.RetryLateAnswers();
    h.line.Handler().SetModes(0);
    EXPECT_TRUE(h.handler->ReadCfgAnonym(true, true)) << h.FirstWarning();
    m = h.Module(0);
    if (!m) return;
    old_name = m->SName();
    old_slot = m->GetSubModul(2)->SName();
    cfg = m->EEImage().Bytes();
    renamed = cfg;
    renamed.replace(11, 6, std::string("Attic\0", 6));
    renamed.replace(35, 4, "Damp");
    const auto put = [this](const std::string& image) {
      m->EEImage().Clear();
      m->EEImage().WriteBuffer(image.data(), static_cast<int32_t>(image.size()));
    };
    put(renamed);
    EXPECT_TRUE(h.handler->WriteConfig(m, true)) << h.FirstWarning();
    put(cfg);
    EXPECT_EQ(ReadFile(m->Dir() + "EEPar.cfg"), cfg);
    files = FilesBelow(m->Dir());
  }
  // Everything of the new block is in memory and on disk.
  void ExpectStored() const {
    EXPECT_EQ(ReadFile(m->Dir() + "EEPar.cfg"), renamed);
    EXPECT_EQ(m->SName(), "Attic");
    EXPECT_EQ(m->GetSubModul(2)->SName(), "Damp");
    EXPECT_NE(ReadFile(m->GetIniName()).find("SName=Attic\r\n"), std::string::npos);
    EXPECT_NE(ReadFile(m->GetSubModul(2)->GetIniName()).find("SName=Damp\r\n"), std::string::npos);
  }
  TTv10Modul* m = nullptr;
  std::string old_name, old_slot, cfg, renamed;
  test::FileList files;  // the logger's files with the old block
};

// A known logger whose new block cannot be stored keeps its files as they were, "EEPar.cfg" and
// every Device.ini alike, and its values in memory; once the disk takes it, the block is stored.
TEST(Tv10HandlerStore, AKnownLoggerKeepsItsFilesInStep) {
  for (const bool full_disk : {true, false}) {
    SCOPED_TRACE(full_disk ? "full disk" : "read-only module folder");
    HandlerLine h(Logger(5));
    const RenamedLogger logger(h);
    TTv10Modul* m = logger.m;
    ASSERT_NE(m, nullptr);
    bool changed = false;
    {
      const StoreFault fault(full_disk, m->Dir());
      EXPECT_FALSE(h.handler->ReadCfgDevice(m, true, changed, false));
    }
    h.connection->DisConnect();
    EXPECT_EQ(FilesBelow(m->Dir()), logger.files);
    EXPECT_EQ(m->SName(), logger.old_name);
    EXPECT_EQ(m->GetSubModul(2)->SName(), logger.old_slot);
    EXPECT_EQ(m->EEImage().Bytes(), logger.cfg);
    const std::string warning = h.FirstWarning();
    EXPECT_NE(warning.find(m->Dir()), std::string::npos) << warning;
    EXPECT_TRUE(HoldsReason(warning, StoreFault::Error(full_disk), "\r\nReading the configuration aborted")) << warning;

    ASSERT_TRUE(h.handler->ReadCfgDevice(m, true, changed, true)) << h.FirstWarning();
    logger.ExpectStored();
  }
}

// Reads the logger's configuration on a disk that is full from the first, second, ... file call
// on, until a read needs no more calls than that. Each refused read must fail, name the logger's
// folder and the reason, and pass unchanged(); answers the first point that the read did not
// reach.
int ReadOnADiskThatFillsUpAtEveryPoint(HandlerLine& h, TTv10Modul* m, const std::function<void()>& unchanged) {
  int point = 1;
  for (;; ++point) {
    SCOPED_TRACE("full from call " + std::to_string(point));
    h.line.Handler().messages.clear();
    bool changed = false, read = false;
    int refused = 0;
    {
      const test::FullDisk full(ExePath, point);
      read = h.handler->ReadCfgDevice(m, true, changed, false);
      refused = full.Refused();
    }
    if (refused == 0) {
      EXPECT_TRUE(read) << h.FirstWarning();
      return point;
    }
    EXPECT_FALSE(read);
    unchanged();
    const std::string warning = h.FirstWarning();
    EXPECT_NE(warning.find(m->Dir()), std::string::npos) << warning;
    EXPECT_TRUE(HoldsReason(warning, ENOSPC)) << warning;
    // A file the user knows, not one the store makes beside it.
    EXPECT_EQ(warning.find(m->Dir() + ".~"), std::string::npos) << warning;
    if (::testing::Test::HasFailure()) return point;
  }
}

// The same on a disk that fills up at any point of the read and stays full: every file of the
// logger stays as it was until a read can store all of the new block, the error names the file
// and the reason, and once there is room one read stores everything, with nothing left beside.
TEST(Tv10HandlerStore, AKnownLoggerOnADiskThatFillsUpAtAnyPointKeepsItsFilesInStep) {
  sim::SimConfig config = Logger(5);
  config.burst = true;  // the line's pace is no part of this road
  HandlerLine h(config);
  const RenamedLogger logger(h);
  TTv10Modul* m = logger.m;
  ASSERT_NE(m, nullptr);
  const int point = ReadOnADiskThatFillsUpAtEveryPoint(h, m, [&] {
    EXPECT_EQ(ChangedFiles(logger.files, FilesBelow(m->Dir())), std::vector<std::string>{});
    EXPECT_EQ(m->SName(), logger.old_name);
    EXPECT_EQ(m->GetSubModul(2)->SName(), logger.old_slot);
  });
  // At least a temporary file and its write for EEPar.cfg and for each Device.ini that changes.
  EXPECT_GT(point, 6);
  logger.ExpectStored();
  for (const std::string& change : ChangedFiles(logger.files, FilesBelow(m->Dir())))
    EXPECT_EQ(change.rfind("changed ", 0), 0u) << change;
}

// Whether the trace file that the abort line of a warning names is there to be looked at; a line
// that says its trace file could not be written names none.
bool NamesATraceFileThatIsThere(const std::string& warning) {
  const std::string head = "(trace file ";
  const size_t at = warning.rfind(head);
  if (at == std::string::npos) return warning.find(" could not be written: ") != std::string::npos;
  const size_t from = at + head.size();
  return std::filesystem::exists(ExePath + warning.substr(from, warning.find(')', from) - from));
}

// A first read on a disk that fills up at any point of it and stays full: a read that fails leaves
// no module and names the logger's folder or file it could not make, not one the store makes
// beside it, with the reason in the program's words. Its abort line names no trace file that the
// full disk keeps from being written.
TEST(Tv10HandlerStore, AFirstReadOnADiskThatFillsUpNamesWhatItCouldNotMake) {
  sim::SimConfig config = Logger(5);
  config.burst = true;  // the line's pace is no part of this road
  HandlerLine h(config);
  h.RetryLateAnswers();
  h.line.Handler().SetModes(0);  // no log of the handler's own on the full disk
  for (int point = 1;; ++point) {
    SCOPED_TRACE("full from call " + std::to_string(point));
    h.line.Handler().messages.clear();
    bool read = false;
    int refused = 0;
    {
      const test::FullDisk full(ExePath, point);
      // The line stays open: its trace is written when it closes.
      read = h.handler->ReadCfgAnonym(true, false);
      refused = full.Refused();
    }
    if (refused != 0) {
      EXPECT_TRUE(NamesATraceFileThatIsThere(h.FirstWarning())) << h.FirstWarning();
    }
    h.connection->DisConnect();
    if (refused == 0) {
      EXPECT_TRUE(read) << h.FirstWarning();
      break;
    }
    EXPECT_FALSE(read);
    EXPECT_EQ(h.Root()->ChildCount(), 0);
    const std::string warning = h.FirstWarning();
    EXPECT_NE(warning.find(ExePath + "DL001"), std::string::npos) << warning;
    EXPECT_TRUE(HoldsReason(warning, ENOSPC)) << warning;
    EXPECT_EQ(warning.find("/.~"), std::string::npos) << warning;
    EXPECT_EQ(warning.find("I/O error"), std::string::npos) << warning;
    if (HasFailure()) break;
  }
}

// A known logger whose slot 2 now holds another sensor (changed elsewhere), read before with data,
// is read as before: the new sensor gets a slot folder of its own, written whole in its final place, "EEPar.cfg" holds
// the new block and nothing is left beside the files. On a disk that fills up at any point of
// the read, every file of the logger stays as it was and the error names the file and the reason.
TEST(Tv10HandlerStore, AKnownLoggerWithAnotherSensorGetsASlotFolderOfItsOwn) {
  sim::SimConfig config = Logger(5);
  config.burst = true;  // the line's pace is no part of this road
  HandlerLine h(config);
  h.RetryLateAnswers();
  h.line.Handler().SetModes(0);  // no log of the handler's own on the full disk
  ASSERT_TRUE(h.handler->ReadCfgAnonym(true, true)) << h.FirstWarning();
  TTv10Modul* m = h.Module(0);
  ASSERT_NE(m, nullptr);
  const std::string cfg = m->EEImage().Bytes();
  std::string other = cfg;
  const size_t type_at = Tv10HeaderSize(2) + kTv10SlotPartSize;
  ASSERT_NE(other[type_at], 5);
  other[type_at] = 5;  // a dew point
  const auto put = [m](const std::string& image) {
    m->EEImage().Clear();
    m->EEImage().WriteBuffer(image.data(), static_cast<int32_t>(image.size()));
  };
  put(other);
  ASSERT_TRUE(h.handler->WriteConfig(m, true)) << h.FirstWarning();
  put(cfg);
  const std::string former = m->GetSubModul(2)->Dir();
  // The former sensor logged data (a weekly file without records), so it keeps its sub-module.
  std::ofstream(former + KwFileNameOfKey(202450), std::ios::binary) << ReadFile(former + "CHANNELS.CFG");
  const auto files = FilesBelow(m->Dir());
  const int point = ReadOnADiskThatFillsUpAtEveryPoint(h, m, [&] {
    EXPECT_EQ(ChangedFiles(files, FilesBelow(m->Dir())), std::vector<std::string>{});
    EXPECT_EQ(m->GetSubModul(2)->Dir(), former);
  });
  EXPECT_GT(point, 6);
  EXPECT_EQ(ReadFile(m->Dir() + "EEPar.cfg"), h.LoggerImage());
  auto* slot = dynamic_cast<TTv10SubModul*>(m->GetSubModul(2));
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->SensorType, 5);
  EXPECT_NE(slot->Dir(), former);
  EXPECT_NE(ReadFile(slot->Dir() + "Device.ini").find("ModChanNum=2\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(former + "Device.ini").find("ModChanNum=0\r\n"), std::string::npos);
  for (const auto& [name, bytes] : FilesBelow(ExePath)) EXPECT_EQ(name.find("/.~"), std::string::npos) << name;
}

TEST(Tv10HandlerDevice, AnotherLoggerOnTheLineIsRefusedByName) {
  const std::string stored = "stored image";
  {
    HandlerLine h(Logger(5, 0x3456));
    const std::string file = h.AddModule(5, 0x2345, stored)->Dir() + "EEPar.cfg";
    bool changed = true;
    EXPECT_FALSE(h.handler->ReadCfgDevice(h.Module(0), true, changed, true));
    EXPECT_EQ(h.FirstWarning().substr(0, 36), "The connected logger is not Logger_1") << h.FirstWarning();
    EXPECT_EQ(ReadFile(file), stored);
  }
  HandlerLine h(Logger(5));
  const std::string file = h.AddModule(5, 0x2345, stored)->Dir() + "EEPar.cfg";
  bool changed = false;
  EXPECT_TRUE(h.handler->ReadCfgDevice(h.Module(0), true, changed, true)) << h.FirstWarning();
  EXPECT_EQ(ReadFile(file), h.LoggerImage());
}

size_t MemorySeries(LoggerLine& line) {
  size_t n = 0;
  line.Logger().Inspect([&](const sim::LoggerSim& sim) { n = sim.Memory().size(); });
  return n;
}

TEST_P(Tv10Handler, ClearsTheMemoryOnlyAfterAnExplicitYes) {
  const int kind = GetParam();
  sim::SimConfig config = Logger(kind);
  config.samples = 5;
  HandlerLine h(config);
  const size_t series = MemorySeries(h.line);
  ASSERT_GT(series, 0u);
  std::vector<std::string> asked;
  int answer = mrNo;
  h.line.Handler().Answer = [&](const std::string& msg, TMsgDlgButtons buttons) {
    if (buttons & mbRetry) return static_cast<int>(mrRetry);  // a late answer on a loaded machine
    asked.push_back(msg);
    return answer;
  };
  // A kind-7 logger ends successfully right after its configuration, without a question: the
  // user only learns that there was nothing to clear.
  EXPECT_EQ(h.handler->ClearMemAnonym(true, true), kind == 7);
  EXPECT_EQ(MemorySeries(h.line), series);
  if (kind != 7) {
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "Clear the memory of Logger_1?");
    EXPECT_EQ(h.FirstWarning().substr(0, 22), "Cancelled by the user.");
  } else {
    EXPECT_EQ(asked, std::vector<std::string>{"This logger has no data memory; nothing was cleared."});
  }
  answer = mrOk;  // a dialog closed otherwise is no Yes
  EXPECT_EQ(h.handler->ClearMemAnonym(true, true), kind == 7);
  EXPECT_EQ(MemorySeries(h.line), series);

  answer = mrYes;
  ASSERT_TRUE(h.handler->ClearMemAnonym(true, true)) << h.FirstWarning();
  // A kind-7 logger keeps its memory.
  EXPECT_EQ(MemorySeries(h.line), kind == 7 ? series : 0u);
  // Nothing cleared is nothing recorded.
  EXPECT_EQ(h.audit.events.back().first,
            kind == 7 ? TDY_AuditEventKind::DeviceCreated : TDY_AuditEventKind::DeviceMemCleared);
  EXPECT_EQ(h.audit.events.back().second, std::to_string(0x2345));
  EXPECT_TRUE(h.line.Logger().Violations().empty());
}

TEST(Tv10HandlerClear, AWrongAcknowledgeOfTheClearEndsInItsMessage) {
  HandlerLine h(Logger(5, 0x2345, [](sim::Faults& f) { f.bad_clear_ack = true; }));
  h.line.Handler().Answer = [](const std::string&, TMsgDlgButtons buttons) { return (buttons & mbYes) ? mrYes : mrOk; };
  EXPECT_FALSE(h.handler->ClearMemAnonym(true, true));
  EXPECT_EQ(h.FirstWarning().substr(0, 34), "Unexpected answer from the logger.") << h.FirstWarning();
  EXPECT_FALSE(h.connection->InProcess());
}

TEST(Tv10HandlerSizes, ImageLengthsByKindAndVersion) {
  EXPECT_EQ(Tv10ImageLen(5, 0), 94);
  EXPECT_EQ(Tv10ImageLen(7, 32), 94);
  EXPECT_EQ(Tv10ImageLen(6, 200), 146);
  EXPECT_THROW(Tv10ImageLen(5, 33), Exception);
}

// ---- current values ----

// The newest record of a slot's data set, or null when the set holds none.
const TDtRecord* NewestOf(TTv10Modul* m, int slot) {
  auto* data = dynamic_cast<TDtData*>(m->GetSubModul(slot)->Data());
  if (!data || data->NoData()) return nullptr;
  return &data->NewestRec();
}

struct OnlineCase {
  const char* name;
  int kind;
  int stored;  // storing-mode bits: 4 minimum, 2 maximum, 1 average
};
// The case's name stands for it in the test's name, not its bytes.
void PrintTo(const OnlineCase& c, std::ostream* os) { *os << c.name; }

class Tv10HandlerOnline : public ::testing::TestWithParam<OnlineCase> {};

TEST_P(Tv10HandlerOnline, StoresTheCurrentValuesOfEachSlotInItsDataSet) {
  const OnlineCase& c = GetParam();
  sim::SimConfig config = Logger(c.kind);
  config.kinds = c.stored;
  for (int slot = 1; slot <= config.ChannelCount(); ++slot)
    config.current[slot] = {static_cast<uint16_t>(1000 * slot), static_cast<uint16_t>(2000 * slot),
                            static_cast<uint16_t>(1500 * slot)};
  HandlerLine h(config);
  h.RetryLateAnswers();
  ASSERT_TRUE(h.handler->ReadCfgAnonym(true, true)) << h.FirstWarning();
  TTv10Modul* m = h.Module(0);
  ASSERT_TRUE(h.handler->ReadOnline(m, true)) << h.FirstWarning();
  for (int slot = 1; slot <= config.ChannelCount(); ++slot) {
    SCOPED_TRACE(slot);
    TTavra2GSubMod* sub = m->GetSubModul(slot);
    const TDtRecord* rec = NewestOf(m, slot);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(rec->ValueCount(), 3);
    const uint16_t raw[3] = {static_cast<uint16_t>(1000 * slot), static_cast<uint16_t>(2000 * slot),
                             static_cast<uint16_t>(1500 * slot)};
    const int bits[3] = {4, 2, 1};
    for (int k = 0; k < 3; ++k)
      // Stored values keep the six-byte precision of the data files.
      EXPECT_EQ(rec->GetValues(k),
                (c.stored & bits[k]) ? Value6ToDouble(DoubleToValue6(sub->RawToValue(raw[k]))) : NoValue)
          << k;
    EXPECT_NE(rec->Date, NoDayNo);
  }
  EXPECT_EQ(h.connection->InProcess(), c.kind == 7);
  EXPECT_TRUE(h.line.Logger().Violations().empty());
}

const OnlineCase kOnlineCases[] = {
    {"Kind5AllKinds", 5, 7},    // twelve value bytes: two answers
    {"Kind5MinMax", 5, 6},      // eight bytes: one answer
    {"Kind7Average", 7, 1},     // four bytes
    {"Kind6MinAverage", 6, 5},  // the maximum word comes as 0xFFFD and is skipped
    {"Kind6AllKinds", 6, 7},
};

INSTANTIATE_TEST_SUITE_P(Cases, Tv10HandlerOnline, ::testing::ValuesIn(kOnlineCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct OnlineFault {
  const char* name;
  std::function<void(sim::Faults&)> set;
  bool ok;
  const char* text;
};

void PrintTo(const OnlineFault& c, std::ostream* os) { *os << c.name; }

class Tv10HandlerOnlineFaults : public ::testing::TestWithParam<std::tuple<OnlineFault, int>> {};

// A refused or damaged answer is asked for again after a pause and a new wake-up, six requests
// at most; a failed read stores nothing.
TEST_P(Tv10HandlerOnlineFaults, EndInTheirMessageAndStoreNothing) {
  const OnlineFault& c = std::get<0>(GetParam());
  const int kind = std::get<1>(GetParam());
  HandlerLine h(Logger(kind));
  ASSERT_TRUE(h.handler->ReadCfgAnonym(false, true)) << h.FirstWarning();
  TTv10Modul* m = h.Module(0);
  h.line.Handler().messages.clear();
  h.line.Logger().SetFaults(c.set);
  sim::Faults faults;
  c.set(faults);
  std::optional<test::NoAnswerTimeOuts> quick;
  if (faults.silent) quick.emplace();
  EXPECT_EQ(h.handler->ReadOnline(m, true), c.ok) << h.FirstWarning();
  if (!c.ok) {
    EXPECT_EQ(h.FirstWarning().substr(0, std::string(c.text).size()), c.text) << h.FirstWarning();
    EXPECT_EQ(NewestOf(m, 1), nullptr);
    EXPECT_EQ(NewestOf(m, 2), nullptr);
  } else {
    EXPECT_NE(NewestOf(m, 1), nullptr);
  }
  // A kind-7 logger stays connected.
  EXPECT_EQ(h.connection->InProcess(), kind == 7);
}

const OnlineFault kOnlineFaults[] = {
    {"RefusedOnce", [](sim::Faults& f) { f.refuse["?N"] = 1; }, true, ""},
    {"RefusedSixTimes", [](sim::Faults& f) { f.refuse["?N"] = 6; }, false, "The logger reported an error."},
    {"Silent", [](sim::Faults& f) { f.silent = true; }, false, "The logger does not answer."},
};

INSTANTIATE_TEST_SUITE_P(Faults, Tv10HandlerOnlineFaults,
                         ::testing::Combine(::testing::ValuesIn(kOnlineFaults), ::testing::Values(5, 6, 7)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "Kind" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST(Tv10HandlerOnlineArgs, RefusesAModuleOfAnotherFamily) {
  HandlerLine h(Logger(5));
  EXPECT_THROW(h.handler->ReadOnline(h.Root(), true), Exception);
  EXPECT_THROW(h.handler->ReadOnline(nullptr, true), Exception);
}

}  // namespace
}  // namespace qv
