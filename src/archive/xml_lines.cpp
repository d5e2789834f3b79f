/*
 * Reads and writes archive XML one line at a time: each tag, or each data row, sits on its own
 * line, and the readers take that line (or a run of lines, for multi-line text) together with a
 * counter that they move past what they used, only on success. Writers build lines indented by two
 * blanks per level. Data rows are written with their attributes in one fixed order, and the reader
 * tries that exact form in a single pass before it searches for each attribute by name. Date-times
 * are written with milliseconds and a trailing Z and parsed strictly, with an optional offset.
 * Floats take the general form with the fewest digits that read back the same when those fit the
 * precision; otherwise they take the runtime's conversion with a signed exponent.
 */
#include "archive/xml_lines.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/utils.h"
#include "platform/rtl/convert_error.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/text_encoding.h"
#include "platform/rtl/text_utils.h"

namespace qv {

namespace {

// A negative level gives no indent; level 3 gives six blanks.
std::string Indent(int level) { return std::string(static_cast<size_t>(std::max(level, 0)) * 2, ' '); }

// Reads exactly count decimal digits, so "0915" with count 4 gives 915. pos moves only on success,
// but value may already be partly built when this fails.
bool Digits(std::string_view text, size_t& pos, size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool Expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// The whole text goes into the error, not just the part that failed to parse.
[[noreturn]] void BadDateTime(std::string_view text) {
  throw ConvertError(TConvertKind::ckDateTime, std::string(text));
}

// The value of the first name="..." in the line, without copying (data rows are read by the
// hundred thousand).
bool AttributeView(std::string_view line, std::string_view name, std::string_view& text) {
  for (size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
    const size_t from = at + name.size();
    // An occurrence of name that is not directly followed by =" is skipped, and the search goes on
    // one character later.
    if (line.compare(from, 2, "=\"") != 0) continue;
    const size_t end = line.find('"', from + 2);
    // A value with no closing quote ends the search with false; later occurrences are not tried.
    if (end == std::string_view::npos) return false;
    text = line.substr(from + 2, end - from - 2);
    return true;
  }
  return false;
}

// At p, head and then a value up to the next quote: the value to out, p onto the quote.
template <size_t N>
bool TakeQuoted(std::string_view line, size_t& p, const char (&head)[N], std::string_view& out) {
  // N counts the terminating null of the literal, so size is the length of head.
  constexpr size_t size = N - 1;
  if (line.size() - p < size || std::memcmp(line.data() + p, head, size) != 0) return false;
  p += size;
  size_t end = p;
  while (end < line.size() && line[end] != '"') ++end;
  if (end == line.size()) return false;
  out = line.substr(p, end - p);
  // p stays on the closing quote, because each following head starts with that quote.
  p = end;
  return true;
}

// A data row exactly as AppendDataRowLine writes it (blanks, then <DataRow Time="…" Logger="…"
// Channel="…" Value="…"): the four values in one pass. False for any other form.
bool CanonicalDataRow(std::string_view line, std::string_view& time, std::string_view& logger,
                      std::string_view& channel, std::string_view& value) {
  // Only leading blanks are skipped; the four heads must then follow each other exactly. Anything
  // after the closing quote of Value is not checked.
  size_t p = 0;
  while (p < line.size() && line[p] == ' ') ++p;
  return TakeQuoted(line, p, "<DataRow Time=\"", time) && TakeQuoted(line, p, "\" Logger=\"", logger) &&
         TakeQuoted(line, p, "\" Channel=\"", channel) && TakeQuoted(line, p, "\" Value=\"", value);
}

// Fills exactly width digits from the right, padding with zeros: 7 with width 2 gives "07", and
// 123 with width 2 gives "23", dropping the higher digit.
char* PutDigits(char* p, unsigned value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return p + width;
}

// Declared here so that the public functions below can call them before their definitions.
TDateTime ParseXmlDateTime(std::string_view text);
void AppendDateTimeXmlText(std::string& text, TDateTime time);
void AppendFloatXmlText(std::string& out, double value, int precision);

}  // namespace

// An index out of range gives an empty view instead of failing.
std::string_view XmlLineAt(const TXmlLineViews& lines, int index) {
  return index >= 0 && static_cast<size_t>(index) < lines.size() ? lines[static_cast<size_t>(index)]
                                                                 : std::string_view();
}

TXmlLineViews XmlLineViews(const TXmlLines& lines) { return TXmlLineViews(lines.begin(), lines.end()); }

// value is inserted unchanged: tag "Name", value "A" and level 1 give "  <Name>A</Name>".
std::string XmlTagLine(const std::string& tag, const std::string& value, int level) {
  return Indent(level) + "<" + tag + ">" + value + "</" + tag + ">";
}

std::string XmlTagOpenClose(const std::string& text, bool opening, int level) {
  return Indent(level) + (opening ? "<" : "</") + text + ">";
}

std::string XmlDataRowLine(int32_t logger, int32_t channel, int level, double value, TDateTime time) {
  std::string line;
  // Room for the indent plus about 100 characters, so a whole row is normally built without
  // reallocating.
  line.reserve(static_cast<size_t>(std::max(level, 0)) * 2 + 100);
  AppendDataRowLine(line, logger, channel, level, value, time);
  return line;
}

void AppendDataRowLine(std::string& line, int32_t logger, int32_t channel, int level, double value, TDateTime time) {
  line.append(static_cast<size_t>(std::max(level, 0)) * 2, ' ');
  // Sixteen characters hold any int32_t in decimal, sign included (at most eleven).
  char number[16];
  line += "<DataRow Time=\"";
  AppendDateTimeXmlText(line, time);
  line += "\" Logger=\"";
  line.append(number, std::to_chars(number, number + sizeof number, logger).ptr);
  line += "\" Channel=\"";
  line.append(number, std::to_chars(number, number + sizeof number, channel).ptr);
  line += "\" Value=\"";
  // Six significant digits, the same as XmlDataRowLine gives.
  AppendFloatXmlText(line, value, 6);
  line += "\" />";
}

// Takes the first opening tag and the first closing tag after it; the text between may be empty.
bool XmlGetTagText(std::string_view line, const std::string& tag, std::string& text) {
  const std::string open = "<" + tag + ">";
  const size_t start = line.find(open);
  if (start == std::string::npos) return false;
  const size_t from = start + open.size();
  const size_t end = line.find("</" + tag + ">", from);
  if (end == std::string::npos) return false;
  text.assign(line.substr(from, end - from));
  return true;
}

bool XmlHasTag(std::string_view line, const std::string& tag, bool opening, int& counter) {
  // The opening search has no '>', so it also matches a tag with attributes or a longer name that
  // starts with tag; the closing search needs "</tag>" exactly. counter counts the matches, not
  // lines.
  const bool found = line.find(opening ? "<" + tag : "</" + tag + ">") != std::string::npos;
  if (found) ++counter;
  return found;
}

bool XmlGetAttribute(std::string_view line, const std::string& name, std::string& text) {
  std::string_view view;
  if (!AttributeView(line, name, view)) return false;
  text.assign(view);
  return true;
}

// A negative start searches from the first line; -1 means not found.
int FindLineContaining(const TXmlLineViews& lines, const std::string& text, int start) {
  for (size_t i = static_cast<size_t>(std::max(start, 0)); i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

// counter is the index of the line holding the opening tag. Lines "<Note>a", "b" and "c</Note>"
// give "a\r\nb\r\nc" and move counter on by three; a one-line tag moves it by one.
bool XmlGetMultiLineText(const TXmlLineViews& lines, const std::string& tag, int& counter, std::string& text) {
  if (counter < 0 || static_cast<size_t>(counter) >= lines.size()) return false;
  const std::string_view first = lines[static_cast<size_t>(counter)];
  const std::string open = "<" + tag + ">";
  const std::string close = "</" + tag + ">";
  const size_t start = first.find(open);
  if (start == std::string::npos) return false;
  const size_t from = start + open.size();
  const size_t end = first.find(close, from);
  if (end != std::string::npos) {
    text.assign(first.substr(from, end - from));
    ++counter;
    return true;
  }
  const int last = FindLineContaining(lines, close, counter);
  // Without a closing line, nothing is read and counter is unchanged.
  if (last < 0) return false;
  std::string value(first.substr(from));
  for (int i = counter + 1; i < last; ++i) {
    value += "\r\n";
    value += lines[static_cast<size_t>(i)];
  }
  const std::string_view closing = lines[static_cast<size_t>(last)];
  value += "\r\n";
  value += closing.substr(0, closing.find(close));
  text = std::move(value);
  counter = last + 1;
  return true;
}

bool XmlReadString(std::string_view line, const std::string& tag, int& counter, std::string& text) {
  std::string raw;
  if (!XmlGetTagText(line, tag, raw)) return false;
  // counter moves one line, so this suits only tags that open and close on the same line.
  text = TextLineToUtf8(raw);
  ++counter;
  return true;
}

bool XmlReadMultiLineString(const TXmlLineViews& lines, const std::string& tag, int& counter, std::string& text) {
  std::string raw;
  if (!XmlGetMultiLineText(lines, tag, counter, raw)) return false;
  text = TextLineToUtf8(raw);
  return true;
}

bool TryXmlTextToInt(std::string_view text, int32_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // A leading '+' is skipped because from_chars does not accept it: "+12" gives 12. "12 " and "-"
  // fail, as does a value outside int32_t, and value is then left unchanged.
  if (first != last && *first == '+') ++first;
  if (first == last) return false;
  int32_t v = 0;
  const auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || ptr != last) return false;
  value = v;
  return true;
}

bool XmlReadInteger(std::string_view line, const std::string& tag, int& counter, int32_t& value) {
  std::string raw;
  // A number that does not parse leaves counter where it was, the same as a missing tag.
  if (!XmlGetTagText(line, tag, raw) || !TryXmlTextToInt(raw, value)) return false;
  ++counter;
  return true;
}

bool XmlReadFloat(std::string_view line, const std::string& tag, int& counter, double& value) {
  std::string raw;
  if (!XmlGetTagText(line, tag, raw)) return false;
  // Whatever StrToFloat2 raises on text it cannot read is not caught here.
  value = StrToFloat2(raw);
  ++counter;
  return true;
}

bool XmlReadBoolean(std::string_view line, const std::string& tag, int& counter, bool& value) {
  std::string raw;
  if (!XmlGetTagText(line, tag, raw)) return false;
  // Any text other than "true", in any letter case, reads as false without failing.
  value = XmlTextToBool(raw);
  ++counter;
  return true;
}

bool XmlReadDateTime(std::string_view line, const std::string& tag, int& counter, TDateTime& value) {
  std::string raw;
  if (!XmlGetTagText(line, tag, raw)) return false;
  // Text that does not parse raises ConvertError (see ParseXmlDateTime) rather than returning
  // false.
  value = XmlTextToDateTime(raw);
  ++counter;
  return true;
}

bool XmlReadDataRow(std::string_view line, int& counter, TDateTime& time, int32_t& logger, int32_t& channel,
                    double& value) {
  std::string_view time_text, logger_text, channel_text, value_text;
  // The form the writer gives, read in one pass; any other order or spacing by name.
  if (!CanonicalDataRow(line, time_text, logger_text, channel_text, value_text) &&
      (line.find("<DataRow") == std::string::npos || !AttributeView(line, "Time", time_text) ||
       !AttributeView(line, "Logger", logger_text) || !AttributeView(line, "Channel", channel_text) ||
       !AttributeView(line, "Value", value_text)))
    return false;
  // Values go into locals first, so a row that fails leaves every output and counter unchanged.
  int32_t l = 0, c = 0;
  double v = 0;
  if (!TryXmlTextToInt(logger_text, l) || !TryXmlTextToInt(channel_text, c)) return false;
  // The written form in place; a comma or blanks go the general way.
  if (!TryDotTextToFloat(value_text, v)) {
    try {
      v = StrToFloat2(std::string(value_text));
    } catch (const EConvertError&) {
      return false;
    }
  }
  // The time is parsed last. A bad time raises ConvertError at this point, before any output is
  // assigned.
  time = ParseXmlDateTime(time_text);
  logger = l;
  channel = c;
  value = v;
  ++counter;
  return true;
}

// XmlTextToBool reads these back regardless of letter case.
std::string BoolToXmlText(bool value) { return value ? "True" : "False"; }

bool XmlTextToBool(const std::string& text) { return UpperCase(text) == "TRUE"; }

std::string DateTimeToXmlText(TDateTime time) {
  std::string text;
  AppendDateTimeXmlText(text, time);
  return text;
}

namespace {

void AppendDateTimeXmlText(std::string& text, TDateTime time) {
  uint16_t year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, msec = 0;
  DecodeDate(time, year, month, day);
  DecodeTime(time, hour, min, sec, msec);
  // The text fills exactly 24 characters: 4+2+2+2+2+2+3 digits, six separators, 'T' and 'Z'.
  char buf[24];
  char* p = PutDigits(buf, year, 4);
  *p++ = '-';
  p = PutDigits(p, month, 2);
  *p++ = '-';
  p = PutDigits(p, day, 2);
  *p++ = 'T';
  p = PutDigits(p, hour, 2);
  *p++ = ':';
  p = PutDigits(p, min, 2);
  *p++ = ':';
  p = PutDigits(p, sec, 2);
  *p++ = '.';
  // Seven seconds and 40 milliseconds give "07.040".
  p = PutDigits(p, msec, 3);
  *p++ = 'Z';
  text.append(buf, static_cast<size_t>(p - buf));
}

}  // namespace

TDateTime XmlTextToDateTime(const std::string& text) { return ParseXmlDateTime(text); }

namespace {

TDateTime ParseXmlDateTime(std::string_view text) {
  size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0;
  // Each field needs its exact number of digits, so a single-digit month or a missing seconds
  // field fails.
  if (!Digits(text, pos, 4, year) || !Expect(text, pos, '-') || !Digits(text, pos, 2, month) ||
      !Expect(text, pos, '-') || !Digits(text, pos, 2, day) || !Expect(text, pos, 'T') || !Digits(text, pos, 2, hour) ||
      !Expect(text, pos, ':') || !Digits(text, pos, 2, min) || !Expect(text, pos, ':') || !Digits(text, pos, 2, sec))
    BadDateTime(text);
  // Fractions of a second: as many digits as given, kept to the millisecond.
  double fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    // ".1234" gives a fraction of 0.1234, which is rounded below to 123 ms; ".9996" rounds to 1000
    // ms and so carries into the next second.
    double scale = 0.1;
    const size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      fraction += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) BadDateTime(text);
  }
  int offset_min = 0;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int oh = 0, om = 0;
    // Offset hours above 14 or minutes above 59 fail.
    if (!Digits(text, pos, 2, oh) || !Expect(text, pos, ':') || !Digits(text, pos, 2, om) || oh > 14 || om > 59)
      BadDateTime(text);
    // "-05:30" gives -330; subtracting that as a fraction of a day at the next step moves the time
    // 330 minutes later.
    offset_min = sign * (oh * 60 + om);
  }
  // Anything left over, such as a second 'Z' or trailing blanks, fails.
  if (pos != text.size()) BadDateTime(text);
  TDateTime date = 0, clock = 0;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, min, sec, 0, clock)) BadDateTime(text);
  const double msec = std::round(fraction * 1000);
  const double clock_time = clock + msec * (1.0 / 86400000.0);
  // The runtime's date-time: the time of day counts forward from the date also before 1899.
  TDateTime result = date >= 0 ? date + clock_time : date - clock_time;
  result -= offset_min / 1440.0;
  // A result whose whole part is zero, whether just above or just below zero, comes back as
  // exactly 0.
  if (std::trunc(result) == 0) return 0;
  return result;
}

}  // namespace

namespace {

// The general form straight from the shortest round-trip digits, when they are no more than the
// precision: rounding the exact value to that many digits then gives those same digits, so the
// text is the one the full conversion gives, without its exact expansion (data rows are written
// by the hundred thousand). False when the value needs rounding.
bool AppendShortGeneral(std::string& out, double value, int precision) {
  // Zero and values that are not finite go the full conversion's way.
  if (value == 0 || !std::isfinite(value)) return false;
  char buf[40];
  // The shortest round-trip digits, in the form d.ddde±xx.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (r.ec != std::errc()) return false;
  const std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  const size_t e = s.find('e');
  const bool negative = s[0] == '-';
  char digits[24];
  size_t count = 0;
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (s[i] != '.') digits[count++] = s[i];
  while (count > 1 && digits[count - 1] == '0') --count;
  if (static_cast<int>(count) > precision) return false;
  int exponent = 0;
  // The '+' of the exponent is skipped because from_chars does not accept it.
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
  // For 1234.5 the digits are 12345, the exponent is 3 and point is 4.
  const int point = exponent + 1;  // value = 0.digits * 10^point
  if (negative) out += '-';
  // With precision 6, 0.000015 (point -4) gives "1.5E-005" and 1200000 (point 7) gives "1.2E+006";
  // the exponent has at least three digits.
  if (point > precision || point < -3) {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out.append(digits + 1, count - 1);
    }
    out += exponent < 0 ? "E-" : "E+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 100) out += '0';
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
  } else if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out.append(digits, count);
  } else if (static_cast<size_t>(point) >= count) {
    out.append(digits, count);
    out.append(static_cast<size_t>(point) - count, '0');
  } else {
    out.append(digits, static_cast<size_t>(point));
    out += '.';
    out.append(digits + point, count - static_cast<size_t>(point));
  }
  return true;
}

}  // namespace

std::string FloatToXmlText(double value, int precision) {
  std::string text;
  if (AppendShortGeneral(text, value, precision)) return text;
  // Reached only when the value needs rounding to the precision, or is zero or not finite.
  text = FloatToStrF2(TFloatFormat::ffGeneral, precision, 3, value);
  // The files carry the exponent's sign also when it is positive (-1.501E+038).
  const size_t e = text.find('E');
  if (e != std::string::npos && e + 1 < text.size() && text[e + 1] != '-' && text[e + 1] != '+')
    text.insert(e + 1, "+");
  return text;
}

namespace {

void AppendFloatXmlText(std::string& out, double value, int precision) {
  // Tries the short form straight into out, without a temporary string. On failure FloatToXmlText
  // repeats that attempt, which fails again, and then does the full conversion.
  if (!AppendShortGeneral(out, value, precision)) out += FloatToXmlText(value, precision);
}

}  // namespace

}  // namespace qv
