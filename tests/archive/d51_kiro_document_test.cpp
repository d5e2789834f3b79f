#include "archive/forms/d51_kiro_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "archive/archive_start.h"
#include "archive/dy_crypt.h"
#include "archive/dy_data_import.h"
#include "archive/dy_document_file.h"
#include "archive/dy_user_manager.h"
#include "archive/forms/aligned_string_grid.h"
#include "archive/forms/d66_sig_reason.h"
#include "archive_test_support.h"
#include "base/app_globals.h"
#include "base/dt_stamp.h"
#include "base/res_string.h"
#include "crypto/external_tool.h"
#include "crypto/rsa_cryptography.h"
#include "datastore/channel.h"
#include "datastore/channels.h"
#include "datastore/kw_data.h"
#include "devices/db_shell.h"
#include "devices/device.h"
#include "platform/gui/common_dialogs.h"
#include "platform/gui/menus.h"
#include "platform/gui/printers.h"
#include "platform/gui/scroll_box.h"
#include "platform/gui/std_ctrls.h"
#include "platform/gui/user_input.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/format_settings.h"
#include "shell/d32_insert_dt_range.h"
#include "base/language_file.h"
#include "base/locale_helpers.h"
#include "support/file_size_limit.h"
#include "support/pdf_text.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

using K = TDY_AuditEventKind;

constexpr double kMissing = -1.501e38;

std::unique_ptr<TDY_Channel> Channel(int32_t logger, int32_t id, const std::string& name, const std::string& unit,
                                     double alarm_min, double alarm_max) {
  auto c = std::make_unique<TDY_Channel>();
  c->Device->LoggerID = logger;
  c->Device->DeviceName = "Cold room " + std::to_string(logger);
  c->Device->DeviceSName = "CR" + std::to_string(logger);
  c->ChannelID = id;
  c->ChannelName = name;
  c->Unit = unit;
  c->Decimals = 1;
  c->AlarmMin = alarm_min;
  c->AlarmMax = alarm_max;
  c->ChannelMin = -40;
  c->ChannelMax = 100;
  c->Color = 0x0000FF;
  return c;
}

// A document as a new one is built: the header, two channels of logger 7, the six sections, a
// diagram and a table of both channels, and `rows` minutes of data of both.
void FillDocument(TD51_KiroDocument& w, int rows, bool landscape_tables = true) {
  TDY_DocInfo& info = w.Content->DocInfo;
  info.Title = "Cold store report";
  info.Name = "report";
  info.FileName = "report.xml";
  info.TypeName = "Weekly";
  info.CreateUser = info.User = "anna";
  info.CreationDate = EncodeDate(2024, 5, 6);
  info.Width = 21000;
  info.Height = 29700;
  info.TopMargin = info.BottomMargin = info.LeftMargin = info.RightMargin = 2000;
  w.Content->Channels.Add(Channel(7, 1, "Temperature", "C", 2, 8));
  w.Content->Channels.Add(Channel(7, 2, "Humidity", "%rH", 30, 70));
  w.AddChapter("Document", 0, false);
  w.AddDocElement(TDY_ElementKind::DocInfo, 0);
  w.AddChapter("Signatures", 0, false);
  w.AddDocElement(TDY_ElementKind::SigInfo, 0);
  w.AddChapter("Devices", 0, false);
  w.AddDocElement(TDY_ElementKind::DeviceInfo, 0);
  w.AddChapter("Audit", 0, false);
  w.AddDocElement(TDY_ElementKind::AuditLog, 0);
  w.AddChapter("Diagrams", 0, true);
  w.AddDocElement(TDY_ElementKind::Diagram, 0);
  w.AddChapter("Tables", landscape_tables ? 1 : 0, true);
  w.AddDocElement(TDY_ElementKind::Table, 0);
  auto diagram = std::make_unique<TDY_Diagram>();
  diagram->Name = "Climate";
  CopyChannelList(w.Content->Channels, diagram->Channels);
  w.Content->Diagrams.Add(std::move(diagram));
  auto table = std::make_unique<TDY_Table>();
  table->Name = "Values";
  CopyChannelList(w.Content->Channels, table->Channels);
  w.Content->Tables.Add(std::move(table));
  const TDateTime start = EncodeDate(2024, 5, 1);
  for (int i = 0; i < rows; ++i) {
    w.Content->Data.Add({7, 1, start + i / 1440.0, 4.0 + i % 5});
    w.Content->Data.Add({7, 2, start + i / 1440.0, 50.0 + i % 7});
  }
  info.DataStartDate = w.Content->Data.FirstTime();
  info.DataEndDate = w.Content->Data.LastTime();
}

// Where the print puts a page's pixels in the PDF: scaled to the printer's page as the print
// scales it, placed where the print writes the document's name above the page.
struct TPrintedPage {
  double Scale = 1;
  double Points = 1;  // per printer pixel
  double X0 = 0, Y0 = 0;
  int Sx(int v) const { return static_cast<int>(v * Scale); }
  double X(int printer_x) const { return X0 + printer_x * Points; }
  double Y(int printer_y) const { return Y0 + printer_y * Points; }
};

std::optional<TPrintedPage> PrintedPage(const TDY_Page& model, const test::TPdfPage& pdf, int ppi) {
  const TPrinterOrientation orientation = Printer().Orientation();
  Printer().SetPixelsPerInch(ppi);
  Printer().SetOrientation(model.Orientation == 1 ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait);
  TPrintedPage printed;
  printed.Scale = std::min(static_cast<double>(Printer().PageWidth()) / model.Width,
                           static_cast<double>(Printer().PageHeight()) / model.Height);
  Printer().SetPixelsPerInch(300);
  Printer().SetOrientation(orientation);
  printed.Points = 72.0 / ppi;
  const TDY_PageLabel* name = model.FindLabel("DocName");
  const test::TPdfWord* name_word = nullptr;
  for (const test::TPdfWord& word : pdf.Words)
    if (word.Text == name->Text && (!name_word || word.Top < name_word->Top)) name_word = &word;
  if (!name_word) return std::nullopt;
  printed.X0 = name_word->Left - printed.Sx(name->Left) * printed.Points;
  printed.Y0 = name_word->Top - printed.Sx(name->Top) * printed.Points;
  return printed;
}

// The words of a cell's text, as a reader finds them.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char ch : text + " ")
    if (ch == ' ' || ch == '\r' || ch == '\n') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += ch;
    }
  return words;
}

// A text without its blanks and line breaks: what stays of it however it is wrapped.
std::string Squeezed(const std::string& text) {
  std::string s;
  for (const std::string& word : Words(text)) s += word;
  return s;
}

std::vector<TDY_AuditEvent> TrailEvents() {
  std::vector<TDY_AuditEvent> events;
  for (const std::string& line : ReadAuditFileLines(ArchiveDataPath + "AuditLog.dat")) {
    TDY_AuditEvent event;
    if (ParseAuditLine(ArchiveCrypt().Decrypt(line), event)) events.push_back(event);
  }
  return events;
}

std::vector<int> Kinds(const std::vector<TDY_AuditEvent>& events, size_t from = 0) {
  std::vector<int> kinds;
  for (size_t i = from; i < events.size(); ++i) kinds.push_back(static_cast<int>(events[i].Kind));
  return kinds;
}

class DocumentWindow : public ::testing::Test {
protected:
  DocumentWindow() {
    InitializeGui();
    PwdOnSign = false;
    UsersFile = folder.File("Users.dat");
    AuditTrail = &trail;
    InstallAuditService(&trail);
    manager.AddDefaultGroups();
    manager.AddUser(User(1, "anna", 1));
    manager.AddUser(User(2, "rita", 3));  // a reader: no rights
    static TDY_User keys = [this] {
      TDY_User u;
      manager.GenerateKeysFor(u);
      return u;
    }();
    for (int i = 0; i < manager.UserCount(); ++i) {
      manager.User(i).RSAPrivateKey = keys.RSAPrivateKey;
      manager.User(i).RSAPublicKey = keys.RSAPublicKey;
    }
    manager.SetCurrentUser("anna");
    UserManager = &manager;
    SignerStoredPublicKey = [this](const std::string& name) {
      std::string key;
      manager.FindUserPublicKey(name, key);
      return key;
    };
    DocumentPageNumText = [this](const std::string& text) { page_num = text; };
  }
  ~DocumentWindow() override {
    DocumentPageNumText = nullptr;
    SignerStoredPublicKey = nullptr;
    UserManager = nullptr;
    InstallAuditService(nullptr);
    AuditTrail = nullptr;
    Application->OnIdle = nullptr;
  }
  static TDY_User User(int32_t id, const std::string& name, int32_t group) {
    TDY_User u;
    u.UserID = id;
    u.UserName = name;
    u.FirstName = "Anna";
    u.SurName = "Berg";
    u.Company = "Cold Co";
    u.Email = "a@b.c";
    u.GroupID = group;
    return u;
  }

  // A new document saved to file (unsigned).
  std::string SavedDocument(int rows = 20, const std::string& name = "report.xml") {
    const std::string file = folder.File(name);
    TD51_KiroDocument w(nullptr);
    FillDocument(w, rows);
    w.Content->DocInfo.FileName = name;
    w.FileName = file;
    w.SetModified(true);
    w.SaveDocument();
    EXPECT_FALSE(w.Modified);
    return file;
  }

  // The words of each page of the document printed to a PDF file at that resolution.
  std::vector<test::TPdfPage> PrintedWords(TD51_KiroDocument& w, const std::string& name, int ppi) {
    const std::string pdf = folder.File(name);
    const TPrinterOrientation orientation = Printer().Orientation();
    Printer().SetOutputFile(pdf);
    Printer().SetPixelsPerInch(ppi);
    SetCommonDialogUser([](TCommonDialog&, TCommonDialogWindow&) { return true; });
    w.PrintDoc();
    SetCommonDialogUser(nullptr);
    Printer().SetOutputFile("");
    Printer().SetPixelsPerInch(300);
    Printer().SetOrientation(orientation);
    return test::PdfWords(pdf);
  }

  // Signs through the reason dialog, choosing the reason item by a click.
  void Sign(TD51_KiroDocument& w, int reason) {
    bool acted = false;
    Application->OnIdle = [&](TComponent*, bool& done) {
      done = true;
      TModalWindow top;
      if (acted || !TopModalWindow(top) || !top.Form) return;
      auto* dialog = dynamic_cast<TD66_SigReason*>(top.Form);
      if (!dialog) return;
      acted = true;
      UserClick(dialog->SelectReasonRadioGroup->Button(reason));
      UserClick(dialog->OkButton);
      done = false;  // the modal loop looks at its result again before it waits
    };
    w.SignDocument();
    Application->OnIdle = nullptr;
    EXPECT_TRUE(acted);
  }

  TArchiveTestFolder folder;
  TCapturedBoxes boxes;
  TDY_AuditManager trail;
  TDY_UserManager manager;
  std::string page_num;
};

// Created, saved, opened, signed and opened again: each open verifies what the save wrote, and
// the trail holds each save and the signature, with the current user, only after the write.
TEST_F(DocumentWindow, CreateSaveSignOpenVerify) {
  const std::string file = SavedDocument();
  EXPECT_EQ(Kinds(TrailEvents()), (std::vector<int>{25}));
  EXPECT_EQ(TrailEvents()[0].UserID, 1);
  EXPECT_EQ(TrailEvents()[0].Subject, "report.xml");

  TD51_KiroDocument w(nullptr);
  ASSERT_TRUE(w.LoadDocument(file));
  EXPECT_TRUE(w.Valid);
  EXPECT_FALSE(w.Signed);
  EXPECT_FALSE(w.Modified);
  EXPECT_EQ(w.Text(), "report");
  EXPECT_EQ(w.Content->Data.Count(), 40);
  // The document lists its own save.
  ASSERT_GE(w.Content->AuditLog.Count(), 1);
  EXPECT_EQ(w.Content->AuditLog.Get(w.Content->AuditLog.Count() - 1).Kind, K::DocumentSaved);

  Sign(w, 3);
  EXPECT_TRUE(w.Signed);
  EXPECT_TRUE(w.SignatureValid);
  EXPECT_FALSE(w.Modified);
  EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts[0];
  // The second save records the change, the save and the approval, in that order.
  EXPECT_EQ(Kinds(TrailEvents(), 1), (std::vector<int>{30, 24, 25}));

  TD51_KiroDocument again(nullptr);
  ASSERT_TRUE(again.LoadDocument(file));
  EXPECT_TRUE(again.Valid);
  EXPECT_TRUE(again.Signed);
  EXPECT_TRUE(again.SignatureValid);
  EXPECT_EQ(again.Content->DocInfo.Version, 1);
  ASSERT_EQ(again.Signature->SigInfos.Count(), 1);
  EXPECT_EQ(again.Signature->SigInfos.Get(0).UserID, "anna");
  EXPECT_EQ(again.Signature->SigInfos.Get(0).Reason, LoadResString("D66_ReasonApproval"));
  EXPECT_EQ(Kinds(TrailEvents(), 4), std::vector<int>{});
}

// A signed document that was changed is saved only by signing it again.
TEST_F(DocumentWindow, ChangedSignedDocumentIsOnlySavedBySigningAgain) {
  const std::string file = SavedDocument();
  TD51_KiroDocument w(nullptr);
  ASSERT_TRUE(w.LoadDocument(file));
  Sign(w, 0);
  const std::string signed_bytes = ReadFileBytes(file);
  const size_t events = TrailEvents().size();

  w.AddComment();
  EXPECT_TRUE(w.Modified);
  w.SaveDocument();
  ASSERT_EQ(boxes.Texts.size(), 1u);
  EXPECT_EQ(boxes.Texts[0], LoadResString("DY_ChangeSignature"));
  EXPECT_EQ(ReadFileBytes(file), signed_bytes);
  EXPECT_TRUE(w.Modified);
  EXPECT_EQ(Kinds(TrailEvents(), events), (std::vector<int>{40}));

  Sign(w, 2);
  EXPECT_FALSE(w.Modified);
  TD51_KiroDocument again(nullptr);
  ASSERT_TRUE(again.LoadDocument(file));
  EXPECT_TRUE(again.SignatureValid);
  EXPECT_EQ(again.Content->DocInfo.Version, 2);
  EXPECT_EQ(again.Content->Comments.Count(), 1);
  EXPECT_EQ(again.Signature->SigInfos.Count(), 2);
}

// A write that fails (the disk is full) leaves the old file byte for byte, names the file and
// the reason, keeps the document modified, records nothing and puts back what the save changed;
// a failed signing save drops its signature entry.
TEST_F(DocumentWindow, SaveOnAFullDiskLeavesTheOldFileAndTheDocumentAsTheyWere) {
  for (bool signing : {false, true}) {
    SCOPED_TRACE(signing);
    // A document of its own each time: a window takes in the trail's events of its document
    // that it does not hold, and the other pass's saves are such events.
    const std::string file = SavedDocument(2000, signing ? "signed.xml" : "report.xml");
    const std::string old_bytes = ReadFileBytes(file);
    boxes.Texts.clear();
    TD51_KiroDocument w(nullptr);
    ASSERT_TRUE(w.LoadDocument(file));
    const TDY_DocInfo before = w.Content->DocInfo;
    auto saves = [&w] {
      int n = 0;
      for (int i = 0; i < w.Content->AuditLog.Count(); ++i) n += w.Content->AuditLog.Get(i).Kind == K::DocumentSaved;
      return n;
    };
    const int saves_before = saves();
    const size_t events = TrailEvents().size();
    w.AddComment();
    {
      test::FileSizeLimit limit(old_bytes.size() / 2);
      if (signing)
        Sign(w, 1);
      else
        w.SaveDocument();
    }
    EXPECT_EQ(ReadFileBytes(file), old_bytes);
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_NE(boxes.Texts[0].find(file), std::string::npos) << boxes.Texts[0];
    EXPECT_NE(boxes.Texts[0].find("too large"), std::string::npos) << boxes.Texts[0];
    EXPECT_TRUE(w.Modified);
    EXPECT_FALSE(w.Signed);
    EXPECT_FALSE(w.SignPending);
    EXPECT_EQ(w.Signature->SigInfos.Count(), 0);
    EXPECT_EQ(w.Content->DocInfo.LastModified, before.LastModified);
    EXPECT_EQ(w.Content->DocInfo.Version, before.Version);
    EXPECT_EQ(saves(), saves_before);
    EXPECT_EQ(Kinds(TrailEvents(), events), (std::vector<int>{40}));
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("")))
      EXPECT_TRUE(entry.path().filename() == "report.xml" || entry.path().filename() == "signed.xml" ||
                  entry.path().filename() == "AuditLog.dat")
          << entry.path();
    // With room again the same window saves.
    w.SaveDocument();
    EXPECT_FALSE(w.Modified);
    TD51_KiroDocument again(nullptr);
    ASSERT_TRUE(again.LoadDocument(file));
    EXPECT_TRUE(again.Valid);
    EXPECT_EQ(again.Content->Comments.Count(), 1);
  }
}

// On a full disk a save or a signature whose audit events cannot be written is not done: the
// error names the trail's file and the reason, the document file and the trail stay as they were
// and the window keeps its changes.
TEST_F(DocumentWindow, ASaveOrSignatureWhoseEventsCannotBeWrittenIsNotDone) {
  const std::string file = SavedDocument();
  const std::string old_bytes = ReadFileBytes(file);
  // The trail fills what the disk has left; the document would still fit.
  trail.AddEvent(K::DeviceData, "1", std::string(old_bytes.size(), 'x'));
  for (bool signing : {false, true}) {
    SCOPED_TRACE(signing);
    boxes.Texts.clear();
    TD51_KiroDocument w(nullptr);
    ASSERT_TRUE(w.LoadDocument(file));
    w.AddComment();
    const std::string trail_before = ReadFileBytes(trail.FileName());
    {
      test::FileSizeLimit full(trail_before.size());
      if (signing)
        Sign(w, 1);
      else
        w.SaveDocument();
    }
    EXPECT_EQ(ReadFileBytes(file), old_bytes);
    EXPECT_EQ(ReadFileBytes(trail.FileName()), trail_before);
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_NE(boxes.Texts[0].find(trail.FileName()), std::string::npos) << boxes.Texts[0];
    EXPECT_NE(boxes.Texts[0].find("too large"), std::string::npos) << boxes.Texts[0];
    EXPECT_TRUE(w.Modified);
    EXPECT_FALSE(w.Signed);
    EXPECT_FALSE(w.SignPending);
    EXPECT_EQ(w.Signature->SigInfos.Count(), 0);
    EXPECT_EQ(w.Content->DocInfo.Version, 0);
    // With room again the same window saves, and the trail has the save.
    w.SaveDocument();
    EXPECT_FALSE(w.Modified);
    EXPECT_NE(ReadFileBytes(file), old_bytes);
    EXPECT_EQ(TrailEvents().back().Kind, K::DocumentSaved);
    WriteFileAtomic(file, old_bytes);
  }
  // A copy under another name is not made either.
  TD51_KiroDocument w(nullptr);
  ASSERT_TRUE(w.LoadDocument(file));
  boxes.Texts.clear();
  {
    test::FileSizeLimit full(ReadFileBytes(trail.FileName()).size());
    w.SaveDocumentAs(folder.File("copy.xml"));
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("copy.xml")));
  ASSERT_EQ(boxes.Texts.size(), 1u);
  EXPECT_NE(boxes.Texts[0].find(trail.FileName()), std::string::npos) << boxes.Texts[0];
}

// Files that are no document, or a damaged or cut-off one, are refused with "KD_DocNotValid"; the
// open document stays as it was.
TEST_F(DocumentWindow, DamagedTruncatedAndForeignFilesAreRefused) {
  const std::string file = SavedDocument();
  const std::string good = ReadFileBytes(file);
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string bytes = good;
    const size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"declaration spaced",
       replaced("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version = \"1.0\" encoding=\"UTF-8\"?>")},
      {"declaration single quotes", replaced("version=\"1.0\" encoding", "version='1.0' encoding")},
      {"byte-order mark", "\xEF\xBB\xBF" + good},
      {"two lines", good.substr(0, good.find("\r\n", good.find("\r\n") + 2) + 2)},
      {"cut in the data", good.substr(0, good.find("<DataRow") + 30)},
      {"cut in the signature", good.substr(0, good.find("<DigestValue>") + 5)},
      {"no closing root", good.substr(0, good.rfind("</KiroDocument>"))},
      {"bad date", replaced("<CreationDate>2024-05-06", "<CreationDate>2024-1x-06")},
      {"foreign", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<html>\r\n<body>x</body>\r\n</html>\r\n"},
  };
  TD51_KiroDocument w(nullptr);
  ASSERT_TRUE(w.LoadDocument(file));
  const TDY_DocContent* content = w.Content.get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.Texts.clear();
    const std::string bad = folder.File("bad.xml");
    WriteFileAtomic(bad, c.bytes);
    EXPECT_FALSE(w.LoadDocument(bad));
    // A damaged element shows its own error first.
    ASSERT_GE(boxes.Texts.size(), 1u);
    EXPECT_EQ(boxes.Texts.back(), LoadResString("KD_DocNotValid"));
    EXPECT_EQ(w.Content.get(), content);
    EXPECT_EQ(w.FileName, file);
    EXPECT_TRUE(w.Valid);
  }
  boxes.Texts.clear();
  EXPECT_FALSE(w.LoadDocument(folder.File("missing.xml")));
  EXPECT_EQ(boxes.Texts.size(), 1u);
}

// Content changed outside the program opens for viewing only and is recorded; a signature that
// no longer verifies is recorded with its status.
TEST_F(DocumentWindow, DocumentChangedOutsideOpensForViewingOnly) {
  for (bool sign : {false, true}) {
    SCOPED_TRACE(sign);
    const std::string file = SavedDocument();
    if (sign) {
      TD51_KiroDocument w(nullptr);
      ASSERT_TRUE(w.LoadDocument(file));
      Sign(w, 0);
    }
    std::string bytes = ReadFileBytes(file);
    bytes.replace(bytes.find("Temperature"), 11, "Tempera7ure");
    WriteFileAtomic(file, bytes);
    const size_t events = TrailEvents().size();
    TD51_KiroDocument w(nullptr);
    ASSERT_TRUE(w.LoadDocument(file));
    EXPECT_FALSE(w.Valid);
    EXPECT_EQ(w.Signed, sign);
    EXPECT_FALSE(w.SignatureValid);
    const std::vector<TDY_AuditEvent> trail_events = TrailEvents();
    EXPECT_EQ(Kinds(trail_events, events), sign ? (std::vector<int>{34, 35}) : (std::vector<int>{35}));
    if (sign) {
      EXPECT_EQ(trail_events[events].Comment, w.Signature->Status);
    }
    // Nothing can change it.
    w.SetModified(true);
    EXPECT_FALSE(w.Modified);
    w.SaveDocument();
    EXPECT_EQ(ReadFileBytes(file), bytes);
    ASSERT_GT(w.PageCount(), 0);
    const TDY_Page& first = *w.Pages.Get(0);
    const auto invalid = std::find_if(first.Labels.begin(), first.Labels.end(),
                                      [](const TDY_PageLabel& l) { return l.Text == LoadResString("KD_LInValid"); });
    ASSERT_NE(invalid, first.Labels.end());
    EXPECT_EQ(invalid->Color, clRed);
  }
}

// Rewrites a document file as someone outside the program would: its content and envelope read
// back, changed, the digests made again, and signed with keys when given.
void Rewrite(const std::string& file, const std::function<void(TDY_DocContent&, TDY_SigInfoList&)>& change,
             const TDY_SignerKeys* keys = nullptr) {
  TDY_DocContent content;
  std::string error;
  TXmlLines envelope;
  ASSERT_TRUE(ReadDocumentFile(file, content, error, &envelope)) << error;
  TDY_Signature read;
  int index = 0;
  bool is_signed = false;
  ASSERT_TRUE(read.ReadXml(XmlLineViews(envelope), index, is_signed));
  TDY_Signature written;
  written.SigInfos = read.SigInfos;
  change(content, written.SigInfos);
  TXmlLines content_lines;
  WriteDocContentXml(content, content_lines, 1);
  if (keys)
    ASSERT_TRUE(written.Sign(content_lines, *keys));
  else
    written.CalcDigests(content_lines);
  TXmlLines lines;
  written.WriteXml(lines, 1, false);
  WriteDocumentFile(file, content, lines);
}

// What the window's checks found, in the words of the format's independent reader.
std::string WindowVerdict(const TD51_KiroDocument& w) {
  if (!w.Valid) return "damaged";
  if (!w.Signed) return "unsigned";
  if (w.SignatureValid) return "valid";
  return w.Signature->SignerNotVerified ? "unverified" : "invalid";
}

// What a reader of the stored format written apart from the program (doc_verify.py) finds in the
// file, given the users' stored public keys; empty without python3.
std::string IndependentVerdict(const std::string& file, TDY_UserManager& users) {
  if (!test::HaveTool("python3")) return "";
  std::string command = test::Python3() + " " + QV_SOURCE_DIR + "/tests/support/doc_verify.py '" + file + "'";
  for (int i = 0; i < users.UserCount(); ++i) {
    std::string n, e;
    TAS_RSACryptography::ParseKeyDER(users.User(i).RSAPublicKey, n, e);
    command += " '" + users.User(i).UserName + "=" + n + ":" + e + "'";
  }
  std::string out = test::RunTool(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A signature made with a user's key under a name that is no user here, or that is not the key's
// owner's name, opens intact but never as valid: its status names the signer as not verified
// here, in red, and the trail records the unverified signature. The format's independent reader
// agrees, and finds the same key under its owner's name valid.
TEST_F(DocumentWindow, SignerNotBoundToAStoredKeyOpensIntactButNeverValid) {
  const TDY_SignerKeys editor{manager.User(0).RSAPrivateKey, manager.User(0).RSAPublicKey, ""};
  {
    const std::string file = SavedDocument();
    Rewrite(
        file,
        [&](TDY_DocContent& content, TDY_SigInfoList& entries) {
          content.DocInfo.Version = 1;
          entries.Add({Now(), LoadResString("D66_ReasonApproval"), "anna", "Anna Berg", "Cold Co", "a@b.c"});
        },
        &editor);
    TD51_KiroDocument w(nullptr);
    ASSERT_TRUE(w.LoadDocument(file));
    EXPECT_EQ(WindowVerdict(w), "valid");
    const std::string independent = IndependentVerdict(file, manager);
    if (!independent.empty()) {
      EXPECT_EQ(independent, "valid");
    }
  }
  for (const std::string signer : {"ghost", "admin, anna"}) {
    SCOPED_TRACE(signer);
    const std::string file = SavedDocument();
    Rewrite(
        file,
        [&](TDY_DocContent& content, TDY_SigInfoList& entries) {
          content.DocInfo.Version = 1;
          content.DocInfo.VersionDate = Now();
          entries.Add({Now(), LoadResString("D66_ReasonApproval"), signer, "Anna Berg", "Cold Co", "a@b.c"});
        },
        &editor);
    const size_t events = TrailEvents().size();
    boxes.Texts.clear();
    TD51_KiroDocument w(nullptr);
    ASSERT_TRUE(w.LoadDocument(file));
    EXPECT_TRUE(w.Valid);
    EXPECT_TRUE(w.Signed);
    EXPECT_FALSE(w.SignatureValid);
    const std::string status = LoadResString("DY_SigNotVerifiedHere") + " [" + signer + "]";
    EXPECT_EQ(w.Signature->Status, status);
    EXPECT_TRUE(boxes.Texts.empty());
    const std::vector<TDY_AuditEvent> trail_events = TrailEvents();
    EXPECT_EQ(Kinds(trail_events, events), (std::vector<int>{34}));
    EXPECT_EQ(trail_events.back().Comment, status);
    bool shown = false;
    for (int p = 0; p < w.PageCount(); ++p)
      for (const TDY_PageLabel& label : w.Pages.Get(p)->Labels) {
        EXPECT_NE(label.Text, LoadResString("DY_SigValid"));
        if (label.Text == status) {
          shown = true;
          EXPECT_EQ(label.Color, clRed);
        }
      }
    EXPECT_TRUE(shown);
    EXPECT_EQ(WindowVerdict(w), "unverified");
    const std::string independent = IndependentVerdict(file, manager);
    if (!independent.empty()) {
      EXPECT_EQ(independent, "unverified");
    }
  }
}

// A signature cut out of a document whose digests were made again leaves records that still name
// it: the entries, the header's signature count and date, or the signing in the document's own
// audit log. Such a document opens damaged, for viewing only. A signing of an earlier document of
// the same name, before this one was created, is no such record.
TEST_F(DocumentWindow, DocumentThatLostItsSignatureOpensDamaged) {
  const auto signing = [](const TDY_AuditEvent& e) {
    return e.Kind >= K::DocumentSigned && e.Kind <= K::DocumentSignedAuthorship;
  };
  const auto drop_signings = [&](TDY_DocContent& content) {
    TDY_AuditEventList kept;
    for (int i = 0; i < content.AuditLog.Count(); ++i)
      if (!signing(content.AuditLog.Get(i))) kept.Add(content.AuditLog.Get(i));
    content.AuditLog.Clear();
    kept.AppendCopiesTo(content.AuditLog);
  };
  struct Case {
    const char* name;
    std::function<void(TDY_DocContent&, TDY_SigInfoList&)> change;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"signature value and key cut out", [](TDY_DocContent&, TDY_SigInfoList&) {}, false},
      {"and its entry", [](TDY_DocContent&, TDY_SigInfoList& e) { e.Clear(); }, false},
      {"and the header's count and date",
       [](TDY_DocContent& c, TDY_SigInfoList& e) {
         e.Clear();
         c.DocInfo.Version = 0;
         c.DocInfo.VersionDate = 0;
       },
       false},
      {"all but the signing in the audit log",
       [&](TDY_DocContent& c, TDY_SigInfoList& e) {
         e.Clear();
         c.DocInfo.Version = 0;
         c.DocInfo.VersionDate = 0;
         bool logged = false;
         for (int i = 0; i < c.AuditLog.Count(); ++i) logged = logged || signing(c.AuditLog.Get(i));
         ASSERT_TRUE(logged);
       },
       false},
      {"no record left",
       [&](TDY_DocContent& c, TDY_SigInfoList& e) {
         e.Clear();
         c.DocInfo.Version = 0;
         c.DocInfo.VersionDate = 0;
         drop_signings(c);
       },
       true},
      {"a signing before the document was created",
       [&](TDY_DocContent& c, TDY_SigInfoList& e) {
         e.Clear();
         c.DocInfo.Version = 0;
         c.DocInfo.VersionDate = 0;
         drop_signings(c);
         c.AuditLog.Add(
             TDY_AuditEvent(K::DocumentSignedReview, c.DocInfo.CreationDate - 1, c.DocInfo.FileName, "", 1, "anna"));
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file of its own: the documents share a fixed creation date, so a signing of an earlier
    // case under the same name would count as one of this document.
    const std::string file = SavedDocument(20, "report" + std::to_string(++n) + ".xml");
    {
      TD51_KiroDocument w(nullptr);
      ASSERT_TRUE(w.LoadDocument(file));
      Sign(w, 2);
    }
    Rewrite(file, c.change);
    const size_t events = TrailEvents().size();
    TD51_KiroDocument w(nullptr);
    ASSERT_TRUE(w.LoadDocument(file));
    EXPECT_FALSE(w.Signed);
    EXPECT_EQ(w.Valid, c.valid);
    EXPECT_EQ(Kinds(TrailEvents(), events), c.valid ? std::vector<int>{} : std::vector<int>{35});
    w.SetModified(true);
    EXPECT_EQ(w.Modified, c.valid);
    const std::string independent = IndependentVerdict(file, manager);
    if (!independent.empty()) {
      EXPECT_EQ(independent, WindowVerdict(w));
    }
  }
}

// A comment or a signature is refused, with a message, on a document that is not valid (for
// every user) and to a user without the right: the document, its file and the trail stay as
// they were.
TEST_F(DocumentWindow, CommentAndSignatureAreRefusedOnADocumentNotValidOrWithoutTheRight) {
  auto not_allowed = [](const char* right) {
    return LoadResString("umg_ActionNotAllowed") + " [" + LoadResString(right) + "]";
  };
  struct TCase {
    const char* what;
    bool tampered;
    const char* user;
    bool sign;
    std::string message;
  };
  const std::vector<TCase> cases = {
      {"comment, not valid", true, "anna", false, LoadResString("KD_DocNotValid")},
      {"signature, not valid", true, "anna", true, LoadResString("KD_DocNotValid")},
      {"comment, no right", false, "rita", false, not_allowed("ua_EditDocument")},
      {"signature, no right", false, "rita", true, not_allowed("ua_SignDocument")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    manager.SetCurrentUser("anna");
    const std::string file = SavedDocument();
    if (c.tampered) {
      std::string bytes = ReadFileBytes(file);
      bytes.replace(bytes.find("Temperature"), 11, "Tempera7ure");
      WriteFileAtomic(file, bytes);
    }
    const std::string bytes = ReadFileBytes(file);
    manager.SetCurrentUser(c.user);
    TD51_KiroDocument w(nullptr);
    ASSERT_TRUE(w.LoadDocument(file));
    ASSERT_EQ(w.Valid, !c.tampered);
    ASSERT_GE(w.CurrentPage, 0);
    const size_t events = TrailEvents().size();
    boxes.Texts.clear();
    bool asked = false;
    // A reason dialog, should one open, is answered as a user would.
    Application->OnIdle = [&](TComponent*, bool& done) {
      done = true;
      TModalWindow top;
      if (asked || !TopModalWindow(top) || !dynamic_cast<TD66_SigReason*>(top.Form)) return;
      asked = true;
      auto* dialog = static_cast<TD66_SigReason*>(top.Form);
      UserClick(dialog->SelectReasonRadioGroup->Button(0));
      UserClick(dialog->OkButton);
      done = false;
    };
    if (c.sign)
      w.SignDocument();
    else
      w.AddComment();
    Application->OnIdle = nullptr;
    EXPECT_FALSE(asked);
    EXPECT_EQ(boxes.Texts, std::vector<std::string>{c.message});
    EXPECT_EQ(w.Content->Comments.Count(), 0);
    EXPECT_EQ(w.Signature->SigInfos.Count(), 0);
    EXPECT_FALSE(w.Modified);
    EXPECT_FALSE(w.SignPending);
    EXPECT_EQ(ReadFileBytes(file), bytes);
    EXPECT_EQ(TrailEvents().size(), events);
  }
}

// An event of the very millisecond of a save (its time stored to 15 digits reads back a hair
// later) is taken into the document by that save, which leaves the document unmodified.
TEST_F(DocumentWindow, EventsOfTheSavesMillisecondGoIntoThatSave) {
  TFixedClock clock(46367.57132666666);  // stored as 46367.5713266667
  SetDefaultWallClock(&clock);
  TDY_AuditManager fixed_trail(clock);
  AuditTrail = &fixed_trail;
  InstallAuditService(&fixed_trail);
  manager.SetCurrentUser("anna");
  const std::string file = SavedDocument();
  TD51_KiroDocument w(nullptr);
  ASSERT_TRUE(w.LoadDocument(file));
  w.AddComment();
  w.SaveDocument();
  EXPECT_FALSE(w.Modified);
  int comments = 0;
  for (int i = 0; i < w.Content->AuditLog.Count(); ++i) comments += w.Content->AuditLog.Get(i).Kind == K::Comment;
  EXPECT_EQ(comments, 1);
  InstallAuditService(&trail);
  AuditTrail = &trail;
  SetDefaultWallClock(nullptr);
}

// Saving under another name: a changed document writes the new file and keeps editing its own,
// still unsaved; an unchanged one is copied as it is.
TEST_F(DocumentWindow, SaveAsWritesTheNewFileAndKeepsTheOld) {
  const std::string file = SavedDocument();
  const std::string bytes = ReadFileBytes(file);
  TD51_KiroDocument w(nullptr);
  ASSERT_TRUE(w.LoadDocument(file));
  const size_t events = TrailEvents().size();
  w.SaveDocumentAs(folder.File("copy.xml"));
  EXPECT_EQ(ReadFileBytes(folder.File("copy.xml")), bytes);
  w.AddComment();
  w.SaveDocumentAs(folder.File("changed.xml"));
  EXPECT_EQ(w.FileName, file);
  EXPECT_TRUE(w.Modified);
  EXPECT_EQ(ReadFileBytes(file), bytes);
  TD51_KiroDocument changed(nullptr);
  ASSERT_TRUE(changed.LoadDocument(folder.File("changed.xml")));
  EXPECT_TRUE(changed.Valid);
  EXPECT_EQ(changed.Content->Comments.Count(), 1);
  const std::vector<TDY_AuditEvent> trail_events = TrailEvents();
  EXPECT_EQ(Kinds(trail_events, events), (std::vector<int>{26, 40, 26, 24, 25}));
  EXPECT_EQ(trail_events[events].Comment, folder.File("copy.xml"));
  EXPECT_EQ(trail_events[events + 2].Comment, folder.File("changed.xml"));
}

// Long tables go on over as many pages as they need, each page with its own header; rows of one
// time share a grid row; values on an alarm limit are marked; every grid fits its page.
TEST_F(DocumentWindow, LongTablesBreakOverPagesWithTheirHeader) {
  TD51_KiroDocument w(nullptr);
  FillDocument(w, 300);
  w.Content->Data.Add({7, 1, EncodeDate(2024, 5, 1) + 300 / 1440.0, 8.0});  // on AlarmMax
  w.Content->Data.Add({7, 2, EncodeDate(2024, 5, 1) + 300 / 1440.0, kMissing});
  w.BuildPages();
  int table_pages = 0, table_rows = 0;
  std::vector<std::string> times;
  for (int p = 0; p < w.PageCount(); ++p) {
    const TDY_Page& page = *w.Pages.Get(p);
    const TDY_PageLabel* num = page.FindLabel("PageNum");
    ASSERT_NE(num, nullptr);
    EXPECT_EQ(num->Text, std::to_string(p + 1));
    for (const TDY_PageGrid& g : page.Grids) {
      EXPECT_LE(g.Top + g.Height, num->Top) << "page " << p + 1;
      if (!g.TableAlignment) continue;
      ++table_pages;
      EXPECT_EQ(page.Orientation, 1);
      EXPECT_EQ(g.Cell(0, 0), LoadResString("KD_LDate"));
      EXPECT_EQ(g.Cell(1, 0), "7:1");
      EXPECT_EQ(g.Cell(2, 0), "7:2");
      for (int r = 1; r < g.RowCount; ++r) {
        times.push_back(g.Cell(0, r));
        ++table_rows;
      }
    }
  }
  EXPECT_GT(table_pages, 2);
  EXPECT_EQ(table_rows, 301);
  EXPECT_EQ(std::set<std::string>(times.begin(), times.end()).size(), 301u);
  // The last row: a value on the limit drawn red, a missing value empty.
  const TDY_PageGrid& last = w.Pages.Get(w.PageCount() - 1)->Grids.back();
  EXPECT_EQ(last.Cell(1, last.RowCount - 1), "!8.0");
  EXPECT_EQ(last.Cell(2, last.RowCount - 1), "");
  EXPECT_EQ(last.Cell(1, 1), "4.0");
}

// Diagrams: two charts on a portrait page, one on a landscape page; axes take the channels by unit
// and are widened as the documents have always widened them.
TEST_F(DocumentWindow, DiagramsPerPageAndTheirAxes) {
  for (int orientation : {0, 1}) {
    SCOPED_TRACE(orientation);
    TD51_KiroDocument w(nullptr);
    FillDocument(w, 10);
    w.Content->Chapters.Get(4)->Orientation = orientation;
    for (int i = 0; i < 2; ++i) w.Content->Diagrams.Add(w.Content->Diagrams.Get(0)->Clone());
    w.BuildPages();
    std::vector<int> per_page;
    for (int p = 0; p < w.PageCount(); ++p)
      if (!w.Pages.Get(p)->Charts.empty()) per_page.push_back(static_cast<int>(w.Pages.Get(p)->Charts.size()));
    EXPECT_EQ(per_page, orientation == 0 ? (std::vector<int>{2, 1}) : (std::vector<int>{1, 1, 1}));
  }
  struct Case {
    std::vector<double> values;
    double lower, upper;
    bool manual;
  };
  // Span 0: one either side; span up to 2: one; span above 2 and below 5: half the span; 5 or
  // more: not widened.
  for (const Case& c : {Case{{3, 3}, 2, 4, true}, Case{{1, 2.5}, 0, 3.5, true}, Case{{0, 4}, -2, 6, true},
                        Case{{0, 10}, 0, 10, false}}) {
    TD51_KiroDocument w(nullptr);
    FillDocument(w, 0);
    for (size_t i = 0; i < c.values.size(); ++i)
      w.Content->Data.Add({7, 1, EncodeDate(2024, 5, 1) + static_cast<double>(i) / 24, c.values[i]});
    w.BuildPages();
    const TDY_PageChart* chart = nullptr;
    for (int p = 0; p < w.PageCount() && !chart; ++p)
      if (!w.Pages.Get(p)->Charts.empty()) chart = &w.Pages.Get(p)->Charts[0];
    ASSERT_NE(chart, nullptr);
    const TChartAxis& left = chart->Spec.LeftAxis;
    EXPECT_EQ(left.Title, "C");
    EXPECT_EQ(!left.Automatic, c.manual) << c.values[1];
    if (c.manual) {
      EXPECT_DOUBLE_EQ(left.Minimum, c.lower);
      EXPECT_DOUBLE_EQ(left.Maximum, c.upper);
    }
    ASSERT_EQ(chart->Spec.Series.size(), 2u);
    EXPECT_EQ(chart->Spec.Series[0].Title, "7:1");
    EXPECT_EQ(chart->Spec.Series[1].VertAxis, 1);
    EXPECT_EQ(chart->Spec.RightAxis.Title, "%rH");
  }
}

// The grid draws "!" values red without the "!", the table's values right-aligned and the
// rest by the default alignment.
TEST(AlignedStringGrid, DrawsMarkedCellsRedAndAlignsByTheHandler) {
  InitializeGui();
  TAlignedStringGrid grid(nullptr);
  grid.SetColCount(2);
  grid.SetRowCount(2);
  grid.SetFixedCols(0);
  grid.SetLeftCol(0);
  grid.SetBounds(0, 0, 200, 60);
  grid.SetDefaultCellAlignment(TAlignment::taCenter);
  grid.OnGetCellAlignment = [](TComponent*, int col, int row, TGridDrawState, TAlignment& a) {
    if (row > 0 && col > 0) a = TAlignment::taRightJustify;
  };
  grid.SetCells(0, 0, "Date");
  grid.SetCells(1, 1, "!8.0");
  grid.SetCells(0, 1, "4.0");
  TBitmap bitmap;
  bitmap.SetSize(200, 60);
  bitmap.Canvas().StartRecording();
  grid.PaintOn(bitmap.Canvas(), 0, 0);
  std::map<std::string, TCanvasCall> drawn;
  for (const TCanvasCall& call : bitmap.Canvas().Calls())
    if (call.Op == "DrawText") drawn[call.Text] = call;
  ASSERT_TRUE(drawn.count("8.0") && drawn.count("4.0") && drawn.count("Date"));
  EXPECT_EQ(drawn["8.0"].FontColor, clRed);
  EXPECT_TRUE(drawn["8.0"].Flags & DT_RIGHT);
  EXPECT_EQ(drawn["4.0"].FontColor, clBlack);
  EXPECT_TRUE(drawn["4.0"].Flags & DT_CENTER);
  EXPECT_TRUE(drawn["Date"].Flags & DT_CENTER);
}

// The whole document printed to a PDF file: one page per page, each in its orientation, and
// real text that a PDF reader finds.
TEST_F(DocumentWindow, PrintsEveryPageToAPdfWithRealText) {
  if (!test::HaveTool("pdftotext") || !test::HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
  TD51_KiroDocument w(nullptr);
  FillDocument(w, 120);
  w.BuildPages();
  const std::string pdf = folder.File("report.pdf");
  Printer().SetOutputFile(pdf);
  Printer().SetPixelsPerInch(150);
  SetCommonDialogUser([](TCommonDialog&, TCommonDialogWindow&) { return true; });
  w.PrintDoc();
  SetCommonDialogUser(nullptr);
  Printer().SetOutputFile("");
  Printer().SetPixelsPerInch(300);
  // pdfinfo's "Key: value" lines, the blanks after the colon dropped.
  auto field = [](const std::string& text, const std::string& key) {
    const size_t at = text.find(key + ":");
    if (at == std::string::npos) return std::string();
    const size_t start = text.find_first_not_of(' ', at + key.size() + 1);
    return text.substr(start, text.find('\n', start) - start);
  };
  const std::string info = test::RunTool("pdfinfo '" + pdf + "'");
  EXPECT_EQ(field(info, "Pages"), std::to_string(w.PageCount())) << info;
  const std::string text = test::RunTool("pdftotext -layout '" + pdf + "' -");
  for (const std::string& expected :
       {std::string("Cold store report"), std::string("Temperature"), std::string("1/") + std::to_string(w.PageCount()),
        std::to_string(w.PageCount()) + "/" + std::to_string(w.PageCount()), std::string("7:2"),
        std::string("Values:")})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // The table pages are landscape.
  const std::string sizes = test::RunTool("pdfinfo -f 1 -l " + std::to_string(w.PageCount()) + " '" + pdf + "'");
  // The width in points: 595 portrait, 842 landscape.
  auto width = [&](int page) {
    const std::string n = std::to_string(page);
    return std::atof(field(sizes, "Page " + std::string(4 - n.size(), ' ') + n + " size").c_str());
  };
  EXPECT_LT(width(1), 600) << sizes;
  EXPECT_GT(width(w.PageCount()), 800) << sizes;
}

// The time column of the audit trail and of the tables shows every time stamp whole, on the page
// and in print, in the formats of each language: it is as wide as its widest time in the font it
// is drawn with.
TEST_F(DocumentWindow, EveryTimeStampShowsWholeOnThePageAndInPrint) {
  if (!test::HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const TFormatSettings saved = FormatSettings;
  struct Case {
    uint32_t locale;
    int ppi;
  };
  for (const Case& c : {Case{0x0409, 150}, Case{0x0407, 100}}) {
    SCOPED_TRACE(c.locale);
    SetLocaleFormatSettings(c.locale);
    TD51_KiroDocument w(nullptr);
    FillDocument(w, 0);
    const TDateTime day = EncodeDate(2026, 12, 12);
    for (int i = 0; i < 3; ++i) {
      const TDateTime at = day + (23 * 3600 + 38 * 60 + 8 + 10 * i) / 86400.0;
      w.Content->AuditLog.Add(TDY_AuditEvent(K::DocumentSaved, at, "report.xml", "", 1, "anna"));
      w.Content->Data.Add({7, 1, at + 20 / 1440.0, 4.0});
    }
    w.BuildPages();
    // Each time stamp of a grid's first column, with its page and grid.
    struct Stamp {
      int Page;
      const TDY_PageGrid* Grid;
      std::string Text;
    };
    std::vector<Stamp> stamps;
    for (int p = 0; p < w.PageCount(); ++p)
      for (const TDY_PageGrid& g : w.Pages.Get(p)->Grids)
        if (g.ColCount > 2 && g.FixedRows == 1)
          for (int r = 1; r < g.RowCount; ++r) stamps.push_back({p, &g, g.Cell(0, r)});
    ASSERT_EQ(stamps.size(), 6u);
    // On the page: each time is drawn into a cell as wide as its text at least.
    std::set<std::string> drawn;
    for (int p = 0; p < w.PageCount(); ++p) {
      TDY_PagePanel panel(nullptr);
      panel.ShowPage(w.Pages.Get(p));
      for (TAlignedStringGrid* grid : panel.Grids()) {
        TBitmap bitmap(grid->Width(), grid->Height());
        bitmap.Canvas().StartRecording();
        grid->PaintOn(bitmap.Canvas(), 0, 0);
        TBitmap measure(1, 1);
        measure.Canvas().Font().Assign(grid->Font());
        for (const TCanvasCall& call : bitmap.Canvas().Calls())
          for (const Stamp& stamp : stamps)
            if (call.Op == "DrawText" && call.Text == stamp.Text) {
              drawn.insert(stamp.Text);
              EXPECT_LE(measure.Canvas().TextWidth(stamp.Text), call.Rect.Width()) << stamp.Text;
            }
      }
    }
    EXPECT_EQ(drawn.size(), stamps.size());
    // In print: the words of each time stand whole inside the column.
    const std::vector<test::TPdfPage> pages = PrintedWords(w, "stamps.pdf", c.ppi);
    ASSERT_EQ(static_cast<int>(pages.size()), w.PageCount());
    for (const Stamp& stamp : stamps) {
      const test::TPdfPage& page = pages[static_cast<size_t>(stamp.Page)];
      // Where the page's pixels are printed: scaled to the printer's page, from where the print
      // writes the document's name above the page.
      const std::optional<TPrintedPage> printed = PrintedPage(*w.Pages.Get(stamp.Page), page, c.ppi);
      ASSERT_TRUE(printed) << "page " << stamp.Page + 1;
      const double points = printed->Points;
      const int grid_left = printed->Sx(stamp.Grid->Left);
      const double left = printed->X(grid_left), right = printed->X(grid_left + printed->Sx(stamp.Grid->ColWidths[0]));
      // The column's words of each line, left to right.
      std::map<long, std::vector<const test::TPdfWord*>> lines;
      for (const test::TPdfWord& word : page.Words)
        if (word.Left >= left - 1 && word.Left < right) lines[std::lround(word.Top)].push_back(&word);
      bool found = false;
      for (auto& [top, words] : lines) {
        std::sort(words.begin(), words.end(), [](auto* a, auto* b) { return a->Left < b->Left; });
        std::string text;
        for (const test::TPdfWord* word : words) text += (text.empty() ? "" : " ") + word->Text;
        if (text != stamp.Text) continue;
        found = true;
        // A cell's text ends 2 printer pixels before its column's edge.
        EXPECT_LE(words.back()->Right, right - 2 * points + 0.01) << stamp.Text << " on page " << stamp.Page + 1;
      }
      EXPECT_TRUE(found) << stamp.Text << " on page " << stamp.Page + 1;
    }
  }
  ReplaceFormatSettings(saved);
}

// A document whose tables hold long texts (and a type name wider than the page): a user's long name, a configuration change of logger
// 4660 with its details, a file name wider than the event's column, a channel name wider than
// half the page, and a table of more channels than a portrait page has room for.
void FillDocumentWithLongTexts(TD51_KiroDocument& w) {
  FillDocument(w, 0, false);
  w.Content->DocInfo.TypeName =
      "Wochenbericht Tiefkühlraum Nord mit allen Fühlern, Alarmgrenzen und Messintervallen "
      "der Kalenderwoche 49";
  auto wide = std::make_unique<TDY_Table>();
  wide->Name = "Cold room 4660";
  for (int k = 1; k <= 8; ++k) {
    auto c = Channel(4660, k, "Probe " + std::to_string(k), "°C", -25, -15);
    if (k == 1)
      c->ChannelName =
          "Temperatur Tiefkühlraum Nord, Regal 3 oben links, Fühler hinter der Tür am Verdampfer "
          "(seit der Umrüstung im Frühjahr 2026 mit dem neuen Fühlerkabel)";
    w.Content->Channels.Add(std::move(c));
    wide->Channels.Add(Channel(4660, k, "", "", 0, 0));
  }
  w.Content->Tables.Add(std::move(wide));
  const TDateTime day = EncodeDate(2026, 12, 12);
  for (int i = 0; i < 3; ++i)
    for (int k = 1; k <= 8; ++k) w.Content->Data.Add({4660, k, day + (23 * 60 + 38 + i) / 1440.0, -1234.5 + i});
  const std::string details =
      "\r\nObere Alarmgrenze geändert von 30,0 °C auf 35,0 °C \r\nUntere Alarmgrenze geändert von -5,0 °C auf "
      "-8,0 °C \r\nMessintervall geändert von 00:01:00 auf 00:05:00, Speicherart geändert von Ringspeicher auf "
      "Linearspeicher, Kanalname geändert von Fühler 1 auf Temperatur Tiefkühlraum Nord";
  const std::pair<K, const char*> events[] = {{K::DeviceConfigChanged, "4660"},
                                              {K::DeviceData, "4660"},
                                              {K::DocumentSavedAs, "report.xml"},
                                              {K::DocumentSaved, "report.xml"}};
  for (size_t i = 0; i < std::size(events); ++i) {
    const auto& [kind, subject] = events[i];
    const std::string comment =
        kind == K::DeviceConfigChanged ? details
        : kind == K::DocumentSavedAs
            ? "/home/annemarie/.local/share/quarvel/Data/Wochenberichte/Kühlraum-Nord/Bericht-2026-KW49-endgültig.xml"
            : "";
    w.Content->AuditLog.Add(TDY_AuditEvent(kind, day + (23 * 60 + i) / 1440.0, subject, comment, 1,
                                           i % 2 ? "anna" : "Annemarie Müller-Lüdenscheidt"));
  }
  w.Content->DocInfo.DataEndDate = w.Content->Data.LastTime();
}

// No text of a document's tables is cut, on the page or in print, in English and German: every
// column is as wide as its widest text, and where the columns do not fit the page the event's
// text, or the table's widest column, wraps onto more lines and its row grows.
TEST_F(DocumentWindow, EveryTableTextStandsWholeInItsCellOnThePageAndInPrint) {
  if (!test::HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // The language and its formats as they were, however the test ends.
  struct Restore {
    const TFormatSettings formats = FormatSettings;
    ~Restore() {
      SetLanguageTexts(nullptr);
      ReplaceFormatSettings(formats);
    }
  } restore;
  struct Case {
    const char* language;
    uint32_t locale;
    int ppi;
  };
  for (const Case& c : {Case{"ENU", 0x0409, 150}, Case{"DEU", 0x0407, 100}}) {
    SCOPED_TRACE(c.language);
    auto texts = TLanguageTexts::Load(std::string(QV_SOURCE_DIR) + "/res/quarvel." + c.language);
    ASSERT_TRUE(texts);
    SetLanguageTexts(std::make_shared<const TLanguageTexts>(std::move(*texts)));
    SetLocaleFormatSettings(c.locale);
    TD51_KiroDocument w(nullptr);
    FillDocumentWithLongTexts(w);
    w.BuildPages();

    // The cells hold every text whole, however it is wrapped.
    std::vector<const TDY_PageGrid*> grids;
    for (int p = 0; p < w.PageCount(); ++p)
      for (const TDY_PageGrid& g : w.Pages.Get(p)->Grids) grids.push_back(&g);
    std::vector<std::array<std::string, 3>> audit_rows;
    std::set<std::string> cells;
    for (const TDY_PageGrid* g : grids)
      for (int r = 0; r < g->RowCount; ++r) {
        for (int col = 0; col < g->ColCount; ++col) cells.insert(Squeezed(g->Cell(col, r)));
        // (A header left at a page's foot when the first event does not fit there has an empty row.)
        if (g->ColCount == 4 && g->Cell(1, 0) == LoadResString("KD_LUser") && r > 0 && !g->Cell(0, r).empty())
          audit_rows.push_back({g->Cell(1, r), g->Cell(2, r), g->Cell(3, r)});
      }
    const TDY_AuditEventList& log = w.Content->AuditLog;
    ASSERT_EQ(audit_rows.size(), static_cast<size_t>(log.Count()));
    for (int i = 0; i < log.Count(); ++i) {
      const TDY_AuditEvent& e = log.Get(i);
      EXPECT_EQ(Squeezed(audit_rows[i][0]), Squeezed(e.EventUserName()));
      EXPECT_EQ(Squeezed(audit_rows[i][1]), Squeezed(e.GetEventText() + " " + e.Comment));
      EXPECT_EQ(Squeezed(audit_rows[i][2]),
                Squeezed(e.Subject == "4660" ? LoadResString("KD_LDevice") + ": 4660" : LoadResString("KD_LFile")));
    }
    EXPECT_TRUE(cells.count(Squeezed(w.Content->Channels.Get(2)->ChannelName)));
    // A text wider than the page goes on in lines below, inside the margins.
    std::string labels;
    for (int p = 0; p < w.PageCount(); ++p)
      for (const TDY_PageLabel& label : w.Pages.Get(p)->Labels) {
        labels += label.Text;
        EXPECT_LE(label.Left + label.Width, w.Pages.Get(p)->Width - 76) << label.Text;
      }
    EXPECT_NE(Squeezed(labels).find(Squeezed(w.Content->DocInfo.TypeName)), std::string::npos);
    for (int k = 1; k <= 8; ++k) EXPECT_TRUE(cells.count("4660:" + std::to_string(k))) << k;

    // On the page: each line of every cell is as wide as its cell at most, and its rows are
    // high enough for every line; every cell is drawn.
    for (int p = 0; p < w.PageCount(); ++p) {
      TDY_PagePanel panel(nullptr);
      panel.ShowPage(w.Pages.Get(p));
      const std::vector<TAlignedStringGrid*> shown = panel.Grids();
      ASSERT_EQ(shown.size(), w.Pages.Get(p)->Grids.size());
      for (size_t i = 0; i < shown.size(); ++i) {
        TAlignedStringGrid* grid = shown[i];
        TBitmap bitmap(grid->Width(), grid->Height());
        bitmap.Canvas().StartRecording();
        grid->PaintOn(bitmap.Canvas(), 0, 0);
        TBitmap measure(1, 1);
        measure.Canvas().Font().Assign(grid->Font());
        int drawn = 0, filled = 0;
        for (const std::string& text : w.Pages.Get(p)->Grids[i].Cells) filled += text.empty() ? 0 : 1;
        for (const TCanvasCall& call : bitmap.Canvas().Calls()) {
          if (call.Op != "DrawText" || call.Text.empty()) continue;
          ++drawn;
          const std::vector<std::string> lines = [&] {
            std::vector<std::string> l{""};
            for (char ch : call.Text)
              if (ch == '\n')
                l.emplace_back();
              else
                l.back() += ch;
            return l;
          }();
          // Inside the grid's frame, which the cells are drawn within.
          EXPECT_LE(call.Rect.Right, grid->ClientWidth()) << call.Text << " on page " << p + 1;
          EXPECT_LE(call.Rect.Bottom, grid->ClientHeight()) << call.Text << " on page " << p + 1;
          for (const std::string& line : lines)
            EXPECT_LE(measure.Canvas().TextWidth(line), call.Rect.Width()) << line << " on page " << p + 1;
          const int last_baseline =
              static_cast<int>(lines.size() - 1) * measure.Canvas().FontLineHeight() + measure.Canvas().FontAscent();
          EXPECT_LE(last_baseline, call.Rect.Height()) << call.Text << " on page " << p + 1;
        }
        EXPECT_EQ(drawn, filled) << "page " << p + 1;
      }
    }

    // In print: every word of a cell stands inside its cell, clear of the lines beside it.
    const std::vector<test::TPdfPage> pages = PrintedWords(w, std::string("tables-") + c.language + ".pdf", c.ppi);
    ASSERT_EQ(static_cast<int>(pages.size()), w.PageCount());
    for (int p = 0; p < w.PageCount(); ++p) {
      const TDY_Page& model = *w.Pages.Get(p);
      const std::optional<TPrintedPage> printed = PrintedPage(model, pages[static_cast<size_t>(p)], c.ppi);
      ASSERT_TRUE(printed) << "page " << p + 1;
      const double margin = 2 * printed->Points - 0.01;
      for (const TDY_PageGrid& g : model.Grids) {
        // The printed grid's column and row edges, in printer pixels: each cell's line after it.
        std::vector<int> xs{printed->Sx(g.Left)}, ys{printed->Sx(g.Top)};
        for (int w_ : g.ColWidths) xs.push_back(xs.back() + printed->Sx(w_) + 1);
        for (int h : g.RowHeights) ys.push_back(ys.back() + printed->Sx(h) + 1);
        // The grid's sunken frame, 2 printer pixels on each side, holds the cells.
        const int grid_right = printed->Sx(g.Left) + printed->Sx(g.Width) - 4;
        const int grid_bottom = printed->Sx(g.Top) + printed->Sx(g.Height) - 4;
        for (int r = 0; r < g.RowCount; ++r)
          for (int col = 0; col < g.ColCount; ++col) {
            std::string text = g.Cell(col, r);
            if (text.starts_with("!")) text.erase(0, 1);
            if (text.empty()) continue;
            const double left = printed->X(xs[col]), top = printed->Y(ys[r]);
            const double right = printed->X(std::min(xs[col + 1] - 1, grid_right));
            // A line's descent may reach the line below the row.
            const double bottom = printed->Y(std::min(ys[r + 1], grid_bottom));
            std::vector<const test::TPdfWord*> inside;
            for (const test::TPdfWord& word : pages[static_cast<size_t>(p)].Words) {
              const double x = (word.Left + word.Right) / 2, y = (word.Top + word.Bottom) / 2;
              if (x > left && x < right && y > top && y < bottom) inside.push_back(&word);
            }
            std::sort(inside.begin(), inside.end(), [](auto* a, auto* b) {
              return std::lround(a->Top) != std::lround(b->Top) ? a->Top < b->Top : a->Left < b->Left;
            });
            std::vector<std::string> found;
            for (const test::TPdfWord* word : inside) {
              found.push_back(word->Text);
              EXPECT_GE(word->Left, left + margin) << word->Text << " on page " << p + 1;
              EXPECT_LE(word->Right, right - margin) << word->Text << " on page " << p + 1;
              EXPECT_GE(word->Top, top) << word->Text << " on page " << p + 1;
              EXPECT_LE(word->Bottom, bottom) << word->Text << " on page " << p + 1;
            }
            EXPECT_EQ(found, Words(text)) << "page " << p + 1 << ", cell " << col << ", " << r;
          }
      }
    }
  }
}

// The printer makes no copies: the print job prints them, page by page or, collated, the whole
// range once per copy. A range of one page is offered from page 1 the next time.
TEST_F(DocumentWindow, CopiesArePrintedByTheJobAndTheRangeIsOfferedAgain) {
  if (!test::HaveTool("pdftotext") || !test::HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
  TD51_KiroDocument w(nullptr);
  FillDocument(w, 120);
  w.BuildPages();
  const int n = w.PageCount();
  const std::string pdf = folder.File("copies.pdf");
  Printer().SetOutputFile(pdf);
  Printer().SetPixelsPerInch(100);
  // The page numbers printed on each page of the file, in order.
  auto printed = [&] {
    std::vector<std::string> numbers;
    for (int page = 1;; ++page) {
      std::string text;
      try {
        text = test::RunTool("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
                             "' - 2>/dev/null");
      } catch (const std::exception&) {
        break;
      }
      const size_t slash = text.find("/" + std::to_string(n));
      if (slash == std::string::npos) break;
      numbers.push_back(
          text.substr(text.find_last_of(" \n", slash - 1) + 1, slash - text.find_last_of(" \n", slash - 1) - 1));
    }
    return numbers;
  };
  struct Case {
    int from, to;
    bool collate;
    std::vector<std::string> pages;
  };
  std::vector<std::pair<int, int>> offered;
  for (const Case& c : {Case{2, 3, false, {"2", "2", "3", "3"}}, Case{2, 3, true, {"2", "3", "2", "3"}},
                        Case{3, 3, false, {"3", "3"}}}) {
    SetCommonDialogUser([&](TCommonDialog& d, TCommonDialogWindow&) {
      auto& dialog = static_cast<TPrintDialog&>(d);
      offered.emplace_back(dialog.FromPage, dialog.ToPage);
      dialog.FromPage = c.from;
      dialog.ToPage = c.to;
      dialog.Copies = 2;
      dialog.PrintRange = TPrintRange::prPageNums;
      return true;
    });
    w.PrintCollate = c.collate;
    w.PrintDoc();
    EXPECT_EQ(printed(), c.pages) << c.from << "-" << c.to << (c.collate ? " collated" : "");
  }
  SetCommonDialogUser([&](TCommonDialog& d, TCommonDialogWindow&) {
    auto& dialog = static_cast<TPrintDialog&>(d);
    offered.emplace_back(dialog.FromPage, dialog.ToPage);
    return false;
  });
  w.PrintDoc();
  SetCommonDialogUser(nullptr);
  Printer().SetOutputFile("");
  Printer().SetPixelsPerInch(300);
  EXPECT_EQ(offered, (std::vector<std::pair<int, int>>{{1, n}, {2, 3}, {2, 3}, {1, 3}}));
}

// Page keys turn the pages and the page number follows; the last and first page keys go to the
// ends.
TEST_F(DocumentWindow, PageKeysTurnThePages) {
  TD51_KiroDocument w(nullptr);
  FillDocument(w, 200);
  w.BuildPages();
  const int n = w.PageCount();
  ASSERT_GT(n, 3);
  w.Show();
  UserClick(w.PagePanel, {5, 400});
  struct Step {
    uint16_t key;
    int page;
  };
  for (const Step& s : {Step{VK_NEXT, 2}, Step{VK_NEXT, 3}, Step{VK_PRIOR, 2}, Step{VK_END, n}, Step{VK_NEXT, n},
                        Step{VK_HOME, 1}, Step{VK_PRIOR, 1}}) {
    UserKey(s.key);
    EXPECT_EQ(w.CurrentPageNumber(), s.page) << s.key;
    EXPECT_EQ(page_num, std::to_string(s.page) + "/" + std::to_string(n));
    EXPECT_EQ(w.PagePanel->Page(), w.Pages.Get(s.page - 1));
  }
  w.GotoPageNumber(n + 1);
  EXPECT_EQ(w.CurrentPageNumber(), 1);
  // Down scrolls the page and, at its bottom, goes on at the top of the next one; Up goes back
  // to the previous page's bottom.
  for (int i = 0; i < 100 && w.CurrentPageNumber() == 1; ++i) UserKey(VK_DOWN);
  EXPECT_EQ(w.CurrentPageNumber(), 2);
  EXPECT_EQ(w.PageScroller->VertPosition(), 0);
  UserKey(VK_UP);
  EXPECT_EQ(w.CurrentPageNumber(), 1);
  EXPECT_GT(w.PageScroller->VertPosition(), 0);
  // The wheel over the page (beside its grids) does the same.
  for (int i = 0; i < 100 && w.CurrentPageNumber() == 1; ++i) UserWheel(w.PagePanel, {760, 500}, -1);
  EXPECT_EQ(w.CurrentPageNumber(), 2);
  UserWheel(w.PagePanel, {760, 500}, 1);
  EXPECT_EQ(w.CurrentPageNumber(), 1);
  // Anywhere over the window: over a table of the page and beside the page as well.
  for (int i = 0; i < 100 && w.PageScroller->VertPosition() > 0; ++i) UserWheel(w.PagePanel, {760, 500}, 1);
  ASSERT_EQ(w.PageScroller->VertPosition(), 0);
  const std::vector<TAlignedStringGrid*> grids = w.PagePanel->Grids();
  ASSERT_FALSE(grids.empty());
  const struct {
    const char* where;
    TControl* control;
    TPoint point;
  } places[] = {
      {"table", grids.front(), {grids.front()->Width() / 2, std::min(grids.front()->Height() / 2, 10)}},
      {"beside the page", w.PageScroller, {w.PagePanel->Left() + w.PagePanel->Width() + 8, 200}},
  };
  for (const auto& p : places) {
    UserWheel(p.control, p.point, -1);
    EXPECT_GT(w.PageScroller->VertPosition(), 0) << p.where;
    UserWheel(p.control, p.point, 1);
    EXPECT_EQ(w.PageScroller->VertPosition(), 0) << p.where;
    EXPECT_EQ(w.CurrentPageNumber(), 1) << p.where;
  }
}

// A comment is moved and resized with the mouse, never below a size that can be grabbed, and
// deleted from its pop-up menu; each step is recorded.
TEST_F(DocumentWindow, CommentsAreMovedResizedAndDeletedWithTheMouse) {
  const std::string file = SavedDocument();
  TD51_KiroDocument w(nullptr);
  ASSERT_TRUE(w.LoadDocument(file));
  w.Show();
  w.AddComment();
  ASSERT_EQ(w.CommentPanels.size(), 1u);
  w.SaveDocument();
  ASSERT_FALSE(w.Modified);
  // The save laid the pages out anew.
  ASSERT_EQ(w.CommentPanels.size(), 1u);
  TDY_CommentPanel* panel = w.CommentPanels[0];
  const size_t events = TrailEvents().size();
  // Moved by its border.
  UserPress(panel, {1, 50});
  UserMove(panel, {31, 70});
  UserRelease(panel, {1, 50});  // the panel followed the mouse
  const TDY_Comment& c = *w.Content->Comments.Get(0);
  EXPECT_EQ(c.PosX, 180);
  EXPECT_EQ(c.PosY, 170);
  EXPECT_TRUE(w.Modified);
  // Resized from the corner, to no less than 20 pixels.
  UserPress(panel, {c.Width - 2, c.Height - 2});
  UserMove(panel, {5, 5});
  UserRelease(panel, {5, 5});
  EXPECT_EQ(c.Width, 20);
  EXPECT_EQ(c.Height, 20);
  EXPECT_EQ(Kinds(TrailEvents(), events), (std::vector<int>{41}));
  // Deleted from the menu of the right button.
  bool chosen = false;
  Application->OnIdle = [&](TComponent*, bool& done) {
    done = true;
    if (chosen) return;
    chosen = UserChoosePopupItem(LoadResString("m_DeleteComment"));
    done = !chosen;
  };
  UserRightClick(panel, {1, 5});
  Application->ProcessMessages();
  Application->OnIdle = nullptr;
  EXPECT_TRUE(chosen);
  EXPECT_EQ(w.Content->Comments.Count(), 0);
  EXPECT_TRUE(w.CommentPanels.empty());
  EXPECT_EQ(Kinds(TrailEvents(), events), (std::vector<int>{41, 42}));
  // A user without the right to edit documents gets read-only comments that no mouse moves.
  w.AddComment();
  manager.SetCurrentUser("rita");
  w.BuildPages();
  ASSERT_EQ(w.CommentPanels.size(), 1u);
  panel = w.CommentPanels[0];
  auto* memo = dynamic_cast<TMemo*>(panel->Controls(0));
  ASSERT_NE(memo, nullptr);
  EXPECT_TRUE(memo->ReadOnly());
  UserPress(panel, {1, 50});
  UserMove(panel, {31, 70});
  UserRelease(panel, {31, 70});
  EXPECT_EQ(panel->Left(), 150);
  EXPECT_EQ(w.Content->Comments.Get(0)->PosX, 150);
}

// The frame a comment shows is its grip: the move cursor stands over it and a drag there moves the
// comment, while the inside keeps its text cursor and takes the typed text.
TEST_F(DocumentWindow, ACommentIsMovedByTheFrameItShows) {
  const std::string file = SavedDocument();
  TD51_KiroDocument w(nullptr);
  ASSERT_TRUE(w.LoadDocument(file));
  w.Show();
  w.AddComment();
  ASSERT_EQ(w.CommentPanels.size(), 1u);
  TDY_CommentPanel* panel = w.CommentPanels[0];
  auto* memo = dynamic_cast<TMemo*>(panel->Controls(0));
  ASSERT_NE(memo, nullptr);
  const TPoint frame{0, memo->Height() / 2};  // the memo's left frame line
  for (TPoint at : {frame, TPoint{memo->Width() / 2, 0}, TPoint{memo->Width() - 1, 20}})
    EXPECT_EQ(ShownCursor(memo, at), crSizeAll) << at.X << "," << at.Y;
  EXPECT_EQ(ShownCursor(panel, {1, 50}), crSizeAll);
  EXPECT_EQ(ShownCursor(memo, CentreOf(memo)), crIBeam);
  UserPress(memo, frame);
  UserMove(memo, {frame.X + 30, frame.Y + 20});
  UserRelease(memo, frame);  // the comment followed the mouse
  const TDY_Comment& c = *w.Content->Comments.Get(0);
  EXPECT_EQ(c.PosX, 180);
  EXPECT_EQ(c.PosY, 170);
  EXPECT_EQ(panel->Left(), 180);
  UserClick(memo);
  UserType("ok");
  EXPECT_EQ(c.Text, "ok");
  EXPECT_EQ(panel->Left(), 180);
}

// Closing a changed document asks to save; a refused save keeps the window open.
TEST_F(DocumentWindow, ClosingAChangedDocumentAsksAndARefusedSaveKeepsItOpen) {
  const std::string file = SavedDocument();
  std::vector<std::string> asked;
  SetMessageDlgAnswerer([&](const std::string& msg, TMsgDlgType, TMsgDlgButtons) {
    asked.push_back(msg);
    return mrYes;
  });
  {
    auto* w = new TD51_KiroDocument(nullptr);
    ASSERT_TRUE(w->LoadDocument(file));
    Sign(*w, 0);
    w->Show();
    w->AddComment();
    w->Close();  // the signed document cannot be saved: stays open
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], LoadResString("KD_SaveChanges") + " [report]");
    EXPECT_TRUE(w->Visible());
    delete w;
  }
  SetMessageDlgAnswerer(nullptr);
}

// A device tree of one logger (7, "Cellar": Temperature and Humidity) with records on 2 and 3
// March 2009, and a document type of both channels with every section.
class NewDocumentTest : public DocumentWindow {
protected:
  NewDocumentTest() : old_exe_(ExePath), old_ini_(IniFileName) {
    ExePath = home.Path();
    IniFileName = home.File("quarvel.INI");
    shell = std::make_unique<TDbShell>();
    DbShell = shell.get();
    auto channels = TChannels::CreateDefault();
    channels->Add(TChannel::CreateWith(channels->NewKey(), 0, 2, 1, 30, 0, 50, -10, "C", "T", "Temperature"));
    channels->Add(TChannel::CreateWith(channels->NewKey(), 0, 2, 1, 80, 20, 100, 0, "%rH", "H", "Humidity"));
    auto node = TDevice::Create(shell->Root(), std::move(channels));
    node->SetId(1);
    node->SetLoggerId(7);
    node->SetName("Cellar");
    EXPECT_TRUE(node->SetUpDevice());
    device = node.release();
    auto* data = static_cast<TKwData*>(device->Data());
    data->OpenDT(At(1, 0), At(20, 0), NoDtStamp, NoDtStamp);
    {
      TDataLock lock(*data);
      for (int i = 0; i < 6; ++i) {
        TDtRecord r(2);
        r.Date = At(2, 0).Date + (i >= 3 ? 1 : 0);
        r.Time = (i % 3) * 3600;
        r.SetValues(0, 4 + i);
        r.SetValues(1, i == 2 ? -1.501e38 : 50 + i);
        EXPECT_EQ(data->InsertRecord(r), drDone);
      }
    }
    EXPECT_EQ(data->Flush(), drDone);
    data->FreeBuffer();

    TDY_DocTypeInfo type;
    type.Name = "Weekly";
    type.FileName = "Weekly.dyt";
    type.Title = "Cellar week";
    type.ShowDocInfo = type.ShowSigInfo = type.ShowDeviceInfo = type.ShowAuditLog = true;
    type.ShowDiagrams = type.ShowTables = type.TablesLandScape = true;
    TDY_DataImport importer;
    for (int k = 0; k < 2; ++k) {
      ChannelCell cell{device->Data(), device->Channels()->GetValueChannel(k)};
      auto channel = std::make_unique<TDY_Channel>();
      channel->ChannelID = importer.ChannelPosition(cell);
      importer.CopyChannel(&cell, channel.get());
      type.Channels.Add(std::move(channel));
    }
    auto table = std::make_unique<TDY_Table>();
    table->Name = "Values";
    CopyChannelList(type.Channels, table->Channels);
    type.Tables.Add(std::move(table));
    auto diagram = std::make_unique<TDY_Diagram>();
    diagram->Name = "Climate";
    CopyChannelList(type.Channels, diagram->Channels);
    type.Diagrams.Add(std::move(diagram));
    type.Save(ArchiveDataPath + "Weekly.dyt");
    SetMessageDlgAnswerer([this](const std::string& msg, TMsgDlgType, TMsgDlgButtons) {
      asked.push_back(msg);
      return mrNo;
    });
  }
  ~NewDocumentTest() override {
    SetMessageDlgAnswerer(nullptr);
    DbShell = nullptr;
    shell.reset();
    ExePath = old_exe_;
    IniFileName = old_ini_;
  }
  static TDtStamp At(int day, int hour) { return TDtStamp{DateToDayNo(day, 3, 2009), hour * 3600}; }

  // Creates the document, entering the range in the range dialog and confirming it.
  bool Create(TD51_KiroDocument& w, TDateTime start, TDateTime stop) {
    return Create(w, [&](TD32_InsertDtRange& d) {
      d.SetStartDt(start);
      d.SetStopDt(stop);
      UserClick(d.OKBtn);
    });
  }
  // Creates the document, the user working the range dialog; a dialog left open is cancelled.
  bool Create(TD51_KiroDocument& w, const std::function<void(TD32_InsertDtRange&)>& enter) {
    bool entered = false;
    Application->OnIdle = [&](TComponent*, bool& done) {
      done = true;
      if (entered || !D32_InsertDtRange || !D32_InsertDtRange->Modal()) return;
      entered = true;
      enter(*D32_InsertDtRange);
      if (D32_InsertDtRange && D32_InsertDtRange->ModalResult() == mrNone) D32_InsertDtRange->SetModalResult(mrCancel);
      done = false;
    };
    const bool made = w.NewDocument("Weekly.dyt", "cellar.xml");
    Application->OnIdle = nullptr;
    EXPECT_TRUE(entered);
    return made;
  }

  test::TempDir home;
  std::string old_exe_, old_ini_;
  std::unique_ptr<TDbShell> shell;
  TDevice* device = nullptr;
  std::vector<std::string> asked;
};

// A new document takes the type's channels, sections, diagram and table and the range's rows
// from the logger, is recorded and saved, and opens as written; the type remembers the data's end.
TEST_F(NewDocumentTest, ANewDocumentOfATypeIsBuiltFromTheLoggersDataAndSaved) {
  const size_t events = TrailEvents().size();
  TD51_KiroDocument w(nullptr);
  ASSERT_TRUE(Create(w, DtStampToDateTime(At(2, 1)), DtStampToDateTime(At(10, 0))));
  EXPECT_TRUE(asked.empty()) << asked[0];
  EXPECT_FALSE(w.Modified);
  EXPECT_EQ(w.Text(), "cellar");
  EXPECT_EQ(Kinds(TrailEvents(), events), (std::vector<int>{23, 25}));
  TD51_KiroDocument opened(nullptr);
  ASSERT_TRUE(opened.LoadDocument(folder.File("cellar.xml")));
  EXPECT_TRUE(opened.Valid);
  const TDY_DocContent& doc = *opened.Content;
  EXPECT_EQ(doc.DocInfo.Title, "Cellar week");
  EXPECT_EQ(doc.DocInfo.TypeName, "Weekly");
  EXPECT_EQ(doc.DocInfo.CreateUser, "anna");
  EXPECT_EQ(doc.Chapters.Count(), 6);
  EXPECT_EQ(doc.Chapters.Get(5)->Orientation, 1);
  EXPECT_EQ(doc.Tables.Count(), 1);
  EXPECT_EQ(doc.Diagrams.Count(), 1);
  // From 2 March 01:00: the 01:00 and 02:00 records of the 2nd and all of the 3rd, the missing
  // humidity left out.
  std::multiset<std::tuple<int, int, double>> rows;
  for (int i = 0; i < doc.Data.Count(); ++i)
    rows.emplace(doc.Data.Get(i)->Channel,
                 static_cast<int>(std::lround((doc.Data.Get(i)->Time - DtStampToDateTime(At(2, 0))) * 24)),
                 doc.Data.Get(i)->Value);
  const std::multiset<std::tuple<int, int, double>> expected = {
      {1, 1, 5}, {1, 2, 6}, {1, 24, 7}, {1, 25, 8}, {1, 26, 9}, {2, 1, 51}, {2, 24, 53}, {2, 25, 54}, {2, 26, 55}};
  EXPECT_EQ(rows, expected);
  EXPECT_DOUBLE_EQ(doc.DocInfo.DataEndDate, DtStampToDateTime(At(3, 2)));
  TDY_DocTypeInfo type;
  ASSERT_TRUE(type.Load(ArchiveDataPath + "Weekly.dyt"));
  EXPECT_DOUBLE_EQ(type.LastData, doc.DocInfo.DataEndDate);
}

// The range typed with the keys, OK pressed by its access key while the end is still being typed:
// the document holds the typed range's rows.
TEST_F(NewDocumentTest, ARangeTypedWithTheKeysIsTakenByTheAccessKeyOfOk) {
  const TFormatSettings saved = FormatSettings;
  TFormatSettings us = saved;
  us.ShortDateFormat = "m/d/yyyy";
  us.DateSeparator = '/';
  ReplaceFormatSettings(us);
  TD51_KiroDocument w(nullptr);
  const bool made = Create(w, [](TD32_InsertDtRange& d) {
    // The proposed times of day: 00:00:00 to 23:59:59.
    for (TDateTimePicker* date : {d.StartDate, d.StopDate}) {
      UserClick(date, {4, date->Height() / 2});
      UserType("3/3/2009");
    }
    UserKey('O', ssAlt);
  });
  ReplaceFormatSettings(saved);
  ASSERT_TRUE(made);
  EXPECT_TRUE(asked.empty()) << asked[0];
  EXPECT_EQ(w.Content->Data.Count(), 6);
  EXPECT_DOUBLE_EQ(w.Content->DocInfo.DataStartDate, DtStampToDateTime(At(3, 0)));
  EXPECT_DOUBLE_EQ(w.Content->DocInfo.DataEndDate, DtStampToDateTime(At(3, 2)));
}

// A range without data is reported and makes no document.
TEST_F(NewDocumentTest, ARangeWithoutDataIsReportedAndWritesNothing) {
  const size_t events = TrailEvents().size();
  TD51_KiroDocument w(nullptr);
  EXPECT_FALSE(Create(w, DtStampToDateTime(At(12, 0)), DtStampToDateTime(At(14, 0))));
  ASSERT_EQ(boxes.Texts.size(), 1u);
  EXPECT_EQ(boxes.Texts[0], LoadResString("DY_NoDataInRange"));
  EXPECT_FALSE(std::filesystem::exists(folder.File("cellar.xml")));
  EXPECT_EQ(Kinds(TrailEvents(), events), std::vector<int>{});
}

}  // namespace
}  // namespace qv
