// The page layout of the document window: the document's sections placed from top to bottom on
// pages of the paper's size, breaking to a new page where a section does not fit.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "archive/archive_globals.h"
#include "archive/dy_user_manager.h"
#include "archive/forms/d51_kiro_document.h"
#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "controls/sty_size_panel.h"
#include "platform/gui/scroll_box.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/format_settings.h"

namespace qv {

namespace {

constexpr double kMissing = -1.501e38;
constexpr double kPageScale = TD51_KiroDocument::PageScale;

int Round(double v) { return static_cast<int>(std::nearbyint(v)); }
int ToPixels(int32_t hundredths_mm) { return Round(hundredths_mm / kPageScale); }

std::string Key(const char* key) { return LoadResString(key); }
std::string KeyColon(const char* key) { return LoadResString(key) + ": "; }

std::string Fixed(double value, int decimals) {
  return FloatToStrF(value, TFloatFormat::ffFixed, 15, std::clamp(decimals, 0, 18), FormatSettings.DecimalSeparator);
}

struct TChannelStats {
  double Min = 1.7e308, Max = -1.7e308, Sum = 0;
  TDateTime MinTime = 0, MaxTime = 0;
  int Count = 0;
};

}  // namespace

int TD51_KiroDocument::TextWidthOf(TDY_PageFont font, const std::string& text) const {
  TCanvas& c = ScreenCanvas();
  SetPageFont(c.Font(), font);
  TRect r{0, 0, 100000, 0};
  c.DrawText(text.empty() ? " " : text, r, DT_NOPREFIX | DT_EXPANDTABS | DT_CALCRECT);
  return text.empty() ? 0 : r.Width();
}

int TD51_KiroDocument::TextHeightOf(TDY_PageFont font) const {
  TCanvas& c = ScreenCanvas();
  SetPageFont(c.Font(), font);
  TRect r{0, 0, 100000, 0};
  c.DrawText("Test", r, DT_NOPREFIX | DT_EXPANDTABS | DT_CALCRECT);
  return r.Height();
}

namespace {

// The lines of a text, broken at CR LF, LF or CR.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines{std::string()};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

int LineCount(const std::string& text) { return static_cast<int>(Lines(text).size()); }

// The words of a line, split at each blank.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start <= line.size()) {
    size_t blank = line.find(' ', start);
    if (blank == std::string::npos) blank = line.size();
    words.push_back(line.substr(start, blank - start));
    start = blank + 1;
  }
  return words;
}

// Widths of texts in page pixels, as much as they take on the page (drawn at the screen's
// resolution, whole pixels per letter) and in print (at the printer's, where a text takes its
// unhinted width and a font's size in pixels may round up by half a pixel).
class TTextMeasure {
public:
  explicit TTextMeasure(TDY_PageFont font) {
    SetPageFont(screen_.Font(), font);
    SetPageFont(fine_.Font(), font);
    fine_.Font().SetPixelsPerInch(kScreenPixelsPerInch * kFine);
    rounding_ = 1 + 0.5 / screen_.Font().PixelSize();
  }
  // The width of the text's widest line.
  int Width(const std::string& text) const {
    int widest = 0;
    for (const std::string& line : Lines(text))
      widest = std::max(
          {widest, screen_.TextWidth(line), static_cast<int>(std::ceil(fine_.TextWidth(line) * rounding_ / kFine))});
    return widest;
  }
  // The font's widest digit: texts are measured with every digit as this one, so that the
  // texts of one form (time stamps, values) are measured once.
  char WidestDigit() const {
    if (!widest_digit_) {
      widest_digit_ = '0';
      for (char d = '1'; d <= '9'; ++d)
        if (fine_.TextWidth(std::string(1, d)) > fine_.TextWidth(std::string(1, widest_digit_))) widest_digit_ = d;
    }
    return widest_digit_;
  }

private:
  static constexpr int kFine = 10;
  TCanvas screen_, fine_;
  double rounding_ = 1;
  mutable char widest_digit_ = 0;
};

// The text in lines that are each at most room pixels wide: broken at its own line breaks, then
// between words, and a word wider than the room between its letters. CR LF joins the lines.
std::string WrapText(const std::string& text, int room, const TTextMeasure& measure) {
  auto fits = [&](const std::string& s) { return measure.Width(s) <= room; };
  std::vector<std::string> lines;
  for (const std::string& paragraph : Lines(text)) {
    if (fits(paragraph)) {
      lines.push_back(paragraph);
      continue;
    }
    std::string line;
    bool first = true;
    for (const std::string& word : Words(paragraph)) {
      if (!first && fits(line + " " + word)) {
        line += " " + word;
        continue;
      }
      if (!first) lines.push_back(line);
      first = false;
      line = word;
      // A word wider than the room: as many whole characters (at least one) as fit on each line.
      while (!fits(line)) {
        size_t cut = 0;
        for (size_t next = 1; next <= line.size(); ++next) {
          if (next < line.size() && (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80) continue;
          if (cut > 0 && !fits(line.substr(0, next))) break;
          cut = next;
        }
        if (cut >= line.size()) break;
        lines.push_back(line.substr(0, cut));
        line.erase(0, cut);
      }
    }
    lines.push_back(line);
  }
  std::string wrapped;
  for (size_t i = 0; i < lines.size(); ++i) wrapped += (i ? "\r\n" : "") + lines[i];
  return wrapped;
}

// Room a grid leaves beside a cell's text: 2 pixels on each side, 3 for right-aligned text, and
// a few more that the print's rounding of the column widths may take.
int CellMargin(bool right_aligned) { return (right_aligned ? 6 : 4) + 4; }

// What a column of a grid needs: the width of its widest text and of its widest word, with the
// cell's margins. Every digit is measured as the widest one, so texts of one form are measured
// once.
class TColumnNeed {
public:
  TColumnNeed(const TTextMeasure& measure, bool right_aligned)
      : measure_(&measure), margin_(CellMargin(right_aligned)) {}
  void Add(std::string text) {
    if (!text.empty() && text[0] == '!') text.erase(0, 1);
    const char digit = measure_->WidestDigit();
    for (char& ch : text)
      if (ch >= '0' && ch <= '9') ch = digit;
    if (forms_.insert(std::move(text)).second) widest_ = -1;
  }
  int Margin() const { return margin_; }
  int Widest() const {
    if (widest_ < 0) {
      widest_ = 0;
      for (const std::string& form : forms_) widest_ = std::max(widest_, measure_->Width(form));
    }
    return widest_ + margin_;
  }
  int WidestWord() const {
    std::set<std::string> words;
    for (const std::string& form : forms_)
      for (const std::string& line : Lines(form))
        for (std::string& word : Words(line)) words.insert(std::move(word));
    int widest = 0;
    for (const std::string& word : words) widest = std::max(widest, measure_->Width(word));
    return widest + margin_;
  }

private:
  const TTextMeasure* measure_;
  int margin_;
  std::set<std::string> forms_;
  mutable int widest_ = -1;
};

// The widths of a grid's columns within room pixels: each column takes the width proposed for it
// or, when wider, that of its widest text. When they do not fit, the columns first give back what
// they were proposed beyond their texts; then the wrap column narrows and its texts wrap, and the
// widest columns narrow alike: no narrower than their widest words (the wrap column down to half
// its width) while that is enough, and at last down to a few letters. The wrap column keeps its
// proposed width until then.
std::vector<int> FitColumns(const std::vector<int>& proposed, const std::vector<TColumnNeed>& needs, int room, int wrap,
                            int minimum) {
  const size_t n = proposed.size();
  std::vector<int> widths(n), widest(n), words(n);
  for (size_t i = 0; i < n; ++i) {
    widest[i] = static_cast<int>(i) == wrap ? proposed[i] : needs[i].Widest();
    widths[i] = std::max(proposed[i], widest[i]);
  }
  int excess = -room;
  for (int w : widths) excess += w;
  for (size_t i = 0; i < n && excess > 0; ++i) {
    const int give = std::min(excess, widths[i] - widest[i]);
    widths[i] -= give;
    excess -= give;
  }
  if (excess <= 0) return widths;
  // The wrap column's long words (file names) break between their letters all the same.
  for (size_t i = 0; i < n; ++i)
    words[i] = static_cast<int>(i) == wrap ? std::min({widths[i], needs[i].WidestWord(), proposed[i] / 2})
                                           : std::min(widths[i], needs[i].WidestWord());
  for (const bool letters : {false, true}) {
    auto floor = [&](size_t i) { return letters ? std::min(minimum, widths[i]) : words[i]; };
    if (wrap >= 0) {
      const size_t w = static_cast<size_t>(wrap);
      const int give = std::min(excess, widths[w] - floor(w));
      widths[w] -= give;
      excess -= give;
    }
    // A pixel at a time from the widest column that can give one.
    while (excess > 0) {
      int pick = -1;
      for (size_t i = 0; i < n; ++i)
        if (widths[i] > floor(i) && (pick < 0 || widths[i] > widths[static_cast<size_t>(pick)]))
          pick = static_cast<int>(i);
      if (pick < 0) break;
      --widths[static_cast<size_t>(pick)];
      --excess;
    }
  }
  return widths;
}

// The room a grid of that width has for its columns: inside its sunken frame (2 pixels on each
// side), less a line after each column.
int ColumnsRoom(int grid_width, int columns) { return grid_width - 4 - columns; }

// The narrowest a column gets: a few letters.
int MinimumWidth(const TTextMeasure& measure) { return measure.Width("WW") + CellMargin(true); }

}  // namespace

TDY_PageLabel& TD51_KiroDocument::AddLabel(TDY_Page* page, TDY_PageFont font, const std::string& text, int alignment,
                                           TDY_PageBox& box, TColor color) {
  // A text wider than the box goes on in lines below rather than past the margin.
  const TTextMeasure measure(font);
  const int room = box.Right - box.Left;
  const std::vector<std::string> lines =
      room > 0 && measure.Width(text) > room ? Lines(WrapText(text, room, measure)) : std::vector<std::string>{text};
  TDY_PageLabel* last = nullptr;
  for (const std::string& line : lines) {
    TDY_PageLabel label;
    label.Font = font;
    label.Text = line;
    label.Color = color;
    label.Width = TextWidthOf(font, line);
    label.Height = TextHeightOf(font);
    label.Top = box.Top;
    label.Left = alignment == 1   ? box.Right - label.Width
                 : alignment == 2 ? box.Left + Round((box.Right - box.Left) / 2.0 - label.Width / 2.0)
                                  : box.Left;
    box.Top += label.Height + LineGap;
    last = &page->AddLabel(std::move(label));
  }
  return *last;
}

TDY_Page* TD51_KiroDocument::NewPage() {
  const TDY_DocInfo& info = Content->DocInfo;
  // A header without a paper size (a damaged file) is laid out on A4.
  const int32_t paper_w = info.Width > 0 ? info.Width : 21000;
  const int32_t paper_h = info.Height > 0 ? info.Height : 29700;
  auto page = std::make_unique<TDY_Page>();
  page->Orientation = orientation_;
  page->Width = ToPixels(orientation_ == 1 ? paper_h : paper_w);
  page->Height = ToPixels(orientation_ == 1 ? paper_w : paper_h);
  const int top_margin = ToPixels(info.TopMargin), bottom_margin = ToPixels(info.BottomMargin);
  box_.Left = ToPixels(info.LeftMargin);
  box_.Top = top_margin;
  box_.Right = page->Width - ToPixels(info.RightMargin);
  box_.Bottom = page->Height - bottom_margin;
  TDY_Page* p = Pages.Add(std::move(page));
  page_ = p;
  const TDY_PageLabel& title = AddLabel(p, TDY_PageFont::Title, info.Title, 2, box_);
  box_.Top += title.Height;
  TDY_PageLabel name;
  name.Name = "DocName";
  name.Text = info.Name;
  name.Width = TextWidthOf(TDY_PageFont::Normal, name.Text);
  name.Height = TextHeightOf(TDY_PageFont::Normal);
  name.Top = Round(top_margin / 2.0);
  name.Left = box_.Left;
  p->AddLabel(name);
  TDY_PageLabel num;
  num.Name = "PageNum";
  num.Text = std::to_string(Pages.Count());
  num.Width = TextWidthOf(TDY_PageFont::Normal, num.Text);
  num.Height = name.Height;
  num.Top = p->Height - Round(bottom_margin / 2.0);
  num.Left = box_.Right - num.Width;
  p->AddLabel(num);
  TDY_PageLabel date;
  date.Name = "PrintDate";
  date.Height = name.Height;
  date.Top = num.Top;
  date.Left = box_.Left;
  p->AddLabel(date);
  box_.Bottom -= num.Height;
  return p;
}

int TD51_KiroDocument::NewGrid(TDY_Page* page, int col_count, TDY_PageBox& box, int row_count) {
  TDY_PageGrid grid;
  grid.Left = box.Left;
  grid.Top = box.Top;
  grid.Width = box.Right - box.Left;
  grid.ColCount = col_count;
  grid.ColWidths.assign(static_cast<size_t>(col_count), 64);
  grid.SetRowCount(row_count, LineHeight);
  return page->AddGrid(std::move(grid));
}

void TD51_KiroDocument::NewPairGrid(TDY_Page* page, TDY_PageBox& box,
                                    const std::vector<std::pair<std::string, std::string>>& cells,
                                    const std::vector<int>& widths) {
  const int rows = static_cast<int>(cells.size());
  const int index = NewGrid(page, 2, box, rows);
  TDY_PageGrid& g = page->Grids[static_cast<size_t>(index)];
  g.FixedRows = 0;
  g.ColWidths = widths;
  g.Height = rows + 4;
  for (int r = 0; r < rows; ++r) {
    const auto& [left, right] = cells[static_cast<size_t>(r)];
    g.Cell(0, r) = left;
    g.Cell(1, r) = right;
    g.RowHeights[static_cast<size_t>(r)] = RowHeight(std::max(LineCount(left), LineCount(right)));
    g.Height += g.RowHeights[static_cast<size_t>(r)];
  }
  box.Top += g.Height;
}

void TD51_KiroDocument::BuildPages() {
  if (Screen) Screen->SetCursor(crHourGlass);
  if (CurrentPage != -1) CollectAuditEvents();
  PagePanel->ShowPage(nullptr);
  CommentPanels.clear();
  Pages.Clear();
  orientation_ = 0;
  NewPage();
  for (int e = 0; e < Content->DocElements.Count(); ++e) {
    const TDY_DocElement& element = *Content->DocElements.Get(e);
    switch (element.Kind) {
      case TDY_ElementKind::DocInfo: BuildDocInfo(); break;
      case TDY_ElementKind::Chapter: {
        // An index that names no chapter lays out nothing.
        if (element.Index < 0 || element.Index >= Content->Chapters.Count()) break;
        const TDY_Chapter& chapter = *Content->Chapters.Get(element.Index);
        if (chapter.NewPage) {
          orientation_ = chapter.Orientation == 1 ? 1 : 0;
          NewPage();
        } else {
          box_.Top += LineHeight;
        }
        if (box_.Bottom - box_.Top < 5 * LineHeight) NewPage();
        const TDY_PageLabel& title = AddLabel(page_, TDY_PageFont::Chapter, chapter.Title, 0, box_);
        box_.Top += Round(title.Height / 2.0);
        break;
      }
      case TDY_ElementKind::DeviceInfo: BuildDeviceInfo(); break;
      case TDY_ElementKind::AuditLog: BuildAuditLog(); break;
      case TDY_ElementKind::Table: BuildTables(); break;
      case TDY_ElementKind::Diagram: BuildDiagrams(); break;
      case TDY_ElementKind::SigInfo: BuildSigInfo(); break;
      default: break;
    }
  }
  PlaceComments();
  if (Pages.Count() > 0)
    CurrentPage = CurrentPage < 0 ? 0 : std::min(CurrentPage, Pages.Count() - 1);
  else
    CurrentPage = -1;
  ShowCurrentPage();
  ShowPageNumber();
  if (Screen) Screen->SetCursor(crDefault);
}

void TD51_KiroDocument::ShowCurrentPage() {
  CommentPanels.clear();
  if (CurrentPage < 0 || CurrentPage >= Pages.Count()) {
    PagePanel->ShowPage(nullptr);
    PagePanel->SetVisible(false);
    return;
  }
  PagePanel->ShowPage(Pages.Get(CurrentPage));
  const bool editable = CommentsEditable();
  for (int i = 0; i < Content->Comments.Count(); ++i)
    if (Content->Comments.Get(i)->Page == CurrentPage) CreateCommentPanel(i, editable);
  PagePanel->SetVisible(true);
}

void TD51_KiroDocument::BuildDocInfo() {
  const TDY_DocInfo& info = Content->DocInfo;
  AddLabel(page_, TDY_PageFont::Normal,
           KeyColon("KD_LName") + info.Name + " " + KeyColon("KD_LDocType") + info.TypeName, 0, box_);
  AddLabel(
      page_, TDY_PageFont::Normal,
      KeyColon("KD_LCreateUser") + info.CreateUser + " " + KeyColon("KD_LCreateDate") + DateTimeText(info.CreationDate),
      0, box_);
  AddLabel(page_, TDY_PageFont::Normal,
           KeyColon("KD_LChangeUser") + info.User + " " + KeyColon("KD_LChangeDate") + DateTimeText(info.LastModified),
           0, box_);
  if (!Valid)
    AddLabel(page_, TDY_PageFont::Normal, Key("KD_LInValid"), 0, box_, clRed);
  else if (Signed)
    AddLabel(page_, TDY_PageFont::Normal,
             Key("KD_LSigned") + " " + KeyColon("KD_LSignedBy") + info.User + " " + KeyColon("KD_LSignedAt") +
                 DateTimeText(info.VersionDate),
             0, box_);
  else
    AddLabel(page_, TDY_PageFont::Normal, Key("KD_LNotSigned"), 0, box_);
  AddLabel(page_, TDY_PageFont::Normal,
           KeyColon("KD_LStartDate") + DateTimeText(info.DataStartDate) + " " + KeyColon("KD_LEndDate") +
               DateTimeText(info.DataEndDate),
           0, box_);
}

void TD51_KiroDocument::BuildSigInfo() {
  if (!Valid) {
    AddLabel(page_, TDY_PageFont::Normal, Key("KD_LInValid"), 0, box_, clRed);
    return;
  }
  if (!Signed) {
    AddLabel(page_, TDY_PageFont::Normal, Key("KD_LNotSigned"), 0, box_);
    return;
  }
  AddLabel(page_, TDY_PageFont::Normal, Key("KD_LSigned") + ":", 0, box_);
  for (int i = 0; i < Signature->SigInfos.Count(); ++i) {
    const TDY_SigInfo& s = Signature->SigInfos.Get(i);
    AddLabel(page_, TDY_PageFont::Normal,
             KeyColon("KD_LSignedBy") + s.UserName + ", " + s.Company + " (" + s.UserID + ") ", 0, box_);
    AddLabel(page_, TDY_PageFont::Normal,
             KeyColon("KD_LSignedAt") + DateTimeText(s.TimeStamp) + " " + Key("KD_LSigReason") + ": " + s.Reason, 0,
             box_);
  }
  AddLabel(page_, TDY_PageFont::Normal, Signature->Status, 0, box_, SignatureValid ? clBlack : clRed);
}

void TD51_KiroDocument::BuildDeviceInfo() {
  // The statistics of every channel in one pass over the rows.
  std::map<std::pair<int32_t, int32_t>, TChannelStats> stats;
  for (int i = 0; i < Content->Channels.Count(); ++i) {
    const TDY_Channel& c = *Content->Channels.Get(i);
    stats[{c.Device->LoggerID, c.ChannelID}];
  }
  for (int i = 0; i < Content->Data.Count(); ++i) {
    const TDY_Data& row = *Content->Data.Get(i);
    if (row.Value == kMissing) continue;
    auto it = stats.find({row.Logger, row.Channel});
    if (it == stats.end()) continue;
    TChannelStats& s = it->second;
    if (!std::isfinite(row.Value)) continue;
    if (row.Value < s.Min) {
      s.Min = row.Value;
      s.MinTime = row.Time;
    }
    if (row.Value > s.Max) {
      s.Max = row.Value;
      s.MaxTime = row.Time;
    }
    s.Sum += row.Value;
    ++s.Count;
  }
  // The section's grids: a device's three rows where the device changes, and each channel's
  // eleven.
  using TPairs = std::vector<std::pair<std::string, std::string>>;
  std::vector<TPairs> grids;
  std::string previous_device;
  for (int i = 0; i < Content->Channels.Count(); ++i) {
    const TDY_Channel& c = *Content->Channels.Get(i);
    if (i == 0 || c.Device->DeviceName != previous_device) {
      previous_device = c.Device->DeviceName;
      grids.push_back({{Key("KD_LDeviceName"), c.Device->DeviceName},
                       {Key("KD_LDeviceSName"), c.Device->DeviceSName},
                       {Key("KD_LLoggerId"), std::to_string(c.Device->LoggerID)}});
    }
    const std::string unit = " " + c.Unit;
    auto value = [&](double v) { return Fixed(v, c.Decimals) + unit; };
    const TChannelStats& s = stats[{c.Device->LoggerID, c.ChannelID}];
    std::string min_text, max_text, ave_text;
    if (s.Count > 0) {
      min_text = value(s.Min) + " " + Key("KD_LCreateDate") + " " + DateTimeText(s.MinTime);
      max_text = value(s.Max) + " " + Key("KD_LCreateDate") + " " + DateTimeText(s.MaxTime);
      ave_text = value(s.Sum / s.Count);
    } else {
      min_text = max_text = "--- " + c.Unit + " " + Key("KD_LCreateDate") + " ---";
      ave_text = "--- " + c.Unit;
    }
    grids.push_back({{Key("KD_LChanName"), c.ChannelName},
                     {Key("KD_LChanSName"), c.ChannelSName},
                     {Key("KD_LUnit"), c.Unit},
                     {Key("KD_LChanNr"), std::to_string(c.ChannelID)},
                     {Key("KD_LChanMax"), value(c.ChannelMax)},
                     {Key("KD_LChanMin"), value(c.ChannelMin)},
                     {Key("KD_LAlarmMax"), value(c.AlarmMax)},
                     {Key("KD_LAlarmMin"), value(c.AlarmMin)},
                     {Key("tk1_StorMdMin"), min_text},
                     {Key("tk1_StorMdMax"), max_text},
                     {Key("tk1_StorMdAve"), ave_text}});
  }
  // Both columns alike in every grid of the section, halves of the box while their texts fit.
  const TTextMeasure measure(TDY_PageFont::Normal);
  std::vector<TColumnNeed> needs(2, TColumnNeed(measure, false));
  for (const TPairs& pairs : grids)
    for (const auto& [left, right] : pairs) {
      needs[0].Add(left);
      needs[1].Add(right);
    }
  const int half = Round((box_.Right - box_.Left) / 2.0) - 3;
  const std::vector<int> widths = FitColumns(
      {half, half}, needs, std::min(2 * half, ColumnsRoom(box_.Right - box_.Left, 2)), -1, MinimumWidth(measure));
  for (TPairs& pairs : grids) {
    // What wrapped rows add to the grid's height.
    int grown = 0;
    for (auto& [left, right] : pairs) {
      left = WrapText(left, widths[0] - needs[0].Margin(), measure);
      right = WrapText(right, widths[1] - needs[1].Margin(), measure);
      grown += RowHeight(std::max(LineCount(left), LineCount(right))) - LineHeight;
    }
    const int needed = pairs.size() == 3 ? 3 * LineHeight + 7 : 11 * LineHeight + 12;
    if (needed + grown >= box_.Bottom - box_.Top) NewPage();
    NewPairGrid(page_, box_, pairs, widths);
    box_.Top += LineHeight;
  }
}

void TD51_KiroDocument::CollectAuditEvents() {
  auto* manager = dynamic_cast<TDY_AuditManager*>(AuditManager);
  if (!manager) return;
  TDY_AuditEventList& log = Content->AuditLog;
  // From the latest event held on (not a second later: events of that same second count too).
  const TDateTime from = log.Count() > 0 ? log.LatestTime() : Content->DocInfo.DataStartDate;
  // A millisecond beyond now: the trail stores times to 15 digits, so an event of this very
  // millisecond may read back a hair later than the clock's now.
  const TDateTime to = Now() + 1.0 / 86400000.0;
  TDY_AuditEventList collected;
  if (DocumentNameSharedInTrail && DocumentNameSharedInTrail(Subject())) {
    // Two documents named before names the trail cannot hold were refused may share their name
    // in the trail: neither takes the trail's events that may be the other's. What this window
    // recorded for it is its own.
    for (const TDY_AuditEvent& e : recorded_)
      if (e.Time >= from && e.Time <= to) collected.Add(e);
  } else {
    manager->CollectForSubject(Subject(), collected, to, from);
  }
  int32_t previous = 0;
  for (int i = 0; i < Content->Channels.Count(); ++i) {
    const int32_t id = Content->Channels.Get(i)->Device->LoggerID;
    if (id == previous) continue;
    previous = id;
    manager->CollectForSubject(std::to_string(id), collected, to, from);
  }
  // An event the document holds already is not taken again; the document's own save events are
  // held with the time of the save and reach the trail moments later.
  constexpr double kSameEvent = 2.0 / 86400.0;
  std::vector<TDY_AuditEvent> fresh;
  for (int i = 0; i < collected.Count(); ++i) {
    const TDY_AuditEvent& e = collected.Get(i);
    bool held = false;
    for (int k = log.Count() - 1; k >= 0 && !held; --k) {
      const TDY_AuditEvent& h = log.Get(k);
      held = std::fabs(h.Time - e.Time) <= kSameEvent && h.Kind == e.Kind && h.UserID == e.UserID &&
             h.Subject == e.Subject && h.Comment == e.Comment;
    }
    for (const TDY_AuditEvent& f : fresh)
      held = held || (f.Time == e.Time && f.Kind == e.Kind && f.Subject == e.Subject && f.Comment == e.Comment);
    if (!held) fresh.push_back(e);
  }
  if (fresh.empty()) return;
  SetModified(true);
  std::stable_sort(fresh.begin(), fresh.end(),
                   [](const TDY_AuditEvent& a, const TDY_AuditEvent& b) { return a.Time < b.Time; });
  for (TDY_AuditEvent& e : fresh) log.Add(std::move(e));
}

int TD51_KiroDocument::NewAuditHeader(const TDY_GridColumns& columns) {
  const int index = NewGrid(page_, 4, box_, 2);
  TDY_PageGrid& g = page_->Grids[static_cast<size_t>(index)];
  g.FixedRows = 1;
  g.RowHeights[0] = columns.HeadingHeight;
  for (int c = 0; c < 4; ++c) g.Cell(c, 0) = columns.Headings[static_cast<size_t>(c)];
  g.ColWidths = columns.Widths;
  g.Height = columns.HeadingHeight + LineHeight + 6;
  box_.Top -= columns.HeadingHeight + 4;
  return index;
}

void TD51_KiroDocument::BuildAuditLog() {
  const TDY_AuditEventList& log = Content->AuditLog;
  // Each event's row: its time, its user, its text with the comment, and its subject.
  std::vector<std::array<std::string, 4>> rows;
  rows.reserve(static_cast<size_t>(log.Count()));
  for (int i = 0; i < log.Count(); ++i) {
    const TDY_AuditEvent& event = log.Get(i);
    std::string text = event.GetEventText();
    if (!event.Comment.empty()) text += " " + event.Comment;
    rows.push_back(
        {DateTimeText(event.Time), event.EventUserName(), std::move(text),
         event.Subject != Content->DocInfo.FileName ? Key("KD_LDevice") + ": " + event.Subject : Key("KD_LFile")});
  }
  // The columns in the trail's proportions, the time column as wide as its widest time; a column
  // whose texts need more takes it from the event's text, which wraps.
  const TTextMeasure measure(TDY_PageFont::Normal);
  TDY_GridColumns columns;
  columns.Headings = {Key("KD_LDate"), Key("KD_LUser"), Key("KD_LEvent"), Key("KD_LSubject")};
  std::vector<TColumnNeed> needs(4, TColumnNeed(measure, false));
  for (size_t c = 0; c < 4; ++c) {
    needs[c].Add(columns.Headings[c]);
    for (const auto& row : rows) needs[c].Add(row[c]);
  }
  const int time_width = std::max(125, needs[0].Widest());
  const int w = box_.Right - box_.Left - time_width;
  std::vector<int> proposed{time_width, static_cast<int>(w * 0.1875) - 2, static_cast<int>(w * 0.625) - 2,
                            static_cast<int>(w * 0.1875) + 2};
  // Those proportions would put the last column and its line partly outside the grid's frame.
  int room = 0;
  for (int p : proposed) room += p;
  const int beyond = room - ColumnsRoom(box_.Right - box_.Left, 4);
  if (beyond > 0) {
    proposed[2] -= beyond;
    room -= beyond;
  }
  columns.Widths = FitColumns(proposed, needs, room, 2, MinimumWidth(measure));
  auto wrap = [&](const std::string& text, size_t c) {
    return WrapText(text, columns.Widths[c] - needs[c].Margin(), measure);
  };
  int heading_lines = 1;
  for (size_t c = 0; c < 4; ++c) {
    columns.Headings[c] = wrap(columns.Headings[c], c);
    heading_lines = std::max(heading_lines, LineCount(columns.Headings[c]));
  }
  columns.HeadingHeight = RowHeight(heading_lines);
  int grid = NewAuditHeader(columns);
  int used = columns.HeadingHeight + 1;
  int room_left = box_.Bottom - box_.Top - 4;
  int next_row = 1;
  for (auto& row : rows) {
    int lines = 1;
    for (size_t c = 0; c < 4; ++c) {
      std::string cell = wrap(row[c], c);
      // A wrapped text keeps no empty lines.
      if (c == 2 && cell != row[c])
        for (size_t at = cell.find("\r\n\r\n"); at != std::string::npos; at = cell.find("\r\n\r\n")) cell.erase(at, 2);
      lines = std::max(lines, LineCount(cell));
      row[c] = std::move(cell);
    }
    const int row_height = RowHeight(lines);
    if (row_height + 5 >= room_left) {
      NewPage();
      grid = NewAuditHeader(columns);
      next_row = 1;
      used = columns.HeadingHeight + 1;
      room_left = box_.Bottom - box_.Top - 4;
    }
    TDY_PageGrid& g = page_->Grids[static_cast<size_t>(grid)];
    if (next_row >= g.RowCount) g.SetRowCount(next_row + 1, LineHeight);
    g.RowHeights[static_cast<size_t>(next_row)] = row_height;
    for (int c = 0; c < 4; ++c) g.Cell(c, next_row) = std::move(row[static_cast<size_t>(c)]);
    ++next_row;
    used += row_height + 1;
    g.Height = used + 4;
    room_left -= row_height + 1;
  }
  box_.Top += page_->Grids[static_cast<size_t>(grid)].Height;
}

void TD51_KiroDocument::BuildTables() {
  SortDataByTime(Content->Data);
  // A table without channels has no columns: it is passed over.
  std::vector<const TDY_Table*> tables;
  for (int i = 0; i < Content->Tables.Count(); ++i)
    if (Content->Tables.Get(i)->Channels.Count() > 0) tables.push_back(Content->Tables.Get(i));
  for (size_t i = 0; i < tables.size(); ++i) {
    BuildTable(*tables[i]);
    if (i + 1 < tables.size()) NewPage();
  }
}

int TD51_KiroDocument::NewTableHeader(const TDY_GridColumns& columns) {
  const int n = static_cast<int>(columns.Widths.size()) - 1;
  const int index = NewGrid(page_, n + 1, box_, 2);
  TDY_PageGrid& g = page_->Grids[static_cast<size_t>(index)];
  g.FixedRows = 1;
  g.RowHeights[0] = columns.HeadingHeight;
  for (int c = 0; c <= n; ++c) g.Cell(c, 0) = columns.Headings[static_cast<size_t>(c)];
  g.ColWidths = columns.Widths;
  g.DefaultAlignment = TAlignment::taCenter;
  g.TableAlignment = true;
  int sum = 0;
  for (int w : columns.Widths) sum += w;
  g.Height = columns.HeadingHeight + LineHeight + 6;
  if (sum + n + 5 < g.Width) g.Width = sum + n + 5;
  return index;
}

void TD51_KiroDocument::BuildTable(const TDY_Table& table) {
  AddLabel(page_, TDY_PageFont::Normal, table.Name + ":", 0, box_);
  // The column of each channel of the table, and the document channel that gives its limits.
  struct TColumn {
    int Col;
    int Decimals;
    const TDY_Channel* Doc;
  };
  const int n = table.Channels.Count();
  TDY_GridColumns columns;
  columns.Headings.assign(static_cast<size_t>(n + 1), std::string());
  columns.Headings[0] = Key("KD_LDate");
  std::map<std::pair<int32_t, int32_t>, TColumn> channels;
  for (int k = 0; k < n; ++k) {
    const TDY_Channel& tc = *table.Channels.Get(k);
    const TDY_Channel* doc = Content->Channels.Find(tc.Device->LoggerID, tc.ChannelID);
    channels.emplace(std::make_pair(tc.Device->LoggerID, tc.ChannelID), TColumn{k + 1, tc.Decimals, doc});
    if (doc)
      columns.Headings[static_cast<size_t>(k + 1)] =
          std::to_string(tc.Device->LoggerID) + ":" + std::to_string(tc.ChannelID);
  }
  // The table's rows: data rows of one time share a row, and a table shows only rows that carry
  // data of its channels.
  std::vector<std::vector<std::string>> rows;
  TDateTime last_time = 0;
  for (int i = 0; i < Content->Data.Count(); ++i) {
    const TDY_Data& row = *Content->Data.Get(i);
    auto it = channels.find({row.Logger, row.Channel});
    if (it == channels.end()) continue;
    if (rows.empty() || row.Time != last_time) {
      last_time = row.Time;
      rows.emplace_back(static_cast<size_t>(n + 1));
      rows.back()[0] = DateTimeText(row.Time);
    }
    if (row.Value == kMissing) continue;
    const TColumn& column = it->second;
    std::string text = Fixed(row.Value, column.Decimals);
    if (column.Doc && !(row.Value > column.Doc->AlarmMin && row.Value < column.Doc->AlarmMax)) text = "!" + text;
    rows.back()[static_cast<size_t>(column.Col)] = std::move(text);
  }
  // The time column as wide as its widest time, the channels sharing the rest while their texts
  // fit; otherwise the widest column wraps.
  const TTextMeasure measure(TDY_PageFont::Normal);
  std::vector<TColumnNeed> needs{TColumnNeed(measure, false)};
  needs.resize(static_cast<size_t>(n + 1), TColumnNeed(measure, true));
  for (size_t c = 0; c <= static_cast<size_t>(n); ++c) {
    needs[c].Add(columns.Headings[c]);
    for (const auto& row : rows) needs[c].Add(row[c]);
  }
  const int d = std::max(125, needs[0].Widest());
  const int w = (box_.Right - box_.Left - d) / n - 2;
  std::vector<int> proposed(static_cast<size_t>(n + 1), w);
  proposed[0] = d;
  columns.Widths = FitColumns(proposed, needs, std::min(d + n * w, ColumnsRoom(box_.Right - box_.Left, n + 1)), -1,
                              MinimumWidth(measure));
  std::vector<bool> wraps(static_cast<size_t>(n + 1));
  int heading_lines = 1;
  auto wrap = [&](std::string& text, size_t c) {
    const bool marked = !text.empty() && text[0] == '!';
    text =
        (marked ? "!" : "") + WrapText(marked ? text.substr(1) : text, columns.Widths[c] - needs[c].Margin(), measure);
    return LineCount(text);
  };
  for (size_t c = 0; c <= static_cast<size_t>(n); ++c) {
    wraps[c] = columns.Widths[c] < needs[c].Widest();
    if (wraps[c]) heading_lines = std::max(heading_lines, wrap(columns.Headings[c], c));
  }
  columns.HeadingHeight = RowHeight(heading_lines);
  int grid = NewTableHeader(columns);
  TDY_PageGrid* g = &page_->Grids[static_cast<size_t>(grid)];
  int next_row = 1, used = 0;
  for (auto& row : rows) {
    int lines = 1;
    for (size_t c = 0; c <= static_cast<size_t>(n); ++c)
      if (wraps[c]) lines = std::max(lines, wrap(row[c], c));
    const int row_height = RowHeight(lines);
    if (columns.HeadingHeight + used + row_height + next_row + 5 >= box_.Bottom - box_.Top) {
      NewPage();
      grid = NewTableHeader(columns);
      g = &page_->Grids[static_cast<size_t>(grid)];
      next_row = 1;
      used = 0;
    }
    if (next_row >= g->RowCount) g->SetRowCount(next_row + 1, LineHeight);
    g->RowHeights[static_cast<size_t>(next_row)] = row_height;
    for (int c = 0; c <= n; ++c) g->Cell(c, next_row) = std::move(row[static_cast<size_t>(c)]);
    used += row_height;
    g->Height = columns.HeadingHeight + used + next_row + 5;
    ++next_row;
  }
  // The header grid has one empty row until the first data row arrives.
  if (next_row > 1 && g->RowCount > next_row) g->SetRowCount(next_row, LineHeight);
  box_.Top += g->Height;
}

namespace {

// Widens a series' range on its axis as the documents have always done, and takes it into the
// axis's bounds.
void ScaleAxis(TChartAxis& axis, double series_min, double series_max, double& lower, double& upper) {
  const double range = series_max - series_min;
  double lo = series_min, hi = series_max;
  if (range == 0) {
    axis.Automatic = false;
    lo -= 1;
    hi += 1;
  } else if (range < 5) {
    const double step = range > 2 ? range / 2 : 1;
    axis.Automatic = false;
    lo -= step;
    hi += step;
  }
  lower = std::min(lower, lo);
  upper = std::max(upper, hi);
  const double increment = static_cast<double>(static_cast<int64_t>(std::fabs(upper - lower) * 10)) / 100;
  if (increment > 0) {
    axis.DesiredIncrement = increment;
    if (!axis.Automatic) {
      axis.Minimum = lower;
      axis.Maximum = upper;
    }
  }
}

}  // namespace

void TD51_KiroDocument::BuildDiagrams() {
  diagram_latest_mark_ = Pages.Count();
  if (diagram_first_mark_ == 0) diagram_first_mark_ = diagram_latest_mark_;
  int counter = 0;
  auto chart_height = [&] {
    return orientation_ == 1 ? box_.Bottom - box_.Top - 2 * LineHeight
                             : Round((box_.Bottom - box_.Top) / 2.0 - 2 * LineHeight);
  };
  int height = chart_height();
  for (int d = 0; d < Content->Diagrams.Count(); ++d) {
    const TDY_Diagram& diagram = *Content->Diagrams.Get(d);
    ++counter;
    if (counter > (orientation_ == 1 ? 1 : 2)) {
      NewPage();
      height = chart_height();
      counter = 1;
    }
    // No room for a chart that can still be read: it starts the next page.
    if (height < 5 * LineHeight) {
      NewPage();
      height = chart_height();
      counter = 1;
    }
    AddLabel(page_, TDY_PageFont::Normal, diagram.Name + ":", 0, box_);
    TDY_PageChart chart;
    chart.Left = box_.Left;
    chart.Top = box_.Top;
    chart.Width = box_.Right - box_.Left;
    chart.Height = height;
    TChartSpec& spec = chart.Spec;
    spec.LeftAxis.GridStyle = TPenStyle::psDash;
    spec.RightAxis.GridStyle = TPenStyle::psDashDot;
    spec.BottomAxis.GridStyle = TPenStyle::psDot;
    box_.Top += height;
    std::string left_unit, right_unit;
    bool has_left = false, has_right = false;
    double left_lo = 1.7e308, left_hi = -1.7e308, right_lo = 1.7e308, right_hi = -1.7e308;
    int axis = 0;
    int points = 0;
    for (int k = 0; k < diagram.Channels.Count(); ++k) {
      const TDY_Channel& dc = *diagram.Channels.Get(k);
      const TDY_Channel* doc = Content->Channels.Find(dc.Device->LoggerID, dc.ChannelID);
      if (!doc) continue;
      const std::string& unit = doc->Unit;
      if (!has_left) {
        has_left = true;
        left_unit = unit;
        axis = 0;
      } else if (unit == left_unit) {
        axis = 0;
      } else if (!has_right) {
        has_right = true;
        right_unit = unit;
        axis = 1;
      } else if (unit == right_unit) {
        axis = 1;
      }
      TLineSeries series;
      series.Color = dc.Color;
      series.LineStyle = static_cast<TPenStyle>(std::clamp<int>(dc.LineStyle, 0, 6));
      series.PointerStyle = std::clamp<int>(dc.PointerStyle, 0, 8);
      series.PointerVisible = true;
      series.Title = std::to_string(dc.Device->LoggerID) + ":" + std::to_string(dc.ChannelID);
      series.VertAxis = axis;
      TChartAxis& chart_axis = axis == 1 ? spec.RightAxis : spec.LeftAxis;
      chart_axis.Title = unit;
      for (int i = 0; i < Content->Data.Count(); ++i) {
        const TDY_Data& row = *Content->Data.Get(i);
        if (row.Logger == dc.Device->LoggerID && row.Channel == dc.ChannelID && row.Value != kMissing)
          series.AddXY(row.Time, row.Value);
      }
      points += series.Count();
      if (series.Count() > 0) {
        if (axis == 1)
          ScaleAxis(chart_axis, series.MinY(), series.MaxY(), right_lo, right_hi);
        else
          ScaleAxis(chart_axis, series.MinY(), series.MaxY(), left_lo, left_hi);
      }
      spec.Series.push_back(std::move(series));
    }
    spec.LeftAxis.ValueFormat = left_unit == "ppm" ? "#,##0" : "#,##0.00";
    spec.RightAxis.ValueFormat = right_unit == "ppm" ? "#,##0" : "#,##0.00";
    box_.Top += LineHeight;
    spec.BottomAxis.DateTimeFormat = points > 0 ? FormatSettings.ShortDateFormat + "\rhh:nn:ss" : "hh:nn:ss";
    page_->AddChart(std::move(chart));
  }
}

void TD51_KiroDocument::PlaceComments() {
  if (diagram_first_mark_ != diagram_latest_mark_) {
    const int shift = diagram_latest_mark_ - diagram_first_mark_;
    for (int i = 0; i < Content->Comments.Count(); ++i) {
      TDY_Comment& c = *Content->Comments.Get(i);
      if (c.Page + 1 >= diagram_first_mark_) c.Page += shift;
    }
    diagram_first_mark_ = diagram_latest_mark_;
  }
}

}  // namespace qv
