// The keys of a user who answers the program's boxes from the keyboard: Return on a question whose
// Yes writes over or deletes something answers No, and Escape closes every dialog whose only
// button is OK. The boxes are real; each question is asked by the function that asks it in the
// program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_globals.h"
#include "archive/forms/d52_dossaly_about_box.h"
#include "archive/forms/d61_select_doc_type.h"
#include "base/app_globals.h"
#include "base/archive_hooks.h"
#include "base/forms/msg_handler_dialogs.h"
#include "base/ini_file2.h"
#include "base/msg_handler.h"
#include "base/res_string.h"
#include "comm/forms/phone_book.h"
#include "comm/handler_fixture.h"
#include "devices/dev_class_registry.h"
#include "devices/device.h"
#include "platform/gui/common_dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/grids.h"
#include "platform/gui/printers.h"
#include "platform/gui/std_ctrls.h"
#include "platform/gui/user_input.h"
#include "platform/rtl/date_time.h"
#include "shell/d22_about_box.h"
#include "shell/d72_sel_start_date_time.h"
#include "support/answer_box.h"
#include "support/english_texts.h"
#include "support/modal_driver.h"
#include "support/read_file.h"
#include "support/temp_dir.h"
#include "visual/d35_store_monitor.h"
#include "visual/ddt_monitor.h"
#include "visual/monitor_book.h"
#include "visual/plot_vo.h"
#include "visual/quick_print.h"
#include "visual/selector.h"
#include "visual/vis_fixture.h"

namespace qv {
namespace {

// The program's message handler in a folder of its own, its dialogs the real message boxes.
class TRealBoxes {
public:
  TRealBoxes() : handler_(nullptr, folder_.Path(), folder_.File("quarvel.INI")), saved_(MsgHandler) {
    InitializeGui();
    SetMessageDlgAnswerer(nullptr);
    InstallMsgHandlerDialogs();
    MsgHandler = &handler_;
  }
  ~TRealBoxes() {
    MsgHandler = saved_;
    MsgDialogProc = nullptr;
    ExceptionReportProc = nullptr;
  }
  TRealBoxes(const TRealBoxes&) = delete;
  TRealBoxes& operator=(const TRealBoxes&) = delete;

private:
  test::TempDir folder_;
  TMsgHandler handler_;
  TMsgHandler* saved_;
};

// A page of the monitor book with a plot of one curve.
class TPlotPage : public test::VisFixture {
public:
  TPlotPage() {
    Selector = &selector_;
    VOClassRegistry = &vo_classes_;
    MonitorClassReg = &monitor_classes_;
    vo_classes_.RegisterClass(&DtPlotVOClass);
    monitor_classes_.RegisterClass(&DDTMonitorClass);
    book = new TMonitorBook(form.get());
    book->SetParent(form.get());
    page = book->GetMonitor(0);
    page->InsertVisObj(100, &DtPlotVOClass, plot);
    EXPECT_TRUE(plot && plot->AddGlobChan(data.get(), Chan(2)));
  }
  ~TPlotPage() {
    form.reset();
    MonitorClassReg = nullptr;
    VOClassRegistry = nullptr;
    Selector = nullptr;
  }
  TPlotPage(const TPlotPage&) = delete;
  TPlotPage& operator=(const TPlotPage&) = delete;

  TMonitorBook* book = nullptr;
  TMonitorMan* page = nullptr;
  TVisObj* plot = nullptr;

private:
  TSelector selector_;
  TVOClassRegistry vo_classes_;
  TMonitorClassReg monitor_classes_;
};

// A device tree in a program folder of its own with the logger DL005 in it, whose folder holds a
// data file.
class TDeviceTree {
public:
  TDeviceTree() : saved_exe_(ExePath), saved_registry_(DevClassRegistry) {
    ExePath = home.Path();
    DevClassRegistry = &registry_;
    root.reset(TDevice::CreateFromDir(nullptr, ExePath));
    auto node = TDevice::Create(root.get());
    node->SetId(5);
    node->SetName("Cellar");
    EXPECT_TRUE(node->SetUpDevice());
    logger = node.release();
    home.Write("DL005/KW2601.QVR", "week data");
  }
  ~TDeviceTree() {
    root.reset();
    DevClassRegistry = saved_registry_;
    ExePath = saved_exe_;
  }
  TDeviceTree(const TDeviceTree&) = delete;
  TDeviceTree& operator=(const TDeviceTree&) = delete;
  bool Kept() const { return root->ChildCount() == 1 && home.Read("DL005/KW2601.QVR") == "week data"; }

  test::TempDir home;
  std::unique_ptr<TDevice> root;
  TDevice* logger = nullptr;

private:
  std::string saved_exe_;
  TDevClassRegistry* saved_registry_;
  TDevClassRegistry registry_;
  TArchiveStandIns archive_;
};

// Every question of the logger window whose Yes writes over or deletes something, on its real box:
// Return answers No (Cancel where the box has no No), and what Yes would destroy is kept.
TEST(DialogKeys, ReturnOnAQuestionThatDestroysAnswersNo) {
  struct Question {
    const char* key;            // of the question's text
    std::function<bool()> ask;  // asks it as the program does; true when what Yes destroys is kept
  };
  const Question questions[] = {
      {"m_OverwriteFileF",
       [] {
         // A print without its dialog into the PDF file chosen earlier.
         const TRealBoxes boxes;
         const test::TempDir folder;
         const std::string pdf = folder.File("chosen.pdf");
         folder.Write("chosen.pdf", "%PDF of yesterday");
         Printer().SetOutputFile(pdf);
         // No offers another file; the user takes none.
         SetCommonDialogUser([](TCommonDialog&, TCommonDialogWindow&) { return false; });
         TQuickPrint print;
         const bool printed = print.Confirm();
         SetCommonDialogUser(nullptr);
         Printer().SetOutputFile("");
         return !printed && test::ReadFile(pdf) == "%PDF of yesterday";
       }},
      {"mom_ConfStoreOverride",
       [] {
         const TRealBoxes boxes;
         TPlotPage pages;
         {
           TIniFile2 stored(TMonitorMan::CustomFileName());
           stored.WriteInteger("CustomMonitors", "Count", 1);
           stored.WriteString("CustomMonitors", "Name0", "Hall");
           stored.WriteInteger("CustomMonitors/Monitor0", "DiagramCount", 0);
         }
         const std::string before = test::ReadFile(TMonitorMan::CustomFileName());
         test::TModalDriver user({[](TForm& f) {
           auto& d = test::As<TD35_StoreMonitor>(f);
           UserRetype(d.FNameEdit, "Hall");
           UserClick(d.OKBtn);
         }});
         pages.page->StoreMonMenClick();
         return user.Done() == 1 && test::ReadFile(TMonitorMan::CustomFileName()) == before;
       }},
      {"mom_ConfDelMon",
       [] {
         const TRealBoxes boxes;
         TPlotPage pages;
         TMonitorMan::DeleteMonitor(pages.page, true);
         Application->ProcessMessages();
         return pages.book->GetMonitorCount() == 1 && pages.book->GetMonitor(0) == pages.page;
       }},
      {"vob_ConfDelVObj",
       [] {
         const TRealBoxes boxes;
         TPlotPage pages;
         pages.plot->Delete(true);
         Application->ProcessMessages();
         auto* diagrams = dynamic_cast<TDDTMonitor*>(pages.page);
         return diagrams && diagrams->DiagramList().size() == 1 && !pages.plot->PendingRelease;
       }},
      {"vob_ConfDelChanF",
       [] {
         const TRealBoxes boxes;
         TPlotPage pages;
         pages.plot->DelChanMenuClick(nullptr);
         return pages.plot->GetGlobChanCount() == 1;
       }},
      {"dev_ReallyClearDevice",
       [] {
         const TRealBoxes boxes;
         TDeviceTree tree;
         tree.root->EraseChild(tree.logger, true);
         return tree.Kept();
       }},
      {"dev_OverrBackup",
       [] {
         const TRealBoxes boxes;
         TDeviceTree tree;
         tree.home.Write("DL005BAK/KW2552.QVR", "older backup");
         // The user means to delete the logger, and learns then that its older backup would go.
         const test::TNextBoxAnswer first(tree.home.File("DL005BAK"), "Yes");
         tree.root->EraseChild(tree.logger, true);
         return !first.Asked().empty() && tree.Kept() && tree.home.Read("DL005BAK/KW2552.QVR") == "older backup";
       }},
      {"deh_ConfClearMemF",
       [] {
         sim::SimConfig logger;
         logger.SetKind(5);
         logger.id = 0x2345;
         logger.samples = 5;
         test::HandlerLine line(logger);
         SetMessageDlgAnswerer(nullptr);
         // The question is the real box. On a loaded machine an answer of the paced logger can come
         // after its time-out: the user tries again; the notice that the clearing was cancelled
         // the user reads.
         MsgDialogProc = [](const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int32_t help,
                            TMsgDlgBtn default_button) {
           if (buttons & mbRetry) return static_cast<int>(mrRetry);
           if (type != TMsgDlgType::mtConfirmation) return static_cast<int>(mrOk);
           return MessageDlg(msg, type, buttons, help, default_button);
         };
         size_t before = 0, after = 0;
         line.line.Logger().Inspect([&](const sim::LoggerSim& sim) { before = sim.Memory().size(); });
         const bool cleared = line.handler->ClearMemAnonym(true, true);
         line.line.Logger().Inspect([&](const sim::LoggerSim& sim) { after = sim.Memory().size(); });
         return !cleared && before > 0 && after == before;
       }},
      {"d27_ConfirmDelTel",
       [] {
         const TRealBoxes boxes;
         const test::TempDir folder;
         const std::string saved_ini = IniFileName;
         IniFileName = folder.File("quarvel.INI");
         folder.Write("quarvel.INI",
                      "[TelBook]\r\nCount=1\r\nName0=Cellar\r\nNumber0=0761 1234\r\nId0=5\r\nSelId=5\r\n");
         const TArchiveStandIns archive;
         TPhoneBook book;
         test::TModalDriver user({[](TForm& f) {
           auto& d = test::As<TD27_EdPhoneBook>(f);
           UserClick(d.d27_DeleteBtn);
           UserClick(d.OKBtn);
         }});
         book.Edit();
         const bool kept = user.Done() == 1 && book.Count() == 1 && TPhoneBook().Count() == 1;
         IniFileName = saved_ini;
         return kept;
       }},
  };
  for (const Question& q : questions) {
    SCOPED_TRACE(q.key);
    // Each row's fixtures may bring texts of their own and take them along when they go.
    const test::EnglishTexts texts;
    const std::string text = LoadResString(q.key);
    // The box is told by the text before its first inserted name.
    const test::TNextBoxKey user(text.substr(0, text.find('%')), VK_RETURN, {"No", "Cancel"});
    EXPECT_TRUE(q.ask()) << "what Yes destroys is gone";
    EXPECT_FALSE(user.Asked().empty()) << "no question";
    EXPECT_TRUE(user.Answered()) << "Return left the box open";
  }
}

// Every dialog whose only button is OK, and the name of a new document, shown as the program shows
// them, close on Escape as on the title bar's close button, which goes back: an about box, the
// name of a new document (its Cancel; the name stays as proposed and no document is made), the
// start of a memory read (whose start is then no choice of the user's), an information box.
TEST(DialogKeys, EscapeClosesEveryDialogWhoseOnlyButtonIsOk) {
  const test::EnglishTexts texts;
  const TRealBoxes boxes;
  const TArchiveStandIns archive;
  const test::TempDir folder;
  struct Dialog {
    const char* name;
    std::function<bool()> show;  // shows it modally; true when it ended as closed
  };
  const Dialog dialogs[] = {
      {"logger window's about box",
       [] {
         ShowAboutBox();
         return true;
       }},
      {"archive's about box",
       [] {
         ShowD52DossalyAboutBox();
         return true;
       }},
      {"document name",
       [&] {
         std::string name = "Weekly-20260512";
         return !RunEnterFileName(folder.Path(), name) && name == "Weekly-20260512";
       }},
      {"start of the memory read",
       [] {
         TDateTime start = EncodeDate(2026, 5, 1);
         bool read_all = false;
         return !RunD72SelStartDateTime(start, read_all);
       }},
      {"information box",
       [] {
         ArchiveInfoBox("The files were copied.");
         return true;
       }},
  };
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.name);
    // Escape once the dialog stands with the keyboard's focus; a dialog still open afterwards is
    // closed with its title bar's button, so that the test goes on.
    int escapes = 0;
    TTimer user(nullptr);
    user.SetInterval(5);
    user.OnTimer = [&](TComponent*) {
      TModalWindow top;
      if (!TopModalWindow(top)) return;
      if (top.Form && top.Form->ActiveControl() && !top.Form->ActiveControl()->Focused()) return;
      if (escapes++ == 0) {
        UserKey(VK_ESCAPE);
      } else {
        user.SetEnabled(false);
        UserCloseModalWindow();
      }
    };
    EXPECT_TRUE(d.show());
    EXPECT_EQ(escapes, 1) << "Escape left it open";
  }
}

}  // namespace
}  // namespace qv
