// Every dialog of the program, built in each shipped language: no two captions that it shows at
// one time share an access letter.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_globals.h"
#include "archive/dy_audit_manager.h"
#include "archive/forms/d51_kiro_document.h"
#include "archive/forms/d52_dossaly_about_box.h"
#include "archive/forms/d53_dossaly_options.h"
#include "archive/forms/d54_edit_document_type.h"
#include "archive/forms/d55_edit_user.h"
#include "archive/forms/d56_edit_group.h"
#include "archive/forms/d57_logon.h"
#include "archive/forms/d59_admin_user.h"
#include "archive/forms/d60_show_log.h"
#include "archive/forms/d61_select_doc_type.h"
#include "archive/forms/d65_edit_email.h"
#include "archive/forms/d66_sig_reason.h"
#include "archive/forms/d68_print_user_data.h"
#include "archive/forms/select_channels_dialog.h"
#include "archive/send_mail.h"
#include "base/app_globals.h"
#include "base/forms/d23_edit_prot_options.h"
#include "base/forms/iv_select_resource_language_dialog.h"
#include "base/language_file.h"
#include "base/res_string.h"
#include "comm/forms/phone_book.h"
#include "datastore/forms/chan_frame.h"
#include "devices/editor_fixture.h"
#include "devices/forms/d38_tv10_edit_sens.h"
#include "platform/gui/color_dialog.h"
#include "platform/gui/common_dialogs.h"
#include "platform/gui/outline.h"
#include "platform/rtl/date_time.h"
#include "serial/forms/com_select_form.h"
#include "shell/d12_enter_string.h"
#include "shell/d20_select_dlg.h"
#include "shell/d21_edit_title.h"
#include "shell/d22_about_box.h"
#include "shell/d31_explorer.h"
#include "shell/d32_insert_dt_range.h"
#include "shell/d42_export.h"
#include "shell/d43_print_select.h"
#include "shell/d70_sel_date_time.h"
#include "shell/d71_print_info.h"
#include "shell/d72_sel_start_date_time.h"
#include "shell/process_window.h"
#include "shell/std_dialog_form.h"
#include "support/access_letters.h"
#include "support/cut_texts.h"
#include "support/temp_dir.h"
#include "visual/d25_edit_plot_chan.h"
#include "visual/d26_y_range_dlg.h"
#include "visual/d29_sel_glob_chan.h"
#include "visual/d30_ed_auto_mon.h"
#include "visual/d34_edit_layout.h"
#include "visual/d35_store_monitor.h"
#include "visual/d39_retrieve_tbl_col.h"
#include "visual/d40_retrieve_obj.h"
#include "visual/d41_setup_gl_chans.h"
#include "visual/d44_select_diagrams.h"

namespace qv {
namespace {

class AccessLetters : public ::testing::Test {
protected:
  // InitializeGui runs before any form is built. The settings file and the archive data path point
  // into the temporary folder, so dialogs that read or write settings touch only that folder.
  AccessLetters() {
    InitializeGui();
    saved_ini_ = IniFileName;
    IniFileName = folder_.File("quarvel.INI");
    saved_data_ = ArchiveDataPath;
    ArchiveDataPath = folder_.Path();
  }
  // Clears the language texts and restores both globals, so that later tests see the program's
  // defaults.
  ~AccessLetters() override {
    SetLanguageTexts(nullptr);
    IniFileName = saved_ini_;
    ArchiveDataPath = saved_data_;
  }
  // Loads res/quarvel.<extension> from the source tree and installs it, so that dialogs built
  // afterwards take their captions from that language.
  static void UseLanguage(const std::string& extension) {
    auto texts = TLanguageTexts::Load(std::string(QV_SOURCE_DIR) + "/res/quarvel." + extension);
    ASSERT_TRUE(texts) << extension;
    SetLanguageTexts(std::make_shared<const TLanguageTexts>(std::move(*texts)));
  }

  // Declared before the saved strings, and fully built before the constructor body asks it for
  // paths.
  test::TempDir folder_;
  std::string saved_ini_, saved_data_;
};

// Each dialog as the program opens it; those that the program shows in more than one way, in
// each of them.
class ProgramDialogs {
public:
  using Make = std::function<std::unique_ptr<TForm>()>;
  // Copying is deleted because the [&] lambdas capture this. A copy's lambdas would still use the
  // original's clock, trail, mail and book.
  ProgramDialogs() = default;
  ProgramDialogs(const ProgramDialogs&) = delete;
  ProgramDialogs& operator=(const ProgramDialogs&) = delete;
  const std::vector<std::pair<std::string, Make>>& All() const { return dialogs_; }

private:
  // A fixed clock makes dialogs that show the current time build the same on every run.
  TFixedClock clock{EncodeDate(2026, 12, 9)};
  // The clock is declared before trail, so it exists when trail is constructed from it.
  TDY_AuditManager trail{clock};
  TSendMail mail;
  TPhoneBook book;
  // Each entry is a factory. Every call builds a fresh dialog, so it picks up the language
  // installed at that moment.
  const std::vector<std::pair<std::string, Make>> dialogs_ = {
      {"protocol options", [] { return std::make_unique<TD23_EditProtOptions>(nullptr); }},
      {"language", [] { return std::make_unique<TIvSelectResourceLanguageDialog>(nullptr); }},
      {"port", [] { return std::make_unique<TComSelectForm>(nullptr); }},
      {"phone book", [&] { return std::make_unique<TD27_EdPhoneBook>(nullptr, &book); }},
      {"phone number", [] { return std::make_unique<TD28_EditPhoneNr>(nullptr); }},
      {"sensor change", [] { return std::make_unique<TD38_Tv10EditSens>(nullptr); }},
      {"enter text", [] { return std::make_unique<TD12_EnterString>(nullptr); }},
      {"selection, list",
       [] {
         auto d = std::make_unique<TD20_SelectDlg>(nullptr);
         // The selection dialog has two styles, 0 and 1. Each gets its own entry because each
         // shows a different set of controls.
         d->SetStyle(0);
         return d;
       }},
      {"selection, buttons",
       [] {
         auto d = std::make_unique<TD20_SelectDlg>(nullptr);
         d->SetStyle(1);
         return d;
       }},
      {"title", [] { return std::make_unique<TD21_EditTitle>(nullptr); }},
      {"about", [] { return std::make_unique<TD22_AboutBox>(nullptr); }},
      {"explorer", [] { return std::make_unique<TD31_Explorer>(nullptr, nullptr); }},
      {"time range", [&] { return std::make_unique<TD32_InsertDtRange>(nullptr, &clock); }},
      {"export", [] { return std::make_unique<TD42_Export>(nullptr); }},
      {"export, last page",
       [] {
         auto d = std::make_unique<TD42_Export>(nullptr);
         // Showing the last page puts that page's captions among those shown at one time.
         d->ShowPage(TD42_Export::PageCount - 1);
         return d;
       }},
      {"print selection", [] { return std::make_unique<Td43_PrintSelect>(nullptr); }},
      {"date and time", [&] { return std::make_unique<TD70_SelDateTime>(nullptr, &clock); }},
      {"print information", [] { return std::make_unique<TD71_PrintInfo>(nullptr); }},
      {"start time", [&] { return std::make_unique<TD72_SelStartDateTime>(nullptr, &clock); }},
      {"progress", [] { return std::make_unique<TProcessWindow>(nullptr); }},
      {"plot channel", [] { return std::make_unique<TD25_EditPlotChan>(nullptr); }},
      {"value range", [] { return std::make_unique<TD26_YRangeDlg>(nullptr); }},
      {"global channel", [] { return std::make_unique<TD29_SelGlobChan>(nullptr); }},
      {"automatic monitor", [] { return std::make_unique<TD30_EdAutoMon>(nullptr); }},
      {"layout", [] { return std::make_unique<TD34_EditLayout>(nullptr); }},
      {"store monitor", [] { return std::make_unique<TD35_StoreMonitor>(nullptr); }},
      {"retrieve column", [] { return std::make_unique<TD39_RetrieveTblCol>(nullptr); }},
      {"retrieve object", [] { return std::make_unique<TD40_RetrieveObj>(nullptr); }},
      {"column set-up", [] { return std::make_unique<TD41_SetupGlChans>(nullptr); }},
      {"document channels",
       [] {
         auto d = std::make_unique<TD41_SetupGlChans>(nullptr);
         // SetUpSelectChannelsDialog reshapes the column set-up dialog into its document-channels
         // form, which has captions of its own.
         SetUpSelectChannelsDialog(*d);
         return d;
       }},
      {"diagrams", [] { return std::make_unique<TD44_SelectDiagrams>(nullptr); }},
      {"document", [] { return std::make_unique<TD51_KiroDocument>(nullptr); }},
      {"archive about", [] { return std::make_unique<TD52_DossalyAboutBox>(nullptr); }},
      {"archive options", [] { return std::make_unique<TD53_DossalyOptions>(nullptr); }},
      {"document type", [] { return std::make_unique<TD54_EditDocumentType>(nullptr); }},
      {"user", [] { return std::make_unique<TD55_EditUser>(nullptr); }},
      {"group", [] { return std::make_unique<TD56_EditGroup>(nullptr); }},
      {"log-on", [] { return std::make_unique<TD57_Logon>(nullptr); }},
      {"groups", [] { return std::make_unique<TD58_AdminGroup>(nullptr); }},
      {"users", [] { return std::make_unique<TD59_AdminUser>(nullptr); }},
      {"audit trail", [&] { return std::make_unique<TD60_ShowLog>(nullptr, trail, &clock); }},
      {"document types", [] { return std::make_unique<TD61_SelectDocType>(nullptr); }},
      {"table", [] { return std::make_unique<TD62_EditTable>(nullptr); }},
      {"document type channels", [] { return std::make_unique<TD63_EditDYChannels>(nullptr); }},
      {"diagram", [] { return std::make_unique<TD64_EditDiagram>(nullptr); }},
      {"e-mail", [&] { return std::make_unique<TD65_EditEmail>(nullptr, mail); }},
      {"signature reason", [] { return std::make_unique<TD66_SigReason>(nullptr); }},
      {"file name", [] { return std::make_unique<TD67_EnterFileName>(nullptr); }},
      {"print user", [] { return std::make_unique<TD68_PrintUserData>(nullptr); }},
  };
};

TEST_F(AccessLetters, NoTwoCaptionsOfADialogShareALetter) {
  // The dialog set is built once and reused for both languages. Only the installed texts change
  // between them.
  const ProgramDialogs dialogs;
  for (const char* language : {"ENU", "DEU"}) {
    UseLanguage(language);
    std::vector<std::string> clashes;
    for (const auto& [name, make] : dialogs.All()) {
      // The dialog is built after UseLanguage, so its captions are in the current language.
      const std::unique_ptr<TForm> dialog = make();
      test::AddFormLetterClashes(dialog.get(), name, clashes);
      // A window's title is no menu entry: it shows neither an access mark nor the dots that
      // promise a dialog.
      const std::string& title = dialog->Caption();
      // Each title must have no access mark and must not end in "...".
      EXPECT_TRUE(test::AccessLetter(title).empty() && !title.ends_with("..."))
          << language << " " << name << ": " << title;
    }
    // All clashes of one language are reported together, prefixed by the language.
    EXPECT_TRUE(clashes.empty()) << language << test::ClashLines(clashes);
  }
}

// Each dialog in each language: every caption fits its control, and every list item that the
// user could not otherwise read fits its list.
TEST_F(AccessLetters, EveryCaptionOfADialogFitsItsControl) {
  const ProgramDialogs dialogs;
  for (const char* language : {"ENU", "DEU"}) {
    UseLanguage(language);
    std::vector<std::string> cuts;
    // The temporary dialog lives until AddCutTexts returns.
    for (const auto& [name, make] : dialogs.All()) test::AddCutTexts(make().get(), name, cuts);
    EXPECT_TRUE(cuts.empty()) << language << test::ClashLines(cuts);
  }
}

// The common dialogs in each language, the toolkit's own texts in that language too: no two of
// their controls share a letter and every shown text has its room, also once the print dialog's
// options are unfolded (its button writes its text anew then, and the part it shows needs more
// room than the folded dialog had).
TEST_F(AccessLetters, CommonDialogsKeepTheirLettersDistinctAndTheirTextsWhole) {
  // Gives the common dialogs the program's texts. SetCommonDialogTextProc(nullptr) below undoes
  // this.
  InstallCommonDialogTexts();
  std::vector<std::string> clashes;
  // Counts the ">>" buttons that unfolded a dialog across both languages and all six dialogs.
  int unfolded = 0;
  // The callback is installed once, so the label it uses comes from this variable, which the loop
  // sets before each Execute.
  std::string where;
  std::vector<std::string> cut;
  const auto add_cut = [&](const TCommonDialogWindow& window, const std::string& at) {
    for (const std::string& text : window.CutTexts()) cut.push_back(at + ": \"" + text + "\"");
  };
  // Called with the open window when a common dialog executes. It checks the window as shown, then
  // presses each text ending in ">>" and checks again.
  SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow& window) {
    test::AddLetterClashes(window.AccessTexts(), where, clashes);
    add_cut(window, where);
    for (const std::string& text : window.Texts())
      if (text.ends_with(">>") && window.PressButton(text)) {
        ++unfolded;
        test::AddLetterClashes(window.AccessTexts(), where + ", unfolded", clashes);
        add_cut(window, where + ", unfolded");
      }
    return false;
  });
  // Each pair sets the program's language and the toolkit's language together, so both kinds of
  // text appear side by side.
  for (const auto& [language, toolkit] : {std::pair{"ENU", "en"}, std::pair{"DEU", "de"}}) {
    UseLanguage(language);
    ASSERT_TRUE(SetToolkitLanguage(toolkit));
    const std::vector<std::pair<std::string, std::function<std::unique_ptr<TCommonDialog>()>>> dialogs = {
        {"print", [] { return std::make_unique<TPrintDialog>(nullptr); }},
        {"printer set-up", [] { return std::make_unique<TPrinterSetupDialog>(nullptr); }},
        {"open", [] { return std::make_unique<TOpenDialog>(nullptr); }},
        {"save", [] { return std::make_unique<TSaveDialog>(nullptr); }},
        {"font", [] { return std::make_unique<TFontDialog>(nullptr); }},
        {"colour", [] { return std::make_unique<TColorDialog>(nullptr); }},
    };
    for (const auto& [name, make] : dialogs) {
      where = std::string(language) + " " + name;
      // Execute is what invokes the callback installed above.
      make()->Execute();
    }
  }
  // All three hooks are reset, so that later tests run common dialogs without them.
  SetCommonDialogUser(nullptr);
  SetCommonDialogTextProc(nullptr);
  SetToolkitLanguage("");
  // Exactly two unfoldings across both languages.
  EXPECT_EQ(unfolded, 2);
  EXPECT_TRUE(clashes.empty()) << test::ClashLines(clashes);
  EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
}

// The explorer with the editor of each element of a tree with loggers of every kind, their
// slots and channels, in each language.
class AccessLettersOfEditors : public test::LoggerEditorFixture {
protected:
  // The tree holds a device and one logger of each kind, 5, 6 and 7, with their slots and
  // channels. For each language, every outline node is selected in turn, so that its editor is
  // shown when visit runs.
  void ForEachEditor(const std::function<void(TD31_Explorer&, const std::string& where)>& visit) {
    InstallChanEditor();
    auto root = LoadRoot();
    AddDevice(root.get(), "Cellar");
    ReadLogger(root.get(), 5, test::kKind5);
    ReadLogger(root.get(), 6, test::kKind6);
    ReadLogger(root.get(), 7, test::kKind7);
    for (const char* language : {"ENU", "DEU"}) {
      auto texts = TLanguageTexts::Load(std::string(QV_SOURCE_DIR) + "/res/quarvel." + language);
      ASSERT_TRUE(texts) << language;
      SetLanguageTexts(std::make_shared<const TLanguageTexts>(std::move(*texts)));
      TD31_Explorer explorer(nullptr, root.get());
      // More than ten nodes shows that the loggers were read into the tree before any editor is
      // visited.
      ASSERT_GT(explorer.Outline->ItemCount(), 10);
      // Outline items are numbered from 1 to ItemCount inclusive.
      for (int i = 1; i <= explorer.Outline->ItemCount(); ++i) {
        explorer.SelectElement(static_cast<TExplElement*>(explorer.Outline->NodeData(i)));
        visit(explorer, std::string(language) + " explorer on " + explorer.Outline->NodeText(i));
      }
      // The selection is cleared before the explorer of this language is destroyed.
      explorer.SelectElement(nullptr);
    }
    // Clears the texts so that the fixture's later tests start without a language.
    SetLanguageTexts(nullptr);
  }
};

TEST_F(AccessLettersOfEditors, NoTwoCaptionsOfTheExplorerShareALetter) {
  std::vector<std::string> clashes;
  ForEachEditor([&](TD31_Explorer& explorer, const std::string& where) {
    // Checks the whole explorer, with the editor of the selected node in place.
    test::AddFormLetterClashes(&explorer, where, clashes);
  });
  EXPECT_TRUE(clashes.empty()) << test::ClashLines(clashes);
}

TEST_F(AccessLettersOfEditors, EveryCaptionOfTheExplorerFitsItsControl) {
  std::vector<std::string> cuts;
  ForEachEditor([&](TD31_Explorer& explorer, const std::string& where) { test::AddCutTexts(&explorer, where, cuts); });
  EXPECT_TRUE(cuts.empty()) << test::ClashLines(cuts);
}

}  // namespace
}  // namespace qv
