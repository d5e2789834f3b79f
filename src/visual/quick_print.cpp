#include "visual/quick_print.h"

#include <filesystem>
#include <system_error>

#include "base/forms/may_overwrite.h"
#include "base/res_string.h"
#include "platform/gui/forms.h"
#include "platform/gui/printers.h"
#include "platform/rtl/format.h"

namespace qv {

bool TQuickPrint::Confirm() {
  file_ = Printer().PdfFile();
  std::error_code ec;
  asked_ = !file_.empty() && std::filesystem::exists(file_, ec);
  return !asked_ || MayOverwrite(file_);
}

void TQuickPrint::Done() const {
  std::error_code ec;
  if (file_.empty() || asked_ || Printer().Aborted() || !std::filesystem::exists(file_, ec)) return;
  MessageDlg(Format(LoadResString("m_PrintedToPdfF"), file_), TMsgDlgType::mtInformation, mbOK);
}

}  // namespace qv
