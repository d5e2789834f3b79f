#pragma once
// The date or time picker: the native field shows the value; keys typed into it are laid into
// the value's fields as the user types them and taken as typed, or refused naming them as typed.
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/controls.h"

namespace qv {

enum class TDateTimeKind { dtkDate, dtkTime };

// A date picker (with a drop-down calendar) or a time picker. DateTime holds both parts; the
// picker shows and edits the part of its kind.
class TDateTimePicker : public TWinControl {
public:
  explicit TDateTimePicker(TComponent* owner);
  ~TDateTimePicker() override;
  std::string ClassName() const override { return "TDateTimePicker"; }
  TDateTimeKind Kind() const { return kind_; }
  void SetKind(TDateTimeKind kind);
  double DateTime() const { return value_; }
  // Shows the value, dropping what was being typed; OnChange is not called. A date field holds a
  // day before 1 January 1900 or after the year 9999, which it cannot show, as the nearer end.
  void SetDateTime(double value);
  // The user changed the value: calls OnChange.
  virtual void Change();
  TNotifyEvent OnChange;
  // The text the native picker shows.
  std::string ShownText() const;
  // Takes the program's current short date format and language (after a change of language).
  void ApplyFormat();
  // The picture the picker shows its part in ("HH:mm"); empty: the kind's default (the short
  // date format, or hours, minutes and seconds).
  const std::string& Format() const { return format_; }
  void SetFormat(const std::string& format);
  // Whether the user is typing a value that is not yet taken.
  bool Typing() const { return typing_.has_value(); }
  // The user typed into the value (a digit or Backspace) before it is taken: a dialog whose
  // buttons follow the value follows the field as it is typed, not only once it is left.
  TNotifyEvent OnTyping;
  // Takes the typed value; false (after the message) when it is no valid date or time, or a day
  // the field cannot show: the field then keeps the text as typed, to be mended or dropped with
  // Escape.
  bool TakeTypedValue() override;
  void DropTypedValue() override { EndTyping(); }

  void WndProc(TMessage& message) override;

protected:
  // Typed digits fill the value's fields (day, month, year or hour, minute, second) one after the
  // other: a field moves on when it is full or when a separator is typed. Typing begins in the
  // field the cursor is in; a whole value typed there (one that begins with a first field and a
  // separator, or has the digits of all fields, and more than the fields from there to the end
  // hold) is a whole value typed from the first field. Left, Right, Home and End go from field to
  // field; Backspace takes back the last key, or the last digit of the field the cursor is in,
  // which then goes on with the digits typed; Delete empties that field. The typed value is taken
  // as typed with Return, when the focus leaves or when a button is pressed, or refused with a
  // message that names it as typed (the focus then stays); Escape drops it.
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(char& key) override;

private:
  // What the fields hold while the user types: each field's digits in the order shown, the
  // separator typed after each ("" shows the picture's), what was typed past the last field
  // (which makes no value), the field being typed, and whether the next digit replaces what it
  // holds (it came to that field) or goes on with it (Backspace took digits from it).
  struct TTypedFields {
    std::vector<std::string> Digits;
    std::vector<std::string> Seps;
    std::string Tail;
    int Field = 0;
    bool Fresh = true;
  };
  // Lays keys (digits and separators) into the fields, beginning in t.Field; max_digits holds
  // each field's width. False when they run past the last field: the keys from there are the
  // tail.
  static bool LayKeys(TTypedFields& t, const std::string& keys, const std::vector<int>& max_digits);
  // The typing: the fields as they were when the typing came to its field (by the start, a click
  // or an arrow), and the keys typed since. The field shows the keys laid into those fields, or,
  // when they run past the last field, into the same fields from the first field on: a whole
  // value typed.
  struct TTyping {
    TTypedFields From;
    std::string Keys;
  };
  TTypedFields Typed() const;
  std::vector<int> FieldWidths() const;
  // The letters (d, M, y, H, h, m, s) of the fields in the order the picture shows them.
  std::string FieldLetters() const;
  void ShowValue();
  // The field of the shown text that the cursor is in, or where a selection begins.
  int CursorField() const;
  void StartTyping();
  // The typing comes to a field: the keys typed so far become what the fields hold.
  void TypeFrom(int field);
  void TypeKey(char key);
  void Backspace();
  void EmptyField();
  // Left, Right, Home or End: the typing, or the cursor before any key is typed, goes to the field.
  void GoToField(int field);
  // The field's text as typed: each field's typed digits in its place, with the separators typed.
  std::string TypedText() const;
  void ShowTyping();
  // A click into the text while typing moves the typing to the field clicked.
  void FollowCursor();
  void StopTyping();
  void EndTyping();
  bool Refuse(const std::string& message);

  TDateTimeKind kind_ = TDateTimeKind::dtkDate;
  std::string format_;
  double value_ = 0;
  std::optional<TTyping> typing_;
  bool showing_ = false;     // the program, not the user, sets the native field
  bool committing_ = false;  // the message on a refused value is up
};

}  // namespace qv
