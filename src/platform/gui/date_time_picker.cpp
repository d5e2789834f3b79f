#include "platform/gui/date_time_picker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <utility>

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QValidator>

#include "platform/gui/controls_private.h"
#include "platform/gui/forms.h"
#include "platform/rtl/convert_error.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace qv {

namespace {
// The first and the last moment a date field takes. The program splits a TDateTime into whole
// days and the time of day, which holds from 30 December 1899 on, and its time stamps begin on
// 1 January 1900; the native picker and TDateTime end with the year 9999.
TDateTime FirstDateTime() { return EncodeDate(1900, 1, 1); }
TDateTime LastDateTime() { return EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0); }
QDateTime ToQDateTime(double value) {
  uint16_t y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  DecodeDate(value, y, mo, d);
  DecodeTime(value, h, mi, sec, ms);
  return QDateTime(QDate(y, mo, d), QTime(h, mi, sec));
}
// The locale's short date format ("dd/mm/yyyy" in the runtime's letters, "/" its separator)
// in Qt's letters, where "mm" would be minutes.
QString QtDateFormat() {
  const TFormatSettings& fs = CurrentFormatSettings();
  QString out;
  for (char c : fs.ShortDateFormat) {
    if (c == 'm' || c == 'M')
      out += 'M';
    else if (c == 'd' || c == 'D')
      out += 'd';
    else if (c == 'y' || c == 'Y')
      out += 'y';
    else if (c == '/')
      out += QChar(fs.DateSeparator);
    else if (c != '"' && c != '\'')
      out += QChar(c);
  }
  return out.contains('M') && out.contains('d') && out.contains('y') ? out : QString("dd.MM.yyyy");
}
double FromQDateTime(const QDateTime& dt) {
  TDateTime date = 0, time = 0;
  TryEncodeDate(dt.date().year(), dt.date().month(), dt.date().day(), date);
  TryEncodeTime(dt.time().hour(), dt.time().minute(), dt.time().second(), 0, time);
  return date + time;
}
bool IsFieldLetter(QChar c) { return QString("dMyHhms").contains(c); }
// Whether a separator between two fields begins at index i of a shown date or time.
bool StartsSeparator(const QString& text, int i) { return !text[i].isDigit() && (i == 0 || text[i - 1].isDigit()); }
// The display format with each field's typed digits in its place, the separators typed between
// them in place of the picture's, and where each field's digits lie in that text.
struct TTypedLine {
  QString Text;
  std::vector<std::pair<int, int>> Fields;  // start and end of each field's digits
};
TTypedLine TypedLine(const QString& format, const std::vector<std::string>& digits,
                     const std::vector<std::string>& seps, const std::string& tail) {
  TTypedLine out;
  size_t field = 0;
  QString literal;  // the picture's text since the last field
  for (int i = 0; i < format.size();) {
    const QChar c = format[i];
    int run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    if (IsFieldLetter(c) && field < digits.size()) {
      const bool typed_sep = field > 0 && field - 1 < seps.size() && !seps[field - 1].empty();
      out.Text += typed_sep ? QString::fromStdString(seps[field - 1]) : literal;
      literal.clear();
      const int start = static_cast<int>(out.Text.size());
      out.Text += QString::fromStdString(digits[field]);
      out.Fields.emplace_back(start, static_cast<int>(out.Text.size()));
      if (++field == digits.size()) out.Text += QString::fromStdString(tail);
    } else {
      literal += format.mid(i, run);
    }
    i += run;
  }
  out.Text += literal;
  return out;
}
// The native picker writes its value back into the field when the focus comes or goes (a
// message box, another window): while the user types, the typed text is shown again after it.
class TypedDateTimeEdit : public QDateTimeEdit {
public:
  std::function<void()> Retype;
  // Set aside while the user types, so that the field takes the typed text as it is.
  const QValidator* Validator = nullptr;

protected:
  void focusInEvent(QFocusEvent* e) override {
    QDateTimeEdit::focusInEvent(e);
    if (Retype) Retype();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QDateTimeEdit::focusOutEvent(e);
    if (Retype) Retype();
  }
  // Tab leaves the field for the next control, as in every other field; the native picker would
  // move the typing on to its next field and keep the focus.
  bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};
TypedDateTimeEdit* Edit(const TDateTimePicker* picker) { return Native<TypedDateTimeEdit>(picker); }
}  // namespace

TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinControl(owner) {
  auto* e = new TypedDateTimeEdit;
  e->Retype = [this] {
    GuardedCall([this] {
      if (Typing()) ShowTyping();
    });
  };
  SetNative(this, e);
  // The value is taken when the user ends the typing, not at every key.
  e->setKeyboardTracking(false);
  QObject::connect(e, &QDateTimeEdit::dateTimeChanged, [this](const QDateTime& dt) {
    if (showing_) return;
    GuardedCall([&] {
      // A value picked in the calendar, by the wheel or the arrows replaces what was being typed.
      if (Typing()) StopTyping();
      // The picker edits its own part only; the other part stays as it was.
      const double picked = FromQDateTime(dt);
      const double date = std::floor(value_), time = value_ - date;
      const double before = value_;
      value_ = kind_ == TDateTimeKind::dtkDate ? std::floor(picked) + time : date + (picked - std::floor(picked));
      // Return makes the picker report its value again: only a new one is a change.
      if (value_ != before) Change();
    });
  });
  SetTabStop(true);
  SetBounds(0, 0, 186, 21);
  SetColor(clWindow);
  SetKind(TDateTimeKind::dtkDate);
}

TDateTimePicker::~TDateTimePicker() {
  // The native widget outlives this part of the control while it is taken down.
  Edit(this)->Retype = nullptr;
}

void TDateTimePicker::SetKind(TDateTimeKind kind) {
  kind_ = kind;
  Edit(this)->setCalendarPopup(kind == TDateTimeKind::dtkDate);
  ApplyFormat();
}

void TDateTimePicker::ApplyFormat() {
  auto* e = Edit(this);
  // What was typed belongs to the fields of the old picture.
  if (Typing()) StopTyping();
  const TFormatSettings& fs = CurrentFormatSettings();
  const QLocale locale = fs.LocaleName.empty() ? QLocale::c() : QLocale(QString::fromStdString(fs.LocaleName));
  showing_ = true;
  e->setLocale(locale);
  if (QCalendarWidget* calendar = e->calendarWidget()) calendar->setLocale(locale);
  // A picture without a date holds the native picker to the day it shows; every day the field
  // takes is open again to a new picture. The native picker's own range would begin on
  // 14 September 1752 and show an earlier day held as that one.
  e->setDateTimeRange(ToQDateTime(FirstDateTime()), ToQDateTime(LastDateTime()));
  // The picture's letters (d, M, y, H, h, m, s) mean the same to the native picker.
  e->setDisplayFormat(!format_.empty()                  ? QString::fromStdString(format_)
                      : kind_ == TDateTimeKind::dtkDate ? QtDateFormat()
                                                        : QString("HH:mm:ss"));
  showing_ = false;
  ShowValue();
}

void TDateTimePicker::SetFormat(const std::string& format) {
  format_ = format;
  ApplyFormat();
}

std::string TDateTimePicker::ShownText() const { return Edit(this)->text().toStdString(); }

void TDateTimePicker::SetDateTime(double value) {
  value_ = value;
  if (Typing()) StopTyping();
  ShowValue();
}

void TDateTimePicker::ShowValue() {
  // A date field holds no day it cannot show; a time field shows no day.
  if (kind_ == TDateTimeKind::dtkDate) value_ = std::clamp(value_, FirstDateTime(), LastDateTime());
  showing_ = true;
  Edit(this)->setDateTime(ToQDateTime(value_));
  showing_ = false;
}

void TDateTimePicker::Change() {
  if (OnChange) OnChange(this);
}

std::string TDateTimePicker::FieldLetters() const {
  std::string out;
  const QString format = Edit(this)->displayFormat();
  for (int i = 0; i < format.size();) {
    const QChar c = format[i];
    int run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    if (IsFieldLetter(c)) out += static_cast<char>(c.toLatin1());
    i += run;
  }
  return out;
}

std::vector<int> TDateTimePicker::FieldWidths() const {
  std::vector<int> out;
  for (char letter : FieldLetters()) out.push_back(letter == 'y' ? 4 : 2);
  return out;
}

bool TDateTimePicker::LayKeys(TTypedFields& t, const std::string& keys, const std::vector<int>& max_digits) {
  const int last = static_cast<int>(max_digits.size()) - 1;
  int& at = t.Field;
  bool& fresh = t.Fresh;  // no digit typed into the field yet: the next one replaces what it held
  // The key before filled a field; a field that Backspace left full goes on as one just filled.
  bool full =
      !fresh && static_cast<int>(t.Digits[static_cast<size_t>(at)].size()) >= max_digits[static_cast<size_t>(at)];
  for (size_t i = 0; i < keys.size(); ++i) {
    const char key = keys[i];
    const bool digit = std::isdigit(static_cast<unsigned char>(key)) != 0;
    // Past the end of a full last field, or of one a separator ended, nothing is a field any more.
    if (at == last && !fresh && (!digit || full || !t.Tail.empty())) {
      t.Tail += keys.substr(i);
      return false;
    }
    if (digit) {
      if (full && !fresh) {
        ++at;
        fresh = true;
      }
      std::string& field = t.Digits[static_cast<size_t>(at)];
      if (fresh) {
        field.clear();
        if (at == last) t.Tail.clear();
      }
      field += key;
      fresh = false;
      full = static_cast<int>(field.size()) >= max_digits[static_cast<size_t>(at)];
      if (full && at < last) {
        ++at;
        fresh = true;
      }
    } else if (full && fresh) {
      // Right after a field that filled and moved on by itself: the separator typed after it.
      t.Seps[static_cast<size_t>(at - 1)] = std::string(1, key);
      full = false;
    } else if (!fresh) {
      // A separator ends the field that has digits.
      t.Seps[static_cast<size_t>(at)] = std::string(1, key);
      ++at;
      fresh = true;
    }
  }
  return true;
}

namespace {
// Keys that run past the last field are a whole value typed when they begin as one: with a first
// field ended by a separator, or with the digits of every field. Other keys (a year of five
// digits) stay in the field they were typed into, to be shown and named as typed.
bool BeginsAWholeValue(const std::string& keys, const std::vector<int>& widths) {
  const auto is_digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  const auto first = std::find_if(keys.begin(), keys.end(), is_digit);
  const auto after = std::find_if_not(first, keys.end(), is_digit);
  if (first == keys.end() || widths.empty()) return false;
  if (after != keys.end() && after - first <= widths[0]) return true;
  int all = 0;
  for (int w : widths) all += w;
  return std::count_if(keys.begin(), keys.end(), is_digit) >= all;
}
}  // namespace

TDateTimePicker::TTypedFields TDateTimePicker::Typed() const {
  if (!typing_) return {};
  const std::vector<int> widths = FieldWidths();
  TTypedFields t = typing_->From;
  if (LayKeys(t, typing_->Keys, widths) || typing_->From.Field == 0 || !BeginsAWholeValue(typing_->Keys, widths))
    return t;
  // Keys that run past the last field typed a whole value: from the first field on.
  t = typing_->From;
  t.Field = 0;
  t.Fresh = true;
  LayKeys(t, typing_->Keys, widths);
  return t;
}

int TDateTimePicker::CursorField() const {
  auto* e = Edit(this);
  auto* line = e->findChild<QLineEdit*>();
  const QString text = e->text();
  const int at = !line ? 0 : line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
  // The separators before the cursor count the fields before it, also one left without digits.
  int field = 0;
  for (int i = 0; i < text.size() && i < at; ++i) field += StartsSeparator(text, i);
  return std::min(field, std::max(static_cast<int>(FieldLetters().size()) - 1, 0));
}

void TDateTimePicker::StartTyping() {
  auto* e = Edit(this);
  const std::string letters = FieldLetters();
  if (letters.empty()) return;
  // Each field starts with what it shows; typing begins in the field at the cursor, or at the
  // start of a selection (the first field when all is selected).
  const QString text = e->text();
  const int field = CursorField();
  std::vector<std::string> shown(1);
  for (int i = 0; i < text.size(); ++i) {
    if (StartsSeparator(text, i)) shown.emplace_back();
    if (text[i].isDigit()) shown.back() += static_cast<char>(text[i].toLatin1());
  }
  if (shown.size() != letters.size()) {
    const QDateTime value = e->dateTime();
    shown.clear();
    for (char letter : letters) {
      int v = 0;
      switch (letter) {
        case 'd': v = value.date().day(); break;
        case 'M': v = value.date().month(); break;
        case 'y': v = value.date().year(); break;
        case 'H':
        case 'h': v = value.time().hour(); break;
        case 'm': v = value.time().minute(); break;
        default: v = value.time().second(); break;
      }
      shown.push_back(std::to_string(v));
    }
  }
  TTypedFields from;
  from.Digits = std::move(shown);
  from.Seps.assign(letters.size(), std::string());
  from.Field = field;
  typing_ = TTyping{std::move(from), {}};
  // Text the native picker was left with by its own keys (Ctrl+Backspace, a paste) would be read
  // by it as a value once the focus leaves, the typed text in its place: it drops it now.
  showing_ = true;
  e->setDateTime(e->dateTime());
  showing_ = false;
  // The native picker would read the typed text as it changes and make a date of it (31.02.
  // becomes 28.02.): it neither checks nor hears the field until the typing ends.
  if (auto* line = e->findChild<QLineEdit*>()) {
    e->Validator = line->validator();
    line->setValidator(nullptr);
    line->blockSignals(true);
  }
}

void TDateTimePicker::TypeFrom(int field) {
  TTypedFields now = Typed();
  now.Field = std::clamp(field, 0, static_cast<int>(now.Digits.size()) - 1);
  now.Fresh = true;
  typing_ = TTyping{std::move(now), {}};
}

void TDateTimePicker::TypeKey(char key) {
  typing_->Keys += key;
  ShowTyping();
  if (OnTyping) OnTyping(this);
}

void TDateTimePicker::Backspace() {
  if (!typing_->Keys.empty()) {
    // The last key is taken back: the keys are laid again without it.
    typing_->Keys.pop_back();
  } else {
    // Right after a click or an arrow: the last digit of the field (in the last field, first what
    // was typed past it), else the separator before the field, and the field before goes on from
    // its end.
    TTypedFields& from = typing_->From;
    std::string& digits = from.Digits[static_cast<size_t>(from.Field)];
    if (!from.Tail.empty() && from.Field + 1 == static_cast<int>(from.Digits.size())) {
      from.Tail.pop_back();
    } else if (!digits.empty()) {
      digits.pop_back();
    } else if (from.Field > 0) {
      --from.Field;
      from.Seps[static_cast<size_t>(from.Field)].clear();
    }
    from.Fresh = false;
  }
  ShowTyping();
  if (OnTyping) OnTyping(this);
}

void TDateTimePicker::EmptyField() {
  TypeFrom(Typed().Field);
  TTypedFields& from = typing_->From;
  from.Digits[static_cast<size_t>(from.Field)].clear();
  // What was typed past the last field goes with it.
  if (from.Field + 1 == static_cast<int>(from.Digits.size())) from.Tail.clear();
  ShowTyping();
  if (OnTyping) OnTyping(this);
}

void TDateTimePicker::GoToField(int field) {
  if (Typing()) {
    TypeFrom(field);
    ShowTyping();
    return;
  }
  // Before a key is typed the field shows the value: the field's digits are selected, where the
  // next digit begins the typing.
  auto* line = Edit(this)->findChild<QLineEdit*>();
  if (!line) return;
  const QString text = line->text();
  std::vector<std::pair<int, int>> runs;
  for (int i = 0; i < text.size(); ++i)
    if (text[i].isDigit() && (i == 0 || !text[i - 1].isDigit())) {
      int end = i;
      while (end < text.size() && text[end].isDigit()) ++end;
      runs.emplace_back(i, end);
    }
  if (runs.empty()) return;
  const auto [start, end] = runs[static_cast<size_t>(std::clamp(field, 0, static_cast<int>(runs.size()) - 1))];
  line->setSelection(start, end - start);
}

std::string TDateTimePicker::TypedText() const {
  const TTypedFields t = Typed();
  return TypedLine(Edit(this)->displayFormat(), t.Digits, t.Seps, t.Tail).Text.toStdString();
}

void TDateTimePicker::ShowTyping() {
  auto* e = Edit(this);
  auto* line = e->findChild<QLineEdit*>();
  if (!line) return;
  // The typed field is selected.
  const TTypedFields t = Typed();
  const TTypedLine typed = TypedLine(e->displayFormat(), t.Digits, t.Seps, t.Tail);
  const auto [start, end] = t.Field >= 0 && t.Field < static_cast<int>(typed.Fields.size())
                                ? typed.Fields[static_cast<size_t>(t.Field)]
                                : std::pair<int, int>(0, 0);
  showing_ = true;
  line->setText(typed.Text);
  line->setSelection(start, end - start);
  showing_ = false;
}

void TDateTimePicker::FollowCursor() {
  auto* e = Edit(this);
  auto* line = e->findChild<QLineEdit*>();
  if (!line) return;
  const TTypedFields t = Typed();
  const TTypedLine typed = TypedLine(e->displayFormat(), t.Digits, t.Seps, t.Tail);
  if (typed.Fields.empty() || t.Field >= static_cast<int>(typed.Fields.size())) return;
  // Where ShowTyping left the cursor: the typing field selected (or the cursor at its start).
  const auto [start, end] = typed.Fields[static_cast<size_t>(t.Field)];
  const int at = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
  const int length = line->hasSelectedText() ? static_cast<int>(line->selectedText().size()) : 0;
  if (at == start && length == end - start) return;
  int field = 0;
  for (size_t i = 0; i < typed.Fields.size(); ++i)
    if (typed.Fields[i].first <= at) field = static_cast<int>(i);
  TypeFrom(field);
  ShowTyping();
}

void TDateTimePicker::StopTyping() {
  typing_.reset();
  auto* e = Edit(this);
  if (auto* line = e->findChild<QLineEdit*>()) {
    line->blockSignals(false);
    if (e->Validator) line->setValidator(e->Validator);
    e->Validator = nullptr;
  }
}

void TDateTimePicker::EndTyping() {
  StopTyping();
  ShowValue();
}

bool TDateTimePicker::Refuse(const std::string& message) {
  // The field keeps the text as typed, with the typing back at its first field to mend it.
  TypeFrom(0);
  ShowTyping();
  committing_ = true;
  MessageDlg(message, TMsgDlgType::mtError, mbOK);
  committing_ = false;
  if (Typing()) ShowTyping();
  return false;
}

bool TDateTimePicker::TakeTypedValue() {
  if (!Typing() || committing_) return true;
  const std::string letters = FieldLetters();
  const TTypedFields t = Typed();
  const std::string typed = TypedText();
  const TConvertKind kind = kind_ == TDateTimeKind::dtkDate ? TConvertKind::ckDate : TConvertKind::ckTime;
  std::string part[6];  // d, M, y, H, m, s
  for (size_t i = 0; i < letters.size() && i < t.Digits.size(); ++i)
    part[std::string("dMyHms").find(letters[i] == 'h' ? 'H' : letters[i])] = t.Digits[i];
  double picked = 0;
  try {
    // Keys typed past the last field make no value, nor does a field left without digits.
    if (!t.Tail.empty() || std::any_of(t.Digits.begin(), t.Digits.end(), [](const auto& d) { return d.empty(); }))
      throw ConvertError(kind, typed);
    if (kind_ == TDateTimeKind::dtkDate) {
      // The runtime reads the date in the order of the short date format, with its century window
      // for a year of one or two digits.
      const TFormatSettings& fs = CurrentFormatSettings();
      char order = 'D';
      for (char c : fs.ShortDateFormat) {
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (u == 'D' || u == 'M' || u == 'Y') {
          order = u;
          break;
        }
      }
      const std::string sep(1, fs.DateSeparator);
      const std::string text = order == 'M'   ? part[1] + sep + part[0] + sep + part[2]
                               : order == 'Y' ? part[2] + sep + part[1] + sep + part[0]
                                              : part[0] + sep + part[1] + sep + part[2];
      if (part[0].empty() || part[1].empty() || part[2].empty()) throw ConvertError(kind, typed);
      try {
        picked = StrToDate(text, fs);
      } catch (const EConvertError&) {
        throw ConvertError(kind, typed);
      }
      // A day the field cannot show is no date to it.
      if (picked < FirstDateTime() || picked > LastDateTime()) throw ConvertError(kind, typed);
    } else {
      const auto number = [](const std::string& s) { return s.empty() ? -1 : std::stoi(s); };
      if (!TryEncodeTime(number(part[3]), part[4].empty() ? 0 : number(part[4]), part[5].empty() ? 0 : number(part[5]),
                         0, picked))
        throw ConvertError(kind, typed);
    }
  } catch (const EConvertError& e) {
    return Refuse(e.Message());
  }
  StopTyping();
  const double date = std::floor(value_), time = value_ - date;
  const double before = value_;
  value_ = kind_ == TDateTimeKind::dtkDate ? std::floor(picked) + time : date + (picked - std::floor(picked));
  ShowValue();
  if (value_ != before) Change();
  return true;
}

void TDateTimePicker::KeyDown(uint16_t& key, TShiftState shift) {
  TWinControl::KeyDown(key, shift);
  if (key == 0 || (shift & (ssCtrl | ssAlt)) != 0) return;
  if (Typing()) FollowCursor();
  if (key >= '0' && key <= '9' && (shift & ssShift) == 0) {
    if (!Typing()) StartTyping();
    if (!Typing()) return;
    TypeKey(static_cast<char>(key));
    key = 0;
    return;
  }
  // The keys that edit or move within the text are the typing's own: the native picker's would
  // leave text in the field that is no value, which it reads as one of its own later.
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
      const int field = Typing() ? Typed().Field : CursorField();
      GoToField(field + (key == VK_LEFT ? -1 : 1));
      key = 0;
      return;
    }
    case VK_HOME:
    case VK_END:
      GoToField(key == VK_HOME ? 0 : static_cast<int>(FieldLetters().size()) - 1);
      key = 0;
      return;
    case VK_BACK:
    case VK_DELETE:
      if (!Typing()) StartTyping();
      if (!Typing()) return;
      if (key == VK_BACK)
        Backspace();
      else
        EmptyField();
      key = 0;
      return;
    default: break;
  }
  if (!Typing()) return;
  switch (key) {
    case VK_RETURN:
    case VK_TAB:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
      if (!TakeTypedValue()) key = 0;
      return;
    case VK_ESCAPE:
      EndTyping();
      key = 0;
      return;
    default: return;
  }
}

void TDateTimePicker::KeyPress(char& key) {
  TWinControl::KeyPress(key);
  const auto ch = static_cast<unsigned char>(key);
  if (ch < ' ' || std::isdigit(ch)) return;
  // A letter has no place in the typed fields; before the typing the native picker judges it.
  if (std::isalpha(ch) && !Typing()) return;
  if (Typing() && !std::isalpha(ch)) TypeKey(key);
  key = 0;
}

void TDateTimePicker::WndProc(TMessage& m) {
  // Leaving the field takes what was typed; for a Cancel button it is dropped. A value refused
  // keeps the focus here, and the press that moved it away does not go on.
  if (m.Msg == CM_EXIT && Typing())
    if (const TWinControl* to = FocusedControl(); to && to != this && to->CancelsTypedValue()) EndTyping();
  const bool refused = m.Msg == CM_EXIT && Typing() && !TakeTypedValue();
  TWinControl::WndProc(m);
  if (!refused) return;
  RefuseLeavingPress();
  SetFocus();
}

}  // namespace qv
