#include "visual/quick_print.h"

#include <filesystem>
#include <system_error>

#include "base/forms/may_overwrite.h"
#include "base/res_string.h"
#include "platform/gui/common_dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/printers.h"
#include "platform/rtl/format.h"

namespace qv {

bool TQuickPrint::Confirm() {
  TPrinter& printer = Printer();
  file_ = printer.PdfFile();
  // The file the user chose for an earlier print is no name for this one.
  if (!file_.empty() && printer.OutputFileChosen()) {
    file_ = printer.ProposedPdfFile();
    printer.ChooseOutputFile(file_);
  }
  std::error_code ec;
  asked_ = !file_.empty() && std::filesystem::exists(file_, ec);
  if (!asked_ || MayOverwrite(file_)) return true;
  // No keeps that file: the print goes into another one that the user chooses, or nowhere.
  TSaveDialog dialog(nullptr);
  dialog.Title = LoadResString("Print to File (PDF)");
  dialog.Filter = "PDF (*.pdf)|*.pdf";
  dialog.DefaultExt = "pdf";
  dialog.FileName = file_;
  dialog.InitialDir = std::filesystem::path(file_).parent_path().string();
  if (!dialog.Execute() || dialog.FileName.empty()) return false;
  file_ = dialog.FileName;
  printer.ChooseOutputFile(file_);
  return true;
}

void TQuickPrint::Done() const {
  std::error_code ec;
  if (file_.empty() || asked_ || Printer().Aborted() || !std::filesystem::exists(file_, ec)) return;
  MessageDlg(Format(LoadResString("m_PrintedToPdfF"), file_), TMsgDlgType::mtInformation, mbOK);
}

}  // namespace qv
