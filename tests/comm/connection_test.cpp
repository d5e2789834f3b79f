/*
 * Tests for TConnection: how the COM number is parsed from a port name, how the [Connection]
 * section of QUARVEL.INI is read and written back, and how the permitted types limit the current
 * type. The ConnectionOnLine fixture maps COM8 to a pseudo-terminal, COM5 to a folder and COM6 to
 * a missing device. Its tests cover connect and disconnect with a menu item, open retries, port
 * choice, immediate errors and the report of a lost line. Pauses and disconnect events are
 * recorded through the connection's Sleep and OnDisConnect hooks rather than waited on.
 */
#include "comm/connection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/select_dlg.h"
#include "comm/com_port_list.h"
#include "comm_fixture.h"
#include "fake_menu_items.h"
#include "serial/pty_pair.h"
#include "serial/serial_exception.h"

namespace qv {
namespace {

using test::EnglishTexts;
using test::Home;
using test::RecordingHandler;

// The number is taken from the fourth character on, and the first three are not checked ("XYZ3"
// gives 3). A space, trailing letters or an overlong number give 0, leading zeros are accepted,
// and text too short to hold digits gives 0.
TEST(ComPortNumber, ReadsTheNumberAfterTheFirstThreeCharacters) {
  struct Case {
    const char* text;
    int number;
  } cases[] = {{"COM7", 7},  {"COM10 (USB)", 10},    {"COM255", 255},         {"COMX", 0},   {"COM", 0},
               {"COM 5", 0}, {"COM123456789012", 0}, {"COM000000000042", 42}, {"COM12a", 0}, {"XYZ3", 3},
               {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(ComPortNumber(c.text), c.number) << c.text;
}

// Type names are matched without regard to case and unknown parts are dropped. An empty or missing
// PermCTypes falls back to Direct. A ConnType outside the permitted set falls back to a permitted
// type, so only Tapi being permitted makes the type Tapi.
TEST(Connection, ReadsAndWritesSectionConnection) {
  struct Case {
    const char* what;
    std::string ini;
    TConnTypes perm;
    TConnType type;
    uint16_t com;
    const char* written_perm;
  } cases[] = {
      {"missing", "", ConnTypeBit(ctDirect), ctDirect, 0, "Direct-"},
      {"two types", "PermCTypes=direct-gsm-\r\n", ConnTypeBit(ctDirect) | ConnTypeBit(ctGSM), ctDirect, 0,
       "Direct-GSM-"},
      {"unknown part", "PermCTypes=Direct-Foo-\r\n", ConnTypeBit(ctDirect), ctDirect, 0, "Direct-"},
      {"empty", "PermCTypes=\r\n", ConnTypeBit(ctDirect), ctDirect, 0, "Direct-"},
      {"type not permitted", "ConnType=modem\r\n", ConnTypeBit(ctDirect), ctDirect, 0, "Direct-"},
      {"type permitted", "PermCTypes=Direct-Modem-\r\nConnType=MODEM\r\n", ConnTypeBit(ctDirect) | ConnTypeBit(ctModem),
       ctModem, 0, "Direct-Modem-"},
      {"only another type", "PermCTypes=Tapi-\r\n", ConnTypeBit(ctTapi), ctTapi, 0, "Tapi-"},
      {"port", "ComNumber=4\r\n", ConnTypeBit(ctDirect), ctDirect, 4, "Direct-"},
      {"port zero", "ComNumber=0\r\n", ConnTypeBit(ctDirect), ctDirect, 0, "Direct-"},
      {"port text", "ComNumber=abc\r\n", ConnTypeBit(ctDirect), ctDirect, 0, "Direct-"},
  };
  for (const auto& c : cases) {
    Home home("[Connection]\r\n" + c.ini);
    {
      // The connection lives only in this scope, so the checks below read what it wrote back to
      // QUARVEL.INI when it was destroyed.
      TConnection connection;
      EXPECT_EQ(connection.PermCTypes(), c.perm) << c.what;
      EXPECT_EQ(connection.ConnType(), c.type) << c.what;
      EXPECT_EQ(connection.Port()->ComNumber(), c.com) << c.what;
    }
    const std::string ini = home.Read("QUARVEL.INI");
    EXPECT_NE(ini.find(std::string("PermCTypes=") + c.written_perm), std::string::npos) << c.what << ini;
    EXPECT_NE(ini.find(std::string("ConnType=") + ConnTypeName(c.type)), std::string::npos) << c.what << ini;
    EXPECT_NE(ini.find("ComNumber=" + std::to_string(c.com)), std::string::npos) << c.what << ini;
  }
}

// Permitting Modem and GSM moves the type from Direct to Modem. An unpermitted type is ignored,
// and so is an empty set, which keeps the previous set.
TEST(Connection, PermittedTypesFollowTheCurrentType) {
  Home home;
  TConnection c;
  c.SetPermCTypes(ConnTypeBit(ctModem) | ConnTypeBit(ctGSM));
  EXPECT_EQ(c.ConnType(), ctModem);
  c.SetConnType(ctTapi);  // not permitted
  EXPECT_EQ(c.ConnType(), ctModem);
  c.SetPermCTypes(0);
  EXPECT_EQ(c.PermCTypes(), ConnTypeBit(ctModem) | ConnTypeBit(ctGSM));
  // Connect raises with this set and leaves nothing in process.
  EXPECT_THROW(c.Connect(), Exception);
  EXPECT_FALSE(c.InProcess());
}

// A connection whose COM numbers are mapped to a pseudo-terminal (COM8), a folder (COM5) and a
// missing device (COM6).
class ConnectionOnLine : public ::testing::Test {
protected:
  // pty_ is declared before home_, so the slave path is already known when the [SerialPorts] text
  // for home_ is built.
  ConnectionOnLine()
      : home_("[SerialPorts]\r\nCOM8=" + pty_.SlavePath() +
              "\r\nCOM5=" + std::filesystem::temp_directory_path().string() + "\r\nCOM6=/dev/no-such-port\r\n") {
    SetMainThread();
    InstallComPortMap();
    connection_ = std::make_unique<TConnection>();
    // Pauses are recorded instead of slept, so the retry test can check their count and length.
    connection_->Sleep = [this](int ms) { sleeps_.push_back(ms); };
    // Every disconnect event must come from this fixture's own connection.
    connection_->OnDisConnect = [this](TConnection* sender) {
      EXPECT_EQ(sender, connection_.get());
      ++disconnects_;
    };
  }
  // The destructor body runs before any member is destroyed. Resetting here lets the connection's
  // teardown still reach sleeps_ and disconnects_, which are declared after connection_ and would
  // otherwise be destroyed first.
  ~ConnectionOnLine() override { connection_.reset(); }

  test::PtyPair pty_;
  test::FakeMenuItemHook menu_hook_;
  Home home_;
  EnglishTexts texts_;
  RecordingHandler handler_;
  std::unique_ptr<TConnection> connection_;
  std::vector<int> sleeps_;
  int disconnects_ = 0;
};

// DisConnect while idle returns true without an event. While connected, the menu item is disabled,
// editing and changing the permitted types raise EAlreadyOpen, and a click asks nothing. After
// disconnecting, a click opens the selection dialog once.
TEST_F(ConnectionOnLine, ConnectsAndDisconnectsWithTheMenuItemFollowing) {
  test::FakeMenuItem item;
  connection_->SetCommMenu(item.Handle());
  EXPECT_EQ(connection_->CommMenu(), item.Handle());
  EXPECT_TRUE(item.enabled);
  EXPECT_TRUE(connection_->DisConnect());
  EXPECT_EQ(disconnects_, 0);

  connection_->Port()->SetComNumber(8);
  ASSERT_TRUE(connection_->Connect());
  EXPECT_TRUE(connection_->InProcess());
  EXPECT_FALSE(item.enabled);
  EXPECT_THROW(connection_->Connect(), EAlreadyOpen);
  try {
    connection_->Edit();
    ADD_FAILURE();
  } catch (const EAlreadyOpen& e) {
    EXPECT_STREQ(e.what(), "Error in TConnection.Edit: Can not modify. Connection in process!");
  }
  EXPECT_THROW(connection_->SetPermCTypes(ConnTypeBit(ctModem)), EAlreadyOpen);
  int asked = 0;
  // The stub counts each call and returns 2.
  SelectDlgProc = [&](auto&&...) { return ++asked, 2; };
  item.Click();  // does nothing while connected
  EXPECT_EQ(asked, 0);

  EXPECT_TRUE(connection_->DisConnect());
  EXPECT_FALSE(connection_->InProcess());
  EXPECT_FALSE(connection_->Port()->Open());
  EXPECT_TRUE(item.enabled);
  EXPECT_EQ(disconnects_, 1);
  item.Click();
  EXPECT_EQ(asked, 1);
  SelectDlgProc = nullptr;
  connection_->SetCommMenu(nullptr);
  // Clearing the menu takes the click handler off the item.
  EXPECT_EQ(item.click, nullptr);
  EXPECT_TRUE(sleeps_.empty());
}

// COM5 is a folder, so every open fails. Three attempts are made with a 1000 ms pause between
// each. The first two failures are only logged, and the last one is an alert that shows one
// dialog.
TEST_F(ConnectionOnLine, ThreeFailingOpensEndInAnAlertAndFalse) {
  connection_->Port()->SetComNumber(5);
  EXPECT_FALSE(connection_->Connect());
  EXPECT_FALSE(connection_->InProcess());
  EXPECT_EQ(sleeps_, (std::vector<int>{1000, 1000}));
  ASSERT_EQ(handler_.messages.size(), 3u);
  EXPECT_EQ(handler_.messages[0].source, "exception open com port (retrying)");
  EXPECT_EQ(handler_.messages[0].kind, mkLogOnly);
  EXPECT_EQ(handler_.messages[1].source, "exception open com port (retrying)");
  EXPECT_EQ(handler_.messages[2].source, "exception open com port");
  EXPECT_EQ(handler_.messages[2].kind, mkAlert);
  EXPECT_EQ(handler_.dialogs.size(), 1u);
}

// A port-choice hook returning 0 declines, so Connect returns false with no pause, no dialog and
// one log-only message.
TEST_F(ConnectionOnLine, APortChoiceDeclinedEndsTheConnectAtOnce) {
  int asked = 0;
  SetComSelectHook([&] { return ++asked, 0; });
  EXPECT_FALSE(connection_->Connect());
  SetComSelectHook(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(sleeps_.empty());
  EXPECT_TRUE(handler_.dialogs.empty());
  ASSERT_EQ(handler_.messages.size(), 1u);
  EXPECT_EQ(handler_.messages[0].kind, mkLogOnly);
  EXPECT_FALSE(connection_->InProcess());
}

// A port held open by another TSerComPort and a mapped path that does not exist both raise at
// once, without retries.
TEST_F(ConnectionOnLine, APortInUseOrMissingIsRaisedAtOnce) {
  TSerComPort other;
  other.SetComNumber(8);
  other.SetOpen(true);
  connection_->Port()->SetComNumber(8);
  try {
    connection_->Connect();
    ADD_FAILURE();
  } catch (const EAlreadyOpen& e) {
    EXPECT_STREQ(e.what(), "The serial port is in use already.");
  }
  other.SetOpen(false);
  connection_->Port()->SetComNumber(6);
  try {
    connection_->Connect();
    ADD_FAILURE();
  } catch (const EBadId& e) {
    EXPECT_STREQ(e.what(), "The serial port does not exist.");
  }
  EXPECT_TRUE(sleeps_.empty());
  EXPECT_FALSE(connection_->InProcess());
}

TEST_F(ConnectionOnLine, EditOffersThePresentPortsAndTakesTheChoice) {
  TStringList shown;
  int32_t preselected = -2;
  std::string caption, prompt;
  // The stub records what the dialog is given and picks COM8 from the list.
  SelectDlgProc = [&](const std::string& c, const std::string& t1, const std::string& t2, uint8_t style,
                      TStringList& list, int32_t& index) {
    caption = c;
    prompt = t1;
    EXPECT_EQ(t2, "");
    EXPECT_EQ(style, 2);
    shown.Assign(list);
    preselected = index;
    index = list.IndexOf("COM8");
    return 1;
  };
  connection_->Port()->SetComNumber(8);
  connection_->Edit();
  EXPECT_EQ(caption, "Communication");
  EXPECT_EQ(prompt, "Serial port:");
  ASSERT_GE(shown.IndexOf("COM8"), 0);
  EXPECT_LT(shown.IndexOf("COM5"), 0);  // a folder is no device
  EXPECT_LT(shown.IndexOf("COM6"), 0);
  EXPECT_EQ(preselected, shown.IndexOf("COM8"));
  // Ports are offered in ascending order of their number.
  for (int i = 1; i < shown.Count(); ++i) EXPECT_LT(ComPortNumber(shown[i - 1]), ComPortNumber(shown[i]));

  // A port that is not offered leaves nothing preselected, yet the stub's choice still sets the
  // number to 8.
  connection_->Port()->SetComNumber(6);  // not present: nothing preselected
  connection_->Edit();
  EXPECT_EQ(preselected, -1);
  EXPECT_EQ(connection_->Port()->ComNumber(), 8);

  connection_->SetPermCTypes(ConnTypeBit(ctDirect) | ConnTypeBit(ctGSM));
  // With GSM permitted, Edit raises.
  EXPECT_THROW(connection_->Edit(), Exception);
  SelectDlgProc = nullptr;
  // Destroying the connection writes the chosen port to QUARVEL.INI.
  connection_.reset();
  EXPECT_NE(home_.Read("QUARVEL.INI").find("ComNumber=8"), std::string::npos);
}

// The user learns of the lost line in the program's language.
TEST_F(ConnectionOnLine, ALostLineIsReportedAndTheConnectionStillCloses) {
  const char* const german = "COM8: Die Leitung ist nicht mehr da (Verbindung getrennt)";
  connection_->Port()->SetComNumber(8);
  ASSERT_TRUE(connection_->Connect());
  {
    const test::ShippedTexts texts("DEU");
    // Closing the master end hangs up the line, and the loop pumps until an error message is
    // recorded or the limit of 5000 is reached.
    pty_.CloseMaster();
    ASSERT_TRUE(test::PumpUntil([&] { return !handler_.Texts(mkError).empty(); }, 5000));
    EXPECT_EQ(handler_.Texts(mkError), std::vector<std::string>{german});
  }
  // LineLostText is built in whichever language is current when it is asked for.
  for (const auto& [language, text] : {std::pair{"ENU", "COM8: the line has gone away (hang-up)"}, {"DEU", german}}) {
    const test::ShippedTexts texts(language);
    EXPECT_EQ(connection_->Port()->LineLostText(), text) << language;
  }
  // A lost line does not end the connection. DisConnect still closes it and fires one event.
  EXPECT_TRUE(connection_->InProcess());
  EXPECT_TRUE(connection_->DisConnect());
  EXPECT_FALSE(connection_->InProcess());
  EXPECT_EQ(disconnects_, 1);
}

}  // namespace
}  // namespace qv
