/*
 * Exercises the archive's line-oriented XML helpers: writers that build single indented tag lines
 * and DataRow lines, the number, boolean and date-time text conversions, and readers that find a
 * tag or attribute in one line or across several lines. Readers take a line counter by reference,
 * and the tests check that it moves on only when a read succeeds. Float and time readers raise
 * EConvertError on malformed text, while the other readers just return false. A seeded random run
 * compares FloatToXmlText with the runtime's general float format once a plus sign is added to the
 * exponent.
 */
#include "archive/xml_lines.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/utils.h"
#include "platform/rtl/exception.h"

namespace qv {
namespace {

// Adds the day number from EncodeDate to the day fraction from EncodeTime, giving one TDateTime
// for a calendar day and clock time.
TDateTime Stamp(int y, int mo, int d, int h, int mi, int s, int ms) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// The last writer argument is the indent level, at two blanks per level: level 2 gives four
// leading blanks, level 1 two, level 0 none. The writer only wraps the tag text in angle brackets,
// so a text ending in " /" comes out self-closing.
TEST(XmlLines, WritersGiveTheLineFormsExactly) {
  EXPECT_EQ(XmlTagLine("Title", "K\xC3\xBChlraum", 2), "    <Title>K\xC3\xBChlraum</Title>");
  EXPECT_EQ(XmlTagOpenClose("DocContent Id=\"DocContent\"", true, 1), "  <DocContent Id=\"DocContent\">");
  EXPECT_EQ(XmlTagOpenClose("DocContent", false, 1), "  </DocContent>");
  EXPECT_EQ(XmlTagOpenClose("DigestMethod Algorithm=\"A\" /", true, 0), "<DigestMethod Algorithm=\"A\" />");
  // Logger 7 and channel 2 at indent 3 give six leading blanks. Time comes first, in UTC with
  // milliseconds, then Logger, Channel, and the value in six-digit general form with a signed
  // three-digit exponent.
  EXPECT_EQ(XmlDataRowLine(7, 2, 3, -1.501e38, Stamp(2004, 3, 17, 14, 5, 9, 250)),
            "      <DataRow Time=\"2004-03-17T14:05:09.250Z\" Logger=\"7\" Channel=\"2\" Value=\"-1.501E+038\" />");
}

// Precision counts significant digits. At precision 6, 123456.7 rounds to 123457 in fixed form,
// while 1234567 needs seven digits and so switches to exponent form, with an explicit sign and the
// exponent padded to three digits.
TEST(XmlLines, ValueTextForms) {
  struct Case {
    double value;
    int precision;
    const char* text;
  } cases[] = {{23.5, 15, "23.5"},
               {-40, 15, "-40"},
               {0.1, 15, "0.1"},
               {123456.7, 6, "123457"},
               {1234567, 6, "1.23457E+006"},
               {0.000001, 6, "1E-006"},
               {-1.501e38, 6, "-1.501E+038"}};
  for (const Case& c : cases) EXPECT_EQ(FloatToXmlText(c.value, c.precision), c.text) << c.value;

  EXPECT_EQ(BoolToXmlText(true), "True");
  EXPECT_EQ(BoolToXmlText(false), "False");
  // Only "True" in any letter case reads as true; digits, empty text and a leading blank all read
  // as false.
  for (const char* yes : {"True", "TRUE", "true", "tRuE"}) EXPECT_TRUE(XmlTextToBool(yes)) << yes;
  for (const char* no : {"False", "1", "", " True"}) EXPECT_FALSE(XmlTextToBool(no)) << no;
}

TEST(XmlLines, NumberTextsAgreeWithTheRuntimeGeneralFormat) {
  // The quick path for values that need no rounding against the runtime's full conversion, over
  // magnitudes from both sides of every switch between fixed and exponent form.
  uint32_t seed = 12345;
  // A fixed-seed linear congruential generator makes all 20000 draws the same on every run; the
  // uint32_t arithmetic wraps modulo 2^32.
  auto next = [&seed] { return seed = seed * 134775813u + 1u; };
  for (int i = 0; i < 20000; ++i) {
    // The exponent spans -25 to 24 and the digit count 1 to 9, so values fall on both sides of the
    // small and large thresholds where the general format switches to exponent form.
    const int exponent = static_cast<int>(next() % 50) - 25;
    const int digits = static_cast<int>(next() % 9) + 1;
    double mantissa = static_cast<double>(next() % 1000000000u);
    // Each division drops one trailing decimal digit until at most `digits` remain: with digits 3,
    // 123456789 becomes 123 after six steps.
    for (int d = 9; d > digits; --d) mantissa = std::floor(mantissa / 10);
    const double value = (next() & 1 ? -1 : 1) * mantissa * std::pow(10.0, exponent);
    for (int precision : {6, 15}) {
      // The runtime's general format puts no sign before a non-negative exponent, so a "+" is
      // inserted after the E to match the XML form. A "-" is left as it is.
      std::string expected = FloatToStrF2(TFloatFormat::ffGeneral, precision, 3, value);
      const size_t e = expected.find('E');
      if (e != std::string::npos && expected[e + 1] != '-') expected.insert(e + 1, "+");
      // ASSERT stops at the first mismatch instead of reporting thousands of them; the value and
      // precision name the failing draw.
      ASSERT_EQ(FloatToXmlText(value, precision), expected) << value << " " << precision;
    }
  }
}

// Times are written in UTC with milliseconds and a Z suffix. Reading subtracts an explicit offset,
// so 16:05 at +02:00 reads back as 14:05.
TEST(XmlLines, DateTimesReadBackAsTheClockTimeWritten) {
  const TDateTime t = Stamp(2004, 3, 17, 14, 5, 9, 250);
  EXPECT_EQ(DateTimeToXmlText(t), "2004-03-17T14:05:09.250Z");
  EXPECT_NEAR(XmlTextToDateTime("2004-03-17T14:05:09.250Z"), t, 1e-9);
  // An explicit offset is converted to the UTC reading.
  EXPECT_NEAR(XmlTextToDateTime("2004-03-17T16:05:09.250+02:00"), t, 1e-9);
  // Any time of the base day reads as 0.
  EXPECT_EQ(XmlTextToDateTime("1899-12-30T12:00:00.000Z"), 0);
  // Each of these raises EConvertError rather than yielding a value: empty text, a date without a
  // time, month 13, text after the zone, a local date form, hour 25, and a fraction point with no
  // digits.
  for (const char* bad : {"", "2004-03-17", "2004-13-01T00:00:00Z", "2004-03-17T14:05:09.250Zx", "17.03.2004 14:05",
                          "2004-03-17T25:00:00Z", "2004-03-17T14:05:09.Z"})
    EXPECT_THROW(XmlTextToDateTime(bad), EConvertError) << bad;
}

// XmlHasTag searches for the name as a case-sensitive substring, so "Channel" matches inside
// "ChannelItem". With the open flag true a closing tag does not match, and with it false it does.
// The counter goes up by one on each match only: 5 to 6, then 7.
TEST(XmlLines, TagTestsAreCaseSensitiveSubstringSearches) {
  int counter = 5;
  EXPECT_TRUE(XmlHasTag("      <ChannelItem>", "Channel", true, counter));
  EXPECT_EQ(counter, 6);
  EXPECT_FALSE(XmlHasTag("    </Data>", "Data", true, counter));
  EXPECT_FALSE(XmlHasTag("    <data>", "Data", true, counter));
  EXPECT_TRUE(XmlHasTag("    </Data>", "Data", false, counter));
  EXPECT_EQ(counter, 7);

  std::string text;
  // XmlGetTagText gives the text of the first matching element; an opening tag with no closing tag
  // fails.
  EXPECT_TRUE(XmlGetTagText("<a><b>x</b><b>y</b></a>", "b", text));
  EXPECT_EQ(text, "x");
  EXPECT_FALSE(XmlGetTagText("<b>open only", "b", text));
  // An attribute is found by name wherever it stands on the line; an opening quote without a
  // closing quote fails.
  EXPECT_TRUE(XmlGetAttribute("<DataRow Value=\"1\" Time=\"t\" />", "Time", text));
  EXPECT_EQ(text, "t");
  EXPECT_FALSE(XmlGetAttribute("<DataRow Time=\"cut", "Time", text));
}

// Integer reads reject non-digits, values beyond int32_t and empty text by returning false and
// leave the counter alone. A success stores the value and adds one to the counter.
TEST(XmlLines, ReadersAdvanceOnlyOnSuccessAndRaiseOnlyForFloatsAndTimes) {
  int counter = 0;
  int32_t i = 0;
  EXPECT_FALSE(XmlReadInteger("<TypeID>3a</TypeID>", "TypeID", counter, i));
  EXPECT_FALSE(XmlReadInteger("<TypeID>99999999999</TypeID>", "TypeID", counter, i));
  EXPECT_FALSE(XmlReadInteger("<TypeID></TypeID>", "TypeID", counter, i));
  EXPECT_EQ(counter, 0);
  EXPECT_TRUE(XmlReadInteger("<TypeID>-12</TypeID>", "TypeID", counter, i));
  EXPECT_EQ(i, -12);
  EXPECT_EQ(counter, 1);

  double f = 0;
  // Float reads accept a comma or a point as the decimal separator. Text that still does not
  // convert, such as one with a thousands separator, raises EConvertError without advancing the
  // counter. A different tag just returns false, so the counter ends at 3.
  EXPECT_TRUE(XmlReadFloat("<ChannelMin>23,5</ChannelMin>", "ChannelMin", counter, f));
  EXPECT_EQ(f, 23.5);
  EXPECT_TRUE(XmlReadFloat("<ChannelMin>23.5</ChannelMin>", "ChannelMin", counter, f));
  EXPECT_EQ(f, 23.5);
  EXPECT_THROW(XmlReadFloat("<ChannelMin>1.234,5</ChannelMin>", "ChannelMin", counter, f), EConvertError);
  EXPECT_THROW(XmlReadFloat("<ChannelMin>abc</ChannelMin>", "ChannelMin", counter, f), EConvertError);
  EXPECT_FALSE(XmlReadFloat("<ChannelMax>1</ChannelMax>", "ChannelMin", counter, f));
  EXPECT_EQ(counter, 3);

  std::string s;
  // The single byte from an older Windows-1252 file comes back in its two-byte UTF-8 form.
  EXPECT_TRUE(
      XmlReadString("<Unit>\xB0"
                    "C</Unit>",
                    "Unit", counter, s));  // an older file's Windows-1252
  EXPECT_EQ(s,
            "\xC2\xB0"
            "C");
}

// A DataRow is read only when all four attributes are present and convert, in any order, and the
// value may use a comma. Every rejected line leaves the counter at 1, and only an unreadable Time
// raises an exception instead of returning false.
TEST(XmlLines, DataRowsNeedEveryAttributeInAnyOrder) {
  int counter = 0;
  TDateTime time = 0;
  int32_t logger = 0, channel = 0;
  double value = 0;
  EXPECT_TRUE(XmlReadDataRow("<DataRow Value=\"4,25\" Channel=\"2\" Logger=\"7\" Time=\"2004-03-16T00:00:00.000Z\" />",
                             counter, time, logger, channel, value));
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(logger, 7);
  EXPECT_EQ(channel, 2);
  EXPECT_EQ(value, 4.25);
  EXPECT_EQ(time, EncodeDate(2004, 3, 16));
  for (const char* bad : {"<DataRow Time=\"2004-03-16T00:00:00Z\" Logger=\"7\" Channel=\"2\" />",
                          "<DataRow Time=\"2004-03-16T00:00:00Z\" Logger=\"x\" Channel=\"2\" Value=\"1\" />",
                          "<DataRow Time=\"2004-03-16T00:00:00Z\" Logger=\"7\" Channel=\"2\" Value=\"1e\" />",
                          "<Row Time=\"2004-03-16T00:00:00Z\" Logger=\"7\" Channel=\"2\" Value=\"1\" />", "</Data>"})
    EXPECT_FALSE(XmlReadDataRow(bad, counter, time, logger, channel, value)) << bad;
  EXPECT_EQ(counter, 1);
  EXPECT_THROW(XmlReadDataRow("<DataRow Time=\"yesterday\" Logger=\"7\" Channel=\"2\" Value=\"1\" />", counter, time,
                              logger, channel, value),
               EConvertError);
}

TEST(XmlLines, DataRowValuesReadAsTheGeneralNumberText) {
  // In the writer's form and with the attributes reordered, a row is taken exactly when the value
  // converts as a number text of the files, and with that value.
  for (const std::string text :
       {"20.125", "-1.501E+038", "1E-006", "+7",  "-0", ".5",    "5.",    "4,25",    " 1.5", "1.5 ",
        "1e999",  "1e-400",      "inf",    "nan", "",   "1.2.3", "1,2,3", "1.000,5", "0x10", "1e+"}) {
    // The expected outcome comes from StrToFloat2 itself, so the row reader must accept exactly
    // the texts it converts and give the same double. On refusal the value must stay at -99.
    double expected = 0;
    bool converts = true;
    try {
      expected = StrToFloat2(text);
    } catch (const EConvertError&) {
      converts = false;
    }
    // The first line is the writer's indented form; the second puts the attributes in reverse
    // order.
    for (const std::string& line :
         {"    <DataRow Time=\"2004-03-16T00:00:00.000Z\" Logger=\"7\" Channel=\"2\" Value=\"" + text + "\" />",
          "<DataRow Value=\"" + text + "\" Logger=\"7\" Channel=\"2\" Time=\"2004-03-16T00:00:00.000Z\" />"}) {
      int counter = 0;
      TDateTime time = 0;
      int32_t logger = 0, channel = 0;
      double value = -99;
      EXPECT_EQ(XmlReadDataRow(line, counter, time, logger, channel, value), converts) << line;
      EXPECT_EQ(value, converts ? expected : -99) << line;
    }
  }
}

// Starting at the counter, the reader joins the lines from the opening to the closing tag with
// CRLF. It keeps the empty line as an empty piece and the blank before the closing tag. The
// counter ends on the line after the closing tag, 5 here.
TEST(XmlLines, MultiLineValuesReadBackWithTheirLineBreaks) {
  const TXmlLineViews lines = {"<Other/>", "  <Text>first", "", "middle", "last </Text>", "<Page>1</Page>"};
  int counter = 1;
  std::string text;
  ASSERT_TRUE(XmlReadMultiLineString(lines, "Text", counter, text));
  EXPECT_EQ(text, "first\r\n\r\nmiddle\r\nlast ");
  EXPECT_EQ(counter, 5);

  counter = 1;
  // An unclosed element fails and leaves the counter as it was; so does a start beyond the last
  // line.
  const TXmlLineViews unclosed = {"x", "<Text>first", "second"};
  EXPECT_FALSE(XmlGetMultiLineText(unclosed, "Text", counter, text));
  EXPECT_EQ(counter, 1);
  counter = 7;
  EXPECT_FALSE(XmlGetMultiLineText(lines, "Text", counter, text));  // past the end
  // FindLineContaining searches from the given index and returns the matching line's index, or -1
  // when the start lies past the end or no line matches.
  EXPECT_EQ(FindLineContaining(lines, "Page", 0), 5);
  EXPECT_EQ(FindLineContaining(lines, "Page", 6), -1);
}

}  // namespace
}  // namespace qv
