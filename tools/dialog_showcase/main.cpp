// Writes a PNG of each shared dialog and of the common dialogs, for
// looking at them. Usage: dialog_showcase OUTPUT_FOLDER [LOCALE]   (LOCALE e.g. 1031 for German)
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "base/res_string.h"
#include "base/resource_locale.h"
#include "platform/gui/forms.h"
#include "platform/gui/list_ctrls.h"
#include "platform/gui/printers.h"
#include "platform/os/home_folder.h"
#include "platform/rtl/date_time.h"
#include "shell/d12_enter_string.h"
#include "shell/d20_select_dlg.h"
#include "shell/d21_edit_title.h"
#include "shell/d32_insert_dt_range.h"
#include "shell/d43_print_select.h"
#include "shell/d70_sel_date_time.h"
#include "shell/d72_sel_start_date_time.h"
#include "shell/std_dialog_form.h"

namespace qv {
namespace {

// Counts failed image writes from Save and SaveCommon; Run's exit code depends on it.
int failures = 0;

// A failed write is counted and reported on stderr but does not stop the run; the form is hidden
// either way.
void Save(TForm* form, const std::string& file) {
  form->Show();
  Application->ProcessMessages();
  if (!SaveWindowImage(form, file)) {
    std::cerr << "cannot write " << file << "\n";
    ++failures;
  } else {
    std::cout << file << "\n";
  }
  form->Hide();
}

void SaveCommon(TCommonDialog* dialog, const std::string& file) {
  // The hook holds file by reference, which stays valid because Execute runs within this call and
  // the hook is removed before it returns.
  SetCommonDialogUser([&](TCommonDialog&, const TCommonDialogWindow& w) {
    if (!w.SaveImage(file)) {
      std::cerr << "cannot write " << file << "\n";
      ++failures;
    } else {
      std::cout << file << "\n";
    }
    return false;
  });
  dialog->Execute();
  SetCommonDialogUser(nullptr);
}

int Run(const std::string& out, uint32_t locale) {
  std::filesystem::create_directories(out);
  TResourceLanguageSetup setup = DefaultResourceLanguageSetup();
  setup.ModuleFile = ShippedResourceFolder() + "/quarvel";
  SetResourceLanguageSetup(setup);
  // Without a language file for the locale, an error is printed and the run goes on with the texts
  // already in place.
  if (!SetResourceLocale(locale, true)) std::cerr << "no language file for " << locale << "\n";
  InstallCommonDialogTexts();
  const std::string dir = out + "/";

  TD20_SelectDlg d20(nullptr);
  TStringList devices;
  for (const char* t : {"DL001 Cellar", "DL002 Attic", "DL003 Greenhouse north"}) devices.Add(t);
  // Style 1 with the second device chosen; the styles 2, 0 and 3 follow below.
  d20.SetStyle(1);
  d20.SetItems(&devices);
  d20.SetSelIndex(1);
  Save(&d20, dir + "d20_select.png");
  // The port choice: style 2, radio buttons, nothing chosen yet.
  TD20_SelectDlg ports(nullptr);
  TStringList coms;
  for (const char* t : {"COM1", "COM2", "COM9"}) coms.Add(t);
  ports.SetStyle(2);
  ports.SetItems(&coms);
  Save(&ports, dir + "d20_select_radio.png");
  // The drop-down style with its list open, and the multiple choice with two entries chosen.
  TD20_SelectDlg drop(nullptr);
  drop.SetStyle(0);
  drop.SetItems(&devices);
  drop.SetSelIndex(2);
  // The dialog is shown and its messages processed before the list is opened; if the choice
  // control is not a combo box, the shot shows it closed.
  drop.Show();
  Application->ProcessMessages();
  if (auto* combo = dynamic_cast<TCustomComboBox*>(drop.ChoiceControl())) combo->SetDroppedDown(true);
  Save(&drop, dir + "d20_select_combo.png");
  TD20_SelectDlg multi(nullptr);
  multi.SetStyle(3);
  multi.SetItems(&devices);
  // Chooses the first and the third device.
  if (auto* list = dynamic_cast<TCustomListBox*>(multi.ChoiceControl())) {
    list->SetSelected(0, true);
    list->SetSelected(2, true);
  }
  Save(&multi, dir + "d20_select_multi.png");

  TD21_EditTitle d21(nullptr);
  d21.SetStandardTitle("DL001 Cellar: Temperature");
  d21.SetCustomTitle("Cellar, winter");
  Save(&d21, dir + "d21_edit_title.png");

  // A fixed clock at 15:30:45, so the date and time dialogs always show the same moment.
  TFixedClock clock(EncodeDate(2026, 12, 10) + EncodeTime(15, 30, 45, 0));
  TD32_InsertDtRange d32(nullptr, &clock);
  Save(&d32, dir + "d32_insert_dt_range.png");

  TD70_SelDateTime d70(nullptr, &clock);
  Save(&d70, dir + "d70_sel_date_time.png");

  TD72_SelStartDateTime d72(nullptr, &clock);
  // Clears the group box's caption.
  d72.SelGroup->SetText("");
  d72.SetDateTime(EncodeDate(2026, 12, 7));
  Save(&d72, dir + "d72_sel_start_date_time.png");

  TD12_EnterString d12(nullptr);
  d12.SetText(LoadResString("d12_EnterStringCaption"));
  d12.SetMaxLength(20);
  d12.SetEditText("Calibrated 2026-11");
  Save(&d12, dir + "d12_enter_string.png");

  Save(PrintSelectDialog(), dir + "d43_print_select.png");
  // The form made by PrintSelectDialog is freed through the global d43_PrintSelect after its shot.
  delete d43_PrintSelect;

  TStdDialogForm holder(nullptr);
  holder.OpenDialog->InitialDir = dir;
  holder.OpenDialog->Filter = "Data files (*.QVR)|*.qvr|All files|*";
  SaveCommon(holder.OpenDialog, dir + "common_open.png");
  holder.SaveDialog->InitialDir = dir;
  holder.SaveDialog->FileName = "Export1.txt";
  SaveCommon(holder.SaveDialog, dir + "common_save.png");
  SaveCommon(holder.OpenPictureDialog, dir + "common_open_picture.png");
  // The file title is set only for the print dialog's shot and cleared right after.
  Printer().FileTitle = "Hall temperature";  // what a plot of that title prints
  SaveCommon(holder.PrintDialog, dir + "common_print.png");
  Printer().FileTitle.clear();
  SaveCommon(holder.PrinterSetupDialog, dir + "common_printer_setup.png");
  SaveCommon(holder.FontDialog, dir + "common_font.png");
  SaveCommon(holder.ColorDialog, dir + "common_color.png");
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: dialog_showcase OUTPUT_FOLDER [LOCALE]\n";
    return 2;
  }
  qv::InitializeGui(argc, argv);
  // Without a second argument the locale is 0x0409; strtoul reads base 10, and text that is not a
  // number gives 0.
  const uint32_t locale = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 0x0409;
  return qv::Run(argv[1], locale);
}
