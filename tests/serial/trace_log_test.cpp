/*
 * Tests the serial trace and log. TSerTrace turns (kind, byte) pairs into text blocks, one block
 * per run of the same kind. TSerLog keeps entry heads and their data in a byte ring and prints
 * them as columned lines under a header from SerLogHeader. WriteSerialTextFile appends to a trace
 * file, and a failed append leaves the file as it was. A TSerComPort opened on a pseudo terminal
 * writes both files when it closes. ReadFile and TraceOf are the helpers that feed and read these.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/exception.h"
#include "platform/rtl/stream.h"
#include "platform/serial/com_port_map.h"
#include "serial/fake_dispatcher.h"
#include "serial/pty_pair.h"
#include "serial/ser_custom_com_port.h"
#include "serial/ser_trace.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

// Reads the whole file in binary so "\r\n" stays as written. A missing file gives an empty string,
// which the full-disk test uses for a file that was never there.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// entries is a flat string of pairs: kind, then byte. A trailing odd character is ignored by the
// loop bound. size is the trace's capacity in entries, so with size 3, "TaTbTcRdRe" keeps only c,
// d and e.
std::string TraceOf(const std::string& entries, bool hex, bool all_hex, uint32_t size = 100) {
  TSerTrace t(size);
  for (size_t i = 0; i + 1 < entries.size(); i += 2) t.Add(entries[i], static_cast<uint8_t>(entries[i + 1]));
  return t.Text(hex, all_hex);
}

TEST(SerialTrace, BlocksAndByteForms) {
  struct Case {
    std::string entries;  // kind, byte, kind, byte ...
    bool hex, all_hex;
    std::string text;
  } cases[] = {
      {std::string("TAT\rR\x06", 6), false, false, "Transmit: \r\nA[13]\r\n\r\nReceive: \r\n[6]"},
      {"T T!", true, false, "Transmit: \r\n[20]!"},
      {"T T!", false, false, "Transmit: \r\n !"},
      {"TA", false, true, "Transmit: \r\n[41]"},
      {std::string("R\x07R\x0AR\xC8", 6), false, false, "Receive: \r\n[7][10][200]"},
      {std::string("R\x07R\xC8", 4), true, false, "Receive: \r\n[07][C8]"},
      {"X1", false, false, "Special-X: \r\n1"},
  };
  // Streaming the expected text names the failing case in the report.
  for (const auto& c : cases) EXPECT_EQ(TraceOf(c.entries, c.hex, c.all_hex), c.text) << c.text;

  std::string long_block;
  // 79 printable bytes of one kind form a single block.
  for (int i = 0; i < 79; ++i) long_block += std::string("T") + static_cast<char>('a' + i % 26);
  std::string text = TraceOf(long_block, false, false);
  std::string body = text.substr(std::string("Transmit: \r\n").size());
  // The line breaks after 78 bytes, leaving 1 byte on the next line: 78 + 2 + 1 = 81 characters.
  EXPECT_EQ(body.find("\r\n"), 78u);
  EXPECT_EQ(body.size(), 78u + 2u + 1u);

  // A wrapped trace starts with the oldest surviving entry.
  EXPECT_EQ(TraceOf("TaTbTcRdRe", false, false, 3), "Transmit: \r\nc\r\n\r\nReceive: \r\nde");
  // A fresh trace with room for 5 entries holds none.
  EXPECT_TRUE(TSerTrace(5).Empty());
}

TEST(SerialLog, EntriesLikeTheStoredFile) {
  // The fake clock starts at 5000. Each later change to now moves the log's time stamps.
  uint64_t now = 5000;
  test::FakeDispatcher d;
  // The lambda captures now by reference, so the assignments below are seen at the next read.
  d.SetClock([&] { return now; });
  // Open and StartLog both report success as 0, and the log must exist before the other calls so
  // that they are recorded.
  ASSERT_EQ(d.Open(), 0);
  ASSERT_EQ(d.StartLog(10000), 0);
  // On kTriggerAvail, value is the count of waiting bytes, and the handler takes exactly that many
  // out with GetBlock.
  d.RegisterEventHandler(&d, [&](uint32_t msg, uint32_t value, int32_t) {
    if (msg == kTriggerAvail) {
      std::string s(value, '\0');
      d.GetBlock(reinterpret_cast<uint8_t*>(s.data()), value);
    }
  });
  // With a length trigger of 1, a single received byte is enough to raise kTriggerAvail.
  d.SetLengthTrigger(1);
  int timer = d.AddTimerTrigger();
  d.SetTimerTrigger(timer, 18, true);
  now += 250;
  std::string sent = "AT\r";
  d.PutBlock(reinterpret_cast<const uint8_t*>(sent.data()), 3);
  int status = d.AddStatusTrigger(kStatusOutBuffFree);
  d.SetStatusTrigger(status, 16, true);
  now += 1000;
  // The fake device's input is delivered by the EV_RXCHAR event on the next line.
  d.input = "OK\r\n";
  d.HandleDeviceEvent(EV_RXCHAR);
  d.HandleTimers();
  // Sets an absolute time, 17345, so the teardown entries carry a known stamp.
  now = 5000 + 12345;
  // The timer is stopped, the triggers are removed and the handler is deregistered in this order,
  // and each step is compared with the stored file.
  d.SetTimerTrigger(timer, 0, false);
  d.RemoveTrigger(status);
  d.RemoveTrigger(timer);
  d.DeregisterEventHandler(&d);
  std::string lines = d.Log()->Lines(false, false);
  std::string golden = ReadFile(std::string(QV_TEST_DATA_DIR) + "/serial_log_entries.txt");
  EXPECT_EQ(lines, golden) << lines;
}

TEST(SerialLog, RingKeepsTheNewestAndLongDataWraps) {
  TSerLog log(100);
  std::string big(90, 'x');
  // Add's arguments are used here as kind, subkind, time, value, data and data length.
  log.Add(1, 1, 0, 1, big.data(), 90);  // head and data do not fit: not recorded
  EXPECT_TRUE(log.Empty());
  for (uint32_t i = 0; i < 10; ++i) log.Add(2, 5, i, i, nullptr, 0);
  auto entries = log.Entries();
  // Ten heads were added and six survive, so the oldest kept entry has value 10 - 6 = 4.
  ASSERT_EQ(entries.size(), 6u);  // 6 heads of 16 bytes fit into 100
  EXPECT_EQ(entries.front().Value, 4u);
  EXPECT_EQ(entries.back().Value, 9u);

  TSerLog wide(1000);
  std::string data(40, 'd');
  // The time 12345 prints as seconds, "0012.345", and the value 40 prints as hex, "00000028".
  wide.Add(1, 1, 12345, 40, data.data(), 40);
  uint32_t lines4 = 0xB0;  // modem status texts for the set bits
  wide.Add(1, 4, 12345678, lines4, nullptr, 0);
  std::string text = wide.Lines(false, false);
  EXPECT_EQ(text.substr(0, 46), "0012.345  Dispatch  ReadCom       00000028  dd");
  // 40 data bytes wrap: 34 fit on the first line, and the other 6 continue under the data column
  // after 44 spaces.
  EXPECT_NE(text.find(std::string(34, 'd') + "\r\n" + std::string(44, ' ') + std::string(6, 'd') + "\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("12345.678  Dispatch  Modem status  000000b0   (CTS DSR DCD)\r\n"), std::string::npos);

  // The device name and the date text are passed in and appear verbatim.
  std::string header = SerLogHeader("COM7", "01/02/26, 03:04:05");
  EXPECT_EQ(header.substr(0, 14), "SERIAL v4.06\r\n");
  EXPECT_NE(header.find("\r\nCompiler : GCC "), std::string::npos);
  EXPECT_NE(header.find("\r\nOperating System : "), std::string::npos);
  EXPECT_NE(header.find("\r\nDevice: COM7\r\nDate/time: 01/02/26, 03:04:05\r\n"
                        "Time      Type      SubType       Data      OtherData\r\n"
                        "--------  --------  ------------  --------  ---------\r\n"),
            std::string::npos);
}

TEST(SerialTrace, AnAppendOnAFullDiskLeavesTheFileAsItWas) {
  test::TempDir dir;
  const std::string name = dir.File("SERIAL.TRC");
  // The existing file holds 14 bytes. The appended text is 17 bytes, so 31 is over the first
  // case's limit of 20.
  dir.Write("SERIAL.TRC", "Transmit: \r\nAT");
  struct Case {
    const char* file;  // present before, or not
    size_t limit;
  } cases[] = {{"SERIAL.TRC", 20}, {"NEW.TRC", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.File(c.file);
    const bool existed = std::filesystem::exists(path);
    const std::string before = ReadFile(path);
    std::string message;
    {
      // The limit lasts only for this block, so the checks after it and the final append run
      // without it.
      test::FileSizeLimit full(c.limit);
      try {
        WriteSerialTextFile(path, "\r\n\r\nReceive: \r\nOK", true);
      } catch (const EInOutError& e) {
        // If no exception is thrown, message stays empty and the next check fails.
        message = e.Message();
      }
    }
    // The error names the path, followed by "\": " and the system text for EFBIG.
    EXPECT_NE(message.find(path + "\": " + SystemErrorText(EFBIG)), std::string::npos) << message;
    // A file that did not exist is not left behind, and an existing one keeps its bytes.
    EXPECT_EQ(std::filesystem::exists(path), existed);
    EXPECT_EQ(ReadFile(path), before);
  }
  // Without a limit, the same append succeeds. This text begins with line ends, and nothing is put
  // in front of it.
  WriteSerialTextFile(name, "\r\n\r\nReceive: \r\nOK", true);
  EXPECT_EQ(ReadFile(name), "Transmit: \r\nAT\r\n\r\nReceive: \r\nOK");
}

// A trace ends without a line end after its last byte: the next trace appended to the file starts
// a line of its own.
TEST(SerialTrace, AnAppendedTraceStartsALineOfItsOwn) {
  test::TempDir dir;
  dir.Write("SERIAL.TRC", "Transmit: \r\nAT");
  WriteSerialTextFile(dir.File("SERIAL.TRC"), "Receive: \r\nOK", true);
  // The appended text does not begin with a line end, so one "\r\n" is placed after "AT".
  EXPECT_EQ(ReadFile(dir.File("SERIAL.TRC")), "Transmit: \r\nAT\r\nReceive: \r\nOK");
}

TEST(SerialTrace, PortWritesItsTraceAndLogWhenItCloses) {
  // SetMainThread comes before the port is built, so that its messages are processed by
  // WaitAndProcessMessages below.
  SetMainThread();
  test::PtyPair pty;
  test::TempDir dir;
  // Every COM number maps to the pseudo terminal's slave side, so COM3 opens the pty.
  SetComPortMapHook([&](int) { return pty.SlavePath(); });
  TSerComPort port;
  port.SetComNumber(3);
  port.TraceName = dir.File("SERIAL.TRC");
  port.LogName = dir.File("SERIAL.LOG");
  port.TraceHex = false;
  port.SetTracing(tlDump);  // closed: only on or off is kept, nothing is written
  EXPECT_EQ(port.Tracing(), tlOff);
  port.SetTracing(tlOn);
  port.SetLogging(tlOn);
  std::string got;
  port.SetOnTriggerAvail([&](TSerCustomComPort* cp, uint16_t count) {
    std::string s(count, '\0');
    cp->Dispatcher()->GetBlock(reinterpret_cast<uint8_t*>(s.data()), count);
    got += s;
  });
  // Opening keeps the tracing set while closed as tlOn.
  port.SetOpen(true);
  EXPECT_EQ(port.Tracing(), tlOn);
  port.PutString("AT\r");
  // The master side reads the bytes that the port sent.
  EXPECT_EQ(pty.Read(3), "AT\r");
  pty.Write("OK");
  // Waits up to 500 × 10 ms for both received bytes to reach the handler.
  for (int i = 0; i < 500 && got.size() < 2; ++i) WaitAndProcessMessages(10);
  // Closing writes SERIAL.TRC and SERIAL.LOG and turns both tracing and logging back to off.
  port.SetOpen(false);
  EXPECT_EQ(port.Tracing(), tlOff);
  EXPECT_EQ(port.Logging(), tlOff);
  // In the trace, the carriage return shows in decimal, as [13].
  EXPECT_EQ(ReadFile(dir.File("SERIAL.TRC")), "Transmit: \r\nAT[13]\r\n\r\nReceive: \r\nOK");
  std::string log = ReadFile(dir.File("SERIAL.LOG"));
  EXPECT_EQ(log.substr(0, 14), "SERIAL v4.06\r\n");
  EXPECT_NE(log.find("\r\nDevice: COM3\r\n"), std::string::npos);
  // In the log, the same byte shows in hex, as [0D].
  EXPECT_NE(log.find("Dispatch  WriteCom      00000003  AT[0D]"), std::string::npos);
  // Removes the hook so that later tests open real ports again.
  SetComPortMapHook(nullptr);
}

}  // namespace
}  // namespace qv
