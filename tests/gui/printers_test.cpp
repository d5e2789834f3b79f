#include "platform/gui/printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/rtl/file_io.h"
#include "platform/rtl/stream.h"
#include "support/file_size_limit.h"
#include "support/read_only_folder.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

TEST(Printer, PagesGoToAPdfFile) {
  test::TempDir dir;
  TPrinter p;
  p.SetOutputFile(dir.File("out.pdf"));
  p.Title = "Test";
  EXPECT_THROW(p.NewPage(), EPrinter);
  p.BeginDoc();
  EXPECT_TRUE(p.Printing());
  EXPECT_GT(p.PageWidth(), 2000);  // A4 or letter at 300 pixels per inch
  TCanvas& c = p.Canvas();
  c.Pen().Color = clBlack;
  c.MoveTo(100, 100);
  c.LineTo(1000, 100);
  c.TextOut(100, 200, "Page one");
  EXPECT_GT(c.TextHeight("Pp"), 30);  // 8 points at 300 pixels per inch
  p.NewPage();
  EXPECT_EQ(p.PageNumber(), 2);
  p.EndDoc();
  EXPECT_FALSE(p.Printing());
  std::string bytes = ReadFileBytes(dir.File("out.pdf"));
  EXPECT_EQ(bytes.substr(0, 4), "%PDF");

  TPrinter q;
  q.SetOutputFile(dir.File("aborted.pdf"));
  q.BeginDoc();
  q.Abort();
  EXPECT_TRUE(q.Aborted());
}

std::vector<std::string> FolderFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Two pages of text, enough to make a file of some ten kilobytes.
void DrawTwoPages(TPrinter& p) {
  for (int page = 0; page < 2; ++page) {
    if (page > 0) p.NewPage();
    for (int line = 0; line < 40; ++line) p.Canvas().TextOut(10, 10 + 14 * line, "Line " + std::to_string(line));
  }
}

// A print onto an existing PDF file that does not end well, whichever way, leaves the old file as
// it was and nothing beside it; a failure names the file and the system's reason. A print that
// ends well replaces the file, again with nothing beside it.
TEST(Printer, AFailedPrintKeepsTheOldPdfFile) {
  struct Case {
    const char* what;
    // Prints onto the file; the error it raised, "" when none.
    std::function<std::string(TPrinter&, const test::TempDir&)> print;
    int reason;  // errno of the failure, 0 when none is expected
  };
  const auto message = [](const std::function<void()>& step) -> std::string {
    try {
      step();
    } catch (const EPrinter& e) {
      return e.Message().empty() ? "(empty)" : e.Message();
    }
    return "";
  };
  const Case cases[] = {
      {"aborted after two pages",
       [](TPrinter& p, const test::TempDir&) {
         p.BeginDoc();
         DrawTwoPages(p);
         p.Abort();
         return std::string();
       },
       0},
      {"a disk that fills while the pages are written",
       [&](TPrinter& p, const test::TempDir&) {
         test::FileSizeLimit full(2048);
         return message([&] {
           p.BeginDoc();
           DrawTwoPages(p);
           p.EndDoc();
         });
       },
       EFBIG},
      {"a folder that takes no new file",
       [&](TPrinter& p, const test::TempDir& dir) {
         test::ReadOnlyFolder locked(dir.Path());
         if (!locked.Refuses()) return std::string("skip");  // a user whom permissions do not bind
         return message([&] { p.BeginDoc(); });
       },
       EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string file = dir.File("old.pdf");
    dir.Write("old.pdf", "%PDF-1.4 the old file");
    TPrinter p;
    p.SetPixelsPerInch(72);
    p.SetOutputFile(file);
    const std::string error = c.print(p, dir);
    if (error == "skip") continue;
    EXPECT_FALSE(p.Printing());
    EXPECT_EQ(dir.Read("old.pdf"), "%PDF-1.4 the old file");
    EXPECT_EQ(FolderFiles(dir.Path()), std::vector<std::string>{"old.pdf"});
    // A document that began and was not written counts as aborted: nothing says it was printed.
    if (c.reason != EACCES) {
      EXPECT_TRUE(p.Aborted());
    }
    if (c.reason == 0) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find("\"" + file + "\""), std::string::npos) << error;
      EXPECT_NE(error.find(SystemErrorText(c.reason)), std::string::npos) << error;
    }
    p.BeginDoc();
    DrawTwoPages(p);
    p.EndDoc();
    EXPECT_FALSE(p.Aborted());
    EXPECT_EQ(ReadFileBytes(file).substr(0, 5), "%PDF-");
    EXPECT_EQ(FolderFiles(dir.Path()), std::vector<std::string>{"old.pdf"});
  }
}

// The failure is said in the program's words of the language in use (here a stand-in for them).
TEST(Printer, APdfFileThatCannotBeWrittenIsNamedInTheProgramsWords) {
  SetSystemErrorWords([](const char* key) -> std::string {
    return std::string(key) == "rtl_CannotWriteFileF" ? "Die Datei „%s“ kann nicht geschrieben werden" : "";
  });
  test::TempDir dir;
  TPrinter p;
  p.SetPixelsPerInch(72);
  p.SetOutputFile(dir.File("full.pdf"));
  std::string error;
  try {
    test::FileSizeLimit full(2048);
    p.BeginDoc();
    DrawTwoPages(p);
    p.EndDoc();
  } catch (const EPrinter& e) {
    error = e.Message();
  }
  SetSystemErrorWords(nullptr);
  EXPECT_EQ(error, "Die Datei „" + dir.File("full.pdf") + "“ kann nicht geschrieben werden: " + SystemErrorText(EFBIG));
}

// The orientation set between pages applies to the next page of the same job.
TEST(Printer, EachPageTakesTheOrientationSetBeforeIt) {
  test::TempDir dir;
  TPrinter p;
  p.SetOutputFile(dir.File("turns.pdf"));
  p.SetPixelsPerInch(72);
  p.BeginDoc();
  const int portrait_width = p.PageWidth(), portrait_height = p.PageHeight();
  ASSERT_LT(portrait_width, portrait_height);
  p.SetOrientation(TPrinterOrientation::poLandscape);
  p.NewPage();
  EXPECT_EQ(p.PageWidth(), portrait_height);
  p.Canvas().TextOut(portrait_height - 100, 10, "wide");
  p.SetOrientation(TPrinterOrientation::poPortrait);
  p.NewPage();
  p.EndDoc();
  // The page boxes of the file: portrait, landscape, portrait.
  const std::string bytes = ReadFileBytes(dir.File("turns.pdf"));
  std::vector<std::string> boxes;
  for (size_t at = bytes.find("/MediaBox"); at != std::string::npos; at = bytes.find("/MediaBox", at + 1))
    boxes.push_back(bytes.substr(at, bytes.find(']', at) - at));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], boxes[2]);
  EXPECT_NE(boxes[0], boxes[1]);
}

}  // namespace
}  // namespace qv
