// The logger module and its sensor slots: the configuration block byte by byte, slot matching,
// transmission through the handler collection, and what they keep in their files.
#include "devices/tv10_modul.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/ini_file2.h"
#include "base/res_string.h"
#include "datastore/dt_data.h"
#include "datastore/kw_week.h"
#include "device_fixture.h"
#include "devices/db_shell.h"
#include "devices/dev_handl_service.h"
#include "devices/tv10_sensor_info.h"
#include "devices/tv10_sub_mod_ed0.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/stream.h"
#include "sim_config.h"
#include "support/english_texts.h"
#include "support/file_size_limit.h"
#include "support/files_below.h"
#include "support/full_disk.h"
#include "support/read_only_folder.h"
#include "tv10_golden_blocks.h"

namespace qv {
namespace {

using namespace test;  // the golden blocks

class FakeLogger : public TDevHandlService {
public:
  FakeLogger() { DevHandlService = this; }
  ~FakeLogger() override { DevHandlService = nullptr; }
  bool ReadCfgDevice(TDevice* module, bool, bool& changed, bool) override {
    ++reads;
    if (fail_reads-- > 0) return false;
    auto* m = static_cast<TTv10Modul*>(module);
    if (stores) {
      m->TakeImage(block, changed, 0, m->TavraTyp());
      return true;
    }
    Fill(m->EEImage(), block);
    m->ReadEEPar(&m->EEImage(), changed, 0, m->TavraTyp());
    return true;
  }
  bool WriteConfig(TDevice* module, bool) override {
    ++writes;
    if (fail_writes) return false;
    block = static_cast<TTv10Modul*>(module)->EEImage().Bytes();
    return true;
  }
  void CloseConnection() override { ++closes; }
  void EditConnection() override {}
  std::string block;
  int reads = 0, writes = 0, closes = 0, fail_reads = 0;
  bool fail_writes = false;
  bool stores = false;  // a read stores the block as the program's handler does
};

class Tv10Modul : public test::DeviceFixture {
protected:
  Tv10Modul() : registry10() {
    DevClassRegistry = &registry10;
    SetDefaultWallClock(&clock);
  }
  ~Tv10Modul() override { SetDefaultWallClock(nullptr); }

  // A new logger of the kind below the root, set up with one sub-module per slot.
  TTv10Modul* AddLogger(TDevice* root, uint8_t kind, int32_t id = 42) {
    auto module = TDevice::Create<TTv10Modul>(root);
    module->SetTavraTyp(kind);
    module->SetKennung(id);
    module->SetId(root->FindNextId(1, TDevice::MaxId));
    EXPECT_TRUE(module->SetUpDevice());
    return module.release();
  }
  // The logger after reading block.
  TTv10Modul* ReadLogger(TDevice* root, uint8_t kind, const std::string& block, bool* changed_out = nullptr) {
    TTv10Modul* m = AddLogger(root, kind);
    TMemoryStream2 s;
    Fill(s, block);
    bool changed = false;
    m->ReadEEPar(&s, changed, 0, kind);
    if (changed_out) *changed_out = changed;
    return m;
  }
  static std::string Written(TTv10Modul* m, bool buffered = false) {
    TMemoryStream2 out;
    if (buffered)
      m->WriteEEBufPar(&out);
    else
      m->WriteEEPar(&out);
    return out.Bytes();
  }
  static TTv10SubModul* Slot(TTv10Modul* m, int slot) { return static_cast<TTv10SubModul*>(m->GetSubModul(slot)); }

  TTv10DevClassReg registry10;
  TFixedClock clock{EncodeDate(2026, 12, 10)};
};

TEST_F(Tv10Modul, GoldenBlocksParseAndWriteBackByteForByte) {
  struct Case {
    uint8_t kind;
    const Bytes& block;
    std::function<void(TTv10Modul*)> check;
  } cases[] = {
      {5, kKind5,
       [](TTv10Modul* m) {
         EXPECT_EQ(m->SerialNo, 1234);
         EXPECT_EQ(m->MonthYear, 1224);
         EXPECT_EQ(m->SName(), "Cellar");
         EXPECT_EQ(m->Kennung(), 42);
         EXPECT_EQ(m->SampleIntIdx.Value, 3);
         EXPECT_EQ(m->SaveIntIdx.Value, 4);
         EXPECT_FLOAT_EQ(m->LocalHeight.Value, 123.4f);
         EXPECT_EQ(m->StoringMode.Value, 1);
         EXPECT_TRUE(m->StorCircular.Value);
         TTv10SubModul* s1 = Slot(m, 1);
         EXPECT_EQ(s1->SName(), "Air");
         EXPECT_EQ(s1->Unit(), "°C");
         EXPECT_FLOAT_EQ(s1->ValMin(), -40);
         EXPECT_DOUBLE_EQ(s1->AlarmMin(), 0);
         EXPECT_DOUBLE_EQ(s1->AlarmMax(), 30);
         EXPECT_DOUBLE_EQ(s1->AlarmHyst.Value, 1.0);
         EXPECT_FLOAT_EQ(s1->Offset.Value, -0.5f);
         EXPECT_TRUE(s1->AlarmAtSample.Value);
         EXPECT_FALSE(Slot(m, 2)->AlarmAtSample.Value);
         EXPECT_DOUBLE_EQ(Slot(m, 2)->AlarmHyst.Value, 2.5);
       }},
      {6, kKind6,
       [](TTv10Modul* m) {
         EXPECT_EQ(m->SName(), "Rooftop-Nord");
         EXPECT_EQ(m->SubModuls().size(), 4u);
         EXPECT_EQ(Slot(m, 4)->SName(), "F2");
         EXPECT_EQ(Slot(m, 4)->Unit(), "°F");
         EXPECT_FLOAT_EQ(Slot(m, 4)->Offset.Value, -20.0f);
         EXPECT_FLOAT_EQ(Slot(m, 3)->Offset.Value, 20.0f);
         EXPECT_FLOAT_EQ(m->LocalHeight.Value, -12.5f);
         EXPECT_TRUE(m->PreSelEnabled.Value);
         EXPECT_DOUBLE_EQ(m->PreSelDateTime.Value, EncodeDate(2030, 5, 6) + EncodeTime(7, 8, 9, 0));
         EXPECT_EQ(m->StoringMode.Value, 7);
         EXPECT_FALSE(m->StorCircular.Value);
       }},
      {7, kKind7,
       [](TTv10Modul* m) {
         EXPECT_EQ(Slot(m, 1)->SName(), "");
         EXPECT_DOUBLE_EQ(Slot(m, 1)->AlarmMin(), 0);
         EXPECT_DOUBLE_EQ(Slot(m, 1)->AlarmMax(), 100);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), c.kind, AsString(c.block));
    EXPECT_EQ(m->EEState(), eeRead);
    c.check(m);
    EXPECT_EQ(Written(m), AsString(c.block));
    EXPECT_EQ(Written(m, true), AsString(c.block)) << "nothing pending yet";
    // A second parse of the same block reports no change.
    TMemoryStream2 s;
    Fill(s, AsString(c.block));
    bool changed = false;
    m->ReadEEPar(&s, changed, 0, c.kind);
    EXPECT_FALSE(changed);
  }
}

TEST_F(Tv10Modul, TheSimulatorsBlocksRoundTrip) {
  // The logger simulator builds its blocks on its own; kinds 5 and 6 keep every field.
  for (int kind : {5, 6}) {
    SCOPED_TRACE(kind);
    sim::SimConfig config;
    config.ApplySetting("kind", std::to_string(kind));
    const sim::Bytes image = config.BuildImage();
    const std::string block(image.begin(), image.end());
    auto root = LoadRoot();
    bool changed = false;
    TTv10Modul* m = ReadLogger(root.get(), static_cast<uint8_t>(kind), block, &changed);
    EXPECT_EQ(m->EEState(), eeRead);
    EXPECT_EQ(Written(m), block);
  }
}

TEST_F(Tv10Modul, EditedValuesGoIntoThePendingBlockOnly) {
  auto root = LoadRoot();
  TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
  m->SampleIntIdx.Edit = 1;  // 10 s
  m->LocalHeight.Edit = 2500;
  TTv10SubModul* s1 = Slot(m, 1);
  s1->AlarmMaxEdit = 150;  // above the range
  s1->Offset.Edit = 25;
  m->SetSName("A-very-long-name");
  EXPECT_TRUE(m->ApplyEEChanges());
  EXPECT_TRUE(s1->ApplyEEChanges());
  EXPECT_EQ(m->EEState(), eeChanged);
  Bytes expected = kKind5;
  const char name[] = "A-very-long-";
  std::copy(name, name + 12, expected.begin() + 11);
  expected[50] = 10;
  expected[56] = 0x20, expected[57] = 0x4E;  // 20000: the height's limit
  expected[70] = 0xF0, expected[71] = 0xFF;  // 65520: above the range
  expected[78] = 200, expected[79] = 0;      // the offset's limit
  EXPECT_EQ(Written(m, true), AsString(expected));
  EXPECT_EQ(Written(m), AsString(kKind5));

  // Read back, the saturated values are the range's and the limits'.
  auto other = LoadRoot();
  TTv10Modul* back = ReadLogger(root.get(), 5, AsString(expected));
  EXPECT_DOUBLE_EQ(Slot(back, 1)->AlarmMax(), Slot(back, 1)->ValMax());
  EXPECT_FLOAT_EQ(back->LocalHeight.Value, 2000);
  EXPECT_EQ(back->SName(), "A-very-long-");
  EXPECT_EQ(Written(back), AsString(expected));
}

TEST_F(Tv10Modul, FieldsReadAsTheirTablesAndLimitsSay) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, Bytes>> patch;
    std::function<void(TTv10Modul*)> check;
  } cases[] = {
      {"sample 45 s", {{50, {45, 0, 0, 0}}}, [](TTv10Modul* m) { EXPECT_EQ(m->SampleIntIdx.Value, 2); }},
      {"save 5 min", {{54, {5, 0}}}, [](TTv10Modul* m) { EXPECT_EQ(m->SaveIntIdx.Value, 3); }},
      {"save below sample",
       {{50, {0x58, 0x02, 0, 0}}, {54, {1, 0}}},
       [](TTv10Modul* m) { EXPECT_EQ(m->SaveIntIdx.Value, 4); }},
      {"height -5000", {{56, {0x78, 0xEC}}}, [](TTv10Modul* m) { EXPECT_FLOAT_EQ(m->LocalHeight.Value, -100); }},
      {"id 0", {{47, {0, 0}}}, [](TTv10Modul* m) { EXPECT_EQ(m->Kennung(), 42); }},
      {"preselection in the past",
       {{58, {1, 20, 1, 1, 0, 0, 0}}},
       [](TTv10Modul* m) {
         EXPECT_FALSE(m->PreSelEnabled.Value);
         EXPECT_DOUBLE_EQ(m->PreSelDateTime.Value, EncodeDate(2000, 1, 1));
       }},
      {"erased hysteresis", {{72, {0xFF, 0xFF}}}, [](TTv10Modul* m) { EXPECT_EQ(Slot(m, 1)->AlarmHyst.Value, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes block = kKind5;
    for (const auto& [offset, bytes] : c.patch) std::copy(bytes.begin(), bytes.end(), block.begin() + offset);
    auto root = LoadRoot();
    c.check(ReadLogger(root.get(), 5, AsString(block)));
  }
}

TEST_F(Tv10Modul, RangesBeyondTheSignedFieldRoundTrip) {
  // Board 4's °F sensor spans 122..3308 °F: 33080 tenths do not fit a signed field.
  Bytes block = kKind5;
  block[65] = 4;
  block[66] = 2, block[67] = 0x19;
  block[74] = 0xC4, block[75] = 0x04;  // 1220
  block[76] = 0x38, block[77] = 0x81;  // 33080
  block[80] = 129;                     // slot 2: a °C sensor of the board
  auto root = LoadRoot();
  TTv10Modul* m = ReadLogger(root.get(), 5, AsString(block));
  EXPECT_FLOAT_EQ(Slot(m, 1)->ValMax(), 3308);
  EXPECT_EQ(Written(m), AsString(block));
  TMemoryStream2 s;
  Fill(s, AsString(block));
  bool changed = false;
  m->ReadEEPar(&s, changed, 0, 5);
  EXPECT_FALSE(changed);
}

TEST_F(Tv10Modul, DamagedBlocksAreRefusedAndChangeNothing) {
  Bytes unknown_sensor = kKind5;
  unknown_sensor[80] = 99;
  Bytes unknown_board = kKind5;
  unknown_board[65] = 15;
  // Slot 1's range at 74 (minimum) and 76 (maximum), slot 2's at 88 and 90.
  Bytes empty_range = kKind5;
  std::copy_n(empty_range.begin() + 74, 2, empty_range.begin() + 76);
  Bytes reversed_range = kKind5;
  reversed_range[88] = 0xF4, reversed_range[89] = 0x01;  // 500
  reversed_range[90] = 0x64, reversed_range[91] = 0x00;  // 100
  struct Case {
    uint8_t kind;
    std::string block;
    const char* error;
  } cases[] = {
      {5, AsString(kKind5).substr(0, 93), "TTv10Modul.ReadEEPar: configuration block too short"},
      {6, AsString(kKind5), "TTv10Modul.ReadEEPar: configuration block too short"},
      {5, AsString(unknown_sensor), "TTv10SubModul.SetSensorInfo: invalid SensorType/Pcb/E²Version"},
      {5, AsString(unknown_board), "TTv10SubModul.SetSensorInfo: invalid SensorType/Pcb/E²Version"},
      {5, AsString(empty_range), "TTv10Modul.ReadEEPar: the measuring range of slot 1 is empty or reversed"},
      {5, AsString(reversed_range), "TTv10Modul.ReadEEPar: the measuring range of slot 2 is empty or reversed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), c.kind, AsString(c.kind == 6 ? kKind6 : kKind5));
    TMemoryStream2 s;
    Fill(s, c.block);
    bool changed = false;
    try {
      m->ReadEEPar(&s, changed, 0, c.kind);
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
    EXPECT_FALSE(changed);
    EXPECT_EQ(Written(m), AsString(c.kind == 6 ? kKind6 : kKind5));
  }
}

// Block kKind5 with other names for the logger and slot 2, each field zero-filled behind its name.
Bytes Renamed(const std::string& logger, const std::string& slot2) {
  Bytes block = kKind5;
  for (const auto& [at, name] : {std::pair<size_t, const std::string&>{11, logger}, {35, slot2}}) {
    std::fill_n(block.begin() + static_cast<long>(at), 12, 0);
    std::copy(name.begin(), name.end(), block.begin() + static_cast<long>(at));
  }
  return block;
}

// A logger may hold control characters in its names: each one is taken as a blank, from the
// logger as from the configuration file at the start, and a block written back carries the
// blanks. The names reach the module's files like any others.
TEST_F(Tv10Modul, ControlCharactersInNamesAreTakenAsBlanks) {
  const Bytes block = Renamed("Cel\r\nlar",
                              "Hu\tm\x7Fi\x01"
                              "d");
  const Bytes clean = Renamed("Cel  lar", "Hu m i d");
  std::string dir, slot_dir;
  {
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), 5, AsString(block));
    EXPECT_EQ(m->SName(), "Cel  lar");
    EXPECT_EQ(Slot(m, 2)->SName(), "Hu m i d");
    EXPECT_EQ(Written(m), AsString(clean));
    EXPECT_EQ(Written(m, true), AsString(clean));
    dir = m->Dir();
    slot_dir = Slot(m, 2)->Dir();
  }
  EXPECT_TRUE(messages.empty());
  EXPECT_NE(ReadFileBytes(dir + "Device.ini").find("SName=Cel  lar\r\n"), std::string::npos);
  EXPECT_NE(ReadFileBytes(slot_dir + "Device.ini").find("SName=Hu m i d\r\n"), std::string::npos);
  // The file as the logger sent it, read at the start.
  WriteFileAtomic(dir + "EEPar.cfg", AsString(block));
  auto root = LoadRoot();
  auto* m = dynamic_cast<TTv10Modul*>(root->GetChild(0));
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(m->EEState(), eeRead);
  EXPECT_EQ(m->SName(), "Cel  lar");
  EXPECT_EQ(Slot(m, 2)->SName(), "Hu m i d");
}

// The bytes that Windows-1252 leaves undefined would become invisible control codes, drawn as
// boxes in legends and table headers: each is taken as a blank, from the logger as from the
// configuration file at the start.
TEST_F(Tv10Modul, BytesWindows1252LeavesUndefinedInNamesAreTakenAsBlanks) {
  const std::string undefined = "\x81\x8D\x8F\x90\x9D";
  const Bytes block = Renamed("C" + undefined + "ellar", "Hu" + undefined + "mid");
  const Bytes clean = Renamed("C     ellar", "Hu     mid");
  std::string dir;
  {
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), 5, AsString(block));
    EXPECT_EQ(m->SName(), "C     ellar");
    EXPECT_EQ(Slot(m, 2)->SName(), "Hu     mid");
    EXPECT_EQ(Written(m), AsString(clean));
    dir = m->Dir();
  }
  WriteFileAtomic(dir + "EEPar.cfg", AsString(block));
  auto root = LoadRoot();
  auto* m = dynamic_cast<TTv10Modul*>(root->GetChild(0));
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(m->SName(), "C     ellar");
  EXPECT_EQ(Slot(m, 2)->SName(), "Hu     mid");
}

// A block that cannot be stored (a disk that takes no more, a folder that refuses writes) leaves
// the module as it was: its values, "EEPar.cfg" and every Device.ini keep the block before, and
// the error names the file and the reason. Once the disk takes it, the block is stored whole.
TEST_F(Tv10Modul, ABlockThatCannotBeStoredLeavesTheModuleAsItWas) {
  const std::string renamed = AsString(Renamed("Attic", "Damp"));
  struct Case {
    const char* name;
    std::function<std::string(TTv10Modul*)> locked;  // the folder that refuses writes; none: a full disk
  } cases[] = {
      {"module folder", [](TTv10Modul* m) { return m->Dir(); }},
      {"slot folder", [](TTv10Modul* m) { return Slot(m, 2)->Dir(); }},
      {"full disk", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
    Fill(m->EEImage(), AsString(kKind5));
    m->SaveEEParCfg();
    const auto files = Snapshot();
    const std::string folder = c.locked ? c.locked(m) : m->Dir();
    std::string error;
    {
      std::optional<ReadOnlyFolder> locked;
      std::optional<FileSizeLimit> full;
      if (c.locked)
        ASSERT_TRUE(locked.emplace(folder).Refuses());
      else
        full.emplace(60);
      bool changed = false;
      try {
        m->TakeImage(renamed, changed, 0x21, 5);
        ADD_FAILURE() << "stored";
      } catch (const Exception& e) {
        error = e.Message();
      }
    }
    EXPECT_NE(error.find(folder), std::string::npos) << error;
    EXPECT_NE(error.find(SystemErrorText(c.locked ? EACCES : EFBIG)), std::string::npos) << error;
    EXPECT_EQ(Snapshot(), files);
    EXPECT_EQ(m->SName(), "Cellar");
    EXPECT_EQ(Slot(m, 2)->SName(), "Humid");
    EXPECT_EQ(m->EEImage().Bytes(), AsString(kKind5));
    EXPECT_EQ(Written(m), AsString(kKind5));

    bool changed = false;
    m->TakeImage(renamed, changed, 0x21, 5);
    EXPECT_TRUE(changed);
    EXPECT_EQ(ReadFileBytes(m->Dir() + "EEPar.cfg"), renamed);
    EXPECT_NE(ReadFileBytes(m->GetIniName()).find("SName=Attic\r\n"), std::string::npos);
    EXPECT_NE(ReadFileBytes(Slot(m, 2)->GetIniName()).find("SName=Damp\r\n"), std::string::npos);
  }
}

// A block stored whole whose folder cannot be flushed: the error names the folder and the reason,
// and the module holds the block its files hold.
TEST_F(Tv10Modul, ABlockInPlaceWhoseFolderCannotBeFlushedIsKept) {
  auto root = LoadRoot();
  TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
  Fill(m->EEImage(), AsString(kKind5));
  m->SaveEEParCfg();
  const Bytes block = Renamed("Attic", "Damp");
  {
    const FailingFlush failing(m->Dir(), FailingFlush::ThisFolder, EIO);
    bool changed = false;
    try {
      m->TakeImage(AsString(block), changed, 0x21, 5);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(SystemErrorText(EIO)), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(ReadFileBytes(m->Dir() + "EEPar.cfg"), AsString(block));
  EXPECT_EQ(m->EEImage().Bytes(), AsString(block));
  EXPECT_EQ(m->SName(), "Attic");
  EXPECT_EQ(Slot(m, 2)->SName(), "Damp");
}

// Device.ini files that hold another block than "EEPar.cfg" (a store cut short between its renames
// by an earlier version, which kept no journal, or a file restored by hand): a load goes by
// "EEPar.cfg". On a full disk the module keeps that block and the message names the file and the
// reason; with room the other files follow it, without a word.
TEST_F(Tv10Modul, ALoadOfFilesOutOfStepWithEEParCfgGoesByIt) {
  std::string dir, slot_dir;
  {
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
    dir = m->Dir();
    slot_dir = Slot(m, 2)->Dir();
    bool changed = false;
    m->TakeImage(AsString(Renamed("Attic", "Damp")), changed, 0x21, 5);
  }
  WriteFileAtomic(dir + "EEPar.cfg", AsString(kKind5));
  for (const bool full_disk : {true, false}) {
    SCOPED_TRACE(full_disk ? "full disk" : "room");
    messages.clear();
    {
      std::optional<FileSizeLimit> full;
      if (full_disk) full.emplace(60);
      auto root = LoadRoot();
      ASSERT_EQ(root->ChildCount(), 1);
      auto* m = static_cast<TTv10Modul*>(root->GetChild(0));
      EXPECT_EQ(m->EEState(), eeRead);
      EXPECT_EQ(m->SName(), "Cellar");
      EXPECT_EQ(Slot(m, 2)->SName(), "Humid");
      EXPECT_EQ(m->EEImage().Bytes(), AsString(kKind5));
    }
    if (full_disk) {
      ASSERT_FALSE(messages.empty());
      EXPECT_NE(messages[0].Msg.find(dir), std::string::npos) << messages[0].Msg;
      EXPECT_NE(messages[0].Msg.find(SystemErrorText(EFBIG)), std::string::npos) << messages[0].Msg;
    } else {
      EXPECT_TRUE(messages.empty()) << messages[0].Msg;
      EXPECT_NE(ReadFileBytes(dir + "Device.ini").find("SName=Cellar\r\n"), std::string::npos);
      EXPECT_NE(ReadFileBytes(slot_dir + "Device.ini").find("SName=Humid\r\n"), std::string::npos);
    }
  }
}

// A weekly file without records in a slot's folder, as its sensor's logged data, which keeps the
// slot from being taken by another sensor.
void KeepData(const std::string& slot_dir) {
  std::ofstream(slot_dir + KwFileNameOfKey(202450), std::ios::binary) << ReadFileBytes(slot_dir + "CHANNELS.CFG");
}

// The hidden leftovers of rewrites below folder: temporary files and folders being built.
std::vector<std::string> HiddenBelow(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.path().filename().string().starts_with(".~")) out.push_back(e.path().string());
  return out;
}

// A known logger that now reports another sensor in a slot stores the block as any other: the
// new sensor gets a slot folder of its own, written whole in its final place, the former sensor's
// folder stays for its data, and a load finds the slots as stored.
TEST_F(Tv10Modul, AKnownLoggerWithAnotherSensorStoresItInASlotFolderOfItsOwn) {
  Bytes block = kKind5;
  block[80] = 5;  // slot 2: a dew point instead of the humidity
  std::string dir, former_dir, new_dir;
  {
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
    Fill(m->EEImage(), AsString(kKind5));
    m->SaveEEParCfg();
    dir = m->Dir();
    former_dir = Slot(m, 2)->Dir();
    // The former sensor logged data, so its slot is not reused.
    KeepData(former_dir);
    bool changed = false;
    ASSERT_NO_THROW(m->TakeImage(AsString(block), changed, 0x21, 5));
    EXPECT_TRUE(changed);
    ASSERT_NE(Slot(m, 2)->Dir(), former_dir);
    EXPECT_EQ(Slot(m, 2)->SensorType, 5);
    new_dir = Slot(m, 2)->Dir();
  }
  EXPECT_TRUE(messages.empty()) << messages[0].Msg;
  EXPECT_EQ(ReadFileBytes(dir + "EEPar.cfg"), AsString(block));
  EXPECT_EQ(HiddenBelow(home.Path()), std::vector<std::string>{});
  EXPECT_NE(ReadFileBytes(new_dir + "Device.ini").find("ModChanNum=2\r\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(new_dir + "CHANNELS.CFG"));
  EXPECT_TRUE(std::filesystem::exists(former_dir + "Device.ini"));

  auto root = LoadRoot();
  auto* m = dynamic_cast<TTv10Modul*>(root->GetChild(0));
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(messages.empty()) << messages[0].Msg;
  EXPECT_EQ(m->EEImage().Bytes(), AsString(block));
  ASSERT_NE(Slot(m, 2), nullptr);
  EXPECT_EQ(Slot(m, 2)->Dir(), new_dir);
  EXPECT_EQ(Slot(m, 2)->SensorType, 5);
  EXPECT_EQ(m->SubModuls().size(), 3u);
}

// A stop, as by a kill, at any point while a known logger stores a new block: the next start
// leaves nothing of the rewrite beside the logger's files and brings every file that follows
// from "EEPar.cfg" in step with it, without a word. The logger's files are then those of the
// block before (a new slot's folder, already in its place, may stay unused) or those of the new
// block, and the start after that writes nothing. Blocks with other names and with another
// sensor in slot 2; the points of the second, many more, are run in shares.
struct StopPoints {
  const char* name;
  bool other_sensor;  // else other names
  int first, last;    // the calls stopped at; last 0: on until a store that no stop reaches
};

class Tv10ModulStops : public Tv10Modul, public testing::WithParamInterface<StopPoints> {
protected:
  Tv10ModulStops() : old_ini_(IniFileName) { IniFileName = home.File("quarvel.INI"); }
  ~Tv10ModulStops() override { IniFileName = old_ini_; }

private:
  std::string old_ini_;
};

TEST_P(Tv10ModulStops, AStopAtAnyPointOfStoringABlockLeavesEveryFileInStepWithEEParCfg) {
  const StopPoints& c = GetParam();
  // What a stop leaves does not hang on the disk's flushes, which at every point of the store
  // would take most of the time.
  const UnwaitedFlush unwaited(home.Path());
  Bytes block = Renamed("Attic", "Damp");
  if (c.other_sensor) {
    block = kKind5;
    block[80] = 5;
  }
  TempDir saved;
  // A start of the program: the device tree loaded and, at the end, written back.
  const auto start = [] { TDbShell shell; };
  std::string dir, slot_dir, new_slot_dir;
  {
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
    Fill(m->EEImage(), AsString(kKind5));
    m->SaveEEParCfg();
    dir = m->Dir();
    slot_dir = Slot(m, 2)->Dir();
    // Slot 2's sensor logged data, so another sensor gets a slot of its own.
    KeepData(slot_dir);
  }
  const std::string logger = dir.substr(home.Path().size(), dir.size() - home.Path().size() - 1);
  start();
  const auto before = Snapshot(logger);
  PutBack(home.Path(), saved.Path());
  {
    TDbShell shell;
    auto* m = static_cast<TTv10Modul*>(shell.Root()->GetChild(0));
    bool changed = false;
    m->TakeImage(AsString(block), changed, 0x21, 5);
    new_slot_dir = Slot(m, 2)->Dir();
  }
  start();
  const auto after = Snapshot(logger);
  ASSERT_NE(after, before);
  int point = c.first;
  for (; c.last == 0 || point <= c.last; ++point) {
    SCOPED_TRACE("stopped at call " + std::to_string(point));
    PutBack(saved.Path(), home.Path());
    messages.clear();
    bool stopped = false;
    {
      // The program's start and end are counted too.
      const StoppedDisk stop(home.Path(), point);
      {
        TDbShell shell;
        auto* m = static_cast<TTv10Modul*>(shell.Root()->GetChild(0));
        try {
          bool changed = false;
          m->TakeImage(AsString(block), changed, 0x21, 5);
        } catch (const std::exception&) {
        }
      }
      stopped = stop.Stopped();
    }
    messages.clear();
    start();
    EXPECT_TRUE(messages.empty()) << messages[0].Msg;
    EXPECT_EQ(HiddenBelow(home.Path()), std::vector<std::string>{});
    const auto now = Snapshot(logger);
    const bool stored = ReadFileBytes(dir + "EEPar.cfg") == AsString(block);
    if (stored) {
      EXPECT_EQ(ChangedFiles(after, now), std::vector<std::string>{});
    } else {
      EXPECT_EQ(ReadFileBytes(dir + "EEPar.cfg"), AsString(kKind5));
      for (const std::string& change : ChangedFiles(before, now))
        EXPECT_TRUE(new_slot_dir != slot_dir && change.rfind("new " + new_slot_dir, 0) == 0) << change;
    }
    {
      // The start after: one folder to a slot, whatever the stop left on disk (slot 2's own
      // while the block before holds), and nothing written.
      const StoppedDisk count(home.Path() + logger, 0);
      {
        TDbShell shell;
        auto* m = static_cast<TTv10Modul*>(shell.Root()->GetChild(0));
        const auto subs = m->SubModuls();
        for (int s = 1; s <= 2; ++s)
          EXPECT_EQ(std::count_if(subs.begin(), subs.end(), [s](TTavra2GSubMod* sub) { return sub->ModChanNum == s; }),
                    1)
              << "slot " << s;
        if (!stored) {
          EXPECT_EQ(Slot(m, 2) ? Slot(m, 2)->Dir() : "no slot 2", slot_dir);
        }
        // No folder of a block that was not kept is shown as a sensor.
        for (TTavra2GSubMod* sub : subs) {
          if (sub->ModChanNum == 0) {
            EXPECT_TRUE(sub->HasDataFiles()) << sub->Dir();
          }
        }
      }
      EXPECT_EQ(count.Calls(), 0) << "the start after";
    }
    if (!stopped || HasFailure()) break;
  }
  // At least the build of each rewritten file and its rename.
  if (c.first == 1) {
    EXPECT_GT(point, 6);
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, Tv10ModulStops,
                         testing::Values(StopPoints{"OtherNames", false, 1, 0},
                                         StopPoints{"AnotherSensorCalls1To28", true, 1, 28},
                                         StopPoints{"AnotherSensorCalls29To56", true, 29, 56},
                                         StopPoints{"AnotherSensorFromCall57", true, 57, 0}),
                         [](const testing::TestParamInfo<StopPoints>& info) { return std::string(info.param.name); });

// The block of kind with the slots' sensor types replaced by types. A slot without a probe
// reports sensor 0, which only board 0 knows: such a kind-6 block is of board 0.
Bytes WithSlotTypes(uint8_t kind, const std::vector<uint8_t>& types, bool board0 = false) {
  Bytes block = kind == 6 ? kKind6 : kKind5;
  const int slots = kind == 6 ? 4 : 2;
  for (int s = 0; s < slots; ++s) block[static_cast<size_t>(Tv10HeaderSize(slots) + kTv10SlotPartSize * s)] = types[s];
  if (board0) block[static_cast<size_t>(Tv10HeaderSize(slots) - 1)] = 0;
  return block;
}
bool AnEmptySlot(std::initializer_list<std::vector<uint8_t>> blocks) {
  for (const auto& types : blocks)
    if (std::count(types.begin(), types.end(), 0) > 0) return true;
  return false;
}

// Which folder keeps each slot's sensor, across reads of blocks and starts of the program, with
// lookalikes: slots with the same sensor, with and without logged data, probes replaced, moved,
// taken out and put back. A slot goes on with the folder whose data its sensor logged: one whose
// probe left its own slot first, then its own, then the one that held the slot last; else a new
// folder takes the slot. A start before any contact with the logger moves nothing, and reading
// the same block again moves nothing either.
TEST_F(Tv10Modul, EachSlotKeepsItsFolderUnlessItsProbeMoved) {
  const struct {
    const char* name;
    uint8_t kind;
    std::vector<uint8_t> before;  // the slots' sensor types in the first block
    std::vector<int> logged;      // the slots whose sensor logged data then
    std::vector<uint8_t> after;   // the slots' sensor types in the next block
    std::vector<int> folder;      // per slot, whose first folder holds it then (0: a new one)
    std::vector<uint8_t> then{};  // the slots' sensor types in a third block, if any
    std::vector<int> folder_then{};
  } cases[] = {
      {"one sensor in both slots, only slot 2 logged", 5, {1, 1}, {2}, {1, 1}, {1, 2}},
      {"one sensor in slots 1 and 3, only slot 3 logged", 6, {1, 3, 1, 3}, {3}, {1, 3, 1, 3}, {1, 2, 3, 4}},
      {"one sensor in slots 1 and 3, only slot 1 logged", 6, {1, 3, 1, 3}, {1}, {1, 3, 1, 3}, {1, 2, 3, 4}},
      {"slot 1's probe replaced by one of slot 2's sensor", 5, {3, 1}, {1, 2}, {1, 1}, {0, 2}},
      {"the probes of slots 1 and 2 swapped", 5, {3, 1}, {1, 2}, {1, 3}, {2, 1}},
      {"slot 2's probe moved to slot 1, slot 2 has another", 5, {3, 1}, {1, 2}, {1, 5}, {2, 0}},
      {"slot 1 from °F to °C where slot 3 logs °C", 6, {2, 3, 1, 3}, {1, 3}, {1, 3, 1, 3}, {0, 2, 3, 4}},
      {"a slot without data takes another sensor in place", 5, {1, 3}, {1}, {1, 5}, {1, 2}},
      {"a probe taken out and put back",
       6,
       {1, 3, 1, 3},
       {1, 2, 3, 4},
       {0, 3, 1, 3},
       {0, 2, 3, 4},
       {1, 3, 1, 3},
       {1, 2, 3, 4}},
      {"a humidity made a dew point and humidity again", 5, {1, 3}, {1, 2}, {1, 5}, {1, 0}, {1, 3}, {1, 2}},
      {"four alike, slots 2 and 3 another sensor and back",
       6,
       {1, 1, 1, 1},
       {1, 2, 3, 4},
       {1, 5, 5, 1},
       {1, 0, 0, 4},
       {1, 1, 1, 1},
       {1, 2, 3, 4}},
      {"a probe moved to a free slot of its sensor", 6, {1, 3, 0, 3}, {1, 2, 4}, {0, 3, 1, 3}, {0, 2, 1, 4}},
      {"two probes out, each put back into its own slot",
       6,
       {1, 3, 1, 3},
       {1, 2, 3, 4},
       {0, 3, 0, 3},
       {0, 2, 0, 4},
       {1, 3, 1, 3},
       {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyFolder(home.Path());
    const int slots = c.kind == 6 ? 4 : 2;
    const bool board0 = AnEmptySlot({c.before, c.after, c.then});
    const auto block_of = [&](const std::vector<uint8_t>& types) {
      return AsString(WithSlotTypes(c.kind, types, board0));
    };
    std::vector<std::string> first(static_cast<size_t>(slots) + 1);
    {
      auto root = LoadRoot();
      TTv10Modul* m = ReadLogger(root.get(), c.kind, block_of(c.before));
      Fill(m->EEImage(), block_of(c.before));
      m->SaveEEParCfg();
      for (int s = 1; s <= slots; ++s) first[static_cast<size_t>(s)] = Slot(m, s)->Dir();
      for (int s : c.logged) KeepData(first[static_cast<size_t>(s)]);
    }
    // Each slot's folder, and every other folder holds no slot.
    const auto expect_folders = [&](TTv10Modul* m, const std::vector<int>& whose, const std::string& when) {
      SCOPED_TRACE(when);
      std::vector<std::string> holders;
      for (int s = 1; s <= slots; ++s) {
        TTavra2GSubMod* holder = Slot(m, s);
        ASSERT_NE(holder, nullptr) << "slot " << s;
        holders.push_back(holder->Dir());
        const int owner = whose[static_cast<size_t>(s - 1)];
        if (owner > 0) {
          EXPECT_EQ(holder->Dir(), first[static_cast<size_t>(owner)]) << "slot " << s;
        } else {
          EXPECT_EQ(std::count(first.begin(), first.end(), holder->Dir()), 0) << "slot " << s << ": " << holder->Dir();
        }
      }
      for (TTavra2GSubMod* sub : m->SubModuls()) {
        if (std::count(holders.begin(), holders.end(), sub->Dir()) == 0) {
          EXPECT_EQ(sub->ModChanNum, 0) << sub->Dir();
        }
        // Its name says what it holds.
        auto* tv10 = static_cast<TTv10SubModul*>(sub);
        TTv10SensorInfo info;
        ASSERT_TRUE(FindSensorInfo(tv10->SensorPcb, tv10->SensorType, m->E2Version, info));
        EXPECT_EQ(sub->Name(), info.Name) << sub->Dir();
      }
    };
    std::vector<int> unmoved(static_cast<size_t>(slots));
    for (int s = 1; s <= slots; ++s) unmoved[static_cast<size_t>(s - 1)] = s;
    const std::string after = block_of(c.after);
    {
      auto root = LoadRoot();
      auto* m = static_cast<TTv10Modul*>(root->GetChild(0));
      expect_folders(m, unmoved, "a start");
      bool changed = false;
      ASSERT_NO_THROW(m->TakeImage(after, changed, 0x21, c.kind));
      expect_folders(m, c.folder, "the next block");
    }
    if (!c.then.empty()) {
      auto root = LoadRoot();
      auto* m = static_cast<TTv10Modul*>(root->GetChild(0));
      expect_folders(m, c.folder, "a start before the third block");
      bool changed = false;
      ASSERT_NO_THROW(m->TakeImage(block_of(c.then), changed, 0x21, c.kind));
      expect_folders(m, c.folder_then, "the third block");
    }
    const std::vector<int>& last = c.then.empty() ? c.folder : c.folder_then;
    const std::string last_block = c.then.empty() ? after : block_of(c.then);
    for (const bool read_again : {false, true}) {
      auto root = LoadRoot();
      auto* m = static_cast<TTv10Modul*>(root->GetChild(0));
      expect_folders(m, last, "a start after it");
      if (!read_again) continue;
      std::vector<std::string> held;
      for (int s = 1; s <= slots; ++s) held.push_back(Slot(m, s)->Dir());
      bool changed = false;
      ASSERT_NO_THROW(m->TakeImage(last_block, changed, 0x21, c.kind));
      for (int s = 1; s <= slots; ++s) EXPECT_EQ(Slot(m, s)->Dir(), held[static_cast<size_t>(s - 1)]) << "read again";
      // A folder without a slot holds data: one set up for a slot it lost again went with it.
      for (TTavra2GSubMod* sub : m->SubModuls()) {
        if (sub->ModChanNum == 0) {
          EXPECT_TRUE(sub->HasDataFiles()) << sub->Dir();
        }
      }
    }
    EXPECT_TRUE(messages.empty()) << messages[0].Msg;
    EXPECT_TRUE(archive.Audit.Events().empty());
  }
}

// A disk that fills up at any point of storing a block that moves slots leaves every slot with the
// sub-module that held it, in memory and after a start, and every file as it was; once the disk
// takes it, the block is stored whole.
struct MovedSlots {
  const char* name;
  uint8_t kind;
  std::vector<uint8_t> before;
  std::vector<int> logged;
  std::vector<uint8_t> after;
};

class Tv10ModulFullDisk : public Tv10Modul, public testing::WithParamInterface<MovedSlots> {};

TEST_P(Tv10ModulFullDisk, ABlockThatCannotBeStoredLeavesEverySlotWithItsHolder) {
  // What a full disk leaves does not hang on the disk's flushes.
  const UnwaitedFlush unwaited(home.Path());
  {
    const MovedSlots& c = GetParam();
    const int slots = c.kind == 6 ? 4 : 2;
    std::vector<std::string> held;
    const bool board0 = AnEmptySlot({c.before, c.after});
    const auto block_of = [&](const std::vector<uint8_t>& types) {
      return AsString(WithSlotTypes(c.kind, types, board0));
    };
    {
      auto root = LoadRoot();
      TTv10Modul* m = ReadLogger(root.get(), c.kind, block_of(c.before));
      Fill(m->EEImage(), block_of(c.before));
      m->SaveEEParCfg();
      for (int s = 1; s <= slots; ++s) held.push_back(Slot(m, s)->Dir());
      for (int s : c.logged) KeepData(held[static_cast<size_t>(s - 1)]);
    }
    const auto files = Snapshot();
    const auto expect_held = [&](TTv10Modul* m, const std::string& when) {
      SCOPED_TRACE(when);
      for (int s = 1; s <= slots; ++s) {
        ASSERT_NE(Slot(m, s), nullptr) << "slot " << s;
        EXPECT_EQ(Slot(m, s)->Dir(), held[static_cast<size_t>(s - 1)]) << "slot " << s;
      }
      EXPECT_EQ(m->SubModuls().size(), static_cast<size_t>(slots));
    };
    int point = 1;
    for (;; ++point) {
      SCOPED_TRACE("full from call " + std::to_string(point));
      bool stored = true;
      {
        auto root = LoadRoot();
        auto* m = static_cast<TTv10Modul*>(root->GetChild(0));
        {
          const FullDisk full(home.Path(), point);
          try {
            bool changed = false;
            m->TakeImage(block_of(c.after), changed, 0x21, c.kind);
          } catch (const std::exception&) {
            stored = false;
          }
        }
        if (stored) break;
        expect_held(m, "after the error");
      }
      EXPECT_EQ(Snapshot(), files);
      auto root = LoadRoot();
      expect_held(static_cast<TTv10Modul*>(root->GetChild(0)), "after a start");
      if (HasFailure()) break;
    }
    EXPECT_GT(point, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, Tv10ModulFullDisk,
                         testing::Values(MovedSlots{"AnotherSensorInSlot2", 5, {1, 3}, {1, 2}, {1, 5}},
                                         MovedSlots{"TheProbesOfSlots1And2Swapped", 5, {3, 1}, {1, 2}, {1, 3}},
                                         MovedSlots{
                                             "AProbeMovedToAFreeSlot", 6, {1, 3, 0, 3}, {1, 2, 4}, {0, 3, 1, 3}}),
                         [](const testing::TestParamInfo<MovedSlots>& info) { return std::string(info.param.name); });

// A record stamped day days into November 2026 in the weekly files of sub: its newest one.
void LogNewest(TTavra2GSubMod* sub, int day) {
  auto* data = dynamic_cast<TDtData*>(sub->Data());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->NewBuffer(), drDone);
  TDtRecord rec(sub->Channels()->ValueCount());
  rec.Date = static_cast<uint16_t>(DateToDayNo(1, 11, 2026) + day);
  rec.Time = 3600;
  for (int i = 0; i < rec.ValueCount(); ++i) rec.SetValues(i, 20.0);
  TDataLock lock(*data);
  ASSERT_EQ(data->InsertRecord(rec), drDone);
  ASSERT_EQ(data->Flush(), drDone);
}

// A configuration block's store cut short, as by a kill, at any point: the next start completes
// the store or undoes it, whole. Every slot then holds the folder it held before the store, or
// every slot the one it holds after it, with the block stored that goes with them; never another
// slot's folder or a new one, and no node without a name below the logger. Probes with logged data
// whose newest records differ, moved to another slot, swapped, replaced, or switched to
// Fahrenheit; the points of the longer stores run in shares.
struct CutStore {
  const char* name;
  uint8_t kind;
  std::vector<uint8_t> before;  // the slots' sensor types in the block before
  std::vector<int> newest;      // per slot, the day in November 2026 of its newest record; -1: none
  std::vector<uint8_t> after;   // the slots' sensor types in the block stored; none: a unit switch
  int first, last;              // the calls stopped at; last 0: on until a store that no stop reaches
};

class Tv10ModulCutStores : public Tv10Modul, public testing::WithParamInterface<CutStore> {};

TEST_P(Tv10ModulCutStores, EverySlotKeepsTheFolderItHeldBeforeOrAfter) {
  const CutStore& c = GetParam();
  const UnwaitedFlush unwaited(home.Path());
  const int slots = c.kind == 6 ? 4 : 2;
  const auto block_of = [&](const std::vector<uint8_t>& types) { return AsString(WithSlotTypes(c.kind, types)); };
  const std::string before = block_of(c.before);
  FakeLogger logger;  // takes what a unit switch writes
  // The store: the block read, or a switch to Fahrenheit written to the logger.
  const auto store = [&](TTv10Modul* m) {
    bool changed = false;
    if (c.after.empty())
      m->ApplyDefTempUnit(true);
    else
      m->TakeImage(block_of(c.after), changed, 0x21, c.kind);
  };
  // The folders of the slots, and the block stored.
  const auto held = [&](TTv10Modul* m) {
    std::vector<std::string> out;
    for (int s = 1; s <= slots; ++s) out.push_back(Slot(m, s) ? Slot(m, s)->Dir() : "none");
    out.push_back(ReadFileBytes(m->Dir() + "EEPar.cfg"));
    return out;
  };
  std::vector<std::string> held_before, held_after;
  {
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), c.kind, before);
    Fill(m->EEImage(), before);
    m->SaveEEParCfg();
    for (int s = 1; s <= slots; ++s)
      if (c.newest[static_cast<size_t>(s - 1)] >= 0) LogNewest(Slot(m, s), c.newest[static_cast<size_t>(s - 1)]);
    held_before = held(m);
  }
  TempDir saved;
  std::filesystem::copy(home.Path(), saved.Path(), std::filesystem::copy_options::recursive);
  {
    TDbShell shell;
    auto* m = static_cast<TTv10Modul*>(shell.Root()->GetChild(0));
    store(m);
    held_after = held(m);
  }
  ASSERT_NE(held_after, held_before);
  int point = c.first;
  for (; c.last == 0 || point <= c.last; ++point) {
    SCOPED_TRACE("stopped at call " + std::to_string(point));
    PutBack(saved.Path(), home.Path());
    bool stopped = false;
    {
      const StoppedDisk stop(home.Path(), point);
      {
        TDbShell shell;
        try {
          store(static_cast<TTv10Modul*>(shell.Root()->GetChild(0)));
        } catch (const std::exception&) {
        }
      }
      stopped = stop.Stopped();
    }
    messages.clear();
    {
      TDbShell shell;
      auto* m = static_cast<TTv10Modul*>(shell.Root()->GetChild(0));
      const std::vector<std::string> now = held(m);
      EXPECT_TRUE(now == held_before || now == held_after);
      for (int s = 1; s <= slots; ++s) {
        const std::string& folder = now[static_cast<size_t>(s - 1)];
        EXPECT_TRUE(folder == held_before[static_cast<size_t>(s - 1)] ||
                    folder == held_after[static_cast<size_t>(s - 1)])
            << "slot " << s << ": " << folder;
      }
      for (int i = 0; i < m->ChildCount(); ++i) {
        EXPECT_EQ(m->GetChild(i)->ClassName(), "TTv10SubModul") << m->GetChild(i)->Dir();
        EXPECT_NE(m->GetChild(i)->Name(), "") << m->GetChild(i)->Dir();
      }
    }
    EXPECT_TRUE(messages.empty()) << messages[0].Msg;
    EXPECT_EQ(HiddenBelow(home.Path()), std::vector<std::string>{});
    if (!stopped || HasFailure()) break;
  }
  if (c.first == 1) {
    EXPECT_GT(point, 10);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, Tv10ModulCutStores,
    testing::Values(
        // Slot 2's humidity probe moved to slot 1, whose folder without data takes slot 2's dew point.
        CutStore{"AProbeMovedToTheOtherSlot", 5, {5, 3}, {-1, 0}, {3, 5}, 1, 0},
        // Temperature probes in slots 1, 3 and 4, two of them with logged data: slot 3's probe
        // moved to slot 2, whose humidity folder without data takes the dew point now in slot 3.
        CutStore{"ATemperatureProbeMovedToSlot2", 6, {1, 3, 1, 1}, {5, -1, 9, 9}, {1, 1, 5, 1}, 1, 0},
        // Slot 1's temperature probe replaced by a dew point, the probes of slots 3 (temperature)
        // and 4 (humidity) swapped.
        CutStore{"TwoProbesSwappedOneReplacedCalls1To24", 6, {1, 1, 1, 3}, {5, -1, 9, 4}, {5, 1, 3, 1}, 1, 24},
        CutStore{"TwoProbesSwappedOneReplacedCalls25To48", 6, {1, 1, 1, 3}, {5, -1, 9, 4}, {5, 1, 3, 1}, 25, 48},
        CutStore{"TwoProbesSwappedOneReplacedCalls49To72", 6, {1, 1, 1, 3}, {5, -1, 9, 4}, {5, 1, 3, 1}, 49, 72},
        CutStore{"TwoProbesSwappedOneReplacedFromCall73", 6, {1, 1, 1, 3}, {5, -1, 9, 4}, {5, 1, 3, 1}, 73, 0},
        // The logger switched to Fahrenheit: slots 1 and 3 go on in new folders, slot 4 in place.
        CutStore{"ASwitchToFahrenheitCalls1To26", 6, {1, 3, 1, 1}, {5, -1, 9, -1}, {}, 1, 26},
        CutStore{"ASwitchToFahrenheitCalls27To52", 6, {1, 3, 1, 1}, {5, -1, 9, -1}, {}, 27, 52},
        CutStore{"ASwitchToFahrenheitFromCall53", 6, {1, 3, 1, 1}, {5, -1, 9, -1}, {}, 53, 0}),
    [](const testing::TestParamInfo<CutStore>& info) { return std::string(info.param.name); });

// Stores of random scenes, each cut, as by a kill, at every call it makes below the program's
// folder: a read of a block with probes moved, swapped, replaced, taken out or switched to the
// other unit; a send of the change-sensors dialog's sensors; a switch of the default unit. Before
// the store, earlier blocks have left folders with and without slots, some with logged data, some
// of them with newest records of the same day, and slotless folders may name another slot they held
// last. After each cut the files, once a start has completed what the cut left of the store's set,
// tell the story before the store or the one after it: no folder claims a slot, or holds a sensor,
// that the block they hold does not give it. The start then finds every slot held by the folder it
// held before the store, or every slot by the one it holds after the uncut store: one story, never
// a mix; nothing of the store is left hidden beside the files, no folder of the store is left
// without a slot and data, and a second start writes nothing. The seeds of CI are fixed;
// QV_CUT_STORES=<n> cuts n stores of new seeds, each printed, QV_CUT_SEED=<seed> QV_CUT_STORES=1
// cuts one again, and QV_CUT_SEED=<seed> QV_CUT_STORES=<n> those of seed and the n - 1 after it.
struct CutScene {
  enum Store { kRead, kSend, kUnit };
  uint8_t kind = 5;
  std::vector<std::vector<uint8_t>> blocks;  // the slots' sensor types of the blocks read, oldest first
  std::vector<std::vector<int>> newest;      // per block, per slot: the day of a record logged then; -1: none
  Store store = kRead;
  std::vector<uint8_t> types;  // kRead: the block read; kSend: the dialog's sensors (0: unchanged)
  bool to_fahrenheit = false;  // kUnit
  bool refused = false;        // kSend, kUnit: the logger refuses the write
  std::vector<int> last;       // per folder without a slot, in id order: the slot it held last, as an
                               // older installation may have left it; 0: as the blocks left it
};

std::string SceneText(const CutScene& c) {
  const auto types = [](const std::vector<uint8_t>& t) {
    std::string s;
    for (uint8_t x : t) s += (s.empty() ? "" : ",") + std::to_string(x);
    return "[" + s + "]";
  };
  std::string text = "kind " + std::to_string(c.kind) + ", blocks";
  for (size_t b = 0; b < c.blocks.size(); ++b) {
    text += " " + types(c.blocks[b]) + " days";
    for (int d : c.newest[b]) text += " " + std::to_string(d);
  }
  const std::string refused = c.refused ? ", which the logger refuses" : "";
  if (std::count(c.last.begin(), c.last.end(), 0) < static_cast<std::ptrdiff_t>(c.last.size())) {
    text += ", slotless folders last in";
    for (int l : c.last) text += " " + std::to_string(l);
  }
  if (c.store == CutScene::kRead) return text + ", a read of " + types(c.types);
  if (c.store == CutScene::kSend) return text + ", the dialog's sensors " + types(c.types) + " sent" + refused;
  return text + ", a switch to " + (c.to_fahrenheit ? "°F" : "°C") + refused;
}

// A scene drawn from seed: a store that changes what the logger holds, unless the logger refuses it.
CutScene DrawCutScene(uint32_t seed) {
  std::mt19937 rng(seed);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  CutScene c;
  c.kind = pick(2) == 0 ? 5 : 6;
  const int slots = c.kind == 6 ? 4 : 2;
  // Temperature probes report 1 (°C) or 2 (°F), humidity probes 3 to 6; 0 is an empty slot.
  const auto any_type = [&] { return static_cast<uint8_t>(pick(5) == 0 ? 0 : 1 + pick(6)); };
  const auto switched = [](uint8_t t) {
    return static_cast<uint8_t>(t == 1 ? 2 : t == 2 ? 1 : t == 5 ? 6 : t == 6 ? 5 : t);
  };
  const int count = 1 + pick(3);
  for (int b = 0; b < count; ++b) {
    std::vector<uint8_t> types(static_cast<size_t>(slots));
    for (auto& t : types)
      t = b > 0 && pick(2) == 0 ? c.blocks.back()[static_cast<size_t>(&t - types.data())] : any_type();
    c.blocks.push_back(types);
    std::vector<int> days(static_cast<size_t>(slots));
    // Few days, so that newest records of two folders often fall on the same one.
    for (int& d : days) d = pick(3) == 0 ? -1 : 1 + pick(3);
    c.newest.push_back(days);
  }
  const std::vector<uint8_t>& before = c.blocks.back();
  for (int i = 0; i < 8; ++i) c.last.push_back(pick(3) == 0 ? 1 + pick(slots) : 0);
  c.refused = pick(5) == 0;
  for (;;) {
    const int store = pick(3);
    c.types.assign(static_cast<size_t>(slots), 0);
    if (store == 0) {
      c.store = CutScene::kRead;
      c.refused = false;
      c.types = before;
      for (int n = 1 + pick(2); n > 0; --n) {
        const auto a = static_cast<size_t>(pick(slots)), b = static_cast<size_t>(pick(slots));
        switch (pick(5)) {
          case 0:  // moved, or swapped with the probe there
          case 1: std::swap(c.types[a], c.types[b]); break;
          case 2:
            c.types[a] =
                c.types[a] == 0 ? any_type() : static_cast<uint8_t>(c.types[a] <= 2 ? 3 + pick(4) : 1 + pick(2));
            break;
          case 3: c.types[a] = switched(c.types[a]); break;
          default: c.types[a] = 0; break;
        }
      }
      if (c.types != before) return c;
    } else if (store == 1) {
      c.store = CutScene::kSend;
      for (int slot = 1; slot <= slots; ++slot) {
        if (pick(2) != 0) continue;
        const auto offered = Tv10SensorSelection(slot, 0);
        std::vector<uint8_t> types;
        for (int i = 0; i < Tv10SensorCount; ++i)
          if (offered.test(static_cast<size_t>(i)) && Tv10SensorRows[static_cast<size_t>(i)].Pcb == 0 &&
              Tv10SensorRows[static_cast<size_t>(i)].SensorType != before[static_cast<size_t>(slot - 1)])
            types.push_back(Tv10SensorRows[static_cast<size_t>(i)].SensorType);
        if (!types.empty())
          c.types[static_cast<size_t>(slot - 1)] = types[static_cast<size_t>(pick(static_cast<int>(types.size())))];
      }
      // Slots 1 and 2 of kind 5 take no equal sensors.
      std::vector<uint8_t> sent = before;
      for (size_t s = 0; s < sent.size(); ++s)
        if (c.types[s] != 0) sent[s] = c.types[s];
      if (c.kind == 5 && sent[0] == sent[1]) continue;
      if (sent != before) return c;
    } else {
      c.store = CutScene::kUnit;
      c.to_fahrenheit = pick(2) == 0;
      const uint8_t from = c.to_fahrenheit ? 1 : 2;
      if (std::count(before.begin(), before.end(), from) > 0) return c;
    }
  }
}

class Tv10ModulCutScenes : public Tv10Modul {
protected:
  Tv10ModulCutScenes() : old_ini_(IniFileName) { IniFileName = home.File("quarvel.INI"); }
  ~Tv10ModulCutScenes() override { IniFileName = old_ini_; }

  // Cuts the store of scene at every call; false once a check failed.
  bool CutEveryCall(const CutScene& c) {
    SCOPED_TRACE(SceneText(c));
    EmptyFolder(home.Path());
    const UnwaitedFlush unwaited(home.Path());
    const int slots = c.kind == 6 ? 4 : 2;
    const auto block_of = [&](const std::vector<uint8_t>& types) {
      return AsString(WithSlotTypes(c.kind, types, true));
    };
    const std::string before = block_of(c.blocks.back());
    FakeLogger logger;
    logger.stores = true;
    logger.fail_writes = c.refused;
    const auto store = [&](TTv10Modul* m) {
      logger.block = before;
      bool changed = false;
      if (c.store == CutScene::kRead) {
        m->TakeImage(block_of(c.types), changed, 0x21, c.kind);
      } else if (c.store == CutScene::kUnit) {
        m->ApplyDefTempUnit(c.to_fahrenheit);
      } else {
        SetChangeSensorsDlgProc([&](uint8_t, uint8_t, uint8_t, std::array<uint8_t, 4>& types) {
          for (size_t s = 0; s < c.types.size(); ++s)
            if (c.types[s] != 0) types[s] = c.types[s];
          return true;
        });
        struct Unhook {
          ~Unhook() { SetChangeSensorsDlgProc(nullptr); }
        } unhook;
        m->ChangeSensors();
        m->TransmitEEPar();
      }
      // What the program's idle time does after a send.
      m->PurgeUnusedSubModuls();
    };
    // The story a start finds: each slot's folder, the block stored, and every sub-module's folder.
    const auto story = [&](TTv10Modul* m) {
      std::vector<std::string> out;
      for (int s = 1; s <= slots; ++s) out.push_back(Slot(m, s) ? Slot(m, s)->Dir() : "none");
      out.push_back(ReadFileBytes(m->Dir() + "EEPar.cfg"));
      for (TTavra2GSubMod* sub : m->SubModuls()) out.push_back(sub->Dir());
      return out;
    };
    std::string logger_dir;
    // What the files tell once what a stop left of a set is completed (as a start does first): the
    // folders that claim a slot, each with its slot and sensor, and the block stored.
    const auto files_tell = [&] {
      RemoveRewriteLeftovers(ExePath, TDevice::IsIdFolder);
      std::vector<std::string> out;
      for (const auto& e : std::filesystem::directory_iterator(logger_dir)) {
        if (!e.is_directory() || !TDevice::IsIdFolder(e.path().filename().string())) continue;
        TIniFile2 ini(e.path().string() + "/Device.ini");
        if (const int slot = ini.ReadInteger("Device", "ModChanNum", 0); slot > 0)
          out.push_back(e.path().filename().string() + " slot " + std::to_string(slot) + " sensor " +
                        std::to_string(ini.ReadInteger("EE-Parameter", "SensorType", -1)));
      }
      std::sort(out.begin(), out.end());
      out.push_back(ReadFileBytes(logger_dir + "EEPar.cfg"));
      return out;
    };
    {
      auto root = LoadRoot();
      TTv10Modul* m = ReadLogger(root.get(), c.kind, block_of(c.blocks[0]));
      Fill(m->EEImage(), block_of(c.blocks[0]));
      m->SaveEEParCfg();
      logger_dir = m->Dir();
      for (size_t b = 0; b < c.blocks.size(); ++b) {
        if (b > 0) {
          bool changed = false;
          m->TakeImage(block_of(c.blocks[b]), changed, 0x21, c.kind);
        }
        for (int s = 1; s <= slots; ++s)
          if (const int day = c.newest[b][static_cast<size_t>(s - 1)]; day >= 0) LogNewest(Slot(m, s), day);
      }
      size_t i = 0;
      for (TTavra2GSubMod* sub : m->SubModuls())
        if (sub->ModChanNum == 0 && i < c.last.size())
          if (const int last = c.last[i++]; last > 0) {
            sub->LastChanNum = last;
            sub->WriteIni();
          }
    }
    // A start of the program, which must find one of the two stories, write nothing more at a second
    // start, and leave nothing hidden.
    const auto start = [&](const std::string& when) {
      SCOPED_TRACE(when);
      messages.clear();
      std::vector<std::string> found;
      {
        TDbShell shell;
        auto* m = static_cast<TTv10Modul*>(shell.Root()->GetChild(0));
        found = story(m);
        for (int i = 0; i < m->ChildCount(); ++i) {
          EXPECT_EQ(m->GetChild(i)->ClassName(), "TTv10SubModul") << m->GetChild(i)->Dir();
          EXPECT_NE(m->GetChild(i)->Name(), "") << m->GetChild(i)->Dir();
        }
        for (TTavra2GSubMod* sub : m->SubModuls()) {
          if (sub->ModChanNum == 0) {
            EXPECT_TRUE(sub->HasDataFiles()) << sub->Dir() << " holds no slot and no data";
          }
        }
      }
      EXPECT_TRUE(messages.empty()) << messages[0].Msg;
      EXPECT_EQ(HiddenBelow(home.Path()), std::vector<std::string>{});
      const StoppedDisk count(logger_dir, 0);
      { TDbShell shell; }
      EXPECT_EQ(count.Calls(), 0) << "the second start";
      return found;
    };
    const std::vector<std::string> held_before = start("the start before");
    const std::vector<std::string> told_before = files_tell();
    TempDir saved;
    std::filesystem::copy(home.Path(), saved.Path(), std::filesystem::copy_options::recursive);
    std::vector<std::string> held_then;
    {
      TDbShell shell;
      auto* m = static_cast<TTv10Modul*>(shell.Root()->GetChild(0));
      store(m);
      held_then = story(m);
    }
    const std::vector<std::string> told_after = files_tell();
    const std::vector<std::string> held_after = start("the start after the store");
    EXPECT_EQ(held_after, held_then) << "the store's own story";
    if ((held_after == held_before) != c.refused) {
      ADD_FAILURE() << (c.refused ? "a refused store changed files" : "the store changed nothing");
    }
    if (HasFailure()) return false;
    // A start is a matter of what the files hold: files a start was checked on before need no
    // second one, which keeps the many cuts that leave the same files cheap.
    std::set<size_t> started;
    for (int point = 1;; ++point) {
      SCOPED_TRACE("cut at call " + std::to_string(point));
      PutBack(saved.Path(), home.Path());
      bool stopped = false;
      {
        const StoppedDisk stop(home.Path(), point);
        {
          TDbShell shell;
          try {
            store(static_cast<TTv10Modul*>(shell.Root()->GetChild(0)));
          } catch (const std::exception&) {
          }
        }
        stopped = stop.Stopped();
      }
      // The files hold one story before the start reads them: no folder of the store claims a slot
      // that the block stored does not give it.
      const std::vector<std::string> told = files_tell();
      if (told != told_before && told != told_after) {
        const auto text = [](const std::vector<std::string>& v) {
          std::string s;
          for (size_t i = 0; i + 1 < v.size(); ++i) s += "\n  " + v[i];
          return s + "\n  <EEPar.cfg>";
        };
        ADD_FAILURE() << "files before:" << text(told_before) << "\nafter:" << text(told_after)
                      << "\nleft by the cut:" << text(told) << "\n"
                      << (told.back() == told_before.back() ? "the block before" : "the block after");
      }
      std::string files;
      for (const auto& [name, bytes] : FilesBelow(home.Path())) files += name + '\0' + bytes + '\0';
      if (!started.insert(std::hash<std::string>()(files)).second) {
        if (!stopped) return true;
        continue;
      }
      const std::vector<std::string> now = start("the start after the cut");
      if (now != held_before && now != held_after) {
        const auto text = [](const std::vector<std::string>& v) {
          std::string s;
          for (const std::string& x : v)
            s += "\n  " + (x.find('/') == std::string::npos ? "<EEPar.cfg " + std::to_string(x.size()) + " bytes>" : x);
          return s;
        };
        ADD_FAILURE() << "before:" << text(held_before) << "\nafter:" << text(held_after) << "\nfound:" << text(now);
      }
      if (HasFailure()) return false;
      if (!stopped) return true;
    }
  }

private:
  std::string old_ini_;
};

uint32_t EnvSeed(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

// The scenes of CI: a switch to °F of kind 6, a send of kind 5, a read of kind 5, and a switch to °C
// that the logger refuses, each of which left a folder claiming a slot when cut before the fix.
class Tv10ModulCutScenesCI : public Tv10ModulCutScenes, public testing::WithParamInterface<uint32_t> {};

TEST_P(Tv10ModulCutScenesCI, EverySlotKeepsTheFolderOfOneStory) {
  std::cout << "QV_CUT_SEED=" << GetParam() << " QV_CUT_STORES=1 cuts this store again" << std::endl;
  CutEveryCall(DrawCutScene(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Seeds, Tv10ModulCutScenesCI, testing::Values(3u, 7u, 11u, 58u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                           return "Seed" + std::to_string(info.param);
                         });

// More scenes, on request: QV_CUT_STORES=<n> stores of random seeds, or of QV_CUT_SEED's and those
// after it.
TEST_F(Tv10ModulCutScenes, OnRequestEverySlotKeepsTheFolderOfOneStory) {
  const char* stores = std::getenv("QV_CUT_STORES");
  const int n = stores ? std::atoi(stores) : 0;
  if (n <= 0) GTEST_SKIP() << "QV_CUT_STORES=<n> cuts n stores of random scenes";
  std::random_device device;
  for (int i = 0; i < n; ++i) {
    const uint32_t seed = EnvSeed("QV_CUT_SEED", 0) ? EnvSeed("QV_CUT_SEED", 0) + static_cast<uint32_t>(i) : device();
    std::cout << "QV_CUT_SEED=" << seed << ": " << SceneText(DrawCutScene(seed)) << std::endl;
    if (!CutEveryCall(DrawCutScene(seed))) return;
  }
}

// A folder set up for a block that "EEPar.cfg" does not hold (its store cut short by an earlier
// version, which kept no journal) holds no slot and no data: the start removes it, without a
// backup and without a deletion in the audit trail, so that no sensor the logger never logged is
// shown.
TEST_F(Tv10Modul, AFolderOfABlockNotKeptGoesAtTheStart) {
  Bytes block = kKind5;
  block[80] = 5;  // slot 2: a dew point instead of the humidity
  std::string dir, former, added;
  {
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
    Fill(m->EEImage(), AsString(kKind5));
    m->SaveEEParCfg();
    dir = m->Dir();
    former = Slot(m, 2)->Dir();
    KeepData(former);
    bool changed = false;
    m->TakeImage(AsString(block), changed, 0x21, 5);
    added = Slot(m, 2)->Dir();
    ASSERT_NE(added, former);
  }
  // The store was cut short before the block's "EEPar.cfg" took its place.
  WriteFileAtomic(dir + "EEPar.cfg", AsString(kKind5));
  for (int start = 0; start < 2; ++start) {
    auto root = LoadRoot();
    auto* m = static_cast<TTv10Modul*>(root->GetChild(0));
    ASSERT_NE(Slot(m, 2), nullptr);
    EXPECT_EQ(Slot(m, 2)->Dir(), former);
    EXPECT_EQ(m->SubModuls().size(), 2u);
  }
  EXPECT_FALSE(std::filesystem::exists(added));
  for (const auto& e : std::filesystem::recursive_directory_iterator(home.Path()))
    EXPECT_FALSE(e.path().filename().string().ends_with("BAK")) << e.path();
  EXPECT_TRUE(archive.Audit.Events().empty());
  EXPECT_TRUE(messages.empty()) << messages[0].Msg;
}

// A sub-module without a slot and without data goes with its folder only when the folder holds
// nothing but the program's own files: its Device.ini, its channel list and leftovers of their
// rewrites. A file of the user's stays, and so does the folder with its sub-module, whatever its
// name looks like.
TEST_F(Tv10Modul, ASlotlessFolderWithAFileOfTheUsersStays) {
  const struct {
    const char* file;
    bool kept;
  } cases[] = {{".~qv0123456789abcdef.tmp", false},
               {"Device.ini.12-3.tmp~", false},
               {".~notes.txt", true},
               {"notes.txt", true},
               {".~qvset-notes", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EmptyFolder(home.Path());
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
    TTv10SubModul* sub = m->CreateSensorSubModul(m->SensorPcb.Value, 3, m->E2Version);
    ASSERT_NE(sub, nullptr);
    const std::string folder = sub->Dir();
    std::ofstream(folder + c.file) << "a note";
    m->PurgeUnusedSubModuls();
    EXPECT_EQ(m->SubModuls().size(), c.kept ? 3u : 2u);
    EXPECT_EQ(std::filesystem::exists(folder + c.file), c.kept);
  }
}

class Tv10ModulRemoval : public Tv10Modul {
protected:
  // A kind 5 logger's folder without a slot and without data, removed at the next start, stopped
  // (as by a kill) at each call of that start in turn; on a full disk (room Full) its rename is
  // refused and it goes file by file. Each stop leaves it to be loaded as the sub-module it was, or
  // out of the tree: two starts after it load the logger's own two sub-modules and nothing else,
  // and no start ever shows a part of it as a device.
  void SlotlessFolderRemovedAcrossAStop(StoppedDisk::Room room, const char* made, int least_points) {
    const UnwaitedFlush unwaited(home.Path());
    std::string empty;
    {
      auto root = LoadRoot();
      TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
      Fill(m->EEImage(), AsString(kKind5));
      m->SaveEEParCfg();
      TTv10SubModul* sub = m->CreateSensorSubModul(m->SensorPcb.Value, 3, m->E2Version);
      ASSERT_NE(sub, nullptr);
      empty = sub->Dir();
    }
    ASSERT_TRUE(std::filesystem::exists(empty + made));
    TempDir saved;
    std::filesystem::copy(home.Path(), saved.Path(), std::filesystem::copy_options::recursive);
    // Every node below the logger, by folder, with its class and name.
    const auto nodes = [] {
      TDbShell shell;
      std::vector<std::string> out;
      TDevice* m = shell.Root()->GetChild(0);
      for (int i = 0; i < m->ChildCount(); ++i)
        out.push_back(m->GetChild(i)->GetIdStr() + " " + m->GetChild(i)->ClassName() + " " + m->GetChild(i)->Name());
      return out;
    };
    int point = 1;
    for (;; ++point) {
      SCOPED_TRACE("stopped at call " + std::to_string(point));
      PutBack(saved.Path(), home.Path());
      bool stopped = false;
      {
        const StoppedDisk stop(home.Path(), point, room);
        { TDbShell shell; }
        stopped = stop.Stopped();
      }
      if (!stopped) {
        EXPECT_FALSE(std::filesystem::exists(empty)) << "removed by a start that was not stopped";
      }
      for (int start = 0; start < 2; ++start) {
        messages.clear();
        EXPECT_EQ(nodes(),
                  (std::vector<std::string>{"DL001 TTv10SubModul t10_TempC", "DL002 TTv10SubModul t10_RHumid"}))
            << "start " << start;
        EXPECT_TRUE(messages.empty()) << messages[0].Msg;
      }
      EXPECT_FALSE(std::filesystem::exists(empty));
      EXPECT_EQ(HiddenBelow(home.Path()), std::vector<std::string>{});
      if (!stopped || HasFailure()) break;
    }
    EXPECT_GT(point, least_points);
  }
};

// A folder without a slot and without data leaves the tree whole: a stop at any point of its
// removal leaves it whole in its place, for the next start to remove, or out of the tree.
TEST_F(Tv10ModulRemoval, ASlotlessFolderLeavesTheTreeWholeAcrossAStop) {
  SlotlessFolderRemovedAcrossAStop(StoppedDisk::HasRoom, "Device.ini", 2);
}

// On a full disk whose folder has no room for another name, a folder without a slot and without
// data goes file by file, its Device.ini last, and the folder itself at the end; a stop leaves a
// folder without Device.ini and without data at worst, whose removal the next start finishes.
TEST_F(Tv10ModulRemoval, ASlotlessFolderRemovedFileByFileLeavesNoDeviceAcrossAStop) {
  SlotlessFolderRemovedAcrossAStop(StoppedDisk::Full, "CHANNELS.CFG", 3);
}

// A folder below a logger without Device.ini goes at the start only when it holds nothing but what a
// sub-module's set-up makes: data, a file of the user's or a folder below it keep it.
TEST_F(Tv10Modul, AFolderWithoutDeviceIniGoesOnlyWhenItHoldsNothingElse) {
  const struct {
    const char* file;  // none: an empty folder
    bool kept;
  } cases[] = {{nullptr, false}, {"CHANNELS.CFG", false}, {".~qv0123456789abcdef.tmp", false}, {"notes.txt", true},
               {"KW", true},     {"DL001/", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "empty");
    EmptyFolder(home.Path());
    std::string folder, channels;
    {
      auto root = LoadRoot();
      TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
      Fill(m->EEImage(), AsString(kKind5));
      m->SaveEEParCfg();
      folder = m->Dir() + "DL007/";
      channels = ReadFileBytes(Slot(m, 1)->Dir() + "CHANNELS.CFG");
    }
    std::filesystem::create_directory(folder);
    const std::string file = !c.file ? "" : std::string(c.file) == "KW" ? KwFileNameOfKey(202450) : c.file;
    if (file.ends_with("/"))
      std::filesystem::create_directory(folder + file);
    else if (!file.empty())
      std::ofstream(folder + file, std::ios::binary) << channels;
    messages.clear();
    {
      auto root = LoadRoot();
      EXPECT_EQ(root->GetChild(0)->ChildCount(), c.kept ? 3 : 2);
    }
    EXPECT_EQ(std::filesystem::exists(folder), c.kept);
    if (c.kept) {
      EXPECT_TRUE(std::filesystem::exists(folder + file));
    }
    EXPECT_TRUE(messages.empty()) << messages[0].Msg;
  }
}

// The words of a slot's channel names follow the language ("Air [Avg]", "Air [Mit]"): a start in
// another language finds the files in step with "EEPar.cfg" and writes nothing; a name that the
// block does not give is still brought in step.
TEST_F(Tv10Modul, AStartInAnotherLanguageWritesNothing) {
  const auto english = [](const std::string& key) -> std::string {
    return key == "chn_AbrMin" ? "Min" : key == "chn_AbrMax" ? "Max" : key == "chn_AbrAve" ? "Avg" : key;
  };
  const auto german = [](const std::string& key) -> std::string {
    return key == "chn_AbrMin" ? "Min" : key == "chn_AbrMax" ? "Max" : key == "chn_AbrAve" ? "Mittel" : key;
  };
  struct Restore {
    ~Restore() { SetResStringLookup(nullptr); }
  } restore;
  SetResStringLookup(english);
  std::string logger, slot_dir, name;
  const auto average = [](TDevice* root) {
    return Slot(static_cast<TTv10Modul*>(root->GetChild(0)), 1)->Channels()->GetValueChannel(2)->Name();
  };
  {
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), 6, AsString(kKind6));
    Fill(m->EEImage(), AsString(kKind6));
    m->SaveEEParCfg();
    logger = m->Dir().substr(home.Path().size());
    slot_dir = Slot(m, 1)->Dir();
    name = Slot(m, 1)->Name();
    EXPECT_EQ(average(root.get()), name + " [Avg]");
  }
  SetResStringLookup(german);
  {
    const StoppedDisk count(home.Path() + logger, 0);
    auto root = LoadRoot();
    EXPECT_EQ(count.Calls(), 0);
    EXPECT_EQ(average(root.get()), name + " [Avg]");
  }
  // A name the block does not give is not in step.
  std::string channels = ReadFileBytes(slot_dir + "CHANNELS.CFG");
  const size_t at = channels.find(name + " [Avg]");
  ASSERT_NE(at, std::string::npos);
  channels[at] = channels[at] == 'X' ? 'Y' : 'X';
  WriteFileAtomic(slot_dir + "CHANNELS.CFG", channels);
  {
    auto root = LoadRoot();
    EXPECT_EQ(average(root.get()), name + " [Mittel]");
  }
  EXPECT_TRUE(messages.empty()) << messages[0].Msg;
}

TEST_F(Tv10Modul, SlotsWithLoggedDataAreNeverReusedForAnotherSensor) {
  for (bool with_data : {true, false}) {
    SCOPED_TRACE(with_data);
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
    TTv10SubModul* old = Slot(m, 1);
    if (with_data) std::ofstream(old->Dir() + KwFileNameOfKey(202450)) << "x";
    Bytes block = kKind5;
    block[66] = 2;  // °F instead of °C
    TMemoryStream2 s;
    Fill(s, AsString(block));
    bool changed = false;
    m->ReadEEPar(&s, changed, 0, 5);
    EXPECT_TRUE(changed);
    EXPECT_EQ(Slot(m, 1)->SensorType, 2);
    EXPECT_EQ(Slot(m, 1) != old, with_data);
    EXPECT_EQ(old->ModChanNum, with_data ? 0 : 1);
    EXPECT_EQ(m->SubModuls().size(), with_data ? 3u : 2u);
  }
}

TEST_F(Tv10Modul, RawValuesScaleOverTheRange) {
  auto root = LoadRoot();
  TTv10SubModul* s = Slot(ReadLogger(root.get(), 5, AsString(kKind5)), 2);  // 0..100
  struct Case {
    uint16_t raw;
    double value;
  } to_value[] = {{0, 0}, {65520, 100}, {32760, 50}, {0xFFF1, kNoValue}, {0xFFFF, kNoValue}};
  for (const auto& c : to_value) EXPECT_DOUBLE_EQ(s->RawToValue(c.raw), c.value) << c.raw;
  struct Back {
    double value;
    uint16_t raw;
  } to_raw[] = {{0, 0}, {100, 65520}, {100.001, kRawInvalid}, {-0.001, kRawInvalid}, {kNoValue, kRawInvalid}};
  for (const auto& c : to_raw) EXPECT_EQ(s->ValueToRaw(c.value), c.raw) << c.value;
}

TEST_F(Tv10Modul, KennungAndKindAreFixedOnceAConfigurationWasRead) {
  auto root = LoadRoot();
  TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
  try {
    m->SetKennung(5);
    ADD_FAILURE();
  } catch (const EDeviceError& e) {
    EXPECT_STREQ(e.what(), "TTavra2GModul.SetKennung: Operation fails if not defaultEE in modul!");
  }
  EXPECT_THROW(m->GetLastUpdate(5), Exception);
}

TEST_F(Tv10Modul, TreeFilesReloadAsTheSameClassesAndValues) {
  std::string dir;
  {
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
    m->SaveEEParCfg();
    m->SetLastUpdate(2, EncodeDate(2026, 1, 2));
    Slot(m, 2)->SetDecimals(3);
    dir = m->Dir();
  }
  EXPECT_EQ(home.Read(std::filesystem::relative(dir, home.Path()).string() + "/EEPar.cfg"), AsString(kKind5));
  auto root = LoadRoot();
  ASSERT_EQ(root->ChildCount(), 1);
  auto* m = dynamic_cast<TTv10Modul*>(root->GetChild(0));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->EEState(), eeRead);
  EXPECT_EQ(m->TavraTyp(), 5);
  EXPECT_DOUBLE_EQ(m->GetLastUpdate(2), EncodeDate(2026, 1, 2));
  ASSERT_NE(dynamic_cast<TTv10SubModul*>(m->GetSubModul(2)), nullptr);
  EXPECT_EQ(Slot(m, 2)->Decimals(), 3);
  EXPECT_EQ(Slot(m, 2)->Unit(), "%");
  EXPECT_EQ(m->SubModuls().size(), 2u);
  EXPECT_EQ(Written(m), AsString(kKind5));
}

TEST_F(Tv10Modul, ARefusedConfigurationFileStaysOnDisk) {
  std::string cfg;
  {
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
    cfg = m->Dir() + "EEPar.cfg";
  }
  std::ofstream(cfg, std::ios::binary | std::ios::trunc) << "short";
  {
    auto root = LoadRoot();
    auto* m = dynamic_cast<TTv10Modul*>(root->GetChild(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->EEState(), eeDefault);
    EXPECT_FALSE(messages.empty());
  }
  std::ifstream in(cfg, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "short");
}

// What a module remembers of its reads and takes, in its Device.ini and in those of its slots, is
// checked at the start as far as each value can be on its own. One that cannot be read is named
// once, with its file, and dropped: the start writes the file without it, the module goes on as
// with a file that never held it (as one of an older version), and the next start is silent.
TEST_F(Tv10Modul, ARememberedValueThatCannotBeReadIsNamedOnceAndDropped) {
  const EnglishTexts texts;
  const auto hex = [](const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
      out += "0123456789ABCDEF"[static_cast<uint8_t>(c) >> 4];
      out += "0123456789ABCDEF"[static_cast<uint8_t>(c) & 15];
    }
    return out;
  };
  std::string module_ini, slot_ini;
  {
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
    module_ini = m->GetIniName();
    slot_ini = Slot(m, 1)->GetIniName();
  }
  const std::string block = "33:1=2,2=3:" + hex(AsString(kKind5));
  const std::vector<std::pair<std::string, std::string>> sound = {
      {"LastUpdate1", "y2030m03d01e-h10n00s00e"},
      {"LastTail1", "y2030m03d01e-h09n50s00e#2"},
      {"Reads1", "y2030m03d01e-h10n00s00e/y2030m03d01e-h09n50s00e#2@y2030m02d01e-h00n00s00e"},
      {"Reached1", "y2030m03d02e-h00n00s00e"},
      {"ReachedTail1", "y2030m03d01e-h23n00s00e"},
      {"Takes", "7"},
      {"TailsKept", "3"},
      {"KeptTimes", "0.4@2:y2030m02d01e-h00n00s00e:5"},
      {"TakenBlock", block}};
  TIniFile2(module_ini).WriteValues("Device", sound);
  TIniFile2(slot_ini).WriteString("Device", "ChanStints", "1:y2030m02d01e-h00n00s00e:6");
  // A start with sound values names none and keeps them all.
  LoadRoot().reset();
  ASSERT_TRUE(messages.empty()) << messages[0].Msg;
  for (const auto& [key, value] : sound) ASSERT_EQ(TIniFile2(module_ini).ReadString("Device", key, ""), value) << key;
  const auto before = Snapshot();
  const auto restore = [&] {
    std::filesystem::remove_all(home.Path());
    for (const auto& [path, bytes] : before) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      WriteFileAtomic(path, bytes);
    }
  };

  const struct Case {
    const char* key;
    bool in_slot;
    std::string text;
  } cases[] = {
      {"LastUpdate1", false, "y2030m03d01e-h10n00s0"},
      {"LastTail1", false, "y2030m03d01e-h09n50s00e#"},
      {"Reads1", false, "y2030m03d01e-h10n00s00e@y2030m02d0"},
      {"Reads1", false, "garbage"},
      {"Reached1", false, "y2030m03d02e-h00n0"},
      {"ReachedTail1", false, "y2030m03d01e-h2"},
      {"Takes", false, "-1"},
      {"Takes", false, "1000000000"},
      {"TailsKept", false, "#"},
      {"TailsKept", false, "16"},
      {"KeptTimes", false, "0.4@2:y2030m02d01e-h00n00s00e:"},
      {"TakenBlock", false, block.substr(0, block.size() - 40)},
      {"TakenBlock", false, "33:1=2,2=3:" + hex(std::string(kKind5.size(), '\0'))},
      {"TakenBlock", false, block + "00"},
      {"TakenBlock", false, "33:1=2,2=3:ZZ"},
      {"ChanStints", true, "1:y2030m02d01e-h00n00s00e:6|Ay2030m0"},
      {"ChanStints", true, "1:y2030m02d01e-h00n00s00e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    const std::string& file = c.in_slot ? slot_ini : module_ini;
    // Without the key, as a file that never held it.
    restore();
    TIniFile2(file).DeleteKey("Device", c.key);
    LoadRoot().reset();
    ASSERT_TRUE(messages.empty()) << messages[0].Msg;
    const auto without = Snapshot();

    restore();
    TIniFile2(file).WriteString("Device", c.key, c.text);
    {
      auto root = LoadRoot();
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].Kind, TDevMsgKind::Error);
      EXPECT_NE(messages[0].Msg.find("\"" + file + "\""), std::string::npos) << messages[0].Msg;
      EXPECT_NE(messages[0].Msg.find(c.key), std::string::npos) << messages[0].Msg;
      // The start wrote the file without it (or with what the module goes on with).
      EXPECT_NE(TIniFile2(file).ReadString("Device", c.key, ""), c.text);
    }
    EXPECT_EQ(Snapshot(), without);
    messages.clear();
    LoadRoot().reset();
    EXPECT_TRUE(messages.empty()) << messages[0].Msg;
    messages.clear();
  }
  // In the language in use.
  const ShippedTexts german("DEU");
  restore();
  TIniFile2(module_ini).WriteString("Device", "TailsKept", "#");
  LoadRoot().reset();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].Msg.find("Die Datei „" + module_ini + "“ enthält beschädigte Werte: TailsKept."),
            std::string::npos)
      << messages[0].Msg;
}

TEST_F(Tv10Modul, KindSevenKeepsItsRecorderInterval) {
  std::string ini;
  {
    auto root = LoadRoot();
    TTv10Modul* m = ReadLogger(root.get(), 7, AsString(kKind7));
    m->RecorderInt = 4;
    ini = std::filesystem::relative(m->Dir(), home.Path()).string() + "/Device.ini";
  }
  EXPECT_NE(home.Read(ini).find("RecorderInt=10min"), std::string::npos);
  EXPECT_NE(home.Read(ini).find("TavraType=50"), std::string::npos);
}

TEST_F(Tv10Modul, AModuleThatNeverReadAConfigurationDeletesItsFile) {
  auto root = LoadRoot();
  TTv10Modul* m = AddLogger(root.get(), 5);
  const std::string cfg = m->Dir() + "EEPar.cfg";
  std::ofstream(cfg) << "old";
  delete m;
  EXPECT_FALSE(std::filesystem::exists(cfg));
}

// A slot's sub-module reads the sensor type at the stream's position into the info and keeps the
// position; the module's parse asks it for every slot before it matches them, also a module whose
// slot folders could not be loaded.
TEST_F(Tv10Modul, ASubModulReadsItsSlotsSensorTypeAhead) {
  auto root = LoadRoot();
  TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
  TMemoryStream2 s;
  Fill(s, AsString(kKind5));
  s.SetPosition(Tv10HeaderSize(2) + kTv10SlotPartSize);
  TSensTypeInfo info{7, 0};
  Slot(m, 1)->ExtractSensTypeInfo(&s, &info, m->E2Version);
  EXPECT_EQ(info, (TSensTypeInfo{7, kKind5[static_cast<size_t>(Tv10HeaderSize(2) + kTv10SlotPartSize)]}));
  EXPECT_EQ(s.Position(), Tv10HeaderSize(2) + kTv10SlotPartSize);
  const std::string invalid = "TTv10SubModul.ExtractSensTypeInfo: Invalid Stream or Info";
  s.SetPosition(s.Size());
  for (auto [stream, to] : {std::pair<TStream*, TSensTypeInfo*>{nullptr, &info}, {&s, nullptr}, {&s, &info}}) {
    try {
      Slot(m, 1)->ExtractSensTypeInfo(stream, to, m->E2Version);
      ADD_FAILURE() << "read";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), invalid);
    }
  }

  for (TTavra2GSubMod* sub : m->SubModuls()) TDevice::Discard(sub);
  ASSERT_EQ(m->SubModuls().size(), 0u);
  bool changed = false;
  Fill(s, AsString(kKind5));
  m->ReadEEPar(&s, changed, 0, 5);
  EXPECT_TRUE(changed);
  ASSERT_NE(Slot(m, 2), nullptr);
  EXPECT_EQ(Slot(m, 2)->SensorType, kKind5[static_cast<size_t>(Tv10HeaderSize(2) + kTv10SlotPartSize)]);
  EXPECT_EQ(m->SubModuls().size(), 2u);
}

TEST_F(Tv10Modul, SensorSubModulsTakeFreeIdsAndTheCatalogueName) {
  auto root = LoadRoot();
  TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
  auto detached = TTavra2GSubMod::CreateSub<TTv10SubModul>(m);
  detached->SetId(3);
  m->Detached().push_back(std::move(detached));
  TTv10SubModul* sub = m->CreateSensorSubModul(0, 3, 0x21);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->Id(), 4) << "ids 1 and 2 hold the slots, 3 a detached sub-module";
  EXPECT_EQ(sub->ModChanNum, 0);
  EXPECT_EQ(sub->Unit(), "%");
  EXPECT_EQ(sub->EEState(), eeRead);
  EXPECT_EQ(m->GetSubModul(1)->ModChanNum, 1);
  EXPECT_THROW(TTavra2GSubMod::CreateSub<TTv10SubModul>(m, TChannels::CreateDefault()), EDeviceError);
}

// Records the outline's nodes as "parent>text".
class OutlineLog : public TExplOutline {
public:
  int AddChildObject(int parent_index, const std::string& text, void*) override {
    nodes.push_back((parent_index < 0 ? std::string("-") : nodes.at(static_cast<size_t>(parent_index))) + ">" + text);
    return static_cast<int>(nodes.size()) - 1;
  }
  std::vector<std::string> nodes;
};

TEST_F(Tv10Modul, TheOutlineShowsHiddenSlotsAndDetachedOnes) {
  auto root = LoadRoot();
  TTv10Modul* m = ReadLogger(root.get(), 5, AsString(kKind5));
  m->SetName("L");
  Slot(m, 1)->SetName("S1");
  Slot(m, 2)->SetName("S2");
  auto detached = TTavra2GSubMod::CreateSub<TTv10SubModul>(m);
  detached->SetName("D");
  m->Detached().push_back(std::move(detached));
  OutlineLog outline;
  m->FillOutline(&outline, -1, nullptr);
  EXPECT_EQ(outline.nodes, (std::vector<std::string>{"->DL001 L", "->DL001 L>S1", "->DL001 L>S2", "->DL001 L>D"}));
  EXPECT_THROW(Slot(m, 1)->FillOutline(nullptr, -1, nullptr), EDeviceError);
}

class Tv10Transmit : public Tv10Modul {
protected:
  void SetUp() override {
    root = LoadRoot();
    m = ReadLogger(root.get(), 5, AsString(kKind5));
    Fill(m->EEImage(), AsString(kKind5));
    m->SaveEEParCfg();
    logger.block = AsString(kKind5);
    cfg = m->Dir() + "EEPar.cfg";
  }
  std::string Cfg() const {
    std::ifstream in(cfg, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  FakeLogger logger;
  std::unique_ptr<TDevice> root;
  TTv10Modul* m = nullptr;
  std::string cfg;
};

TEST_F(Tv10Transmit, AChangedConfigurationIsSentAndReadBack) {
  m->SampleIntIdx.Edit = 1;
  EXPECT_TRUE(m->ApplyChanges());
  EXPECT_EQ(logger.writes, 1);
  EXPECT_EQ(static_cast<uint8_t>(logger.block[50]), 10);
  EXPECT_EQ(m->SampleIntIdx.Value, 1);
  EXPECT_EQ(m->EEState(), eeRead);
  EXPECT_EQ(Cfg(), logger.block);
}

TEST_F(Tv10Transmit, TemperatureSensorsSwitchToFahrenheit) {
  TTv10SubModul* s1 = Slot(m, 1);
  m->ApplyDefTempUnit(true);
  EXPECT_EQ(Slot(m, 1), s1) << "a sensor without data is re-typed in place";
  EXPECT_EQ(s1->SensorType, 2);
  EXPECT_EQ(s1->Unit(), "°F");
  EXPECT_EQ(logger.writes, 1);
  EXPECT_EQ(static_cast<uint8_t>(logger.block[66]), 2);
  EXPECT_EQ(Cfg(), logger.block);
  EXPECT_EQ(Slot(m, 2)->SensorType, 3);
  EXPECT_EQ(m->EEState(), eeRead);
}

// A slot switched to the default unit is not taken from another slot's sub-module, whatever its
// id: that slot would be left without one.
TEST_F(Tv10Transmit, ASwitchedSlotTakesNoSubModuleOfAnotherSlot) {
  Bytes block = kKind5;
  block[66] = 2, block[80] = 1;  // slot 1 °F, slot 2 °C
  bool changed = false;
  m->TakeImage(AsString(block), changed, 0x21, 5);
  // Sub-module 1 holds slot 2 (°F) and sub-module 2 slot 1 (°C), as sensors moved between them.
  TTavra2GSubMod* one = Slot(m, 1);
  TTavra2GSubMod* two = Slot(m, 2);
  ASSERT_EQ(one->Id(), 1);
  one->ModChanNum = one->NewChanNum = 2;
  two->ModChanNum = two->NewChanNum = 1;
  ASSERT_EQ(Slot(m, 1)->SensorType, 1);
  m->ApplyDefTempUnit(true);
  EXPECT_TRUE(messages.empty()) << messages[0].Msg;
  EXPECT_EQ(Slot(m, 1), two);
  EXPECT_EQ(Slot(m, 2), one);
  EXPECT_EQ(Slot(m, 1)->SensorType, 2);
  EXPECT_EQ(logger.writes, 1);
}

// A switch to the default unit that the logger refuses leaves every slot with the sub-module that
// held it, as the sensor it was, in memory and after a start, and no folder set up for the switch.
TEST_F(Tv10Transmit, ASwitchTheLoggerRefusesLeavesEverySlotAsItWas) {
  for (const bool logged : {true, false}) {
    SCOPED_TRACE(logged ? "slot 1 logged" : "slot 1 without data");
    m = nullptr;
    root.reset();
    EmptyFolder(home.Path());
    root = LoadRoot();
    m = ReadLogger(root.get(), 5, AsString(kKind5));
    Fill(m->EEImage(), AsString(kKind5));
    m->SaveEEParCfg();
    cfg = m->Dir() + "EEPar.cfg";
    // Every file in step with the block, as after a read.
    m->WriteIni();
    for (TTavra2GSubMod* sub : m->SubModuls()) sub->WriteIni();
    if (logged) KeepData(Slot(m, 1)->Dir());
    const std::string holder = Slot(m, 1)->Dir();
    const std::string name = Slot(m, 1)->Name();
    const auto files = Snapshot();
    logger.fail_writes = true;
    m->ApplyDefTempUnit(true);
    logger.fail_writes = false;
    const auto expect_as_it_was = [&](TTv10Modul* module, const std::string& when) {
      SCOPED_TRACE(when);
      ASSERT_NE(Slot(module, 1), nullptr);
      EXPECT_EQ(Slot(module, 1)->Dir(), holder);
      EXPECT_EQ(Slot(module, 1)->SensorType, 1);
      EXPECT_EQ(Slot(module, 1)->Unit(), "°C");
      EXPECT_EQ(Slot(module, 1)->Name(), name);
      EXPECT_EQ(module->SubModuls().size(), 2u);
    };
    expect_as_it_was(m, "after the refusal");
    EXPECT_EQ(Cfg(), AsString(kKind5));
    EXPECT_EQ(Snapshot(), files);
    m = nullptr;
    root = LoadRoot();
    expect_as_it_was(static_cast<TTv10Modul*>(root->GetChild(0)), "after a start");
  }
}

TEST_F(Tv10Transmit, NothingChangedSendsNothing) {
  EXPECT_TRUE(m->ApplyChanges());
  EXPECT_EQ(logger.reads, 0);
}

TEST_F(Tv10Transmit, AFailedWriteRestoresTheSlotsAndTheFile) {
  TTv10SubModul* s1 = Slot(m, 1);
  TTv10SubModul* s2 = Slot(m, 2);
  s1->NewChanNum = 2;  // the user swapped the sensors
  s2->NewChanNum = 1;
  m->SensorsChanged = true;
  logger.fail_writes = true;
  int questions = 0;
  MsgDialogProc = [&](const std::string&, TMsgDlgType, TMsgDlgButtons, int32_t, TMsgDlgBtn) {
    ++questions;
    return mrRetry;
  };
  EXPECT_FALSE(m->TransmitEEPar());
  MsgDialogProc = nullptr;
  EXPECT_EQ(logger.writes, TTavra2GModul::kMaxRetries + 1);
  EXPECT_EQ(s1->ModChanNum, 1);
  EXPECT_EQ(s2->ModChanNum, 2);
  EXPECT_EQ(Cfg(), AsString(kKind5));
  EXPECT_EQ(Written(m), AsString(kKind5));
  EXPECT_EQ(m->EEState(), eeRead);
}

// A transmission that cannot read the logger's configuration, or whose write the logger refuses,
// asks again; Cancel drops the edited values (nothing is kept for a later connection), and the
// question says so in either language.
TEST_F(Tv10Transmit, CancelAfterAFailedTransmissionDropsTheChangesAsTheQuestionSays) {
  const struct {
    const char* language;
    const char* says;
  } languages[] = {{"ENU", "\"Cancel\" discards the changes: they are not transmitted."},
                   {"DEU", "„Abbrechen“ verwirft die Änderungen: Sie werden nicht übertragen."}};
  for (const auto& l : languages) {
    const ShippedTexts texts(l.language);
    for (const bool read_fails : {true, false}) {
      SCOPED_TRACE(std::string(l.language) + (read_fails ? ", no reply" : ", write refused"));
      logger.fail_reads = read_fails ? 1 : 0;
      logger.fail_writes = !read_fails;
      const int writes = logger.writes;
      std::vector<std::string> asked;
      MsgDialogProc = [&](const std::string& msg, TMsgDlgType, TMsgDlgButtons buttons, int32_t, TMsgDlgBtn) {
        EXPECT_EQ(buttons, mbYes | mbCancel | mbRetry);
        asked.push_back(msg);
        return mrCancel;
      };
      m->SampleIntIdx.Edit = 1;
      EXPECT_FALSE(m->ApplyChanges());
      MsgDialogProc = nullptr;
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_NE(asked[0].find(l.says), std::string::npos) << asked[0];
      EXPECT_EQ(logger.writes, writes + (read_fails ? 0 : 1));
      EXPECT_EQ(m->SampleIntIdx.Edit, m->SampleIntIdx.Value);
      EXPECT_EQ(m->SampleIntIdx.Pending, m->SampleIntIdx.Value);
      EXPECT_EQ(m->EEState(), eeRead);
      EXPECT_EQ(Cfg(), AsString(kKind5));
    }
  }
}

// A send whose read of the logger's configuration fails (a full disk refuses the folder for a
// sensor the logger reports now in slot 2) sends nothing and leaves nothing pending: the next
// send, after a read with room, sends the sensors the logger holds and the tree shows, not the
// slot 1 sensor of the dialog before. The dialog's sensor has a new sub-module, or a folder of its
// own data that held slot 1 before.
TEST_F(Tv10Transmit, ASendThatFailsLeavesNoSlotForTheNextOne) {
  for (const bool own_folder : {false, true}) {
    SCOPED_TRACE(own_folder ? "a folder of that sensor's data" : "a new sub-module");
    m = nullptr;
    root.reset();
    EmptyFolder(home.Path());
    root = LoadRoot();
    m = ReadLogger(root.get(), 5, AsString(kKind5));
    Fill(m->EEImage(), AsString(kKind5));
    m->SaveEEParCfg();
    logger.stores = true;
    // Slot 1's °C probe logged; with a folder of its own, a °F probe took its place after it.
    KeepData(Slot(m, 1)->Dir());
    Bytes held = kKind5;
    if (own_folder) {
      held[66] = 2;
      bool changed = false;
      m->TakeImage(AsString(held), changed, 0, 5);
      ASSERT_EQ(Slot(m, 1)->SensorType, 2);
    }
    const uint8_t chosen = own_folder ? 1 : 2;
    // Slot 2's probe replaced by a dew point at the logger; its humidity folder holds data.
    KeepData(Slot(m, 2)->Dir());
    held[80] = 5;
    logger.block = AsString(held);
    SetChangeSensorsDlgProc([&](uint8_t, uint8_t, uint8_t, std::array<uint8_t, 4>& types) {
      types[0] = chosen;
      return true;
    });
    m->ChangeSensors();
    SetChangeSensorsDlgProc(nullptr);
    ASSERT_TRUE(m->SensorsChanged);
    ASSERT_NE(m->FindSubModul(1), Slot(m, 1));
    const int writes = logger.writes;
    {
      const FullDisk full(home.Path(), 1);
      try {
        m->ApplyChanges();
      } catch (const std::exception&) {
      }
    }
    EXPECT_EQ(logger.writes, writes);
    std::vector<TTavra2GSubMod*> subs = m->SubModuls();
    for (const auto& sub : m->Detached()) subs.push_back(sub.get());
    for (TTavra2GSubMod* sub : subs) EXPECT_EQ(sub->NewChanNum, sub->ModChanNum) << sub->Dir();
    EXPECT_EQ(m->EEState(), eeRead);

    // With room: a read of the configuration, then the next send carries the logger's sensors.
    bool changed = false;
    ASSERT_NO_THROW(m->TakeImage(logger.block, changed, 0, 5));
    EXPECT_TRUE(messages.empty()) << messages[0].Msg;
    m->SampleIntIdx.Edit = 1;
    EXPECT_TRUE(m->ApplyChanges());
    EXPECT_EQ(static_cast<uint8_t>(logger.block[66]), held[66]) << "slot 1";
    EXPECT_EQ(static_cast<uint8_t>(logger.block[80]), 5) << "slot 2";
    EXPECT_EQ(static_cast<uint8_t>(logger.block[50]), 10);
    EXPECT_EQ(Slot(m, 1)->SensorType, held[66]);
    EXPECT_EQ(Cfg(), logger.block);
  }
}

TEST_F(Tv10Transmit, AConfigurationChangedInTheLoggerIsNotOverwritten) {
  logger.block[50] = 30;
  m->SampleIntIdx.Edit = 1;
  EXPECT_FALSE(m->ApplyChanges());
  EXPECT_EQ(logger.writes, 0);
  EXPECT_EQ(m->EEState(), eeRead);
}

}  // namespace
}  // namespace qv
