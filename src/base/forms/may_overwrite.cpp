/*
 * Asks before a file is written over, but only when the file exists.
 */
#include "base/forms/may_overwrite.h"

#include <filesystem>
#include <system_error>

#include "base/res_string.h"
#include "platform/gui/forms.h"
#include "platform/rtl/format.h"

namespace qv {

bool MayOverwrite(const std::string& file) {
  std::error_code ec;
  // On error this overload of exists reports false, so an unreadable path counts as absent and no
  // question is asked.
  if (!std::filesystem::exists(file, ec)) return true;
  // No is the default button, so pressing Enter does not overwrite.
  return MessageDlg(Format(LoadResString("m_OverwriteFileF"), file), TMsgDlgType::mtConfirmation, mbYes | mbNo, 0,
                    mbNo) == mrYes;
}

}  // namespace qv
