/*
 * Tests the serial base helpers: tick conversion, tick timers on a 64-bit millisecond clock,
 * error-code texts and the mapping of negative codes to exception types. Each test calls the
 * helpers directly with literal inputs and exact expected results.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <typeinfo>

#include "platform/rtl/stream.h"
#include "serial/ser_base_component.h"
#include "serial/serial_exception.h"

namespace qv {
namespace {

TEST(SerialBase, SecondsToTicks) {
  // The ticks are truncated from about 18.2 per second, not 18 times the seconds: 5 s gives 91,
  // 120 s gives 2184, and -1 s gives -18. In milliseconds, 100 gives 1 and 1999 gives 36.
  struct Case {
    int32_t seconds, ticks;
  } cases[] = {{0, 0}, {1, 18}, {2, 36}, {5, 91}, {120, 2184}, {-1, -18}};
  for (const auto& c : cases) {
    EXPECT_EQ(SecondsToTicks(c.seconds), c.ticks) << c.seconds;
    EXPECT_EQ(MillisecondsToTicks(c.seconds * 1000), c.ticks) << c.seconds;
  }
  EXPECT_EQ(MillisecondsToTicks(100), 1);
  EXPECT_EQ(MillisecondsToTicks(1999), 36);
}

TEST(SerialBase, TickTimerExpiresAfterItsTicksAndIsCapped) {
  // Just below the 32-bit millisecond wrap: the 64-bit clock carries on without a jump.
  const uint64_t start = 0xFFFFFFFFull - 4 * 55;
  // A tick is 55 ms of the clock. An 18-tick timer is still running at its start tick plus 18 and
  // expires only at plus 19.
  TTickTimer t;
  StartTickTimer(t, 18, start);
  uint64_t start_tick = start / 55;
  EXPECT_FALSE(TickTimerExpired(t, (start_tick + 18) * 55));
  EXPECT_TRUE(TickTimerExpired(t, (start_tick + 19) * 55));

  // A request of 100000000 ticks is cut to kMaxTimerTicks and then behaves like any other timer.
  StartTickTimer(t, 100000000, 0);
  EXPECT_EQ(t.ExpiryTicks - t.StartTicks, kMaxTimerTicks);
  EXPECT_FALSE(TickTimerExpired(t, uint64_t{kMaxTimerTicks} * 55));
  EXPECT_TRUE(TickTimerExpired(t, uint64_t{kMaxTimerTicks + 1} * 55));
}

TEST(SerialBase, ErrorTexts) {
  EXPECT_EQ(LibraryErrorText(-2008), "ie_Open - device already open");
  // The sign is ignored when looking up a row, so 2008 and -2008 give the same text.
  EXPECT_EQ(LibraryErrorText(2008), "ie_Open - device already open");
  EXPECT_EQ(LibraryErrorText(-5501), "Start string is empty");
  EXPECT_EQ(LibraryErrorText(0), "OK");
  // No table row: the reason in the program's words, else the system's text.
  EXPECT_EQ(LibraryErrorText(-13), SystemErrorText(EACCES));
  EXPECT_EQ(LibraryErrorText(-71), "Protocol error");
  EXPECT_EQ(LibraryErrorText(99999), "");
  // A line break and any run of tabs and spaces each collapse to a single space.
  EXPECT_EQ(CleanSystemText("Access is denied.\r\n"), "Access is denied. ");
  EXPECT_EQ(CleanSystemText("a\t \tb"), "a b");
}

template <class E>
void ExpectRaises(int code, int error_code, const std::string& text) {
  try {
    RaiseOnError(nullptr, code);
    ADD_FAILURE() << code << " raised nothing";
  } catch (const E& e) {
    EXPECT_EQ(typeid(e), typeid(E)) << code;
    if constexpr (std::is_base_of_v<ESerialException, E> || std::is_same_v<E, EInOutError>) {
      EXPECT_EQ(e.ErrorCode, error_code) << code;
    }
    EXPECT_EQ(e.Message(), text) << code;
  }
}

TEST(SerialBase, RaiseOnErrorMapsCodesToExceptions) {
  // Zero and positive codes come back unchanged without raising.
  EXPECT_EQ(RaiseOnError(nullptr, 5), 5);
  EXPECT_EQ(RaiseOnError(nullptr, 0), 0);
  ExpectRaises<EBadId>(-2001, -2001, "ie_BadId - Specified comport doesn't exist");
  ExpectRaises<EAlreadyOpen>(-2008, -2008, "ie_Open - device already open");
  ExpectRaises<ECommNotOpen>(-2007, -2007, "ie_NOpen - device not open");
  ExpectRaises<ENoPortSelected>(-2011, -2011, "The ComNumber property of the TSerComPort has not been set");
  ExpectRaises<EBadArgument>(-1002, -1002, "Bad argument passed to function");
  ExpectRaises<EOutputBufferTooSmall>(-3006, -3006, "Output buffer too small for block");
  ExpectRaises<EBadTriggerHandle>(-5003, -5003, "Bad trigger handle");
  ExpectRaises<ENoMoreTriggers>(-5001, -5001, "No more trigger slots");
  ExpectRaises<ENullApi>(-3001, -3001, "No device layer specified");
  // Codes without their own exception type become EInOutError carrying the code made positive.
  ExpectRaises<EInOutError>(-5, 5, "File access denied");
  ExpectRaises<EInOutError>(-162, 162, "General failure");
  // Unmapped codes raise the generic type with ErrorCode 0 and a fixed message, even -5501, which
  // has a text of its own.
  ExpectRaises<ESerialException>(-9999, 0, "Serial exception");
  ExpectRaises<ESerialException>(-5501, 0, "Serial exception");
  EXPECT_THROW(RaiseOnError(nullptr, -8), EOutOfMemory);

  TSerBaseComponent loading;
  loading.BeginLoading();
  // While the component is loading, the error code is returned instead of raised.
  EXPECT_EQ(RaiseOnError(&loading, -2001), -2001);
  EXPECT_EQ(loading.Version(), "v4.06");
}

}  // namespace
}  // namespace qv
