/*
 * Creates a hidden form that owns one of each common dialog (open, save, print, printer setup,
 * open picture, font, colour) as its components, and installs the callback that fills those
 * dialogs with the program's texts. Compile-time checks tie the GUI layer's dialog codes to the
 * text table's dialog kinds, and a few message ids to one another. This makes the cast inside the
 * callback sound, and lets one text serve two ids.
 */
#include "shell/std_dialog_form.h"

#include "base/common_dialog_texts.h"

namespace qv {

// The constructor does not set the global; the destructor clears it only while it still points at
// this form.
TStdDialogForm* StdDialogForm = nullptr;

TStdDialogForm::TStdDialogForm(TComponent* owner) : TForm(owner) {
  SetText("Standard Dialog Form");
  SetVisible(false);
  // The open dialog gets one fixed option set, which includes multi-select, must-exist checks and
  // ofNoChangeDir. The other dialogs keep their defaults.
  OpenDialog = new TOpenDialog(this);
  OpenDialog->Options = ofReadOnly | ofOverwritePrompt | ofNoChangeDir | ofShowHelp | ofNoValidate |
                        ofAllowMultiSelect | ofExtensionDifferent | ofPathMustExist | ofFileMustExist | ofCreatePrompt |
                        ofShareAware | ofNoReadOnlyReturn;
  SaveDialog = new TSaveDialog(this);
  PrintDialog = new TPrintDialog(this);
  PrinterSetupDialog = new TPrinterSetupDialog(this);
  OpenPictureDialog = new TOpenPictureDialog(this);
  FontDialog = new TFontDialog(this);
  ColorDialog = new TColorDialog(this);
}

TStdDialogForm::~TStdDialogForm() {
  if (StdDialogForm == this) StdDialogForm = nullptr;
}

namespace {
// The dialog kinds of the GUI layer are numbered as the table of dialog texts numbers them.
static_assert(static_cast<int>(TCommonDialogCode::cdcOpen) == static_cast<int>(TCommonDialogKind::cdOpen));
static_assert(static_cast<int>(TCommonDialogCode::cdcSave) == static_cast<int>(TCommonDialogKind::cdSave));
static_assert(static_cast<int>(TCommonDialogCode::cdcColor) == static_cast<int>(TCommonDialogKind::cdColor));
static_assert(static_cast<int>(TCommonDialogCode::cdcFont) == static_cast<int>(TCommonDialogKind::cdFont));
static_assert(static_cast<int>(TCommonDialogCode::cdcPrint) == static_cast<int>(TCommonDialogKind::cdPrint));
static_assert(static_cast<int>(TCommonDialogCode::cdcPrinterSetup) ==
              static_cast<int>(TCommonDialogKind::cdPrinterSetup));
// The matching ids let a text stored under one id answer for the other.
static_assert(DlgFolderNotWritableId == PrintFolderMessageId);
static_assert(DlgPdfPrinterId == PrinterSetupPdfEntryId);
static_assert(DlgFolderNotCreatedId == FolderNotCreatedMessageId);
}  // namespace

void InstallCommonDialogTexts() {
  SetCommonDialogTextProc([](TCommonDialogCode code, const TCommonDialogTextSet& set) {
    // The cast is sound only because the static_asserts above keep the two numberings equal.
    const auto kind = static_cast<TCommonDialogKind>(code);
    // File dialogs have no title of their own in the table.
    if (kind == TCommonDialogKind::cdOpen || kind == TCommonDialogKind::cdSave)
      set(DlgTitleId, DefaultFileDialogTitle(kind == TCommonDialogKind::cdSave));
    // The table's texts for the kind are then applied with the default margin unit; the third
    // callback argument is ignored.
    ApplyCommonDialogTexts(kind, TMarginUnit::muDefault, [&](int id, const std::string& text, bool) { set(id, text); });
  });
}

}  // namespace qv
