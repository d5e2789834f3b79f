/*
 * Tests packets that watch a serial port fed through a pseudo-terminal pair. The fixture maps one
 * COM number to the pty's slave path and gives the port a clock the test moves by hand. It also
 * builds start-string telegrams that record each delivery as "start=data". Each test opens the
 * port, enables packets, writes bytes to the pty and pumps posted messages until the expected
 * deliveries arrive. The flush cases use a fake dispatcher instead, so bytes arrive in exact
 * pieces; the last tests check that freeing or removing a port detaches its packets.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/serial/com_port_map.h"
#include "serial/fake_dispatcher.h"
#include "serial/pty_pair.h"
#include "serial/ser_custom_com_port.h"
#include "serial/ser_data_packet.h"
#include "serial/serial_exception.h"
#include "support/temp_dir.h"

using namespace std::string_literals;

namespace qv {
namespace {

// The only COM number the hook resolves; every other number maps to an empty path.
constexpr uint16_t kCom = 9;

class DataPacket : public ::testing::Test {
protected:
  void SetUp() override {
    SetMainThread();
    // Drains messages still queued from an earlier test so that no stale event reaches this test's
    // packets.
    while (ProcessPostedMessages()) {
    }
    SetComPortMapHook([this](int n) { return n == kCom ? pty.SlavePath() : std::string(); });
    port = std::make_unique<TSerComPort>();
    // The clock reads the atomic counter, so a test advances time with `now +=` and every thread
    // that calls the clock sees it.
    port->Clock = [this] { return now.load(); };
    port->SetComNumber(kCom);
  }
  void TearDown() override {
    // Packets go first, while their port still exists, then queued events are drained before the
    // path hook is removed.
    packets.clear();
    port.reset();
    while (ProcessPostedMessages()) {
    }
    SetComPortMapHook(nullptr);
  }

  // Builds a case-sensitive telegram whose size counts the start string: "$?T" with 7 takes "$?T"
  // plus four bytes. With AutoEnable off the packet stays disabled after one delivery. The
  // unique_ptr keeps the returned reference valid while the vector grows.
  TSerDataPacket& Telegram(const std::string& start, int32_t size) {
    packets.push_back(std::make_unique<TSerDataPacket>());
    TSerDataPacket& p = *packets.back();
    p.SetStartString(start);
    p.SetEndCond(ecPacketSize);
    p.SetPacketSize(size);
    p.SetIgnoreCase(false);
    p.AutoEnable = false;
    p.SetComPort(port.get());
    p.OnStringPacket = [this](TSerDataPacket* sender, const std::string& data) {
      EXPECT_TRUE(IsMainThread());
      got.push_back(sender->StartString() + "=" + data);
    };
    return p;
  }

  test::PtyPair pty;
  std::atomic<uint64_t> now{0};
  std::unique_ptr<TSerComPort> port;
  std::vector<std::unique_ptr<TSerDataPacket>> packets;
  std::vector<std::string> got;
};

// The answer's "$?T" starts at offset 2, before the first "#" at offset 5, so it wins and takes 7
// bytes up to offset 8, swallowing that "#". The nak packet then matches the "#" at offset 9 and
// takes its 5 bytes.
TEST_F(DataPacket, TelegramsArriveOnTheMainThreadEarliestStartFirst) {
  TSerDataPacket& nak = Telegram("#", 5);
  TSerDataPacket& answer = Telegram("$?T", 7);
  answer.SetName("Answer");
  test::TempDir dir;
  port->LogName = dir.File("SERIAL.LOG");
  port->SetLogging(tlOn);
  port->SetOpen(true);
  nak.SetEnabled(true);
  answer.SetEnabled(true);
  // A count of 35 puts a "#" inside the answer; the nak packet joined first.
  pty.Write(
      "xx$?T#\x00\xDA\x00"
      "#?T\xB6\x00"s);
  ASSERT_TRUE(test::PumpUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got[0], "$?T=$?T#\x00\xDA\x00"s);
  EXPECT_EQ(got[1], "#=#?T\xB6\x00"s);
  // AutoEnable is off, so one delivery leaves the packet disabled.
  EXPECT_FALSE(answer.Enabled());
  port->SetOpen(false);
  std::string log = dir.Read("SERIAL.LOG");
  // Each expected step of the answer's life must appear somewhere in the port's log.
  for (const char* step : {"Packet    Enable        00000000  Packet:Answer", "Packet    StartStr      00000000  $?T",
                           "Packet    Collecting    00000000  Packet:Answer", "Packet    SizePacket    00000000  $?T#"})
    EXPECT_NE(log.find(step), std::string::npos) << step;
}

TEST_F(DataPacket, BlockBehindItsAnswerInOneReadIsCollected) {
  TSerDataPacket& answer = Telegram("$?T", 7);
  packets.push_back(std::make_unique<TSerDataPacket>());
  TSerDataPacket& block = *packets.back();
  block.SetStartCond(scAnyData);
  block.SetEndCond(ecPacketSize);
  block.SetPacketSize(10);
  block.AutoEnable = false;
  block.SetComPort(port.get());
  std::string block_data;
  block.OnPacket = [&](TSerDataPacket*, const uint8_t* data, int32_t size) {
    block_data.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  };
  // The block is enabled only from inside the answer's event, yet it must still get the ten bytes
  // that came in the same read.
  answer.OnStringPacket = [&](TSerDataPacket*, const std::string&) { block.SetEnabled(true); };
  port->SetOpen(true);
  answer.SetEnabled(true);
  pty.Write(
      "$?T\x01\x00\x98\x00"
      "0123456789"s);
  ASSERT_TRUE(test::PumpUntil([&] { return !block_data.empty(); }));
  EXPECT_EQ(block_data, "0123456789");
}

TEST_F(DataPacket, BlockTimesOutCountedFromItsEnable) {
  packets.push_back(std::make_unique<TSerDataPacket>());
  TSerDataPacket& block = *packets.back();
  block.SetStartCond(scAnyData);
  block.SetEndCond(ecPacketSize);
  block.SetPacketSize(128);
  // One second is 18 ticks, counted from the enable at clock 0; the 7 bytes written never fill the
  // 128-byte packet.
  block.TimeOut = SecondsToTicks(1);
  block.SetComPort(port.get());
  int timeouts = 0;
  block.OnTimeout = [&](TComponent*) {
    EXPECT_TRUE(IsMainThread());
    ++timeouts;
  };
  port->SetOpen(true);
  block.SetEnabled(true);
  pty.Write("partial");
  // Pumps until the limit given as 150 runs out, with the clock unchanged, so no tick has passed.
  test::PumpUntil([] { return false; }, 150);
  EXPECT_EQ(timeouts, 0);
  // 19 ticks of 55 ms put the clock one tick past the 18-tick expiry.
  now += 19 * 55;
  ASSERT_TRUE(test::PumpUntil([&] { return timeouts == 1; }));
  EXPECT_FALSE(block.Enabled());
}

TEST_F(DataPacket, PortClosedFromInsideAPacketEvent) {
  TSerDataPacket& answer = Telegram("$", 3);
  answer.OnStringPacket = [&](TSerDataPacket*, const std::string& data) {
    got.push_back(data);
    // Closing here leaves "$cd", from the same write, undelivered.
    port->SetOpen(false);
  };
  port->SetOpen(true);
  answer.SetEnabled(true);
  pty.Write("$ab$cd");
  ASSERT_TRUE(test::PumpUntil([&] { return !port->Open(); }));
  EXPECT_EQ(got, std::vector<std::string>{"$ab"});
  // Enabled again, the packet listens once the port is open again.
  answer.OnStringPacket = [&](TSerDataPacket*, const std::string& data) { got.push_back(data); };
  // Enabled while the port is still closed; it only starts listening once the port reopens.
  answer.SetEnabled(true);
  port->SetOpen(true);
  pty.Write("$ef");
  ASSERT_TRUE(test::PumpUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got[1], "$ef");
}

// Flushing the port's input also drops the bytes its packets hold: a frame whose head the packets
// took before a protocol flushed (a late refusal behind the one delivered, a frame being
// collected) never joins the next answer, whose bytes reach the right packet whole. Run on a
// dispatcher without threads, so the bytes come exactly as each case gives them.
TEST_F(DataPacket, AFlushDropsTheBytesThePacketsHold) {
  // In the first case the refusal delivers "#  c\0" and the trailing "#  " is still held when the
  // event flushes. In the others a partial head is held when the test flushes. In each case the
  // bytes after the flush must arrive as one whole frame.
  const struct {
    const char* what;
    std::string before;  // taken by the packets before the flush
    bool in_event;       // flushed from the refusal's event, as at a protocol's end
    bool block;          // a block packet collects instead of the telegrams
    std::string after;
    std::vector<std::string> got;
  } cases[] = {
      {"late refusal behind the delivered one", "#  c\0#  "s, true, false, "$&S\x9D\0"s, {"#=#  c\0"s, "$=$&S\x9D\0"s}},
      {"telegram being collected", "#  "s, false, false, "$&S\x9D\0"s, {"$=$&S\x9D\0"s}},
      {"block being collected", "abc", false, true, "12345", {"=12345"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    packets.clear();
    got.clear();
    // A fresh port per case, so the factory is installed before the open creates the dispatcher
    // and hands the fake back.
    port = std::make_unique<TSerComPort>();
    port->SetComNumber(kCom);
    test::FakeDispatcher* fake = nullptr;
    port->DispatcherFactory = [&](TSerCustomComPort* cp) {
      auto d = std::make_unique<test::FakeDispatcher>(cp);
      fake = d.get();
      return d;
    };
    TSerDataPacket& refusal = Telegram("#", 5);
    TSerDataPacket& ack = Telegram("$", 5);
    // The block is made with an empty start string and switched to any-data start; under the
    // default start condition an empty string is refused on enable.
    TSerDataPacket& block = Telegram("", 5);
    block.SetStartCond(scAnyData);
    refusal.OnStringPacket = [&](TSerDataPacket*, const std::string& data) {
      got.push_back("#=" + data);
      if (!c.in_event) return;
      // The protocol ends, and the next one listens for its answers before it asks.
      port->FlushInBuffer();
      ack.SetEnabled(true);
      refusal.SetEnabled(true);
    };
    port->SetOpen(true);
    ASSERT_NE(fake, nullptr);
    if (c.block) {
      block.SetEnabled(true);
    } else {
      refusal.SetEnabled(true);
      // In the in-event case the refusal's own event enables the ack after flushing.
      if (!c.in_event) ack.SetEnabled(true);
    }
    fake->input = c.before;
    // The fake reads its input and delivers on this thread, so each piece is fully handled before
    // the next step.
    fake->HandleDeviceEvent(EV_RXCHAR);
    if (!c.in_event) port->FlushInBuffer();
    fake->input = c.after;
    fake->HandleDeviceEvent(EV_RXCHAR);
    EXPECT_EQ(got, c.got);
    port->SetOpen(false);
  }
}

TEST_F(DataPacket, InvalidSettingsAndAPortThatGoesAway) {
  // An empty start string under the default start condition is refused when enabled. The exception
  // leaves the packet disabled, and destroying the port clears the packet's port link.
  TSerDataPacket& p = Telegram("", 5);
  try {
    p.SetEnabled(true);
    ADD_FAILURE();
  } catch (const EInvalidProperty& e) {
    EXPECT_EQ(e.Message(), "Start string is empty");
  }
  EXPECT_FALSE(p.Enabled());
  port.reset();
  EXPECT_EQ(p.ComPort(), nullptr);
}

TEST_F(DataPacket, OwnerFreesPortsAndPacketsInEitherOrder) {
  // Both creation orders are tried, since the owner frees the packet and the port in reverse order
  // of creation.
  for (bool port_first : {true, false}) {
    auto owner = std::make_unique<TComponent>(nullptr);
    TSerComPort* owned_port = nullptr;
    TSerDataPacket* owned_packet = nullptr;
    if (port_first) owned_port = new TSerComPort(owner.get());
    owned_packet = new TSerDataPacket(owner.get());
    if (!port_first) owned_port = new TSerComPort(owner.get());
    EXPECT_EQ(owned_port->ClassName(), "TSerComPort");
    EXPECT_EQ(SearchComPort(owner.get()), owned_port);
    owned_port->SetComNumber(kCom);
    owned_packet->SetStartString("$");
    owned_packet->SetEndCond(ecPacketSize);
    owned_packet->SetPacketSize(2);
    owned_packet->SetComPort(owned_port);
    owned_port->SetOpen(true);
    owned_packet->SetEnabled(true);
    owner.reset();  // the last made is freed first
    // Drains events posted while the components were freed before the next round.
    while (ProcessPostedMessages()) {
    }
  }
  // A port taken away from the owner is let go by its packets.
  TComponent owner(nullptr);
  auto* owned_port = new TSerComPort(&owner);
  auto* owned_packet = new TSerDataPacket(&owner);
  owned_packet->SetComPort(owned_port);
  // After RemoveComponent the owner no longer frees the port, so the test deletes it itself.
  owner.RemoveComponent(owned_port);
  EXPECT_EQ(owned_packet->ComPort(), nullptr);
  delete owned_port;
  while (ProcessPostedMessages()) {
  }
}

}  // namespace
}  // namespace qv
