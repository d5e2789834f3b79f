#include "platform/gui/common_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/gui/forms.h"
#include "platform/gui/printers.h"
#include "support/answer_box.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

// A save dialog and the print dialog give a file that exists only after asking, whose No keeps
// the dialog open; a caller that refuses such a file with its own message leaves the question out.
TEST(CommonDialogs, AFileThatExistsIsGivenOnlyAfterAsking) {
  InitializeGui();
  SetToolkitLanguage("");  // the toolkit's own question in English
  test::TempDir dir;
  dir.Write("old.pdf", "old");
  const std::string file = dir.File("old.pdf");
  // Shows the dialog with the file chosen and presses its OK; whether the dialog accepted.
  const auto save = [&](bool prompt) {
    TSaveDialog dialog(nullptr);
    if (!prompt) dialog.Options &= ~ofOverwritePrompt;
    dialog.FileName = file;
    SetCommonDialogUser([](TCommonDialog&, TCommonDialogWindow& window) { return window.PressOk(); });
    const bool accepted = dialog.Execute();
    EXPECT_EQ(accepted ? dialog.FileName : file, file);
    return accepted;
  };
  const auto print = [&] {
    TPrintDialog dialog(nullptr);
    SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow& window) {
      EXPECT_TRUE(window.SetPrintFile(file));
      return window.PressOk();
    });
    const bool accepted = dialog.Execute();
    EXPECT_EQ(Printer().OutputFile() == file, accepted);
    Printer().SetOutputFile("");
    return accepted;
  };
  struct Case {
    const char* what;
    std::function<bool()> run;
    const char* answer;
    bool asked;
  } cases[] = {
      {"save", [&] { return save(true); }, "No", true},
      {"save", [&] { return save(true); }, "Yes", true},
      {"save, refused by its caller", [&] { return save(false); }, "No", false},
      {"print to a file", print, "No", true},
      {"print to a file", print, "Yes", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + c.answer);
    const test::TNextBoxAnswer answer("old.pdf", c.answer);
    const bool accepted = c.run();
    SetCommonDialogUser(nullptr);
    EXPECT_EQ(!answer.Asked().empty(), c.asked) << answer.Asked();
    EXPECT_EQ(accepted, std::string(c.answer) == "Yes" || !c.asked);
    EXPECT_EQ(dir.Read("old.pdf"), "old");
  }
}

}  // namespace
}  // namespace qv
