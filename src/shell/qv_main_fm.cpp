/*
 * Builds the logger main window entirely in code: the constructor sets its name, caption, font and
 * size, then builds the main menu and the toolbar through small helpers that give each item or
 * button its component name, a language-keyed caption or hint, and an optional click handler that
 * first notes user activity. Items and buttons built without a handler are only created here; the
 * base form finds them by name, as Item and Button do. The constructor builds only the layout, and
 * CreateQVMainFm then runs Initialize. The archive window is reached only through static hooks,
 * each checked before use because it stays unset when the program has none.
 */
#include "shell/qv_main_fm.h"

#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "controls/sty_panel.h"
#include "controls/sty_toolbar.h"
#include "platform/gui/ext_ctrls.h"
#include "platform/gui/menus.h"
#include "platform/gui/std_ctrls.h"
#include "shell/appl_module.h"
#include "shell/std_dialog_form.h"
#include "visual/print_layout.h"

namespace qv {

// The first main window constructed becomes QVMainFm; the destructor clears it only while it still
// points at that window, so a second window never clears the first one's entry.
TQVMainFm* QVMainFm = nullptr;
// The four hooks start empty, and every call site here tests them before calling.
std::function<void()> TQVMainFm::ShowArchiveWindow;
std::function<bool()> TQVMainFm::CloseArchiveWindow;
std::function<void()> TQVMainFm::RelogonOnResize;
std::function<void()> TQVMainFm::ArchiveLanguageChanged;

// The picture is three rectangles in a 16 x 16 cell: white paper on top (y 1 to 7), the grey body
// overlapping it (y 6 to 12) and white output paper below (y 10 to 15). The outline uses whatever
// pen the caller has set.
void DrawPrinterGlyph(TCanvas& c) {
  c.Brush().Color = clWhite;
  c.Rectangle(Rect(4, 1, 12, 7));
  c.Brush().Color = clGray;
  c.Rectangle(Rect(1, 6, 15, 12));
  c.Brush().Color = clWhite;
  c.Rectangle(Rect(4, 10, 12, 15));
}

namespace {

// The values run from 0 (gBigLeft) to 17 (gArchive) in the order listed; AddButton passes them on
// to DrawGlyph as a plain int.
enum TGlyph {
  gBigLeft,
  gSmallLeft,
  gZoomIn,
  gZoomOut,
  gSmallRight,
  gBigRight,
  gLast,
  gEditDt,
  gTable,
  gDiagram,
  gDelete,
  gPrint,
  gReadMem,
  gRecord,
  gAutoScroll,
  gExport,
  gLanguage,
  gArchive
};

// A 5-pixel-wide triangle spanning y 3 to 13 with its tip at y 8. For example, x = 2 pointing left
// gives the points (7,3), (2,8) and (7,13).
void Triangle(TCanvas& c, int x, bool right) {
  if (right)
    c.Polygon({{x, 3}, {x + 5, 8}, {x, 13}});
  else
    c.Polygon({{x + 5, 3}, {x, 8}, {x + 5, 13}});
}

// The toolbar's pictures, drawn on a background that the button leaves transparent.
void DrawGlyph(TBitmap& g, int kind) {
  // The fuchsia fill is the background the button leaves transparent. Black outlines with navy
  // fill are the defaults for the cases below, and most cases override the brush.
  g.SetSize(16, 16);
  TCanvas& c = g.Canvas();
  c.Brush().Color = clFuchsia;
  c.Pen().Color = clFuchsia;
  c.FillRect(Rect(0, 0, 16, 16));
  c.Pen().Color = clBlack;
  c.Brush().Color = clNavy;
  switch (kind) {
    // Two triangles at x 2 and 8 together span x 2 to 13, twice the single step at x 5.
    case gBigLeft: Triangle(c, 2, false), Triangle(c, 8, false); break;
    case gSmallLeft: Triangle(c, 5, false); break;
    case gSmallRight: Triangle(c, 5, true); break;
    case gBigRight: Triangle(c, 2, true), Triangle(c, 8, true); break;
    // The triangle covers x 4 to 9, and the bar at x 11 to 13 marks the end.
    case gLast:
      Triangle(c, 4, true);
      c.FillRect(Rect(11, 3, 13, 14));
      break;
    // Both zoom glyphs share the lens and the horizontal bar; only zoom-in adds the vertical bar.
    // The handle is drawn 2 pixels wide, then the pen width is set back to 1.
    case gZoomIn:
    case gZoomOut:
      c.Brush().Color = clWhite;
      c.Ellipse(Rect(1, 1, 11, 11));
      c.MoveTo(3, 6), c.LineTo(10, 6);
      if (kind == gZoomIn) c.MoveTo(6, 3), c.LineTo(6, 10);
      c.Pen().Width = 2;
      c.MoveTo(10, 10), c.LineTo(14, 14);
      c.Pen().Width = 1;
      break;
    case gEditDt:
      c.Brush().Color = clWhite;
      c.Rectangle(Rect(1, 2, 15, 15));
      c.Brush().Color = clMaroon;
      c.FillRect(Rect(2, 3, 14, 6));
      // Two rows (y 8 and 11) of four 2 x 2 cells (x 3, 6, 9, 12) under the maroon header band.
      for (int y = 8; y < 14; y += 3)
        for (int x = 3; x < 13; x += 3) c.FillRect(Rect(x, y, x + 2, y + 2));
      break;
    case gTable:
      c.Brush().Color = clWhite;
      c.Rectangle(Rect(1, 2, 15, 14));
      // Row lines at y 5, 8 and 11, plus one column line at x 6.
      for (int y = 5; y < 14; y += 3) c.MoveTo(1, y), c.LineTo(15, y);
      c.MoveTo(6, 2), c.LineTo(6, 14);
      break;
    case gDiagram:
      c.MoveTo(2, 1), c.LineTo(2, 14), c.LineTo(15, 14);
      c.Pen().Color = clRed;
      c.Polyline({{3, 11}, {6, 6}, {9, 9}, {14, 3}});
      break;
    case gDelete:
      c.Pen().Color = clRed;
      c.Pen().Width = 2;
      c.MoveTo(3, 3), c.LineTo(13, 13);
      c.MoveTo(13, 3), c.LineTo(3, 13);
      c.Pen().Width = 1;
      break;
    case gPrint: DrawPrinterGlyph(c); break;
    // A black chip with pins at x 4, 6, 8, 10 and 12 along its top edge, above a green downward
    // arrow.
    case gReadMem:
      c.Brush().Color = clBlack;
      c.Rectangle(Rect(3, 1, 13, 8));
      for (int x = 4; x < 13; x += 2) c.MoveTo(x, 0), c.LineTo(x, 1);
      c.Brush().Color = clGreen;
      c.Pen().Color = clGreen;
      c.Polygon({{5, 9}, {11, 9}, {8, 15}});
      break;
    case gRecord:
      c.Brush().Color = clRed;
      c.Ellipse(Rect(2, 2, 14, 14));
      break;
    case gAutoScroll:
      // Three lines at y 4, 8 and 12, followed by a right-pointing triangle at x 9.
      for (int y = 4; y < 14; y += 4) c.MoveTo(1, y), c.LineTo(8, y);
      Triangle(c, 9, true);
      break;
    case gExport:
      c.Brush().Color = clWhite;
      c.Rectangle(Rect(1, 1, 10, 15));
      c.Brush().Color = clGreen;
      c.Pen().Color = clGreen;
      c.Polygon({{8, 6}, {12, 6}, {12, 3}, {15, 8}, {12, 13}, {12, 10}, {8, 10}});
      break;
    case gLanguage:
      c.Brush().Color = clAqua;
      c.Ellipse(Rect(1, 1, 15, 15));
      c.MoveTo(1, 8), c.LineTo(15, 8);
      // The clear brush keeps the inner meridian ellipse from painting over the globe; the brush
      // is set back to solid afterwards.
      c.Brush().Style = TBrushStyle::bsClear;
      c.Ellipse(Rect(5, 1, 11, 15));
      c.Brush().Style = TBrushStyle::bsSolid;
      break;
    case gArchive:
      c.Brush().Color = clYellow;
      c.Polygon({{1, 4}, {6, 4}, {7, 6}, {14, 6}, {14, 14}, {1, 14}});
      break;
    // Any other kind leaves only the transparent background.
    default: break;
  }
}

}  // namespace

TQVMainFm::TQVMainFm(TComponent* owner) : TQvBaseForm(owner) {
  SetName("QVMainFm");
  SetText("Quarvel2");
  SetColor(clAppWorkSpace);
  Font().SetName("DejaVu Sans");
  Font().SetSize(8);
  Font().SetStyle(static_cast<TFontStyles>(TFontStyle::fsBold));
  SetBounds(0, 0, 800, 560);
  BuildMenu();
  BuildToolBar();
  // mehFormShow runs on every show, but the window is maximised only on the first one. A later
  // show, such as after the archive button hid the window, keeps the size the user left it at.
  OnShow = [this](TComponent*) {
    NoteUserActivity();
    mehFormShow();
    if (FirstShow) {
      SetWindowState(TWindowState::wsMaximized);
      FirstShow = false;
    }
  };
  // Every resize calls the re-log-on hook when it is set.
  OnResize = [](TComponent*) {
    if (RelogonOnResize) RelogonOnResize();
  };
  if (!QVMainFm) QVMainFm = this;
}

TQVMainFm::~TQVMainFm() {
  if (QVMainFm == this) QVMainFm = nullptr;
}

// The module is made without an owner, so owns_module_ tells the base form to free it after the
// window's components.
void TQVMainFm::CreateApplModule() {
  qv::CreateApplModule<TTv10AppModul>(nullptr);
  owns_module_ = true;
}

// The base query runs first and can veto on its own. Closing is set before the archive window is
// asked, so EndsProgram already reports true while the archive closes. If the archive refuses, the
// mark is cleared and the close is refused. Without a hook the close goes ahead.
bool TQVMainFm::mehFormCloseQuery() {
  if (!TQvBaseForm::mehFormCloseQuery()) return false;
  Closing = true;
  // The archive window ends the program; it may still refuse (and then clears the mark).
  if (CloseArchiveWindow && !CloseArchiveWindow()) {
    Closing = false;
    return false;
  }
  return true;
}

void TQVMainFm::LanguageChanged() {
  if (ArchiveLanguageChanged) ArchiveLanguageChanged();
}

// EndsProgram is true once a close was accepted, or when the base form says so.
bool TQVMainFm::EndsProgram() const { return Closing || TQvBaseForm::EndsProgram(); }

// The caption is registered with the language keys together with a setter that writes the text
// into the item. Without a click function the item gets no OnClick at all, and is left for binding
// by name.
TMenuItem* TQVMainFm::AddItem(TMenuItem* parent, const std::string& name, const std::string& key,
                              std::function<void()> click) {
  auto* item = new TMenuItem(this);
  item->SetName(name);
  Keys().Text(
      item, "Caption", [item](const std::string& text) { item->SetCaption(text); }, key);
  if (click)
    item->OnClick = [click](TComponent*) {
      NoteUserActivity();
      click();
    };
  parent->Add(item);
  return item;
}

// A caption of "-" makes the item a separator; it has no name, so name lookups never find it.
void TQVMainFm::AddSeparator(TMenuItem* parent) {
  auto* item = new TMenuItem(this);
  item->SetCaption("-");
  parent->Add(item);
}

// Buttons are flat and 25 x 25, with their glyph drawn into the button's own bitmap. An empty hint
// key leaves the button without a hint, as for RecorderBtn. ToolBar must already exist, because it
// becomes the parent.
TSpeedButton* TQVMainFm::AddButton(const std::string& name, const std::string& hint_key, int glyph,
                                   std::function<void()> click) {
  auto* button = new TSpeedButton(this);
  button->SetName(name);
  button->SetBounds(0, 0, 25, 25);
  button->SetFlat(true);
  DrawGlyph(button->Glyph(), glyph);
  if (!hint_key.empty()) {
    Keys().Hint(button, hint_key);
    button->SetShowHint(true);
  }
  if (click)
    button->OnClick = [click](TComponent*) {
      NoteUserActivity();
      click();
    };
  button->SetParent(ToolBar);
  return button;
}

// A grooved spacer parented to the toolbar separates button groups.
void TQVMainFm::AddToolSeparator() {
  auto* s = new TStySpacer(this);
  s->SetGrooved(true);
  s->SetParent(ToolBar);
}

// These names must match the ones the base form looks up, such as EMenMonitor, VMenVO and
// EMenAddMonitor; a renamed item is simply not found. EMenVO/VMenVO share the key m_MenVO, and
// EMenMonitor/VMenMonitor share m_MenMonitor.
void TQVMainFm::BuildMenu() {
  MainMenu = new TMainMenu(this);
  MainMenu->SetName("MainMenu");
  TMenuItem* root = MainMenu->Items();

  TMenuItem* file = AddItem(root, "MMenFile", "m_MMenFile");
  AddItem(file, "FMenSelDev", "m_FMenSelDev");
  AddSeparator(file);
  TMenuItem* print = AddItem(file, "FMenPrint", "m_FMenPrint");
  AddItem(print, "FPMenScreenshot", "m_FPMenScreenshot", [this] { PrintScreenshot(); });
  AddItem(print, "FPMenPrintVo", "m_FPMenPrintVo");
  // The printer setup item does nothing until StdDialogForm exists.
  AddItem(file, "FMenPrintSetup", "m_FMenPrintSetup", [] {
    if (StdDialogForm) StdDialogForm->PrinterSetupDialog->Execute();
  });
  AddItem(file, "FMenPageSetup", "m_FMenPageSetup", [] {
    NoteUserActivity();
    if (PrintLayout) PrintLayout->EditLayout();
  });
  AddSeparator(file);
  AddItem(file, "FMenExit", "m_FMenExit", [this] { mehFMenExitClick(); });

  TMenuItem* edit = AddItem(root, "MMenEdit", "m_MMenEdit");
  AddItem(edit, "EMenBStepLeft", "m_EMenBStepLeft");
  AddItem(edit, "EMenSStepLeft", "m_EMenSStepLeft");
  AddItem(edit, "EMenZoom", "m_EMenZoom");
  AddItem(edit, "EMenUnZoom", "m_EMenUnZoom");
  AddItem(edit, "EMenSStepRight", "m_EMenSStepRight");
  AddItem(edit, "EMenBStepRight", "m_EMenBStepRight");
  AddItem(edit, "EMenLast", "m_EMenLast");
  AddItem(edit, "EMenEditDt", "m_EMenEditDt");
  AddSeparator(edit);
  AddItem(edit, "EMenVO", "m_MenVO");
  AddItem(edit, "EMenAddMonitor", "m_EMenAddMonitor", [this] { mehEMenAddMonitorClick(); });
  AddItem(edit, "EMenLoadMon", "m_EMenLoadMon", [this] { mehEMenLoadMonClick(); });
  AddItem(edit, "EMenMonitor", "m_MenMonitor");

  TMenuItem* view = AddItem(root, "MMenView", "m_MMenView");
  AddItem(view, "VMenMonitor", "m_MenMonitor");
  AddItem(view, "VMenVO", "m_MenVO");

  TMenuItem* instrument = AddItem(root, "MMenInstrument", "m_MMenInstrument");
  AddItem(instrument, "IMenDevType", "m_IMenDevType");
  AddItem(instrument, "IMenComm", "m_IMenComm");
  AddItem(instrument, "IMenPhoneBook", "m_IMenPhoneBook", [this] { mehIMenPhoneBookClick(); });
  AddSeparator(instrument);
  AddItem(instrument, "IMenExplorer", "m_IMenExplorer", [this] { mehOMenExplorerClick(); });
  AddItem(instrument, "IMenDelDevice", "m_IMenDelDevice", [this] { mehIMenDelDeviceClick(); });
  AddSeparator(instrument);
  AddItem(instrument, "IMenReadCfg", "m_IMenReadCfg");
  AddItem(instrument, "IMenReadMem", "m_IMenReadMem");
  AddItem(instrument, "IMenClearMem", "m_IMenClearMem");
  AddItem(instrument, "IMenSyncClock", "m_IMenSyncClock");
  AddSeparator(instrument);
  TMenuItem* recorder = AddItem(instrument, "IMenRecorder", "m_IMenRecorder");
  // Both recorder items start disabled.
  AddItem(recorder, "IRMenStartStop", "m_IRMenStartStop")->SetEnabled(false);
  AddItem(recorder, "IRMenSettings", "m_IRMenSettings")->SetEnabled(false);
  AddItem(recorder, "IRMenAutoScroll", "rcd_AutoScroll");

  TMenuItem* options = AddItem(root, "MMenOptions", "m_MMenOptions");
  AddItem(options, "OMenAutoMon", "m_OMenAutoMon", [this] { mehOMenAutoMonClick(); });
  AddItem(options, "OMenProtocol", "m_OMenProtocol", [this] { mehOMenProtocolClick(); });
  AddItem(options, "OMenExport", "m_OMenExport");
  AddSeparator(options);
  AddItem(options, "OMenLanguage", "m_OMenLanguage", [this] { SelectLanguage(); });

  TMenuItem* help = AddItem(root, "MMenHelp", "m_MMenHelp");
  AddItem(help, "HMenSuppl", "m_HMenSuppl", [this] { mehHMenSupplClick(); });
  AddItem(help, "HMenContents", "m_HMenContents", [this] { mehHMenContentsClick(); });
  AddItem(help, "HMenUsingHelp", "m_HMenUsingHelp", [this] { mehHMenUsingHelpClick(); });
  AddItem(help, "HMenInfo", "m_HMenInfo", [this] { mehHMenInfoClick(); });
  SetMenu(MainMenu);
}

void TQVMainFm::BuildToolBar() {
  ToolBar = new TStyToolbar(this);
  ToolBar->SetName("ToolBar");
  ToolBar->SetAlign(TAlign::alTop);
  ToolBar->SetParent(this);
  ToolBar->SetMargin(5);
  ToolBar->SetBorderInner(TFrameStyleEx::fsPopup);
  ToolBar->SetBorderSides(sdAllSides);

  AddButton("BStepLeftBtn", "b_hint_BigIntBack", gBigLeft);
  AddButton("SStepLeftBtn", "b_hint_SmallIntBack", gSmallLeft);
  AddButton("ZoomButton", "b_hint_ZoomIn", gZoomIn);
  AddButton("UnzoomButton", "b_hint_ZoomOut", gZoomOut);
  AddButton("SStepRightBtn", "b_hint_SmallIntForward", gSmallRight);
  AddButton("BStepRightBtn", "b_hint_BigIntForward", gBigRight);
  AddButton("LastButton", "b_hint_Last", gLast);
  AddButton("EditDtBtn", "b_hint_EditDt", gEditDt);
  AddToolSeparator();
  // The two monitor buttons start hidden. The delete button starts both hidden and disabled.
  AddButton("MonButton2", "b_hint_AddTable", gTable, [this] { mehMonButton2Click(); })->SetVisible(false);
  AddButton("MonButton1", "b_hint_AddDiagr", gDiagram, [this] { mehMonButton1Click(); })->SetVisible(false);
  TSpeedButton* del = AddButton("DelVObjButton", "b_hint_DelVObj", gDelete, [this] { mehDelVObjBtnMenClick(); });
  del->SetVisible(false);
  del->SetEnabled(false);
  AddButton("PrintVoBtn", "b_hint_PrintVO", gPrint);
  AddToolSeparator();
  AddButton("ReadMemButton", "deh_ReadMemory", gReadMem, [this] { mehOnReadMemClick(); });
  AddButton("RecorderBtn", "", gRecord);
  AddButton("AutoScrollBtn", "rcd_AutoScroll", gAutoScroll);
  AddToolSeparator();
  AddButton("ExportBtn", "b_hint_Export", gExport);
  AddButton("LanguageButton", "b_hint_Language", gLanguage, [this] { SelectLanguage(); });
  AddToolSeparator();
  // The drop-down-list style lets the user pick only entries that are already in the list.
  DeviceComboB = new TComboBox(this);
  DeviceComboB->SetName("DeviceComboB");
  DeviceComboB->SetStyle(TComboBoxStyle::csDropDownList);
  DeviceComboB->SetBounds(0, 0, 200, 21);
  Keys().Hint(DeviceComboB, "dbs_SelCurrDev");
  DeviceComboB->SetShowHint(true);
  DeviceComboB->SetParent(ToolBar);
  AddToolSeparator();
  // The main window hides itself before the archive window shows.
  TSpeedButton* archive = AddButton("ArchiveButton", "b_Dossaly", gArchive, [this] {
    if (!ShowArchiveWindow) return;
    Hide();
    ShowArchiveWindow();
  });
  // Whether the archive button is enabled is read once, here, so ShowArchiveWindow must be set
  // before the window is constructed.
  archive->SetEnabled(static_cast<bool>(ShowArchiveWindow));
}

// The menu is searched by component name; before BuildMenu, or without a menu, the result is null.
TMenuItem* TQVMainFm::Item(const std::string& name) const {
  return MainMenu ? MainMenu->FindItemByName(name) : nullptr;
}

// A linear scan over the owned components that returns the first speed button with that name; a
// component of another type with the same name is skipped.
TSpeedButton* TQVMainFm::Button(const std::string& name) const {
  for (int i = 0; i < ComponentCount(); ++i)
    if (Components(i)->Name() == name)
      if (auto* b = dynamic_cast<TSpeedButton*>(Components(i))) return b;
  return nullptr;
}

// The window is returned even when Initialize failed; the caller checks InitFailed.
TQVMainFm* CreateQVMainFm(TComponent* owner) {
  auto* form = new TQVMainFm(owner);
  form->Initialize();
  return form;
}

}  // namespace qv
