#pragma once
// The document window: one archive document, shown as its printed pages, with comments on the
// pages; it opens, checks, saves, signs and prints the document and records each step in the
// audit trail. The archive window owns it and drives it through its commands; what the window
// needs of the archive window (its page number edit) it reaches through the hooks below.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/dy_audit_manager.h"
#include "archive/dy_doc_content.h"
#include "archive/dy_doc_type_info.h"
#include "archive/dy_signature.h"
#include "archive/dy_user_manager.h"
#include "archive/forms/dy_page.h"
#include "controls/sty_size_panel.h"
#include "platform/gui/forms.h"
#include "platform/rtl/date_time.h"

namespace qv {

class TScrollBox;
class TPopupMenu;
class TMenuItem;
class TMemo;
class TPrintDialog;

// Shows "3/7" in the archive window's page number edit.
extern std::function<void(const std::string& text)> DocumentPageNumText;
// Whether another document of the archive has a name that the audit trail stores as it stores
// subject (they differ only where the trail stores "?"): the trail cannot tell their events apart.
extern std::function<bool(const std::string& subject)> DocumentNameSharedInTrail;

// A comment on a page: a panel with the comment's text in a memo; an editable one shows its
// border black while the mouse is over it, and its border and the memo's frame are its grip.
class TDY_CommentPanel : public TStySizePanel {
public:
  using TStySizePanel::TStySizePanel;
  std::string ClassName() const override { return "TStySizePanel"; }
  bool Hover = false;

protected:
  void CMMouseEnter(TMessage& m) override;
  void CMMouseLeave(TMessage& m) override;
  void MouseMove(TShiftState shift, int x, int y) override;
};

// The free area of the page being filled, in page pixels.
struct TDY_PageBox {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The columns of a section's grids: their widths and headings (wrapped to them), and the
// headings' row height.
struct TDY_GridColumns {
  std::vector<int> Widths;
  std::vector<std::string> Headings;
  int HeadingHeight = 0;
};

class TD51_KiroDocument : public TForm {
public:
  static constexpr int HelpContext = 10000;
  // Hundredths of a millimetre per page pixel.
  static constexpr double PageScale = 26.25;
  static constexpr int PageOffset = 10;
  static constexpr int LineGap = 3;

  explicit TD51_KiroDocument(TComponent* owner);
  ~TD51_KiroDocument() override;
  std::string ClassName() const override { return "TD51_KiroDocument"; }
  // The mouse wheel anywhere over the window that no control takes scrolls the document.
  void WndProc(TMessage& message) override;

  std::string FileName;
  std::unique_ptr<TDY_DocContent> Content;
  std::unique_ptr<TDY_DocTypeInfo> DocType;
  std::unique_ptr<TDY_Signature> Signature;
  TDY_PageList Pages;
  int CurrentPage = -1;
  bool Modified = false;
  bool SignPending = false;
  bool Signed = false;
  bool SignatureValid = false;
  bool Valid = true;
  bool Printing = false;
  int LineHeight = 0;

  // Builds a new document of the type (relative to the data folder) with the loggers' data of a
  // range the user chooses, and saves it as file_name (relative as well). False when the type
  // cannot be read, the user cancels or the range holds no data: nothing is written.
  bool NewDocument(const std::string& type_file_name, const std::string& file_name);
  bool SelectDataRange();

  // Opening: reads and checks the file; false (the error box shown, the window as it was) when it
  // is no readable document.
  bool LoadDocument(const std::string& file_name);
  bool ReadDocument(const std::string& file_name);
  void SaveDocument();
  void SaveDocumentAs(const std::string& new_name);
  void SignDocument();
  void AddComment();
  void DeleteComment();

  bool FilePrintSetup();
  void PrintDoc();
  void DoPrintDoc();
  // Prints one page on the printer's current page.
  void PrintPage(const TDY_Page& page, const std::string& print_date, int page_count);

  int PageCount() const { return Pages.Count(); }
  int CurrentPageNumber() const { return CurrentPage + 1; }
  void GotoPageNumber(int n) { GotoPage(n - 1); }
  void GotoPage(int index);
  void PreviousPage();
  void NextPage();
  void ScrollUp();
  void ScrollDown();
  void SetModified(bool value);

  // The rows of the content's channels from the loggers' weekly data; answers how many.
  int ImportData(TDateTime start, TDateTime stop);

  // A chapter (orientation 0 portrait, 1 landscape) with its element, and an element.
  void AddChapter(const std::string& title, int32_t orientation, bool new_page);
  void AddDocElement(TDY_ElementKind kind, int32_t index);

  // Lays the document out as pages and shows the current one.
  void BuildPages();
  void CollectAuditEvents();

  // The print range the next print dialog offers.
  int PrintFromPage = 0, PrintToPage = 0, PrintCopies = 1;
  bool PrintCollate = false;

  TScrollBox* PageScroller;
  TDY_PagePanel* PagePanel;
  TPopupMenu* CommentPopupMenu;
  TMenuItem* mPopUpDeleteComment;
  TPrintDialog* PrintDialog;
  // The comment panels of the shown page.
  std::vector<TDY_CommentPanel*> CommentPanels;
  // The comment chosen with the right button; -1 none.
  int ChosenComment = -1;

protected:
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void DoClose(TCloseAction& action) override;

private:
  // Layout (the page builders).
  TDY_Page* NewPage();
  // A text wider than the box takes more lines, each a label of its own; returns the last.
  TDY_PageLabel& AddLabel(TDY_Page* page, TDY_PageFont font, const std::string& text, int alignment, TDY_PageBox& box,
                          TColor color = clBlack);
  int NewGrid(TDY_Page* page, int col_count, TDY_PageBox& box, int row_count);
  // Cells wrapped to the widths, each row as high as its lines need.
  void NewPairGrid(TDY_Page* page, TDY_PageBox& box, const std::vector<std::pair<std::string, std::string>>& cells,
                   const std::vector<int>& widths);
  void BuildDocInfo();
  void BuildSigInfo();
  void BuildDeviceInfo();
  void BuildAuditLog();
  int NewAuditHeader(const TDY_GridColumns& columns);
  void BuildDiagrams();
  void BuildTables();
  void BuildTable(const TDY_Table& table);
  int NewTableHeader(const TDY_GridColumns& columns);
  // The height of a grid row of that many lines.
  int RowHeight(int lines) const { return lines * LineHeight - (lines > 1 ? lines : 0); }
  void PlaceComments();
  void ShowCurrentPage();
  void PageKey(uint16_t& key, TShiftState shift);
  void CreateCommentPanel(int index, bool editable);
  bool CommentsEditable() const;
  // The check of a deed that changes the document: refused with a message on a document that is
  // not valid, or without the right.
  bool MayChange(int right) const;
  void ShowPageNumber();
  int TextWidthOf(TDY_PageFont font, const std::string& text) const;
  int TextHeightOf(TDY_PageFont font) const;

  void CommentMouseDown(TComponent* sender, TMouseButton button, TShiftState shift, int x, int y);
  void CommentMouseMove(TComponent* sender, TShiftState shift, int x, int y);
  void CommentMouseUp(TComponent* sender, TMouseButton button, TShiftState shift, int x, int y);
  void MemoChange(TComponent* sender);

  // An audit event recorded together with the save that it reports: both or neither.
  void HoldEvent(TDY_AuditEventKind kind, const std::string& comment = std::string());
  void RecordEvent(TDY_AuditEventKind kind, const std::string& comment = std::string());
  // A comment's change done together with its audit event: when the event cannot be written the
  // change is not made, the user is told the file and the reason, and the answer is false.
  bool CommentDeed(TDY_AuditEventKind kind, const std::function<void()>& deed);
  std::string Subject() const { return Content->DocInfo.FileName; }

  TDY_Page* page_ = nullptr;  // the page being filled
  TDY_PageBox box_;
  int orientation_ = 0;
  int diagram_first_mark_ = 0, diagram_latest_mark_ = 0;
  std::vector<TDY_AuditEvent> held_events_;
  // What this window recorded in the trail for its document since it was read: the document's
  // own, also where the trail cannot tell its events from another document's.
  std::vector<TDY_AuditEvent> recorded_;
  TDY_AuditEvent OwnEvent(TDY_AuditEventKind kind, const std::string& comment) const;
  // The right a save needs: the save's own, or that of the creation or the saving under a new
  // name that it is part of (a signing save needs the right to sign).
  int save_right_ = urSaveDocument;
  // Comment dragging.
  int drag_x_ = 0, drag_y_ = 0;
  bool moving_ = false, resizing_ = false;
  // Deferred work checks that the window still lives.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace qv
