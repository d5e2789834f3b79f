/*
 * Keeps the phone book in memory as a list of entries, each with an id unique in 0..MaxPhoneId-1.
 * The book is loaded from section "TelBook" of IniFileName, and each save rewrites the whole
 * section. SelID remembers the last selected entry by id. The list dialog shows the entries in a
 * grid and runs New, Edit and Delete directly on the book's entries, and the entry dialog edits
 * one name and number. A deletion saves at once; other changes reach the file when Edit saves
 * after the list dialog closes, whatever its result.
 */
#include "comm/forms/phone_book.h"

#include <algorithm>
#include <utility>

#include "base/app_globals.h"
#include "base/archive_hooks.h"
#include "base/ini_file.h"
#include "base/msg_handler.h"
#include "base/res_string.h"
#include "platform/gui/ext_ctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/grids.h"
#include "platform/gui/std_ctrls.h"

namespace qv {

TPhoneBook* PhoneBook = nullptr;

namespace {

// The INI section that holds the whole book; Save erases and rewrites it.
const char* const Section = "TelBook";
constexpr int PhoneBookHelpContext = 3630;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;

// Valid ids run from 0 to 32766.
bool ValidId(int32_t id) { return id >= 0 && id < MaxPhoneId; }

// Creates a 75 by 25 button owned and parented by the form, with its caption taken from the given
// translation key.
TButton* NewButton(TMultilingualForm2* form, const char* name, const char* key, int left, int top) {
  auto* b = new TButton(form);
  b->SetName(name);
  b->SetParent(form);
  b->SetBounds(left, top, ButtonWidth, ButtonHeight);
  form->Keys().Caption(b, key);
  return b;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The book

TPhoneBook::TPhoneBook() { Load(); }

TPhoneBook::~TPhoneBook() {
  entries_.clear();
  // The global pointer is cleared only if it refers to this book.
  if (PhoneBook == this) PhoneBook = nullptr;
}

TPhoneNr* TPhoneBook::Entry(int index) const {
  // Null for any index outside the list, so callers may pass a grid row minus the title row
  // without checking it.
  return index >= 0 && index < Count() ? entries_[static_cast<size_t>(index)].get() : nullptr;
}

TPhoneNr* TPhoneBook::EntryById(int32_t id) const { return Entry(IndexOfId(id)); }

int TPhoneBook::IndexOfId(int32_t id) const {
  // A linear search for the first entry with the id; -1 when none has it, which EntryById turns
  // into null.
  for (int i = 0; i < Count(); ++i)
    if (entries_[static_cast<size_t>(i)]->Id == id) return i;
  return -1;
}

TPhoneNr* TPhoneBook::CreateEntry(int32_t id) {
  entries_.push_back(std::make_unique<TPhoneNr>(id));
  // Each entry's OnChange saves the whole book.
  entries_.back()->OnChange = [this] { Save(); };
  return entries_.back().get();
}

// Usually the id after the largest: ids 0, 5 and 9 give 10, and an empty book gives 0. Once the
// largest id is 32766, that step would leave the valid range, so the lowest unused id is searched
// for instead: ids 0 and 32766 give 1. When all 32767 ids are in use, the user is told and -1
// comes back.
int32_t TPhoneBook::NewId() {
  int32_t largest = -1;
  for (const auto& e : entries_) largest = std::max(largest, e->Id);
  if (largest < MaxPhoneId - 1) return largest + 1;
  std::vector<bool> used(MaxPhoneId, false);
  for (const auto& e : entries_)
    if (ValidId(e->Id)) used[static_cast<size_t>(e->Id)] = true;
  const auto free = std::find(used.begin(), used.end(), false);
  if (free != used.end()) return static_cast<int32_t>(free - used.begin());
  if (MsgHandler)
    MsgHandler->DoMessage(LoadResString("phb_MsgNoId"), LoadResString("phb_TelList"), TMsgDlgType::mtCustom, mbOK, 0, 0,
                          true, mkError);
  return -1;
}

int32_t TPhoneBook::AddEntry() {
  const int32_t id = NewId();
  // The new entry has the default name and no number; nothing is saved here.
  if (id >= 0) CreateEntry(id);
  return id;
}

void TPhoneBook::DeleteAt(int index) {
  if (index < 0 || index >= Count()) return;
  entries_.erase(entries_.begin() + index);
  // Saves at once, so a deletion reaches the file even if the list dialog is then cancelled.
  Save();
}

void TPhoneBook::DeleteById(int32_t id) {
  const int index = IndexOfId(id);
  if (index >= 0) DeleteAt(index);
}

void TPhoneBook::Load() {
  TIniFile ini(IniFileName);
  int32_t count = ini.ReadInteger(Section, "Count", 0);
  // A negative or absurd count reads as an empty book, and the count is then capped at the number
  // of possible ids.
  if (count < 0 || count > 0x7FFFFFF) count = 0;
  // No more entries than there are ids: a larger count would only ask for ids that cannot exist.
  count = std::min(count, MaxPhoneId);
  std::vector<bool> used(MaxPhoneId, false);  // a book of the largest size loads without quadratic look-ups
  for (int32_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    // An id defaults to its entry's position. An id outside the range, or one already taken, is
    // replaced by NewId, which only sees the entries loaded so far. Marking each id taken keeps
    // the ids unique: with file ids 3, 3, 4, the second entry gets 4, and the third then finds 4
    // taken and gets 5.
    int32_t id = ini.ReadInteger(Section, "Id" + n, i);
    if (!ValidId(id) || used[static_cast<size_t>(id)]) id = NewId();
    // When no id is free, the entry is skipped; NewId has already told the user.
    if (id < 0) continue;
    used[static_cast<size_t>(id)] = true;
    TPhoneNr* entry = CreateEntry(id);
    // A missing name falls back to "unbenannt", a missing number to "".
    entry->Name = ini.ReadString(Section, "Name" + n, "unbenannt");
    entry->Number = ini.ReadString(Section, "Number" + n, "");
  }
  // An empty book keeps SelID at -1.
  if (count <= 0) return;
  SelID = ini.ReadInteger(Section, "SelID", -1);
  // Values up to MaxPhoneId are accepted; a missing key reads as -1 and so also falls back.
  if (SelID < 0 || SelID > MaxPhoneId) {
    // Older files kept the selection under "SelIndex"; it holds an id as well. An id that names
    // no entry only leaves the dialog on its first row.
    SelID = ini.ReadInteger(Section, "SelIndex", -1);
    if (SelID < 0 || SelID > MaxPhoneId) SelID = 0;
  }
}

// Entries are written in list order under keys numbered 0..Count-1, so a deleted entry leaves no
// gap in the numbering while each entry keeps its id; all values are gathered before the file is
// touched.
void TPhoneBook::Save() {
  TIniFile ini(IniFileName);
  std::vector<std::pair<std::string, std::string>> values;
  values.emplace_back("Count", std::to_string(Count()));
  for (int i = 0; i < Count(); ++i) {
    const std::string n = std::to_string(i);
    const TPhoneNr& e = *entries_[static_cast<size_t>(i)];
    values.emplace_back("Name" + n, e.Name);
    values.emplace_back("Number" + n, e.Number);
    values.emplace_back("Id" + n, std::to_string(e.Id));
  }
  values.emplace_back("SelId", std::to_string(SelID));
  // The old list goes with the new one written, or stays.
  ini.Update([&] {
    ini.EraseSection(Section);
    ini.WriteValues(Section, values);
  });
}

int TPhoneBook::Edit() {
  int result = mrCancel;
  {
    // The dialog lives in its own scope, so it is destroyed before the save; changes made in it
    // are already in the book, so Cancel does not undo them.
    auto dialog = std::make_unique<TD27_EdPhoneBook>(Application, this);
    dialog->FillGrid();
    result = dialog->ShowModal();
  }
  Save();
  return result;
}

int TPhoneBook::EditEntry(TPhoneNr* entry) {
  // A null entry gives mrCancel without a dialog. Name and number are copied back only on OK, and
  // nothing is saved here.
  if (!entry) return mrCancel;
  auto dialog = std::make_unique<TD28_EditPhoneNr>(Application);
  dialog->SetEntry(entry->Name, entry->Number);
  if (dialog->ShowModal() != mrOk) return mrCancel;
  entry->Name = dialog->EnteredName;
  entry->Number = dialog->EnteredNumber;
  return mrOk;
}

// ---------------------------------------------------------------------------------------------
// The phone-book dialog

TD27_EdPhoneBook::TD27_EdPhoneBook(TComponent* owner, TPhoneBook* book) : TMultilingualForm2(owner), book_(book) {
  SetName("D27_EdPhoneBook");
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  Keys().Caption(this, "d27_EdPhoneBook");
  SetBounds(0, 0, 440, 300);
  // Mouse moves over the form, the grid and the Cancel button count as user activity.
  OnMouseMove = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };

  TelNrGrid = new TStringGrid(this);
  TelNrGrid->SetName("TelNrGrid");
  TelNrGrid->SetParent(this);
  TelNrGrid->SetBounds(10, 10, 320, 246);
  // Two columns, one fixed title row, and a click selects a whole row.
  TelNrGrid->SetColCount(2);
  TelNrGrid->SetRowCount(2);
  TelNrGrid->SetFixedCols(0);
  TelNrGrid->SetFixedRows(1);
  TelNrGrid->SetOptions(TelNrGrid->Options() | goRowSelect);
  TelNrGrid->SetColWidths(0, 150);
  // The number column takes the rest of the client width after the 150-pixel name column and the
  // grid lines.
  TelNrGrid->SetColWidths(1, TelNrGrid->ClientWidth() - 150 - 2 * TelNrGrid->GridLineWidth());
  // The titles come from translation keys and are set through the callbacks, so the title row
  // follows the form's language.
  Keys().Text(
      TelNrGrid, "Cells[0,0]", [this](const std::string& text) { TelNrGrid->SetCells(0, 0, text); }, "d27_Name");
  Keys().Text(
      TelNrGrid, "Cells[1,0]", [this](const std::string& text) { TelNrGrid->SetCells(1, 0, text); }, "d27_Number");
  TelNrGrid->OnMouseMove = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };

  NewBtn = NewButton(this, "NewBtn", "b_&New", 345, 26);
  ChangeBtn = NewButton(this, "ChangeBtn", "b_Ed&it", 345, 58);
  d27_DeleteBtn = NewButton(this, ("d27_" + std::string("DeleteBtn")).c_str(), "b_&Delete", 345, 90);
  OKBtn = NewButton(this, "OKBtn", "b_&OK", 345, 167);
  CancelBtn = NewButton(this, "CancelBtn", "b_&Cancel", 345, 199);
  // Cancel closes with mrCancel and also answers Esc; OK closes through OKClick.
  CancelBtn->SetModalResult(mrCancel);
  CancelBtn->SetCancel(true);
  HelpBtn = NewButton(this, "HelpBtn", "b_&Help", 345, 231);
  HelpBtn->SetVisible(false);  // no help files are installed
  NewBtn->OnClick = [this](TComponent*) { NewClick(); };
  ChangeBtn->OnClick = [this](TComponent*) { ChangeClick(); };
  d27_DeleteBtn->OnClick = [this](TComponent*) { DeleteClick(); };
  OKBtn->OnClick = [this](TComponent*) { OKClick(); };
  CancelBtn->OnMouseMove = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };
  SetBounds(0, 0, 430, 270);
}

void TD27_EdPhoneBook::FillGrid() {
  // Row 0 holds the column titles; an empty book shows one empty row.
  TelNrGrid->SetRowCount(std::max(book_->Count(), 1) + 1);
  int selected = 0;
  for (int i = 0; i < book_->Count(); ++i) {
    const TPhoneNr* e = book_->Entry(i);
    TelNrGrid->SetCells(0, i + 1, e->Name);
    TelNrGrid->SetCells(1, i + 1, e->Number);
    // When SelID names no entry, the first entry's row stays selected.
    if (e->Id == book_->SelID) selected = i;
  }
  if (book_->Count() == 0) {
    TelNrGrid->SetCells(0, 1, "");
    TelNrGrid->SetCells(1, 1, "");
  }
  TelNrGrid->SetRow(selected + 1);
  // With fewer than 8 rows, or the selection among the first six entries, the grid shows from its
  // top. Otherwise it scrolls so the selected row is the seventh visible one: selected entry 10,
  // on row 11, gives top row 5.
  TelNrGrid->SetTopRow(TelNrGrid->RowCount() < 8 || selected < 6 ? 1 : selected + 1 - 6);
}

// In an empty book the placeholder row maps to index 0, which gives null.
TPhoneNr* TD27_EdPhoneBook::SelectedEntry() const { return book_->Entry(TelNrGrid->Row() - TelNrGrid->FixedRows()); }

void TD27_EdPhoneBook::NewClick() {
  NoteUserActivity();
  // The entry is added before the edit, so the dialog works on a real entry. Cancel deletes it
  // again, which saves the book. When no id is free, the edit is skipped and only the grid is
  // refreshed.
  const int32_t id = book_->AddEntry();
  if (id >= 0) {
    if (book_->EditEntry(book_->EntryById(id)) == mrOk)
      book_->SelID = id;
    else
      book_->DeleteById(id);
  }
  FillGrid();
}

void TD27_EdPhoneBook::ChangeClick() {
  NoteUserActivity();
  TPhoneNr* entry = SelectedEntry();
  if (!entry) return;
  book_->EditEntry(entry);
  // The selection follows the edited entry even when the edit was cancelled.
  book_->SelID = entry->Id;
  FillGrid();
}

void TD27_EdPhoneBook::DeleteClick() {
  NoteUserActivity();
  // The question defaults to No and goes through the message handler when there is one, else
  // through a plain message box.
  const uint16_t answer =
      MsgHandler ? MsgHandler->DoMessage(LoadResString("d27_ConfirmDelTel"), "", TMsgDlgType::mtConfirmation,
                                         mbYes | mbNo, 0, mrNo, true, mkQuestion, mbNo)
                 : static_cast<uint16_t>(MessageDlg(LoadResString("d27_ConfirmDelTel"), TMsgDlgType::mtConfirmation,
                                                    mbYes | mbNo, 0, mbNo));
  const int index = TelNrGrid->Row() - TelNrGrid->FixedRows();
  if (answer != mrYes || !book_->Entry(index)) return;
  // The selection moves to the entry above the deleted one; deleting the first gives -1, which
  // FillGrid shows as the first row.
  book_->SelID = index > 0 ? book_->Entry(index - 1)->Id : -1;
  book_->DeleteAt(index);
  FillGrid();
}

void TD27_EdPhoneBook::OKClick() {
  NoteUserActivity();
  const TPhoneNr* entry = SelectedEntry();
  // An empty book or no selected entry stores -1.
  book_->SelID = book_->Count() == 0 || !entry ? -1 : entry->Id;
  SetModalResult(mrOk);
}

// ---------------------------------------------------------------------------------------------
// The entry dialog

TD28_EditPhoneNr::TD28_EditPhoneNr(TComponent* owner) : TMultilingualForm2(owner) {
  SetName("D28_EditPhoneNr");
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  Keys().Caption(this, "d28_EditPhoneNr");
  OnMouseMove = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };

  Bevel1 = new TBevel(this);
  Bevel1->SetParent(this);
  Bevel1->SetShape(TBevelShape::bsFrame);
  Bevel1->SetBounds(8, 8, 324, 80);
  NameLbl = new TLabel(this);
  NameLbl->SetParent(this);
  NameLbl->SetBounds(20, 24, 80, 14);
  Keys().Caption(NameLbl, "d27_Name");
  NameEdit = new TEdit(this);
  NameEdit->SetParent(this);
  NameEdit->SetBounds(110, 20, 210, 21);
  NumberLbl = new TLabel(this);
  NumberLbl->SetParent(this);
  NumberLbl->SetBounds(20, 56, 80, 14);
  Keys().Caption(NumberLbl, "d27_Number");
  NumberEdit = new TEdit(this);
  NumberEdit->SetParent(this);
  NumberEdit->SetBounds(110, 52, 210, 21);

  // Without the Help button the two others take its side.
  OKBtn = NewButton(this, "OKBtn", "b_&OK", 171, 100);
  CancelBtn = NewButton(this, "CancelBtn", "b_&Cancel", 254, 100);
  CancelBtn->SetModalResult(mrCancel);
  CancelBtn->SetCancel(true);
  // Cancel is the default button, and OK starts disabled, so Enter closes an unchanged entry
  // without taking it.
  CancelBtn->SetDefault(true);
  // Help sits at Cancel's place but stays hidden.
  HelpBtn = NewButton(this, "HelpBtn", "b_&Help", 254, 100);
  HelpBtn->SetVisible(false);  // no help files are installed
  OKBtn->SetEnabled(false);
  OKBtn->OnClick = [this](TComponent*) {
    NoteUserActivity();
    // The texts are copied into EnteredName and EnteredNumber before the dialog closes, for
    // EditEntry to read.
    EnteredName = NameEdit->Text();
    EnteredNumber = NumberEdit->Text();
    SetModalResult(mrOk);
  };
  NameEdit->OnChange = [this](TComponent*) { EditChanged(); };
  NumberEdit->OnChange = [this](TComponent*) { EditChanged(); };
  SetBounds(0, 0, 346, 136);
}

void TD28_EditPhoneNr::SetEntry(const std::string& name, const std::string& number) {
  NameEdit->SetText(name);
  NumberEdit->SetText(number);
  // The buttons are reset after the texts are set, so the dialog starts in its unchanged state
  // whatever the edits' change handlers did.
  OKBtn->SetEnabled(false);
  CancelBtn->SetDefault(true);
}

void TD28_EditPhoneNr::EditChanged() {
  NoteUserActivity();
  // Any change, even one that restores the old text, enables OK and makes it the default button.
  OKBtn->SetEnabled(true);
  OKBtn->SetDefault(true);
}

}  // namespace qv
