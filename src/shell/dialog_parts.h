#pragma once
// What the shared dialogs build alike: buttons, labels, the program's icon, the user-activity note,
// the text width of a caption and the help.
#include <cstdint>
#include <string>

#include "platform/gui/forms.h"
#include "platform/gui/std_ctrls.h"
#include "platform/rtl/date_time.h"

namespace qv {

class TPaintBox;

constexpr int DlgButtonWidth = 75;
constexpr int DlgButtonHeight = 25;
constexpr int DlgButtonGap = 8;

// A button on form with the translated caption of key and the modal result (0: none).
TButton* MakeDlgButton(TForm* form, const std::string& key, int modal_result);
// A word-wrapping label on form with the translated text of key.
TLabel* MakeDlgLabel(TForm* form, const std::string& key, int left, int top, int width);
// The program's icon, ProgramIconSize pixels square, at left, top on parent (both about boxes).
constexpr int ProgramIconSize = 48;
TPaintBox* MakeProgramIcon(TWinControl* parent, int left, int top);
// Mouse moves over the control note user activity.
void NoteActivityOnMouse(TControl* control);
// The width of text in the control's font.
int DlgTextWidth(const TControl* control, const std::string& text);
// The width a button on form takes so that each of these captions (resource keys) shows whole: at
// least `least`. For a button that changes its caption, or a column of buttons of one width.
int DlgButtonWidthFor(TForm* form, std::initializer_list<const char*> keys, int least = DlgButtonWidth);
// Shows a help topic (0: the contents) when the application's help file is installed, else says
// so, naming the file.
void ShowHelpTopic(int32_t context);
// The message naming the time range from start to stop when either end lies outside the days
// the program's time stamps hold (1 January 1900 to 31 December 2078), which no window shows and
// no data file holds; "" when both lie within them.
std::string RangeBeyondStoredTimes(TDateTime start, TDateTime stop);
// Places the buttons side by side from left at top, each of the standard width or, made wider for
// its caption, of its own.
void PlaceDlgButtons(int left, int top, std::initializer_list<TButton*> buttons);

}  // namespace qv
