#include "platform/rtl/text_encoding.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(TextEncoding, Windows1252RoundTripsAndUnmappableBecomesQuestionMark) {
  struct Case {
    std::string utf8;
    std::string cp1252;
  };
  for (const Case& c : {Case{"abc", "abc"},
                        Case{"°C",
                             "\xB0"
                             "C"},
                        Case{"€", "\x80"}, Case{"µg/m³", "\xB5g/m\xB3"}, Case{"Ω", "?"}, Case{"日本", "??"}}) {
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
    if (c.cp1252.find('?') == std::string::npos) {
      EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
    }
  }
  for (int b = 0; b < 256; ++b) {  // every byte survives the trip through UTF-8
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(one)), one) << b;
  }
}

// What a stored field would lose: each such character once, in the order typed; "?" itself and
// the letters Windows-1252 holds are no loss.
TEST(TextEncoding, NamesTheCharactersWindows1252CannotHold) {
  EXPECT_EQ(CharsOutsideCp1252("Grüße €1?"), "");
  EXPECT_EQ(CharsOutsideCp1252("п1а2р3о4"), "паро");
  EXPECT_EQ(CharsOutsideCp1252("ΩxΩ日本Ω"), "Ω日本");
  EXPECT_EQ(CharsOutsideCp1252("a\xFF"), "");  // no UTF-8: bytes are stored as they are
}

// A letter typed as its base letter and a combining accent (as some keyboards and input methods
// give it) is the letter Windows-1252 holds, as canonical composition makes it; so are the signs
// that stand for such a letter. What Windows-1252 cannot hold composed stays as typed.
TEST(TextEncoding, ComposesTheLettersWindows1252Holds) {
  struct Case {
    const char* typed;
    const char* composed;
  };
  const Case cases[] = {
      {"Cafe\u0301", "Café"},
      {"Mu\u0308ller Zoe\u0308 Ske\u030Cs", "Müller Zoë Ske\u030Cs"},  // no "ě" in Windows-1252
      {"A\u030A \u212B \u212A", "Å Å K"},                              // ring, Ångström and Kelvin signs
      {"S\u030Cs\u030CZ\u030Cz\u030CY\u0308y\u0308", "ŠšŽžŸÿ"},
      {"c\u0327n\u0303o\u0302e\u0341", "çñôé"},  // the older acute is the acute
      {"e\u0301\u0301", "é\u0301"},              // one accent a letter
      {"e\u0323\u0301", "e\u0323\u0301"},        // with a dot below: no letter of ours
      {"x\u0301 \u0301e", "x\u0301 \u0301e"},    // no letter, or the accent before it
      {"é Ω 日本 ?", "é Ω 日本 ?"},
      {"a\xFF\u0301", "a\xFF\u0301"},  // no UTF-8 before the accent: nothing to compose
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComposeText(c.typed), c.composed) << c.typed;
    EXPECT_EQ(ComposeText(c.composed), c.composed) << c.composed;
  }
}

// A letter that stays outside with its accent is named with it, not as a bare accent.
TEST(TextEncoding, NamesALetterWithItsAccentsAsOneCharacter) {
  EXPECT_EQ(CharsOutsideCp1252("x\u0302y\u0302x\u0302"), "x\u0302y\u0302");
  EXPECT_EQ(CharsOutsideCp1252("e\u0323\u0301"), "e\u0323\u0301");
  EXPECT_EQ(CharsOutsideCp1252("?\u0301 ?"), "?\u0301");
  EXPECT_EQ(CharsOutsideCp1252("\u0301x"), "\u0301");  // nothing before it to carry it
}

TEST(TextEncoding, ValidatesUtf8) {
  EXPECT_TRUE(IsValidUtf8("Grüße"));
  EXPECT_FALSE(IsValidUtf8("Gr\xFC"));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));      // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_EQ(TextLineToUtf8("\xB0"), "°");
}

}  // namespace
}  // namespace qv
