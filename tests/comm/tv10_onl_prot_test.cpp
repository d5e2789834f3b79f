/*
 * Tests for the logger protocol that reads current values. The first test checks how SetValueBytes
 * trims the requested buffer size. The rest run the protocol against a simulated logger line and
 * compare the bytes it fills with the words the simulator was given. They also check the requests
 * the logger received, how refusals are retried and that nothing is written past the buffer.
 */
#include "comm/tv10_onl_prot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comm_fixture.h"

namespace qv {
namespace {

using test::LoggerLine;

// Lets retry prompts go on: Retry whenever the dialog offers it, otherwise Ok.
int RetryAnswer(const std::string&, TMsgDlgButtons buttons) { return (buttons & mbRetry) ? mrRetry : mrOk; }

TEST(Tv10ReadOnl, ValueByteCountsFollowTheKind) {
  struct Case {
    uint8_t kind;
    int32_t asked, taken;
  };
  // Each case is {kind, asked, taken}; for example, kind 5 turns 13 into 12 and raises 2 to 4,
  // while kind 6 keeps 24.
  const Case cases[] = {{5, 13, 12}, {5, 2, 4}, {7, 7, 6}, {5, 20, 12}, {6, 24, 24}, {6, 31, 30}};
  for (const Case& c : cases) {
    TTv10ReadOnlProt p;
    p.DevKind = c.kind;
    p.SetValueBytes(c.asked);
    EXPECT_EQ(p.ValueBytes(), c.taken) << int(c.kind) << " " << c.asked;
    // Setting the size does not allocate the buffer; that happens only during a run.
    EXPECT_EQ(p.GetValues(), nullptr);
  }
}

// Packs each word low byte first, so 0x0102 becomes 02 01, the layout the value buffer is compared
// against.
std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> out;
  for (uint16_t w : words) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  return out;
}

sim::SimConfig Logger(int kind, int stored) {
  sim::SimConfig c;
  c.SetKind(kind);
  // The simulator's id must match the Kennung that ReadValues sets on the protocol.
  c.id = 0x2345;
  c.kinds = stored;
  // Slot 2 is given 201, 202 and 203, so any byte in the results shows its channel and position.
  for (int slot = 1; slot <= c.ChannelCount(); ++slot)
    c.current[slot] = {static_cast<uint16_t>(100 * slot + 1), static_cast<uint16_t>(100 * slot + 2),
                       static_cast<uint16_t>(100 * slot + 3)};
  return c;
}

// The value buffer after one run, and the requests the logger saw.
struct ValuesRun {
  bool ok = false;
  std::vector<uint8_t> values;
  std::vector<std::string> requests;
};

ValuesRun ReadValues(int kind, int stored, int32_t value_bytes) {
  LoggerLine line(Logger(kind, stored));
  line.Handler().Answer = RetryAnswer;
  TTv10ReadOnlProt p;
  p.Port = &line.Port();
  p.Kennung = 0x2345;
  p.DevKind = static_cast<uint8_t>(kind);
  p.SetValueBytes(value_bytes);
  int fired = 0;
  p.OnValuesRead = [&](TComProtocol*) { ++fired; };
  ValuesRun run;
  run.ok = p.Execute();
  // OnValuesRead must fire exactly once on success and never on failure.
  EXPECT_EQ(fired, run.ok ? 1 : 0);
  if (p.GetValues()) run.values.assign(p.GetValues(), p.GetValues() + p.ValueBytes());
  run.requests = line.Logger().Requests();
  // Drops the wake-up spaces so that only real requests are compared.
  run.requests.erase(std::remove(run.requests.begin(), run.requests.end(), " "), run.requests.end());
  EXPECT_TRUE(line.Logger().Violations().empty());
  return run;
}

TEST(Tv10ReadOnl, TwelveBytesComeInTwoAnswersAndKind6AsksEachChannel) {
  ValuesRun five = ReadValues(5, 7, 12);
  ASSERT_TRUE(five.ok);
  EXPECT_EQ(five.values, Words({101, 102, 103, 201, 202, 203}));
  EXPECT_EQ(five.requests, std::vector<std::string>({"?N"}));

  ValuesRun six = ReadValues(6, 5, 24);
  ASSERT_TRUE(six.ok);
  // Channel order; the maximum is not stored and comes as 0xFFFD.
  EXPECT_EQ(six.values, Words({101, 0xFFFD, 103, 201, 0xFFFD, 203, 301, 0xFFFD, 303, 401, 0xFFFD, 403}));
  // Twelve words from four channels, fetched with one request per channel.
  EXPECT_EQ(six.requests.size(), 4u);
}

// A refused request is sent again after the pause, each time behind a wake-up of its own.
TEST(Tv10ReadOnl, ARefusedRequestIsSentAgainAfterThePauseAndANewWakeUp) {
  sim::SimConfig config = Logger(5, 7);
  // Refusing "?N" twice forces two resends, giving three asks in total.
  config.faults.refuse["?N"] = 2;
  test::SeenRequests seen;
  LoggerLine line(config, [&](test::FakeProcessWindow&) { seen.Poll(line.Logger()); });
  TTv10ReadOnlProt p;
  p.Port = &line.Port();
  p.Kennung = 0x2345;
  p.DevKind = 5;
  p.SetValueBytes(12);
  p.RetryPauseMs = 600;
  ASSERT_TRUE(p.Execute());
  seen.Poll(line.Logger());
  std::vector<size_t> asks;
  for (size_t i = 0; i < seen.seen.size(); ++i)
    if (seen.seen[i].first == "?N") asks.push_back(i);
  ASSERT_EQ(asks.size(), 3u);
  for (size_t k = 1; k < asks.size(); ++k) {
    // A wake-up must come directly after the previous ask, before the next one.
    const size_t wake = asks[k - 1] + 1;
    ASSERT_LT(wake, asks[k]);
    EXPECT_EQ(seen.seen[wake].first, " ");
    // Only half the scaled pause is required, to tolerate timer slack.
    EXPECT_GE(seen.GapMs(asks[k - 1], wake), test::ScaledMs(p.RetryPauseMs) / 2) << k;
  }
  EXPECT_TRUE(line.Logger().Violations().empty());
}

// A buffer of ten bytes takes only two of the second answer's four.
TEST(Tv10ReadOnl, ASecondAnswerNeverWritesPastTheBuffer) {
  ValuesRun run = ReadValues(5, 7, 10);
  ASSERT_TRUE(run.ok);
  // Ten bytes hold five words, so only 201 and 202 are kept from the second answer.
  EXPECT_EQ(run.values, Words({101, 102, 103, 201, 202}));
}

}  // namespace
}  // namespace qv
