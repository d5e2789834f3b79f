/*
 * Tests for TDbShell, which lists the device tree's visible nodes in a combo box and a menu and
 * keeps one of them selected. Each test builds and saves a tree with LoadRoot in a block of its
 * own; the shell then reads that saved tree from the home folder. OpenShell wires the shell to a
 * FakeCombo and a FakeMenu, and the tests check that both controls stay in step. The selected
 * index is stored under DbShell/SelIndex in the ini file named by IniFileName, which the fixture
 * points into the home folder. The delete command talks to the user through the global
 * SelectDlgProc and RecorderConfirmStop hooks, which the tests replace.
 */
#include "devices/db_shell.h"

#include <gtest/gtest.h>

#include "base/ini_file2.h"
#include "device_fixture.h"
#include "support/fake_db_shell_combo.h"
#include "support/file_size_limit.h"
#include "support/letter_clashes.h"
#include "devices/app_hooks.h"
#include "devices/visual_hooks.h"

namespace qv {
namespace {

using test::FakeCombo;

// Keeps the menu as a plain vector of items. Click passes the item's tag to OnItemClick, so the
// shell selects by tag, not by the item's position.
class FakeMenu : public TDbShellMenu {
public:
  struct Item {
    std::string caption;
    int tag = 0;
    bool enabled = true;
    bool checked = false;
  };
  int Count() const override { return static_cast<int>(items.size()); }
  void Delete(int index) override { items.erase(items.begin() + index); }
  void Add() override { items.emplace_back(); }
  void SetItem(int index, const std::string& caption, int tag) override {
    items.at(static_cast<size_t>(index)).caption = caption;
    items.at(static_cast<size_t>(index)).tag = tag;
  }
  void SetItemState(int index, bool e, bool c) override {
    items.at(static_cast<size_t>(index)).enabled = e;
    items.at(static_cast<size_t>(index)).checked = c;
  }
  void SetEnabled(bool e) override { enabled = e; }
  // at() makes a wrong index in a test throw std::out_of_range instead of reading past the vector.
  void Click(int index) { OnItemClick(items.at(static_cast<size_t>(index)).tag); }
  std::vector<Item> items;
  bool enabled = true;
};

// Always reports itself enabled and records every node passed to DeviceModified, so a test can
// check which node a deletion reported.
class AutoMonitorLog : public TAutoMonitorService {
public:
  bool Enabled() const override { return true; }
  void DeviceModified(TDevice* node) override { modified.push_back(node); }
  std::vector<TDevice*> modified;
};

// Calls the base defaults first and then clears the deletable flag, so the base cannot set it
// back.
class NonDeletable : public TDevice {
protected:
  void SetDefaults() override {
    TDevice::SetDefaults();
    SetDeletable(false);
  }
};

class DbShellTest : public test::DeviceFixture {
protected:
  // Saves the global ini name and points it into the temporary home, so the shell's stored
  // selection never touches a real file.
  DbShellTest() : old_ini_(IniFileName) { IniFileName = home.File("quarvel.INI"); }
  // Clears the hooks the tests install, because their lambdas capture locals that are gone after
  // the test. Then restores the ini name.
  ~DbShellTest() override {
    SelectDlgProc = nullptr;
    RecorderConfirmStop = nullptr;
    AutoMonitor = nullptr;
    IniFileName = old_ini_;
  }

  // A shell bound to the fake combo and menu, counting its change events.
  std::unique_ptr<TDbShell> OpenShell() {
    auto shell = std::make_unique<TDbShell>();
    // Counts each OnChange event the shell raises, so the tests can check that an event fired.
    shell->OnChange = [this](TDbShell*) { ++changes; };
    shell->SetDeviceCombo(&combo);
    shell->SetSelDevMenu(&menu);
    return shell;
  }

  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (const auto& item : menu.items) out.push_back(item.caption);
    return out;
  }

  FakeCombo combo;
  FakeMenu menu;
  int changes = 0;

private:
  std::string old_ini_;
};

TEST_F(DbShellTest, EmptyTree) {
  // A stored SelIndex of 2 with no devices must not select anything: the shell reports -1 and no
  // device.
  TIniFile2(IniFileName).WriteInteger("DbShell", "SelIndex", 2);
  auto shell = OpenShell();
  EXPECT_EQ(combo.width, 120);
  EXPECT_FALSE(menu.enabled);
  EXPECT_EQ(shell->SelIndex(), -1);
  EXPECT_EQ(shell->GetSelDevice(), nullptr);
  EXPECT_EQ(shell->GetDeviceCount(), 0);
}

TEST_F(DbShellTest, MenuMirrorsTheListAndMarksTheSelection) {
  {
    // Cellar (id 1) has a hidden Slot with a child, and a visible North wall. Attic and Garage
    // take the next ids, 2 and 3. Neither the hidden Slot nor the node below it appears in the
    // lists.
    auto root = LoadRoot();
    TDevice* a = AddDevice(root.get(), "Cellar", 1);
    AddDevice(root.get(), "Attic");
    AddDevice(root.get(), "Garage with a very long name indeed");
    TDevice* slot = AddDevice(a, "Slot");
    slot->SetHidden(true);
    AddDevice(slot, "Below slot");
    AddDevice(a, "North wall");
  }
  auto shell = OpenShell();
  // Each caption is an access-letter number and two spaces, then the node's line. A child's line
  // is indented by three spaces and shows no id.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"&1  DL001 Cellar", "&2     North wall", "&3  DL002 Attic",
                                                  "&4  DL003 Garage with a very long name indeed"}));
  // The expected width is 7 for each of the 41 characters of the longest entry, "DL003 Garage with
  // a very long name indeed", plus 25: 7 × 41 + 25 = 312.
  EXPECT_EQ(combo.width, 7 * 41 + 25);
  EXPECT_TRUE(menu.enabled);
  // Clicking the third item selects index 2 and moves the combo there. In the menu the selected
  // item is checked and disabled, and every other item is unchecked and enabled.
  menu.Click(2);
  EXPECT_EQ(shell->SelIndex(), 2);
  EXPECT_EQ(combo.index, 2);
  EXPECT_EQ(shell->GetSelDevice()->Name(), "Attic");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(menu.items[static_cast<size_t>(i)].checked, i == 2) << i;
    EXPECT_EQ(menu.items[static_cast<size_t>(i)].enabled, i != 2) << i;
  }
  // Picking in the combo updates the menu as well: Attic is enabled again and Cellar is checked.
  combo.Pick(0);
  EXPECT_EQ(shell->GetSelDevice()->Name(), "Cellar");
  EXPECT_TRUE(menu.items[2].enabled);
  EXPECT_TRUE(menu.items[0].checked);

  // SetEnabled switches both controls. Enabling again turns the menu back on because the list is
  // not empty.
  shell->SetEnabled(false);
  EXPECT_FALSE(combo.enabled);
  EXPECT_FALSE(menu.enabled);
  shell->SetEnabled(true);
  EXPECT_TRUE(menu.enabled);
}

// The first nine entries keep their number's access letter; "&10" would repeat the first one's
// "1", so from the tenth on an entry has none.
TEST_F(DbShellTest, MenuOfTwelveDevicesRepeatsNoAccessLetter) {
  {
    auto root = LoadRoot();
    // Twelve top-level devices, with ids 1 to 12, in the same order as the menu.
    for (int i = 1; i <= 12; ++i) AddDevice(root.get(), "Room " + std::to_string(i), 1);
  }
  auto shell = OpenShell();
  const std::vector<std::string> captions = Captions();
  ASSERT_EQ(captions.size(), 12u);
  std::vector<std::string> clashes;
  // Collects every pair of captions that share an access letter. The list must come back empty.
  test::AddLetterClashes(captions, "device menu", clashes);
  EXPECT_TRUE(clashes.empty()) << test::ClashLines(clashes);
  EXPECT_EQ(captions[0], "&1  DL001 Room 1");
  EXPECT_EQ(captions[8], "&9  DL009 Room 9");
  // From the tenth entry on the number has no ampersand, so it sets no access letter.
  EXPECT_EQ(captions[9], "10  DL010 Room 10");
  EXPECT_EQ(captions[11], "12  DL012 Room 12");
}

TEST_F(DbShellTest, SelectionFollowsTheDeviceAndSurvivesARestart) {
  {
    auto root = LoadRoot();
    // A gets id 5, and B gets the next id, 6. This is why B is shown as DL006.
    AddDevice(root.get(), "A", 5);
    AddDevice(root.get(), "B");
  }
  {
    auto shell = OpenShell();
    shell->SetSelIndex(1);
    TDevice* b = shell->GetSelDevice();
    ASSERT_EQ(b->Name(), "B");
    b->SetName("Bee");  // the root's change refreshes the list
    EXPECT_EQ(combo.items[1].first, "DL006 Bee");
    EXPECT_EQ(shell->GetSelDevice(), b);
    auto before = TDevice::Create(shell->Root());  // a lower id moves the selected device down
    // Id 1 sorts before ids 5 and 6, so B moves from index 1 to index 2. The shell follows the
    // device, not the index.
    before->SetId(1);
    ASSERT_TRUE(before->SetUpDevice());
    // After a successful SetUpDevice the tree owns the node, so the unique_ptr must let go of it.
    before.release();
    EXPECT_EQ(shell->SelIndex(), 2);
    EXPECT_EQ(shell->GetSelDevice(), b);
  }
  // Destroying the shell stored index 2. The default of -5 shows whether the key was written at
  // all.
  EXPECT_EQ(TIniFile2(IniFileName).ReadInteger("DbShell", "SelIndex", -5), 2);
  auto shell = OpenShell();
  EXPECT_EQ(shell->SelIndex(), 2);
  EXPECT_EQ(shell->GetSelDevice()->Name(), "Bee");
}

// Three devices. Erasing B at index 1 keeps index 1, which is now C. Erasing C, now the last
// entry, falls back to the last index left, 0, which is A.
TEST_F(DbShellTest, DeletingTheSelectedDeviceKeepsTheIndexOrTakesTheLast) {
  {
    auto root = LoadRoot();
    AddDevice(root.get(), "A", 1);
    AddDevice(root.get(), "B");
    AddDevice(root.get(), "C");
  }
  auto shell = OpenShell();
  shell->SetSelIndex(1);
  changes = 0;
  // false skips the confirmation question, so the erase needs no scripted answers.
  shell->Root()->EraseChild(shell->GetSelDevice(), false);
  EXPECT_EQ(shell->SelIndex(), 1);
  EXPECT_EQ(shell->GetSelDevice()->Name(), "C");
  EXPECT_GE(changes, 1);
  changes = 0;
  shell->Root()->EraseChild(shell->GetSelDevice(), false);
  EXPECT_EQ(shell->SelIndex(), 0);
  EXPECT_EQ(shell->GetSelDevice()->Name(), "A");
  EXPECT_GE(changes, 1);
  EXPECT_EQ(menu.items.size(), 1u);
}

TEST_F(DbShellTest, AFailedSetUpLeavesNoEntryBehind) {
  auto shell = OpenShell();
  // The folder cannot be made, or its files cannot be written (a full disk).
  home.Write("DL007", "a file where the folder would go");
  // Id 7 fails because a file named DL007 sits where the folder would go, and this raises
  // EInOutError. Id 8 fails because writing its files hits a 20-byte file size limit, and this
  // raises EIniFileException.
  for (int32_t id : {7, 8}) {
    auto node = TDevice::Create(shell->Root());
    node->SetId(id);
    if (id == 7) {
      EXPECT_THROW(node->SetUpDevice(), EInOutError);
    } else {
      // The limit holds only inside this branch, so the checks after it write normally.
      test::FileSizeLimit limit(20);
      EXPECT_THROW(node->SetUpDevice(), EIniFileException);
    }
    EXPECT_EQ(shell->Root()->ChildCount(), 0) << id;
    node.reset();  // its creator frees it; the lists must not keep it
    EXPECT_TRUE(combo.items.empty()) << id;
    EXPECT_TRUE(menu.items.empty()) << id;
    EXPECT_EQ(shell->GetSelDevice(), nullptr) << id;
  }
  // The failed set-up of id 8 leaves no DL008 folder in the home.
  EXPECT_FALSE(std::filesystem::exists(home.Path() + "DL008"));
}

TEST_F(DbShellTest, DeleteCommandOffersDeletableDevicesOnly) {
  // Chooses the class from the Name key in the folder's Device.ini. A device named Fixed is built
  // as NonDeletable; every other device is a plain TDevice.
  registry.RegisterClass({"TDevice", [](TDevice* parent, const std::string& dir) -> TDevice* {
                            // Folders named "Fixed" load as devices that may not be deleted.
                            TIniFile2 ini(dir + "Device.ini");
                            if (ini.ReadString("Device", "Name", "") == "Fixed")
                              return TDevice::CreateFromDir<NonDeletable>(parent, dir);
                            return TDevice::CreateFromDir<TDevice>(parent, dir);
                          }});
  {
    auto root = LoadRoot();
    AddDevice(root.get(), "A", 1);
    AddDevice(root.get(), "Fixed");
    AddDevice(root.get(), "C");
  }
  AutoMonitorLog auto_monitor;
  // With this monitor installed, a deletion reports the modified node, and the test can check
  // which one.
  AutoMonitor = &auto_monitor;
  auto shell = OpenShell();
  std::vector<std::string> offered;
  int32_t answer = -1;
  int result = 2;
  // Checks how the shell calls the selection dialog, records the offered entries, then hands back
  // the scripted index and result.
  SelectDlgProc = [&](const std::string& caption, const std::string& t1, const std::string& t2, uint8_t style,
                      TStringList& list, int32_t& index) {
    EXPECT_EQ(caption, "dbs_DelDevice");
    EXPECT_EQ(t1 + t2, "");
    EXPECT_EQ(style, 1);
    EXPECT_EQ(index, -1);
    offered = list.Strings();
    index = answer;
    return result;
  };
  bool recorder_stops = false;
  // While this returns false the recorder keeps running, so DeleteDevice stops before it offers
  // any list.
  RecorderConfirmStop = [&] { return recorder_stops; };
  shell->DeleteDevice();  // the recorder keeps running
  EXPECT_TRUE(offered.empty());
  recorder_stops = true;
  // Index 1 is chosen but the result is 2, so nothing is erased. With a result of 1 the choice is
  // carried out.
  answer = 1;
  shell->DeleteDevice();  // cancelled
  // Fixed is left out because it may not be deleted. The list holds only A and C.
  EXPECT_EQ(offered, (std::vector<std::string>{"DL001 A", "DL003 C"}));
  EXPECT_EQ(shell->GetDeviceCount(), 3);
  result = 1;
  // Confirms the erase question. Index 1 of the offered list is "DL003 C", so C is erased and its
  // folder kept as DL003BAK, while Fixed moves to index 1.
  answers = {true};
  shell->DeleteDevice();
  EXPECT_EQ(shell->GetDeviceCount(), 2);
  EXPECT_EQ(combo.items[1].first, "DL002 Fixed");
  EXPECT_FALSE(std::filesystem::exists(home.Path() + "DL003"));
  EXPECT_TRUE(std::filesystem::exists(home.Path() + "DL003BAK"));
  // The erase reports exactly one modified node, the root.
  ASSERT_EQ(auto_monitor.modified.size(), 1u);
  EXPECT_EQ(auto_monitor.modified[0], shell->Root());
}

}  // namespace
}  // namespace qv
