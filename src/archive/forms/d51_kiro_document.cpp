/*
 * Shows an archive document as pages, lets the user add, move, resize and edit comments on those
 * pages, and handles signing, saving and printing the document. ReadDocument parses into fresh
 * objects and swaps them in only when the file is well formed. It then checks the digests and the
 * signature to set Valid, Signed and SignatureValid, and MayChange gates every later change on
 * these. Edits set Modified. SaveDocument writes the held audit events into the content's log,
 * serialises the content, optionally signs it, and reports to the trail through RecordDeed before
 * the file is written; it rolls back everything it touched if any step fails. NewDocument builds
 * content from a document type and a chosen data range, then performs the first save; printing
 * redraws each page's controls and comments on the printer canvas at the page's scale.
 */
#include "archive/forms/d51_kiro_document.h"

#include <algorithm>
#include <cmath>

#include "archive/archive_globals.h"
#include "archive/dy_data_import.h"
#include "archive/dy_document_file.h"
#include "archive/dy_user_manager.h"
#include "archive/forms/aligned_string_grid.h"
#include "archive/forms/d66_sig_reason.h"
#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "base/resource_locale.h"
#include "controls/sty_size_panel.h"
#include "platform/gui/common_dialogs.h"
#include "platform/gui/list_ctrls.h"
#include "platform/gui/menus.h"
#include "platform/gui/printers.h"
#include "platform/gui/scroll_box.h"
#include "platform/gui/std_ctrls.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text_utils.h"
#include "shell/d32_insert_dt_range.h"

namespace qv {

// Receives the page indicator text, such as "3/12"; ShowPageNumber calls it only when it is set.
std::function<void(const std::string& text)> DocumentPageNumText;
std::function<bool(const std::string& subject)> DocumentNameSharedInTrail;

namespace {

// ReadDocument uses this to confirm that ReadDocContentXml stopped just past the content block;
// the indent is part of the match.
bool IsContentEndLine(std::string_view line) { return SameText(line, "  </DocContent>"); }

// Shows the hourglass until it goes out of scope.
class THourglass {
public:
  THourglass() {
    // Both ends check Screen, so the hourglass does nothing where Screen is null.
    if (Screen) Screen->SetCursor(crHourGlass);
  }
  ~THourglass() {
    if (Screen) Screen->SetCursor(crDefault);
  }
  // Not copyable, so exactly one destructor puts the default cursor back for each hourglass.
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;
};

// The parts of a signature that a signing changes, to put back when the signed save fails.
struct TSignatureState {
  explicit TSignatureState(const TDY_Signature& s)
      : ContentDigest(s.ContentDigest),
        SigInfoDigest(s.SigInfoDigest),
        SignedInfoLines(s.SignedInfoLines),
        SigInfoLines(s.SigInfoLines),
        Modulus(s.Modulus),
        Exponent(s.Exponent),
        SignatureValue(s.SignatureValue),
        Status(s.Status),
        Unsigned(s.Unsigned) {}
  // SigInfos is not part of the snapshot, so SaveDocument's rollback removes the pending sig info
  // separately.
  void Restore(TDY_Signature& s) const {
    s.ContentDigest = ContentDigest;
    s.SigInfoDigest = SigInfoDigest;
    s.SignedInfoLines = SignedInfoLines;
    s.SigInfoLines = SigInfoLines;
    s.Modulus = Modulus;
    s.Exponent = Exponent;
    s.SignatureValue = SignatureValue;
    s.Status = Status;
    s.Unsigned = Unsigned;
  }
  std::string ContentDigest, SigInfoDigest;
  TXmlLines SignedInfoLines, SigInfoLines;
  std::string Modulus, Exponent, SignatureValue, Status;
  bool Unsigned;
};

}  // namespace

void TDY_CommentPanel::CMMouseEnter(TMessage& m) {
  // Only panels marked Hover, the editable ones CreateCommentPanel sets up, get a black frame
  // while the mouse is over them. Leaving puts back the white frame they were created with.
  TStySizePanel::CMMouseEnter(m);
  if (Hover) SetBorderColor(clBlack);
}

void TDY_CommentPanel::CMMouseLeave(TMessage& m) {
  TStySizePanel::CMMouseLeave(m);
  if (Hover) SetBorderColor(clWhite);
}

void TDY_CommentPanel::MouseMove(TShiftState shift, int x, int y) {
  TStySizePanel::MouseMove(shift, x, y);
  // The size panel's bar has no place on a freely placed panel; its cursor is the grip's.
  SetCursor(Hover ? crSizeAll : crDefault);
}

TD51_KiroDocument::TD51_KiroDocument(TComponent* owner)
    : TForm(owner), Content(std::make_unique<TDY_DocContent>()), Signature(std::make_unique<TDY_Signature>()) {
  // The controls are built in code: a client-aligned scroll box holds the page panel, which stays
  // hidden until pages are built. The comment popup menu and the print dialog are created here
  // too.
  SetCaption("D51_KiroDocument");
  SetColor(clAppWorkSpace);
  SetBounds(0, 0, 860, 700);
  PageScroller = new TScrollBox(this);
  PageScroller->SetParent(this);
  PageScroller->SetAlign(TAlign::alClient);
  PageScroller->SetColor(clAppWorkSpace);
  PagePanel = new TDY_PagePanel(this);
  PagePanel->SetParent(PageScroller);
  // PageOffset keeps a margin of work space around the page inside the scroll box.
  PagePanel->SetBounds(PageOffset, PageOffset, 800, 1131);
  PagePanel->SetVisible(false);
  CommentPopupMenu = new TPopupMenu(this);
  mPopUpDeleteComment = new TMenuItem(CommentPopupMenu);
  mPopUpDeleteComment->SetName("mPopUpDeleteComment");
  mPopUpDeleteComment->SetCaption(LoadResString("m_DeleteComment"));
  mPopUpDeleteComment->OnClick = [this](TComponent*) {
    NoteUserActivity();
    DeleteComment();
  };
  CommentPopupMenu->Items()->Add(mPopUpDeleteComment);
  PrintDialog = new TPrintDialog(this);
  // The page keys work wherever the focus is in the window.
  auto keys = [this](TComponent*, uint16_t& key, TShiftState shift) { PageKey(key, shift); };
  PageScroller->OnKeyDown = keys;
  PagePanel->OnKeyDown = keys;
  // The line height is fixed once, from the Normal page font plus LineGap.
  LineHeight = TextHeightOf(TDY_PageFont::Normal) + LineGap;
  // The archive window's document commands act on the active document: shown or made active, this
  // one's state decides them, its save included (a save of an unchanged document does nothing).
  const auto apply_rights = [this](TComponent*) {
    if (UserManager) UserManager->ApplyRights(Valid);
    if (SetCommandEnabled) SetCommandEnabled("FileSaveAction", Modified);
  };
  OnShow = apply_rights;
  OnActivate = apply_rights;
}

TD51_KiroDocument::~TD51_KiroDocument() = default;

TDY_AuditEvent TD51_KiroDocument::OwnEvent(TDY_AuditEventKind kind, const std::string& comment) const {
  // Without a UserManager the event carries user id -1 and an empty name. These local copies go to
  // recorded_ or held_events_, apart from what is sent to the trail.
  const int32_t user_id = UserManager ? UserManager->CurrentUserId() : -1;
  const std::string user = UserManager ? UserManager->CurrentUserName() : std::string();
  return TDY_AuditEvent(kind, Now(), Subject(), comment, user_id, user);
}

void TD51_KiroDocument::RecordEvent(TDY_AuditEventKind kind, const std::string& comment) {
  // An exception from AddAuditEvent propagates to the caller, and recorded_ is then left
  // unchanged.
  AddAuditEvent(kind, Subject(), comment);
  recorded_.push_back(OwnEvent(kind, comment));
}

bool TD51_KiroDocument::CommentDeed(TDY_AuditEventKind kind, const std::function<void()>& deed) {
  // The deed runs inside RecordDeed with the event reported. On an Exception the user sees its
  // message and false tells the caller the change was not made. With an empty lambda this is a
  // pure record-before-change check, as the drag and memo handlers use it.
  try {
    RecordDeed({DeedEvent(kind, Subject())}, deed);
  } catch (const Exception& e) {
    ArchiveErrorBox(e.Message());
    return false;
  }
  recorded_.push_back(OwnEvent(kind, std::string()));
  return true;
}

void TD51_KiroDocument::HoldEvent(TDY_AuditEventKind kind, const std::string& comment) {
  // Queues an event for the next SaveDocument, which writes the queue into the content's audit log
  // and reports it. A failed save clears the queue, and so does a save refused for a signed
  // document.
  held_events_.push_back(OwnEvent(kind, comment));
}

void TD51_KiroDocument::SetModified(bool value) {
  // Ignored while the document is not Valid, so an invalid document never becomes savable;
  // ReadDocument therefore sets Modified directly. Otherwise the save command follows the flag.
  if (!Valid) return;
  Modified = value;
  if (SetCommandEnabled) SetCommandEnabled("FileSaveAction", value);
}

// ---------------------------------------------------------------------------------------------
// Opening

bool TD51_KiroDocument::LoadDocument(const std::string& file_name) {
  const std::string old_name = FileName;
  // FileName is set before the read and restored on failure, so the window keeps its previous file
  // when the new one cannot be read.
  FileName = file_name;
  if (!ReadDocument(file_name)) {
    FileName = old_name;
    return false;
  }
  // The caption and the pages come from the freshly read content.
  SetCaption(Content->DocInfo.Name);
  BuildPages();
  return true;
}

bool TD51_KiroDocument::ReadDocument(const std::string& file_name) {
  // Parsing goes into local objects, so a failed read leaves the current Content and Signature
  // untouched. Only a structural error returns false. A document whose digests or signature do not
  // match still opens, marked not Valid or not SignatureValid.
  THourglass hourglass;
  bool error = false;
  bool valid = true, is_signed = false, signature_valid = false;
  auto fresh = std::make_unique<TDY_DocContent>();
  auto signature = std::make_unique<TDY_Signature>();
  std::string bytes;
  try {
    bytes = ReadFileBytes(file_name);
    const TXmlLineViews lines = SplitDocumentLineViews(bytes);
    // At least three lines are needed and the first must equal the XML declaration; the second
    // line, the root's opening, is skipped.
    if (lines.size() < 3 || lines[0] != XmlDeclarationLine) throw Exception("no document");
    int index = 2;  // the root line is not read
    if (!ReadDocContentXml(*fresh, lines, index)) throw Exception("content");
    if (!IsContentEndLine(XmlLineAt(lines, index - 1))) throw Exception("content end");
    const TXmlLineViews content_lines(lines.begin() + 2, lines.begin() + index);
    // The signature block is read from where the content ended; it sets is_signed and advances
    // index.
    if (!signature->ReadXml(lines, index, is_signed)) throw Exception("signature");
    // The file must end with the root's closing line: anything else is cut off or damaged.
    int last = static_cast<int>(lines.size()) - 1;
    while (last >= index && Trim(lines[static_cast<size_t>(last)]).empty()) --last;
    if (last != index || Trim(lines[static_cast<size_t>(last)]) != DocumentRootCloseLine)
      throw Exception("document end");
    // A file without a signature must say so through Unsigned.
    if (!is_signed && !signature->Unsigned) throw Exception("signature state");
    valid = signature->VerifyDigests(content_lines);
    // Digests made again after a signature was cut out match; the document's records do not.
    if (valid && RecordsMissingSignature(*fresh, *signature, is_signed)) {
      valid = false;
      signature->Status = LoadResString("DY_DigestMismatch");
    }
    // The signature covers the digests: it is checked once they match (the content is hashed
    // once).
    if (is_signed) signature_valid = valid && signature->VerifySignedInfo();
  } catch (const Exception&) {
    error = true;
  }
  // Every structural failure shows the same message; the exception text is not shown.
  if (error) {
    ArchiveErrorBox(LoadResString("KD_DocNotValid"));
    return false;
  }
  // Only now does the window take over the read document and its state.
  Content = std::move(fresh);
  Signature = std::move(signature);
  Valid = valid;
  Signed = is_signed;
  SignatureValid = signature_valid;
  // Pending signing and both event lists belonged to the previous document.
  SignPending = false;
  held_events_.clear();
  recorded_.clear();
  std::vector<TDY_AuditEvent> found;
  if (Signed && !SignatureValid)
    found.push_back(DeedEvent(TDY_AuditEventKind::DocumentSignatureInvalid, Subject(), Signature->Status));
  if (!Valid) found.push_back(DeedEvent(TDY_AuditEventKind::DocumentInvalid, Subject()));
  try {
    // The empty deed means RecordDeed only reports what was found.
    RecordDeed(found, [] {});
    // Local copies are kept only once the trail has accepted the report.
    for (const TDY_AuditEvent& event : found) recorded_.push_back(OwnEvent(event.Kind, event.Comment));
  } catch (const Exception& e) {
    // The window shows what was found all the same, and can only be viewed; the user learns that
    // the trail lacks it, and the next open records it again.
    ArchiveErrorBox(e.Message());
  }
  if (UserManager) UserManager->ApplyRights(Valid);
  // SetModified changes nothing while the document is not Valid; a fresh read is unmodified.
  Modified = false;
  if (SetCommandEnabled) SetCommandEnabled("FileSaveAction", false);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Saving and signing

void TD51_KiroDocument::SaveDocument() {
  // A save does nothing unless something changed. A signing save demands urSignDocument; any other
  // save demands save_right_, which SaveDocumentAs and NewDocument swap for the length of one
  // call.
  if (!Modified) return;
  if (!MayChange(SignPending ? urSignDocument : save_right_)) return;
  // A signed document is written again only by a new signing. A plain save is refused, and the
  // events held for it are dropped.
  if (Signed && !SignPending) {
    held_events_.clear();
    ArchiveErrorBox(LoadResString("DY_ChangeSignature"));
    return;
  }
  THourglass hourglass;
  TDY_DocInfo& info = Content->DocInfo;
  // What a save that writes nothing must put back.
  const TDY_DocInfo old_info = info;
  TDY_AuditEventList old_log;
  // The log entries are copied, so the rollback can rebuild the log after held events were added.
  Content->AuditLog.AppendCopiesTo(old_log);
  const TSignatureState old_signature(*Signature);
  const bool signing = SignPending;
  // Puts back the doc info, the audit log and the signature fields, removes the sig info
  // SignDocument appended, and drops the held events. Modified stays true, so the user can try
  // again.
  auto fail = [&] {
    info = old_info;
    Content->AuditLog.Clear();
    old_log.AppendCopiesTo(Content->AuditLog);
    old_signature.Restore(*Signature);
    if (signing && Signature->SigInfos.Count() > 0) Signature->SigInfos.Delete(Signature->SigInfos.Count() - 1);
    SignPending = false;
    held_events_.clear();
  };

  if (signing) {
    // Each signing starts a new version, dated now.
    info.VersionDate = Now();
    info.Version = info.Version + 1;
  }
  // LastModified is 0 only for a document never saved (NewDocument sets it so). The first save
  // therefore logs only DocumentSaved; later saves log DocumentChanged and then DocumentSaved.
  if (info.LastModified != 0) HoldEvent(TDY_AuditEventKind::DocumentChanged);
  info.LastModified = Now();
  info.User = UserManager ? UserManager->CurrentUserName() : std::string();
  HoldEvent(TDY_AuditEventKind::DocumentSaved);
  CollectAuditEvents();
  // The held events belong to this save: the document lists them as recorded.
  for (const TDY_AuditEvent& event : held_events_) Content->AuditLog.Add(event);

  TXmlLines content_lines;
  TXmlLines signature_lines;
  try {
    WriteDocContentXml(*Content, content_lines, 1);
    // A signing computes digests and signature over these lines with the current user's keys;
    // without a UserManager the keys stay default-constructed.
    if (signing) {
      TDY_SignerKeys keys;
      if (UserManager)
        keys = {UserManager->CurrentUserPrivateKey(), UserManager->CurrentUserPublicKey(),
                UserManager->CurrentUserCertificate()};
      // A failed Sign rolls back without a message of its own here.
      if (!Signature->Sign(content_lines, keys)) {
        fail();
        return;
      }
    } else if (!Signed) {
      // An unsigned document gets fresh digests for the new content on each save.
      Signature->CalcDigests(content_lines);
    }
    Signature->WriteXml(signature_lines, 1, false);
    // The trail reports the save before the file changes; a write that fails takes the report
    // back, and a report that cannot be written stops the save.
    RecordDeed(held_events_, [&] { WriteDocumentFile(FileName, *Content, signature_lines); });
  } catch (const Exception& e) {
    fail();
    ArchiveErrorBox(e.Message());
    BuildPages();
    return;
  }
  if (signing) {
    Signed = true;
    SignatureValid = true;
    SignPending = false;
  } else {
    // A plain save reaches this point only for an unsigned document, so there is no signature to
    // be valid.
    SignatureValid = false;
  }
  held_events_.clear();
  // Also disables the save command, since SetModified keeps it in step.
  SetModified(false);
  BuildPages();
}

void TD51_KiroDocument::SaveDocumentAs(const std::string& new_name) {
  // There are two paths. With unsaved changes they are saved to new_name under the save-as right,
  // and the window then points back at the old file; that file never received the changes, so it
  // stays modified. Without changes the file's bytes are copied as they are.
  NoteUserActivity();
  if (!DemandRight(urSaveDocumentAs)) return;
  if (Modified) {
    HoldEvent(TDY_AuditEventKind::DocumentSavedAs, new_name);
    const std::string previous = FileName;
    FileName = new_name;
    save_right_ = urSaveDocumentAs;
    SaveDocument();
    save_right_ = urSaveDocument;
    FileName = previous;
    SetModified(true);
    return;
  }
  THourglass hourglass;
  try {
    // Copying the bytes instead of rewriting the content leaves a signed file's signature over
    // identical lines.
    const std::string bytes = ReadFileBytes(FileName);
    RecordDeed({DeedEvent(TDY_AuditEventKind::DocumentSavedAs, Subject(), new_name)},
               [&] { WriteFileAtomic(new_name, bytes); });
    recorded_.push_back(OwnEvent(TDY_AuditEventKind::DocumentSavedAs, new_name));
  } catch (const Exception& e) {
    ArchiveErrorBox(e.Message());
  }
}

void TD51_KiroDocument::SignDocument() {
  NoteUserActivity();
  if (!MayChange(urSignDocument)) return;
  // With PwdOnSign the user must log on again first; a cancelled log-on ends the signing.
  if (PwdOnSign && UserManager && !UserManager->Logon(true)) return;
  int reason = 0;
  // The reason dialog's OK asks again: a re-log-on may have happened under it.
  if (RunD66SigReason(reason) != mrOk || reason < 0 || reason >= 4 || !MayChange(urSignDocument)) return;
  const TDY_User* user = UserManager ? UserManager->CurrentUser() : nullptr;
  TDY_SigInfo info;
  info.TimeStamp = Now();
  info.Reason = LoadResString(SigReasons[reason].ItemKey);
  if (user) {
    // Without a current user the sig info holds only the time stamp and the reason.
    info.UserName = user->FirstName + " " + user->SurName;
    info.Company = user->Company;
    info.Email = user->Email;
    info.UserID = user->UserName;
  }
  // The sig info is appended before the save; if the save fails, SaveDocument's rollback removes
  // this last entry.
  Signature->SigInfos.Add(info);
  HoldEvent(SigReasons[reason].Event);
  // SignPending makes the coming save sign the document and demand urSignDocument.
  SignPending = true;
  SetModified(true);
  SaveDocument();
}

// ---------------------------------------------------------------------------------------------
// Comments

bool TD51_KiroDocument::CommentsEditable() const { return Valid && UserHasRight(urEditDocument); }

bool TD51_KiroDocument::MayChange(int right) const {
  // A document whose signature or digests do not match stays as it was read, for every user.
  if (!Valid) {
    ArchiveErrorBox(LoadResString("KD_DocNotValid"));
    return false;
  }
  return DemandRight(right);
}

void TD51_KiroDocument::AddComment() {
  NoteUserActivity();
  // With a negative CurrentPage nothing is added; the comment goes on the current page.
  if (CurrentPage < 0 || !MayChange(urEditDocument)) return;
  auto comment = std::make_unique<TDY_Comment>();
  comment->Page = CurrentPage;
  // Default position and size, in page coordinates: 150, 150, 210 by 160.
  comment->PosX = 150;
  comment->PosY = 150;
  comment->Width = 210;
  comment->Height = 160;
  // The comment is added inside the deed, so it exists only if the trail took the report.
  if (!CommentDeed(TDY_AuditEventKind::Comment, [&] { Content->Comments.Add(std::move(comment)); })) return;
  SetModified(true);
  // The new comment is last, so its index Count - 1 becomes the panel's Tag.
  CreateCommentPanel(Content->Comments.Count() - 1, true);
}

void TD51_KiroDocument::DeleteComment() {
  // ChosenComment comes from the right click that opened the menu. It is cleared at once, so a
  // second call without a new right click does nothing.
  const int index = ChosenComment;
  ChosenComment = -1;
  if (index < 0 || index >= Content->Comments.Count() || !MayChange(urEditDocument)) return;
  if (!CommentDeed(TDY_AuditEventKind::CommentDeleted, [&] { Content->Comments.Delete(index); })) return;
  SetModified(true);
  // The other panels keep referring to their own comments.
  for (auto it = CommentPanels.begin(); it != CommentPanels.end();) {
    TDY_CommentPanel* panel = *it;
    // Example: with panels tagged 0, 1 and 2, deleting index 1 destroys panel 1, and panel 2 and
    // its memo become 1. Tags keep matching Content->Comments indices.
    if (panel->Tag == index) {
      it = CommentPanels.erase(it);
      delete panel;
      continue;
    }
    if (panel->Tag > index) {
      --panel->Tag;
      // The memo's Tag is lowered too, because MemoChange looks its comment up by it.
      for (int i = 0; i < panel->ControlCount(); ++i) --panel->Controls(i)->Tag;
    }
    ++it;
  }
}

void TD51_KiroDocument::CreateCommentPanel(int index, bool editable) {
  // Tag holds the comment's index in Content->Comments, on both the panel and its memo; every
  // handler finds the comment through it.
  const TDY_Comment& comment = *Content->Comments.Get(index);
  auto* panel = new TDY_CommentPanel(PagePanel);
  panel->SetAlign(TAlign::alCustom);
  panel->SetBounds(comment.PosX, comment.PosY, comment.Width, comment.Height);
  panel->SetBorderColor(clWhite);
  panel->SetBorderWidth(3);
  // A zero size bar leaves resizing to the bottom-right corner grip that CommentMouseDown detects.
  panel->SetSizeBarWidth(0);
  panel->Tag = index;
  auto* memo = new TMemo(panel);
  memo->SetParent(panel);
  memo->SetAlign(TAlign::alClient);
  memo->Tag = index;
  SetPageFont(memo->Font(), TDY_PageFont::Normal);
  memo->Font().SetStyle(static_cast<TFontStyles>(TFontStyle::fsItalic));
  memo->SetLinesText(comment.Text);
  // Panels made read-only get no handlers, so they can be neither moved nor edited.
  memo->SetReadOnly(!editable);
  if (editable) {
    panel->OnMouseDown = [this](TComponent* s, TMouseButton b, TShiftState sh, int x, int y) {
      CommentMouseDown(s, b, sh, x, y);
    };
    panel->OnMouseMove = [this](TComponent* s, TShiftState sh, int x, int y) { CommentMouseMove(s, sh, x, y); };
    panel->OnMouseUp = [this](TComponent* s, TMouseButton b, TShiftState sh, int x, int y) {
      CommentMouseUp(s, b, sh, x, y);
    };
    panel->Hover = true;
    panel->SetCursor(crSizeAll);
    // The memo's frame is the part of the grip that the user sees: what the frame gets goes to
    // the panel, in the panel's coordinates. The text inside keeps its own cursor.
    memo->SetCursor(crSizeAll);
    memo->OnMouseDown = [this, panel, memo](TComponent*, TMouseButton b, TShiftState sh, int x, int y) {
      // The memo's coordinates are shifted by its offset inside the panel, so the drag logic sees
      // panel coordinates.
      CommentMouseDown(panel, b, sh, x + memo->Left(), y + memo->Top());
    };
    memo->OnMouseMove = [this, panel, memo](TComponent*, TShiftState sh, int x, int y) {
      CommentMouseMove(panel, sh, x + memo->Left(), y + memo->Top());
    };
    memo->OnMouseUp = [this, panel, memo](TComponent*, TMouseButton b, TShiftState sh, int x, int y) {
      CommentMouseUp(panel, b, sh, x + memo->Left(), y + memo->Top());
    };
    memo->OnChange = [this](TComponent* s) { MemoChange(s); };
  }
  // Parented only after the memo and all handlers are set up.
  panel->SetParent(PagePanel);
  CommentPanels.push_back(panel);
}

void TD51_KiroDocument::CommentMouseDown(TComponent* sender, TMouseButton button, TShiftState, int x, int y) {
  NoteUserActivity();
  auto* panel = static_cast<TStySizePanel*>(sender);
  // A right click needs only the edit right; DeleteComment checks validity through MayChange
  // later.
  if (button == TMouseButton::mbRight) {
    if (!UserHasRight(urEditDocument)) return;
    ChosenComment = static_cast<int>(panel->Tag);
    const TPoint p = CursorPos();
    // The menu opens once the panel's mouse handling has returned: its item may delete the panel.
    PostDeferredCall([this, alive = std::weak_ptr<int>(alive_), p] {
      if (!alive.expired()) CommentPopupMenu->Popup(p.X, p.Y);
    });
    return;
  }
  if (button != TMouseButton::mbLeft) return;
  drag_x_ = x;
  drag_y_ = y;
  // A press within 10 pixels of the bottom-right corner resizes, anything else moves. Example: on
  // a 210 by 160 panel, (205, 155) resizes and (100, 80) moves.
  if (std::abs(x - panel->Width()) <= 10 && std::abs(y - panel->Height()) <= 10) {
    resizing_ = true;
    if (Screen) Screen->SetCursor(crSizeNWSE);
  } else {
    moving_ = true;
    if (Screen) Screen->SetCursor(crHandPoint);
  }
}

void TD51_KiroDocument::CommentMouseMove(TComponent* sender, TShiftState, int x, int y) {
  if (!moving_ && !resizing_) return;
  auto* panel = static_cast<TStySizePanel*>(sender);
  // The first change after a save is recorded before it is made; one that cannot be recorded
  // ends the drag where it began.
  if (!Modified && !CommentDeed(TDY_AuditEventKind::CommentChanged, [] {})) {
    moving_ = resizing_ = false;
    if (Screen) Screen->SetCursor(crDefault);
    return;
  }
  SetModified(true);
  // Any change of geometry clears SignatureValid.
  SignatureValid = false;
  if (moving_)
    panel->SetBounds(panel->Left() + x - drag_x_, panel->Top() + y - drag_y_, panel->Width(), panel->Height());
  else
    // A comment never shrinks below what can still be grabbed.
    panel->SetBounds(panel->Left(), panel->Top(), std::max(20, x), std::max(20, y));
}

void TD51_KiroDocument::CommentMouseUp(TComponent* sender, TMouseButton button, TShiftState, int, int) {
  // The geometry goes into the comment only on release; during the drag only the panel changes.
  if (button != TMouseButton::mbLeft) return;
  auto* panel = static_cast<TStySizePanel*>(sender);
  const int index = static_cast<int>(panel->Tag);
  // The index check skips a panel whose comment no longer exists.
  if ((moving_ || resizing_) && index >= 0 && index < Content->Comments.Count()) {
    TDY_Comment& comment = *Content->Comments.Get(index);
    comment.PosX = panel->Left();
    comment.PosY = panel->Top();
    comment.Width = panel->Width();
    comment.Height = panel->Height();
  }
  moving_ = resizing_ = false;
  if (Screen) Screen->SetCursor(crDefault);
}

void TD51_KiroDocument::MemoChange(TComponent* sender) {
  auto* memo = static_cast<TMemo*>(sender);
  const int index = static_cast<int>(memo->Tag);
  if (index < 0 || index >= Content->Comments.Count()) return;
  if (!Modified && !CommentDeed(TDY_AuditEventKind::CommentChanged, [] {})) {
    // Not recorded, not changed: the memo shows the comment's text again.
    memo->SetLinesText(Content->Comments.Get(index)->Text);
    return;
  }
  // The text is copied into the comment on every change of the memo.
  Content->Comments.Get(index)->Text = memo->LinesText();
  SetModified(true);
}

// ---------------------------------------------------------------------------------------------
// Navigation

void TD51_KiroDocument::ShowPageNumber() {
  if (DocumentPageNumText && CurrentPage >= 0)
    DocumentPageNumText(std::to_string(CurrentPage + 1) + "/" + std::to_string(PageCount()));
}

void TD51_KiroDocument::GotoPage(int index) {
  // Asking for the page already shown does nothing and does not beep; an index out of range beeps.
  if (index == CurrentPage) return;
  if (index < 0 || index >= PageCount()) {
    MessageBeep();
    return;
  }
  CurrentPage = index;
  ShowCurrentPage();
  ShowPageNumber();
}

void TD51_KiroDocument::PreviousPage() {
  if (CurrentPage <= 0)
    MessageBeep();
  else
    GotoPage(CurrentPage - 1);
}

void TD51_KiroDocument::NextPage() {
  if (CurrentPage >= PageCount() - 1)
    MessageBeep();
  else
    GotoPage(CurrentPage + 1);
}

void TD51_KiroDocument::ScrollUp() {
  // The step is a tenth of the visible height, at least 1. Example: a client height of 600 gives
  // 60.
  const int step = std::max(1, PageScroller->ClientRect().Height() / 10);
  const int position = PageScroller->VertPosition();
  if (position > 0) {
    PageScroller->SetVertPosition(std::max(0, position - step));
  } else if (CurrentPage > 0) {
    GotoPage(CurrentPage - 1);
    PageScroller->SetVertPosition(PageScroller->VertRange());
  }
}

void TD51_KiroDocument::ScrollDown() {
  const int step = std::max(1, PageScroller->ClientRect().Height() / 10);
  const int position = PageScroller->VertPosition();
  PageScroller->SetVertPosition(position + step);
  // If the position did not move, the view was already at the bottom, and the next page is shown
  // from its top.
  if (PageScroller->VertPosition() == position && CurrentPage < PageCount() - 1) {
    GotoPage(CurrentPage + 1);
    PageScroller->SetVertPosition(0);
  }
}

void TD51_KiroDocument::KeyDown(uint16_t& key, TShiftState shift) {
  // The form's own handling runs first; the page keys then act as well.
  TForm::KeyDown(key, shift);
  PageKey(key, shift);
}

void TD51_KiroDocument::WndProc(TMessage& message) {
  // The wheel is handled entirely here: it scrolls by one step per message, and the message is
  // marked handled and not passed on.
  if (message.Msg == WM_MOUSEWHEEL) {
    NoteUserActivity();
    const int delta = WheelDelta(message.WParam);
    if (delta > 0)
      ScrollUp();
    else if (delta < 0)
      ScrollDown();
    message.Result = 1;
    return;
  }
  TForm::WndProc(message);
}

// Handled keys are set to 0 so nothing else acts on them; any other key is returned untouched.
void TD51_KiroDocument::PageKey(uint16_t& key, TShiftState) {
  NoteUserActivity();
  switch (key) {
    case VK_PRIOR: PreviousPage(); break;
    case VK_NEXT: NextPage(); break;
    case VK_END:
      if (CurrentPage >= PageCount() - 1)
        MessageBeep();
      else
        GotoPage(PageCount() - 1);
      break;
    case VK_HOME:
      if (CurrentPage <= 0)
        MessageBeep();
      else
        GotoPage(0);
      break;
    case VK_UP: ScrollUp(); break;
    case VK_DOWN: ScrollDown(); break;
    default: return;
  }
  key = 0;
}

void TD51_KiroDocument::DoClose(TCloseAction& action) {
  TForm::DoClose(action);
  // The window is freed on close unless the user chose to save and the save failed, which leaves
  // Modified set and keeps the window open. Answering No closes it and the changes are discarded.
  action = TCloseAction::caFree;
  if (!Modified) return;
  const int answer =
      MessageDlg(LoadResString("KD_SaveChanges") + " [" + Caption() + "]", TMsgDlgType::mtConfirmation, mbYes | mbNo);
  if (answer != mrYes) return;
  SaveDocument();
  if (Modified) action = TCloseAction::caNone;
}

// ---------------------------------------------------------------------------------------------
// Data

int TD51_KiroDocument::ImportData(TDateTime start, TDateTime stop) {
  THourglass hourglass;
  // Any earlier data is replaced.
  Content->Data.Clear();
  TDY_DataImport importer;
  // The range as the user meant it, whichever end was entered first.
  const int rows = importer.ImportData(Content->Channels, Content->Data, std::min(start, stop), std::max(start, stop));
  // The stored dates come from the data actually imported, not from the range that was asked for.
  Content->DocInfo.DataStartDate = Content->Data.FirstTime();
  Content->DocInfo.DataEndDate = Content->Data.LastTime();
  return rows;
}

bool TD51_KiroDocument::SelectDataRange() {
  // The proposal starts where the type's last data ended.
  TDateTime start = DocType->LastData;
  const TDateTime now = Now();
  const double today = std::floor(now);
  // ISO day of the week, Monday 1 to Sunday 7; day 0 (30 December 1899) was a Saturday.
  const int iso_day = (static_cast<int>(today) % 7 + 7 + 5) % 7 + 1;
  // Without earlier data the range starts on Monday of the previous week. Example: on a Wednesday
  // (iso_day 3), start is today - 9.
  if (start == 0) start = today - iso_day - 6;
  // The stop falls on last week's Sunday, today - iso_day.
  TDateTime stop = today - iso_day + 0.999993;
  // When LastData is later than that Sunday, the range runs up to now.
  if (stop < start) stop = now;
  {
    auto dialog = std::make_unique<TD32_InsertDtRange>(Application);
    // The global points to the dialog only while it exists; TClearGlobal resets it on every exit,
    // the Cancel return included.
    D32_InsertDtRange = dialog.get();
    struct TClearGlobal {
      ~TClearGlobal() { D32_InsertDtRange = nullptr; }
    } clear_global;
    dialog->SetStartDt(start);
    dialog->SetStopDt(stop);
    // The proposed range can be taken as it is: OK is enabled as after a change.
    dialog->OKBtn->SetEnabled(true);
    if (dialog->ShowModal() != mrOk) return false;
    start = dialog->GetStartDt();
    stop = dialog->GetStopDt();
  }
  if (ImportData(start, stop) == 0) {
    // A range without data makes no document.
    ArchiveInfoBox(LoadResString("DY_NoDataInRange"));
    return false;
  }
  // The end of the imported data is stored, so the next new document of this type starts there.
  DocType->SaveLastData(Content->DocInfo.DataEndDate);
  return true;
}

bool TD51_KiroDocument::NewDocument(const std::string& type_file_name, const std::string& file_name) {
  if (!DemandRight(urCreateDocument)) return false;
  SetModified(true);
  DocType = std::make_unique<TDY_DocTypeInfo>();
  // A type that fails to load ends the creation with false, without a message here.
  if (!DocType->Load(ArchiveDataPath + type_file_name)) return false;
  FileName = ArchiveDataPath + file_name;
  TDY_DocInfo& info = Content->DocInfo;
  info.FileName = file_name;
  info.Title = DocType->Title;
  const size_t slash = file_name.find_last_of("/\\");
  // Example: "reports\week.kdoc" loses its folder part, then StripFileExt takes off its extension,
  // giving "week".
  info.Name = StripFileExt(slash == std::string::npos ? file_name : file_name.substr(slash + 1));
  SetCaption(info.Name);
  info.TypeName = DocType->Name;
  info.TypeID = DocType->ID;
  info.CreationDate = Now();
  // 0 marks a document never saved, which SaveDocument checks.
  info.LastModified = 0;
  info.CreateUser = info.User = UserManager ? UserManager->CurrentUserName() : std::string();
  info.Width = DocType->Width;
  info.Height = DocType->Height;
  info.TopMargin = DocType->TopMargin;
  info.BottomMargin = DocType->BottomMargin;
  info.LeftMargin = DocType->LeftMargin;
  info.RightMargin = DocType->RightMargin;
  info.Language = static_cast<int32_t>(CurrentResourceLocale());

  // The type's channels as the device tree has them now.
  TDY_DataImport importer;
  // When the channels changed, diagrams and tables whose channel lists became empty are dropped.
  // The rest keep their order.
  if (importer.UpdateChannels(DocType->Channels)) {
    auto prune = [&importer](auto& list) {
      std::vector<int> keep;
      for (int i = 0; i < list.Count(); ++i) {
        importer.UpdateChannels(list.Get(i)->Channels);
        if (list.Get(i)->Channels.Count() > 0) keep.push_back(i);
      }
      using TItem = std::remove_pointer_t<decltype(list.Get(0))>;
      std::vector<std::unique_ptr<TItem>> kept;
      // Clones are taken before the list is cleared, so the kept items survive the Clear.
      for (int i : keep) kept.push_back(list.Get(i)->Clone());
      list.Clear();
      for (auto& item : kept) list.Add(std::move(item));
    };
    prune(DocType->Diagrams);
    prune(DocType->Tables);
    // Yes writes over the stored type without the parts that lost their channels.
    if (MessageDlg(LoadResString("DY_SaveChangedChannel"), TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, mbNo) ==
        mrYes) {
      try {
        // A type that cannot be saved is only reported; the creation goes on.
        DocType->Save(ArchiveDataPath + DocType->FileName);
      } catch (const Exception& e) {
        ArchiveErrorBox(e.Message());
      }
    }
  }
  CopyChannelList(DocType->Channels, Content->Channels);
  CopyDiagramList(DocType->Diagrams, Content->Diagrams);
  CopyTableList(DocType->Tables, Content->Tables);

  const std::pair<bool, std::pair<const char*, TDY_ElementKind>> sections[] = {
      {DocType->ShowDocInfo, {"KD_Title_DocInfo", TDY_ElementKind::DocInfo}},
      {DocType->ShowSigInfo, {"KD_Title_SigInfo", TDY_ElementKind::SigInfo}},
      {DocType->ShowDeviceInfo, {"KD_Title_DeviceInfo", TDY_ElementKind::DeviceInfo}},
      {DocType->ShowAuditLog, {"KD_Title_AuditLog", TDY_ElementKind::AuditLog}}};
  // Each shown section gets a portrait chapter that does not force a new page, followed by its
  // element.
  for (const auto& [shown, section] : sections) {
    if (!shown) continue;
    AddChapter(LoadResString(section.first), 0, false);
    AddDocElement(section.second, 0);
  }
  if (DocType->ShowDiagrams) {
    // Orientation 1 is landscape. The chapter starts a new page only if chapters come before it.
    AddChapter(LoadResString("KD_Title_Diagrams"), DocType->DiagsLandScape ? 1 : 0, Content->Chapters.Count() > 0);
    AddDocElement(TDY_ElementKind::Diagram, 0);
  }
  if (DocType->ShowTables) {
    AddChapter(LoadResString("KD_Title_Tables"), DocType->TablesLandScape ? 1 : 0, Content->Chapters.Count() > 0);
    AddDocElement(TDY_ElementKind::Table, 0);
  }

  // The right is demanded again once the range dialog has closed.
  if (!SelectDataRange() || !DemandRight(urCreateDocument)) return false;
  // The creation is reported before the first save, which records its own events.
  RecordEvent(TDY_AuditEventKind::DocumentCreated);
  // The first save is part of the creation and needs no right of its own.
  save_right_ = urCreateDocument;
  SaveDocument();
  save_right_ = urSaveDocument;
  return true;
}

void TD51_KiroDocument::AddChapter(const std::string& title, int32_t orientation, bool new_page) {
  // A chapter element refers to its chapter by its index in Content->Chapters.
  auto chapter = std::make_unique<TDY_Chapter>();
  chapter->Title = title;
  chapter->Orientation = orientation;
  chapter->NewPage = new_page;
  Content->Chapters.Add(std::move(chapter));
  AddDocElement(TDY_ElementKind::Chapter, Content->Chapters.Count() - 1);
}

void TD51_KiroDocument::AddDocElement(TDY_ElementKind kind, int32_t index) {
  auto element = std::make_unique<TDY_DocElement>();
  element->Kind = kind;
  // Index points into the list of the element's kind; sections other than chapters use 0.
  element->Index = index;
  Content->DocElements.Add(std::move(element));
}

// ---------------------------------------------------------------------------------------------
// Printing

bool TD51_KiroDocument::FilePrintSetup() {
  NoteUserActivity();
  // The first setup proposes all pages. Later setups keep the last range, capped to the current
  // page count.
  if (PrintFromPage == 0) {
    PrintFromPage = 1;
    PrintToPage = PageCount();
  }
  PrintToPage = std::min(PrintToPage, PageCount());
  // Example: a 1-page document gives From 1 and To 1, so From is reset to 1.
  if (PrintFromPage >= PrintToPage) PrintFromPage = 1;
  PrintDialog->MinPage = 1;
  PrintDialog->MaxPage = PageCount();
  PrintDialog->FromPage = PrintFromPage;
  PrintDialog->ToPage = PrintToPage;
  PrintDialog->Copies = PrintCopies;
  PrintDialog->PrintRange = TPrintRange::prPageNums;
  // Named before the dialog, which proposes a PDF file after the document's name.
  Printer().Title = "Dossaly - " + Content->DocInfo.Name;
  Printer().FileTitle = Content->DocInfo.Name;
  // A cancelled dialog returns false and keeps the previous settings.
  if (!PrintDialog->Execute()) return false;
  if (PrintDialog->PrintRange == TPrintRange::prAllPages) {
    PrintFromPage = 1;
    PrintToPage = PageCount();
  } else {
    // Example: with 5 pages, From 7 and To 3 become From 5 and To 5.
    PrintFromPage = std::clamp(PrintDialog->FromPage, 1, std::max(1, PageCount()));
    PrintToPage = std::clamp(PrintDialog->ToPage, PrintFromPage, std::max(1, PageCount()));
  }
  PrintCopies = std::max(1, PrintDialog->Copies);
  return true;
}

void TD51_KiroDocument::PrintDoc() {
  if (!FilePrintSetup()) return;
  THourglass hourglass;
  const TKeepPrinterPage keep(Printer());
  Printer().Title = "Dossaly - " + Content->DocInfo.Name;
  Printer().FileTitle = Content->DocInfo.Name;
  Printer().SetOrientation(TPrinterOrientation::poPortrait);
  const std::vector<std::string> printers = Printer().Printers();
  const int index = Printer().PrinterIndex();
  const std::string device =
      index >= 0 && index < static_cast<int>(printers.size()) ? printers[static_cast<size_t>(index)] : std::string();
  const std::string text = Format(LoadResString("m_PrintMsgF"), Content->DocInfo.Name, device, std::string());
  // With RunUnderProgress set, printing runs under its progress display.
  if (RunUnderProgress)
    RunUnderProgress(text, [this] { DoPrintDoc(); });
  else
    DoPrintDoc();
}

void TD51_KiroDocument::DoPrintDoc() {
  if (PageCount() == 0) return;
  // Printing marks the document as printing until the end of this method.
  Printing = true;
  const std::string print_date = DateTimeText(Now());
  TPrinter& printer = Printer();
  // The document keeps its type's paper, whatever the printer's set-up chose.
  const TKeepPrinterPage keep(printer);
  const TDY_DocInfo& info = Content->DocInfo;
  // The paper size from the document's info is used; where it has none, the default size given
  // here applies.
  printer.SetPaperSize(info.Width > 0 ? info.Width : 21000, info.Height > 0 ? info.Height : 29700);
  // The 1-based settings become 0-based indices. Example: 10 pages with PrintFromPage 3 and
  // PrintToPage 0 give from 2 and to 9.
  const int from = std::clamp(PrintFromPage, 1, PageCount()) - 1;
  const int to = std::clamp(PrintToPage < 1 ? PageCount() : PrintToPage, from + 1, PageCount()) - 1;
  // The printer makes no copies: with collation the range is printed once per copy, without it
  // each page as many times as there are copies.
  std::vector<int> order;
  const int copies = std::max(1, PrintCopies);
  // Example: 2 copies of pages 0 to 1 print 0, 1, 0, 1 with collation and 0, 0, 1, 1 without.
  if (PrintCollate) {
    for (int c = 0; c < copies; ++c)
      for (int i = from; i <= to; ++i) order.push_back(i);
  } else {
    for (int i = from; i <= to; ++i)
      for (int c = 0; c < copies; ++c) order.push_back(i);
  }
  try {
    bool first = true;
    for (int index : order) {
      NoteUserActivity();
      const TDY_Page& page = *Pages.Get(index);
      // The orientation is set per page before BeginDoc or NewPage opens that page.
      printer.SetOrientation(page.Orientation == 1 ? TPrinterOrientation::poLandscape
                                                   : TPrinterOrientation::poPortrait);
      if (first)
        printer.BeginDoc();
      else
        printer.NewPage();
      first = false;
      PrintPage(page, print_date, PageCount());
    }
  } catch (const Exception& e) {
    ArchiveErrorBox(e.Message());
  }
  // The pages printed so far make the document; a file that cannot take it is named.
  try {
    // EndDoc runs only if a document was begun, including after an error partway through.
    if (printer.Printing()) printer.EndDoc();
  } catch (const Exception& e) {
    ArchiveErrorBox(e.Message());
  }
  Printing = false;
}

void TD51_KiroDocument::PrintPage(const TDY_Page& page, const std::string& print_date, int page_count) {
  TPrinter& printer = Printer();
  TCanvas& canvas = printer.Canvas();
  // The scale fits the whole page onto the printer's page. Example: a 800 by 1131 page on a 4800
  // by 6800 printer page gives min(6, 6.01), which is 6.
  const double scale = std::min(static_cast<double>(printer.PageWidth()) / page.Width,
                                static_cast<double>(printer.PageHeight()) / page.Height);
  // Text takes the same share of the page as on the screen: the fonts are sized by the page scale.
  const int ppi = std::max(1, static_cast<int>(std::lround(kScreenPixelsPerInch * scale)));
  // The page's texts were measured for their share of the page, so a font's size in pixels is
  // rounded down where it would round up beyond it.
  auto text_ppi = [&](const TFont& font) {
    // share is the font's pixel size at this scale, rounded down. p drops one at a time until
    // font.Size * p / 72 rounds to no more than share.
    const int share = std::max(1, static_cast<int>(font.Size() * kScreenPixelsPerInch * scale / 72.0));
    int p = ppi;
    while (p > 1 && std::lround(font.Size() * p / 72.0) > share) --p;
    return p;
  };
  // The page's own controls, built on a hidden panel and drawn one by one at the printer's size.
  TDY_PagePanel panel(nullptr);
  // The panel has no parent; ShowPage builds the page's labels, grids and charts on it, with their
  // screen-sized bounds.
  panel.ShowPage(&page);
  auto sx = [scale](int v) { return static_cast<int>(v * scale); };
  for (int i = 0; i < panel.ControlCount(); ++i) {
    TControl* control = panel.Controls(i);
    if (auto* label = dynamic_cast<TLabel*>(control)) {
      std::string text = label->Caption();
      // Labels named PrintDate and PageNum are filled at print time. Example: "3" becomes "3/12".
      if (label->Name() == "PrintDate") text = print_date;
      if (label->Name() == "PageNum") text += "/" + std::to_string(page_count);
      canvas.Font().Assign(label->Font());
      canvas.Font().SetPixelsPerInch(text_ppi(label->Font()));
      canvas.Brush().Style = TBrushStyle::bsClear;
      canvas.TextOut(sx(label->Left()), sx(label->Top()), text);
    } else if (auto* grid = dynamic_cast<TAlignedStringGrid*>(control)) {
      // A copy at the printer's size: fonts at its resolution, every width and height scaled.
      TAlignedStringGrid copy(nullptr);
      copy.Font().Assign(grid->Font());
      copy.Font().SetPixelsPerInch(text_ppi(grid->Font()));
      copy.SetGridLineWidth(grid->GridLineWidth());
      copy.SetDefaultCellAlignment(grid->DefaultCellAlignment());
      // The copy shares the grid's alignment handler, so the cells align as on the screen.
      copy.OnGetCellAlignment = grid->OnGetCellAlignment;
      copy.SetScrollBars(TScrollStyle::ssNone);
      copy.SetColCount(grid->ColCount());
      copy.SetRowCount(grid->RowCount());
      copy.SetFixedCols(grid->FixedCols());
      copy.SetFixedRows(grid->FixedRows());
      copy.SetLeftCol(grid->LeftCol());
      copy.SetTopRow(grid->TopRow());
      copy.SetOptions(grid->Options());
      copy.SetBounds(0, 0, sx(grid->Width()), sx(grid->Height()));
      for (int c = 0; c < grid->ColCount(); ++c) copy.SetColWidths(c, sx(grid->ColWidths(c)));
      for (int r = 0; r < grid->RowCount(); ++r) {
        copy.SetRowHeights(r, sx(grid->RowHeights(r)));
        for (int c = 0; c < grid->ColCount(); ++c) copy.SetCells(c, r, grid->Cells(c, r));
      }
      // The copy's bounds start at 0, so it is painted at the grid's scaled position.
      copy.PaintOn(canvas, sx(grid->Left()), sx(grid->Top()));
    } else if (auto* chart = dynamic_cast<TChart*>(control)) {
      const TRect r{sx(chart->Left()), sx(chart->Top()), sx(chart->Left()) + sx(chart->Width()),
                    sx(chart->Top()) + sx(chart->Height())};
      // The chart draws itself into the scaled rectangle at the page ppi.
      chart->DrawTo(canvas, r, ppi);
    } else {
      ArchiveErrorBox("ComponentType not found !");
    }
  }
  // The comments of the page: their frame and text.
  const int page_index = [&] {
    for (int i = 0; i < Pages.Count(); ++i)
      if (Pages.Get(i) == &page) return i;
    return -1;
  }();
  for (int i = 0; i < Content->Comments.Count(); ++i) {
    const TDY_Comment& comment = *Content->Comments.Get(i);
    if (comment.Page != page_index) continue;
    // The comment's frame is scaled from page coordinates, like the controls.
    TRect r{sx(comment.PosX), sx(comment.PosY), sx(comment.PosX + comment.Width), sx(comment.PosY + comment.Height)};
    canvas.Pen().Color = clBlack;
    canvas.Pen().Style = TPenStyle::psSolid;
    canvas.Pen().Width = 1;
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = clWhite;
    canvas.Rectangle(r);
    SetPageFont(canvas.Font(), TDY_PageFont::Normal);
    canvas.Font().SetStyle(static_cast<TFontStyles>(TFontStyle::fsItalic));
    canvas.Font().SetColor(clBlack);
    canvas.Font().SetPixelsPerInch(ppi);
    const int inset = sx(5);
    TRect text_rect{r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset};
    std::string text = comment.Text;
    // Carriage returns are removed, leaving line feeds as the line breaks for DrawText.
    std::erase(text, '\r');
    canvas.Brush().Style = TBrushStyle::bsClear;
    // The text wraps inside the frame, inset by a scaled 5 pixels.
    canvas.DrawText(text, text_rect, DT_WORDBREAK | DT_NOPREFIX);
  }
}

}  // namespace qv
