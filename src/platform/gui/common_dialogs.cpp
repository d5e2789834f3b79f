#include "platform/gui/common_dialogs.h"

#include <algorithm>
#include <set>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabBar>
#include <QTemporaryFile>
#include <QTimer>

#include "platform/gui/forms.h"
#include "platform/gui/printers.h"
#include "platform/gui/qt_private.h"
#include "platform/rtl/text_utils.h"

namespace qv {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

TCommonDialogTextProc& TextProc() {
  static TCommonDialogTextProc proc;
  return proc;
}
TCommonDialogUser& User() {
  static TCommonDialogUser user;
  return user;
}

QAbstractButton* BoxButton(QDialog& dlg, int id) {
  // A file dialog accepts with its Open or Save button.
  const auto accepting = {QDialogButtonBox::Ok, QDialogButtonBox::Open, QDialogButtonBox::Save};
  const auto cancelling = {QDialogButtonBox::Cancel};
  for (QDialogButtonBox* box : dlg.findChildren<QDialogButtonBox*>())
    for (QDialogButtonBox::StandardButton which : id == DlgOkId ? accepting : cancelling)
      if (QAbstractButton* b = box->button(which)) return b;
  return nullptr;
}

// The file dialog's label for a control id; false for ids it has no label for.
bool FileLabel(int id, QFileDialog::DialogLabel& label) {
  switch (id) {
    case DlgOkId: label = QFileDialog::Accept; return true;
    case DlgCancelId: label = QFileDialog::Reject; return true;
    case DlgFileTypeId: label = QFileDialog::FileType; return true;
    case DlgFileNameId: label = QFileDialog::FileName; return true;
    case DlgLookInId: label = QFileDialog::LookIn; return true;
    default: return false;
  }
}

// Marks a control whose text comes from the program's table: its access letter is the one the
// table gives, and the toolkit's own texts make way for it.
constexpr char kOwnText[] = "qv_own_text";
// A message of the dialog (not a control) by its id, kept until the dialog shows it.
std::string MessageProperty(int id) { return "qv_message" + std::to_string(id); }
bool IsMessageId(int id) { return id == DlgFolderNotWritableId || id == DlgFolderNotCreatedId; }

// The control of a dialog built here that shows the text of this id.
QWidget* IdWidget(QDialog& dlg, int id) {
  for (QWidget* w : dlg.findChildren<QWidget*>()) {
    const QVariant v = w->property(kTextId);
    if (v.isValid() && v.toInt() == id) return w;
  }
  return nullptr;
}

void SetWidgetText(QWidget* w, const QString& text) {
  if (auto* b = qobject_cast<QAbstractButton*>(w))
    b->setText(text);
  else if (auto* label = qobject_cast<QLabel*>(w))
    label->setText(text);
  else if (auto* group = qobject_cast<QGroupBox*>(w))
    group->setTitle(text);
  else if (auto* list = qobject_cast<QComboBox*>(w))
    list->setItemText(w->property(kTextEntry).toInt(), text);
}

QString WidgetText(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
  if (auto* list = qobject_cast<QComboBox*>(w)) return list->itemText(w->property(kTextEntry).toInt());
  return {};
}

void SetControlText(QDialog& dlg, int id, const std::string& text) {
  if (id == DlgTitleId) {
    dlg.setWindowTitle(Q(text));
  } else if (IsMessageId(id)) {
    dlg.setProperty(MessageProperty(id).c_str(), Q(text));
  } else if (auto* file = qobject_cast<QFileDialog*>(&dlg)) {
    QFileDialog::DialogLabel label;
    if (!FileLabel(id, label)) return;
    // Qt's dialog gives these labels no buddy, so an accelerator "&" would show as it stands.
    const bool plain_label = label == QFileDialog::LookIn || label == QFileDialog::FileType;
    file->setLabelText(label, Q(plain_label ? StripHotkey(text) : text));
    if (label == QFileDialog::Accept || label == QFileDialog::Reject) {
      if (QAbstractButton* b = BoxButton(dlg, id)) b->setProperty(kOwnText, true);
    }
  } else if (id == DlgOkId || id == DlgCancelId) {
    if (QAbstractButton* b = BoxButton(dlg, id)) {
      b->setText(Q(text));
      b->setProperty(kOwnText, true);
    }
  } else if (QWidget* w = IdWidget(dlg, id)) {
    SetWidgetText(w, Q(text));
    w->setProperty(kOwnText, true);
  }
}

// ---- access letters

// The position of the access mark in a text ("&" before the letter; "&&" is an "&" itself), -1
// without one.
qsizetype MarkAt(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return i;
    ++i;
  }
  return -1;
}

// A text with its access mark (if any) moved before the letter at `at`, or dropped for -1.
QString WithMarkAt(const QString& text, qsizetype at) {
  QString plain = text;
  const qsizetype mark = MarkAt(text);
  if (mark >= 0) {
    plain.remove(mark, 1);
    if (at > mark) --at;
  }
  if (at >= 0) plain.insert(at, '&');
  return plain;
}

// One text of a dialog that can carry an access letter, with the means to rewrite it.
struct TLetterText {
  QString Text;
  std::function<void(const QString&)> Set;
  bool Own = false;
};

std::vector<TLetterText> LetterTexts(QDialog& dlg) {
  std::vector<TLetterText> texts;
  for (QWidget* w : dlg.findChildren<QWidget*>()) {
    const bool own = w->property(kOwnText).toBool();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      texts.push_back({b->text(), [b](const QString& t) { b->setText(t); }, own});
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      // Only a label with a buddy takes its letter; others show the "&" as it stands.
      if (label->buddy() && label->textFormat() != Qt::RichText)
        texts.push_back({label->text(), [label](const QString& t) { label->setText(t); }, own});
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      texts.push_back({group->title(), [group](const QString& t) { group->setTitle(t); }, own});
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i)
        texts.push_back({tabs->tabText(i), [tabs, i](const QString& t) { tabs->setTabText(i, t); }, own});
    }
  }
  // The program's own texts keep their letters; the toolkit's make way, in the order of controls.
  std::stable_partition(texts.begin(), texts.end(), [](const TLetterText& t) { return t.Own; });
  return texts;
}

// Gives every control of the dialog its own access letter, the hidden ones too (a part the user
// unfolds shows beside the rest): a toolkit text whose letter is taken gets the first free letter
// that begins one of its words, else any free letter of it, else none. Pressing Alt and a letter
// that two controls share would only move the focus between them.
void DistinctAccessLetters(QDialog& dlg) {
  std::set<QString> taken;
  auto key = [](QChar c) { return QString(c).toUpper(); };
  for (TLetterText& t : LetterTexts(dlg)) {
    const qsizetype mark = MarkAt(t.Text);
    if (mark < 0) continue;
    if (taken.insert(key(t.Text[mark + 1])).second) continue;
    const QString plain = WithMarkAt(t.Text, -1);
    qsizetype free_at = -1;
    for (bool word_start : {true, false}) {
      for (qsizetype i = 0; i < plain.size() && free_at < 0; ++i) {
        const bool starts = i == 0 || !plain[i - 1].isLetterOrNumber();
        if (plain[i].isLetterOrNumber() && (starts || !word_start) && !taken.count(key(plain[i]))) free_at = i;
      }
    }
    if (free_at >= 0) taken.insert(key(plain[free_at]));
    t.Set(WithMarkAt(plain, free_at));
  }
}

// The text of a button or label, else "".
QString ButtonOrLabelText(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  return {};
}

// A shown button or label of the dialog too narrow for its text.
bool TextCut(QDialog& dlg, QWidget* w) {
  return w->isVisibleTo(&dlg) && !ButtonOrLabelText(w).isEmpty() && w->width() < w->minimumSizeHint().width();
}

// A part the user unfolds may show texts that the dialog's size, kept from before, cuts short
// (the print dialog's options): the dialog then grows to the size its contents ask for.
void RoomForTexts(QDialog& dlg) {
  if (!dlg.isVisible()) return;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QList<QWidget*> widgets = dlg.findChildren<QWidget*>();
  if (std::none_of(widgets.begin(), widgets.end(), [&dlg](QWidget* w) { return TextCut(dlg, w); })) return;
  const QSize hint = dlg.sizeHint();
  dlg.resize(std::max(dlg.width(), hint.width()), std::max(dlg.height(), hint.height()));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

std::string GetControlText(QDialog& dlg, int id) {
  if (id == DlgTitleId) return dlg.windowTitle().toStdString();
  if (auto* file = qobject_cast<QFileDialog*>(&dlg)) {
    QFileDialog::DialogLabel label;
    return FileLabel(id, label) ? file->labelText(label).toStdString() : "";
  }
  if (id == DlgOkId || id == DlgCancelId)
    if (QAbstractButton* b = BoxButton(dlg, id)) return b->text().toStdString();
  if (QWidget* w = IdWidget(dlg, id)) return WidgetText(w).toStdString();
  return "";
}

// The print dialog's destination list and file field (Qt's own print dialog names them so).
QComboBox* PrinterList(QDialog& dlg) { return dlg.findChild<QComboBox*>("printers"); }
QLineEdit* PrintFileField(QDialog& dlg) { return dlg.findChild<QLineEdit*>("filename"); }
// The entry of the destination list that prints to a PDF file: the last one.
bool FileEntryChosen(QComboBox* list) { return list && list->count() > 0 && list->currentIndex() == list->count() - 1; }

// A press and release of the left mouse button in the middle of the widget, as the window
// system delivers them: to its window, which hands them to the widget under the pointer (or to
// the pop-up that is open).
void MouseClick(QWidget* w) {
  QWidget* top = w->window();
  QPointer<QWindow> window = top->windowHandle();
  if (!window) return;
  // A radio button or check box takes a click on its mark and its text only, which may not
  // reach its middle.
  QPointF at(w->width() / 2.0, w->height() / 2.0);
  const bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
  if (radio || qobject_cast<QCheckBox*>(w)) {
    QStyleOptionButton option;
    option.initFrom(w);
    option.text = static_cast<QAbstractButton*>(w)->text();
    at = w->style()
             ->subElementRect(radio ? QStyle::SE_RadioButtonClickRect : QStyle::SE_CheckBoxClickRect, &option, w)
             .center();
  }
  const QPointF local = w->mapTo(top, at);
  const QPointF global = top->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  if (window) QApplication::sendEvent(window, &release);
}

// A key typed on the window that has the keyboard (an open pop-up first).
void TypeKey(QWidget* w, Qt::Key key) {
  QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : w->window();
  QWindow* window = target->windowHandle();
  if (!window) return;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(window, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(window, &release);
}

class Window : public TCommonDialogWindow {
public:
  explicit Window(QDialog& dlg) : dlg_(dlg) {}
  std::string ControlText(int id) const override { return GetControlText(dlg_, id); }
  std::vector<std::string> Texts() const override {
    std::vector<std::string> out;
    for (QWidget* w : dlg_.findChildren<QWidget*>()) {
      if (!w->isVisibleTo(&dlg_)) continue;
      QString text;
      if (auto* label = qobject_cast<QLabel*>(w))
        text = label->text();
      else if (auto* button = qobject_cast<QAbstractButton*>(w))
        text = button->text();
      else if (auto* group = qobject_cast<QGroupBox*>(w))
        text = group->title();
      if (!text.isEmpty()) out.push_back(StripHotkey(text.toStdString()));
    }
    return out;
  }
  std::vector<std::string> AccessTexts() const override {
    std::vector<std::string> out;
    for (const TLetterText& t : LetterTexts(dlg_)) out.push_back(t.Text.toStdString());
    return out;
  }
  bool PressButton(const std::string& caption) override {
    for (QAbstractButton* b : dlg_.findChildren<QAbstractButton*>())
      if (b->isVisibleTo(&dlg_) && b->isEnabled() && StripHotkey(b->text().toStdString()) == caption) {
        MouseClick(b);
        return true;
      }
    return false;
  }
  std::vector<std::string> CutTexts() const override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    std::vector<std::string> out;
    for (QWidget* w : dlg_.findChildren<QWidget*>())
      if (TextCut(dlg_, w)) out.push_back(ButtonOrLabelText(w).toStdString());
    return out;
  }
  bool SaveImage(const std::string& png_file) const override {
    // As the user sees it: laid out after what changed it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return dlg_.grab().save(Q(png_file), "PNG");
  }
  std::string PrintFile() const override {
    QLineEdit* field = PrintFileField(dlg_);
    return FileEntryChosen(PrinterList(dlg_)) && field ? field->text().toStdString() : "";
  }
  bool SetPrintFile(const std::string& file) override {
    QComboBox* list = PrinterList(dlg_);
    QLineEdit* field = PrintFileField(dlg_);
    if (!list || !field || list->count() == 0) return false;
    list->setCurrentIndex(list->count() - 1);
    field->setText(Q(file));
    return FileEntryChosen(list);
  }
  bool PressOk() override {
    QAbstractButton* ok = BoxButton(dlg_, DlgOkId);
    if (!ok || !ok->isEnabled()) return false;
    MouseClick(ok);
    return dlg_.result() == QDialog::Accepted;
  }
  bool PressButtonFor(const std::string& caption, const std::function<void(TCommonDialogWindow&)>& user) override {
    // The button's dialog runs a loop of its own inside the click: it is looked for on the way.
    bool opened = false;
    QTimer watch;
    watch.setInterval(10);
    int passes = 500;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QPointer<QDialog> inner = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (inner && inner != &dlg_ && inner->isVisible()) {
        watch.stop();
        opened = true;
        GuardedCall([&] {
          Window window(*inner);
          user(window);
        });
        if (inner && inner->isVisible()) inner->reject();
      } else if (--passes == 0) {
        watch.stop();
      }
    });
    watch.start();
    const bool pressed = PressButton(caption);
    watch.stop();
    return pressed && opened;
  }
  bool ChooseListEntry(const std::string& label, const std::string& entry) override {
    QComboBox* list = LabelledList(label);
    const int at = list ? list->findText(Q(entry)) : -1;
    if (at < 0 || !list->isEnabled()) return false;
    // A click opens the list; the arrow keys go to the entry and Return takes it.
    MouseClick(list);
    if (!QApplication::activePopupWidget()) return false;
    const int from = list->view()->currentIndex().row();
    for (int i = from; i < at; ++i) TypeKey(list, Qt::Key_Down);
    for (int i = from; i > at; --i) TypeKey(list, Qt::Key_Up);
    TypeKey(list, Qt::Key_Return);
    return list->currentIndex() == at;
  }
  std::string ListEntry(const std::string& label) const override {
    QComboBox* list = LabelledList(label);
    return list ? list->currentText().toStdString() : "";
  }
  bool Checked(const std::string& caption) const override {
    for (QAbstractButton* b : dlg_.findChildren<QAbstractButton*>())
      if (b->isVisibleTo(&dlg_) && StripHotkey(b->text().toStdString()) == caption) return b->isChecked();
    return false;
  }

private:
  // The list box whose label shows this caption (marks ignored).
  QComboBox* LabelledList(const std::string& label) const {
    for (QLabel* l : dlg_.findChildren<QLabel*>())
      if (l->isVisibleTo(&dlg_) && StripHotkey(l->text().toStdString()) == label)
        if (auto* list = qobject_cast<QComboBox*>(l->buddy())) return list;
    return nullptr;
  }
  QDialog& dlg_;
};

}  // namespace

bool RunCommonDialog(TCommonDialog& d, QDialog& dlg, bool& read_back, const std::function<void()>& shown) {
  read_back = false;
  if (User()) {
    dlg.setResult(QDialog::Rejected);
    // Modal as for the user, so that a modal window under it does not take its input.
    dlg.setWindowModality(Qt::ApplicationModal);
    dlg.show();
    if (shown) shown();
    Window window(dlg);
    const bool ok = User()(d, window);
    // Accepted through its own button, the dialog's values count.
    read_back = dlg.result() == QDialog::Accepted;
    dlg.hide();
    return ok || read_back;
  }
  NestedLoop nested;
  if (shown) QTimer::singleShot(0, &dlg, shown);
  read_back = dlg.exec() == QDialog::Accepted;
  return read_back;
}

namespace {

// Pairs "description|patterns" of the caller's filter as Qt's "description (patterns)" lines.
QStringList QtFilters(const std::string& filter) {
  QStringList parts = Q(filter).split('|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    out << parts[i] + " (" + patterns + ")";
  }
  return out;
}

// A printer set up as the program's printer is: its PDF file, or its chosen printer.
void PrepareQPrinter(QPrinter& p) {
  TPrinter& printer = Printer();
  const std::vector<std::string> names = printer.Printers();
  // Without a printer the dialog offers the PDF file, named after what is printed.
  p.setDocName(Q(printer.FileTitle.empty() ? printer.Title : printer.FileTitle));
  if (!printer.PdfFile().empty()) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(Q(printer.ProposedPdfFile()));
  } else if (printer.PrinterIndex() >= 0 && printer.PrinterIndex() < static_cast<int>(names.size())) {
    p.setPrinterName(Q(names[static_cast<size_t>(printer.PrinterIndex())]));
  }
  ApplyPrinterPage(p, printer);
}

// What the user chose becomes the program's printer: a PDF file, or a system printer, and the
// paper when it was changed from the one the dialog opened with.
void TakeQPrinter(const QPrinter& p, const QPageSize& opened_with) {
  TPrinter& printer = Printer();
  if (p.outputFormat() == QPrinter::PdfFormat && !p.outputFileName().isEmpty()) {
    printer.ChooseOutputFile(p.outputFileName().toStdString());
  } else {
    // A picture output is no choice of the dialog's; it stays.
    if (!printer.PictureOutput()) printer.SetOutputFile("");
    const std::vector<std::string> names = printer.Printers();
    for (size_t i = 0; i < names.size(); ++i)
      if (Q(names[i]) == p.printerName()) printer.SetPrinterIndex(static_cast<int>(i));
  }
  printer.SetOrientation(p.pageLayout().orientation() == QPageLayout::Landscape ? TPrinterOrientation::poLandscape
                                                                                : TPrinterOrientation::poPortrait);
  const QPageSize paper = p.pageLayout().pageSize();
  if (paper.isValid() && !paper.isEquivalentTo(opened_with)) SetPrinterPaper(printer, paper);
}

// Whether a PDF file can be written into the folder of the print dialog's file; otherwise says so,
// naming the folder (the toolkit would call the file write-protected). A folder that does not
// exist yet is made where its parent can be written.
bool FolderWritable(QDialog& dlg) {
  const QString file = PrintFileField(dlg)->text().trimmed();
  if (file.isEmpty()) return true;  // the toolkit asks for a name
  const QString folder = QFileInfo(file).absolutePath();
  // Tried as the print will do it: a file made there (and removed at once).
  if (QDir().mkpath(folder) && QTemporaryFile(folder + "/.print-XXXXXX").open()) return true;
  QMessageBox::warning(&dlg, dlg.windowTitle(),
                       DialogMessage(dlg, DlgFolderNotWritableId, "No file can be written to the folder %s.",
                                     {QDir::toNativeSeparators(folder)}));
  return false;
}

// The toolkit's print dialog checks its fields, the file's folder among them, before it accepts:
// its OK checks the folder first.
void CheckFolderFirst(QPrintDialog& dlg) {
  // The toolkit's own check, run once the folder passed; without it its check stays alone.
  if (dlg.metaObject()->indexOfMethod("_q_checkFields()") < 0) return;
  for (QDialogButtonBox* box : dlg.findChildren<QDialogButtonBox*>()) {
    if (!box->button(QDialogButtonBox::Ok)) continue;
    QObject::disconnect(box, &QDialogButtonBox::accepted, &dlg, nullptr);
    QObject::connect(box, &QDialogButtonBox::accepted, &dlg, [&dlg] {
      GuardedCall([&dlg] {
        const bool to_file = FileEntryChosen(PrinterList(dlg)) && PrintFileField(dlg);
        if (!to_file || FolderWritable(dlg)) QMetaObject::invokeMethod(&dlg, "_q_checkFields");
      });
    });
  }
}

}  // namespace

void ApplyTexts(TCommonDialogCode kind, QDialog& dlg, const std::string& title) {
  if (TextProc()) TextProc()(kind, [&](int id, const std::string& text) { SetControlText(dlg, id, text); });
  if (!title.empty()) dlg.setWindowTitle(Q(title));
  DistinctAccessLetters(dlg);
  // A button may rewrite texts (the print dialog's button that unfolds its options writes its
  // own text anew): the letters are made distinct again after every press.
  for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>())
    QObject::connect(b, &QAbstractButton::clicked, &dlg, [&dlg] {
      GuardedCall([&dlg] {
        DistinctAccessLetters(dlg);
        RoomForTexts(dlg);
      });
    });
}

QString DialogMessage(const QDialog& dlg, int id, const char* english, const QStringList& args) {
  QString text = dlg.property(MessageProperty(id).c_str()).toString();
  if (text.isEmpty()) text = english;
  for (const QString& arg : args) {
    const qsizetype at = text.indexOf("%s");
    if (at < 0) break;
    text.replace(at, 2, arg);
  }
  return text;
}

void SetCommonDialogTextProc(TCommonDialogTextProc proc) { TextProc() = std::move(proc); }
void SetCommonDialogUser(TCommonDialogUser user) { User() = std::move(user); }

bool TOpenDialog::Execute() {
  QV_GUI_THREAD();
  EnsureGui();
  QFileDialog dlg(nullptr, QString(), Q(InitialDir));
  // Qt's own dialog, so that the program's language reaches its labels.
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setAcceptMode(IsSave() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (IsSave())
    dlg.setFileMode(QFileDialog::AnyFile);
  else if (Options & ofAllowMultiSelect)
    dlg.setFileMode(QFileDialog::ExistingFiles);
  else
    dlg.setFileMode((Options & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dlg.setOption(QFileDialog::DontConfirmOverwrite, !(Options & ofOverwritePrompt));
  dlg.setOption(QFileDialog::ReadOnly, (Options & ofReadOnly) != 0);
  const QStringList filters = QtFilters(Filter);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size()) dlg.selectNameFilter(filters[FilterIndex - 1]);
  }
  if (!DefaultExt.empty()) dlg.setDefaultSuffix(Q(DefaultExt));
  if (!FileName.empty()) dlg.selectFile(Q(FileName));
  ApplyTexts(IsSave() ? TCommonDialogCode::cdcSave : TCommonDialogCode::cdcOpen, dlg, Title);
  bool read_back = false;
  if (!RunCommonDialog(*this, dlg, read_back)) return false;
  if (read_back) {
    Files.Clear();
    for (const QString& f : dlg.selectedFiles()) Files.Add(f.toStdString());
    FileName = Files.Count() > 0 ? Files[0] : "";
    FilterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
  }
  return true;
}

TOpenPictureDialog::TOpenPictureDialog(TComponent* owner) : TOpenDialog(owner) {
  Filter = "All pictures|*.bmp;*.png;*.jpg;*.jpeg;*.ico|Bitmaps (*.bmp)|*.bmp|All files|*";
}

bool TPrintDialog::Execute() {
  QV_GUI_THREAD();
  EnsureGui();
  QPrinter printer(QPrinter::HighResolution);
  PrepareQPrinter(printer);
  const QPageSize opened_with = printer.pageLayout().pageSize();
  printer.setCopyCount(Copies);
  if (MaxPage > 0) printer.setFromTo(FromPage, ToPage);
  QPrintDialog dlg(&printer);
  CheckFolderFirst(dlg);
  if (MaxPage > 0) {
    dlg.setMinMax(MinPage, MaxPage);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
  }
  ApplyTexts(TCommonDialogCode::cdcPrint, dlg, Title);
  bool read_back = false;
  // While a printer is chosen, printing to a file proposes the same file as without a printer,
  // not one in the working folder.
  const auto propose_file = [&dlg] {
    QLineEdit* field = PrintFileField(dlg);
    if (field && !FileEntryChosen(PrinterList(dlg))) field->setText(Q(Printer().ProposedPdfFile()));
  };
  if (!RunCommonDialog(*this, dlg, read_back, propose_file)) return false;
  if (read_back) {
    TakeQPrinter(printer, opened_with);
    Copies = printer.copyCount();
    switch (dlg.printRange()) {
      case QAbstractPrintDialog::PageRange:
        PrintRange = TPrintRange::prPageNums;
        FromPage = dlg.fromPage();
        ToPage = dlg.toPage();
        break;
      case QAbstractPrintDialog::Selection: PrintRange = TPrintRange::prSelection; break;
      default: PrintRange = TPrintRange::prAllPages; break;
    }
  }
  return true;
}

bool TFontDialog::Execute() {
  QV_GUI_THREAD();
  EnsureGui();
  // A font this system lacks (the older programs' "MS Sans Serif") opens as the GUI font.
  QFont initial(QFontDatabase::hasFamily(Q(Font.Name())) ? Q(Font.Name()) : QString("DejaVu Sans"));
  initial.setPointSize(Font.Size() > 0 ? Font.Size() : 8);
  initial.setBold(HasStyle(Font.Style(), TFontStyle::fsBold));
  initial.setItalic(HasStyle(Font.Style(), TFontStyle::fsItalic));
  initial.setUnderline(HasStyle(Font.Style(), TFontStyle::fsUnderline));
  initial.setStrikeOut(HasStyle(Font.Style(), TFontStyle::fsStrikeOut));
  QFontDialog dlg(initial);
  dlg.setOption(QFontDialog::DontUseNativeDialog, true);
  ApplyTexts(TCommonDialogCode::cdcFont, dlg, Title);
  bool read_back = false;
  if (!RunCommonDialog(*this, dlg, read_back)) return false;
  if (read_back) {
    const QFont f = dlg.selectedFont();
    Font.SetName(f.family().toStdString());
    if (f.pointSize() > 0) Font.SetSize(f.pointSize());
    TFontStyles style = 0;
    if (f.bold()) style |= static_cast<uint8_t>(TFontStyle::fsBold);
    if (f.italic()) style |= static_cast<uint8_t>(TFontStyle::fsItalic);
    if (f.underline()) style |= static_cast<uint8_t>(TFontStyle::fsUnderline);
    if (f.strikeOut()) style |= static_cast<uint8_t>(TFontStyle::fsStrikeOut);
    Font.SetStyle(style);
  }
  return true;
}

}  // namespace qv
