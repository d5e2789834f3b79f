// The printer set-up: the printer (a system printer or a PDF file), its paper and the orientation.
// Built here rather than taken from the toolkit, whose page set-up serves only system printers.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/gui/common_dialogs.h"
#include "platform/gui/printers.h"
#include "platform/gui/qt_private.h"

namespace qv {

namespace {

// Ids of the controls' texts in the dialog's table of texts.
constexpr int kPortraitId = 1056;
constexpr int kLandscapeId = 1057;
constexpr int kOrientationId = 1072;
constexpr int kPaperId = 1073;
constexpr int kPrinterId = 1075;
constexpr int kSizeId = 1089;
constexpr int kNameId = 1093;

// The papers offered for a PDF file, and for a printer that names none.
constexpr QPageSize::PageSizeId kStandardPapers[] = {
    QPageSize::A3, QPageSize::A4,        QPageSize::A5,    QPageSize::A6,     QPageSize::B4,
    QPageSize::B5, QPageSize::Executive, QPageSize::Legal, QPageSize::Letter, QPageSize::Tabloid,
};

template <class W>
W* WithText(W* w, int id) {
  w->setProperty(kTextId, id);
  return w;
}

class SetupWindow : public QDialog {
public:
  explicit SetupWindow(const TPrinter& printer) : printer_(printer), names_(printer.Printers()) {
    setWindowTitle("Print Setup");
    auto* printer_box = WithText(new QGroupBox("Printer"), kPrinterId);
    auto* printer_grid = new QGridLayout(printer_box);
    auto* name_label = WithText(new QLabel("&Name:"), kNameId);
    devices_ = new QComboBox;
    for (const std::string& name : names_) devices_->addItem(QString::fromStdString(name));
    devices_->addItem("Print to File (PDF)");
    WithText(devices_, DlgPdfPrinterId)->setProperty(kTextEntry, devices_->count() - 1);
    devices_->setCurrentIndex(DeviceIndex());
    name_label->setBuddy(devices_);
    printer_grid->addWidget(name_label, 0, 0);
    printer_grid->addWidget(devices_, 0, 1);
    printer_grid->setColumnStretch(1, 1);

    auto* paper_box = WithText(new QGroupBox("Paper"), kPaperId);
    auto* paper_grid = new QGridLayout(paper_box);
    auto* size_label = WithText(new QLabel("Si&ze:"), kSizeId);
    papers_ = new QComboBox;
    size_label->setBuddy(papers_);
    paper_grid->addWidget(size_label, 0, 0);
    paper_grid->addWidget(papers_, 0, 1);
    paper_grid->setColumnStretch(1, 1);
    paper_grid->setRowStretch(1, 1);

    auto* orientation_box = WithText(new QGroupBox("Orientation"), kOrientationId);
    auto* orientation_column = new QVBoxLayout(orientation_box);
    portrait_ = WithText(new QRadioButton("P&ortrait"), kPortraitId);
    landscape_ = WithText(new QRadioButton("L&andscape"), kLandscapeId);
    orientation_column->addWidget(portrait_);
    orientation_column->addWidget(landscape_);
    (printer.Orientation() == TPrinterOrientation::poLandscape ? landscape_ : portrait_)->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* lower = new QHBoxLayout;
    lower->addWidget(paper_box, 1);
    lower->addWidget(orientation_box);
    auto* column = new QVBoxLayout(this);
    column->addWidget(printer_box);
    column->addLayout(lower);
    column->addWidget(buttons);
    column->setSizeConstraint(QLayout::SetFixedSize);

    const QPageSize shown = printer.PaperWidth() > 0 && printer.PaperHeight() > 0
                                ? PaperPageSize(printer.PaperWidth(), printer.PaperHeight())
                                : DevicePaper();
    FillPapers(shown);
    connect(devices_, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { FillPapers(Chosen()); }); });
  }

  // What the user chose becomes the program's printer.
  void Take(TPrinter& printer) const {
    const int device = devices_->currentIndex();
    if (PdfChosen()) {
      // A PDF file chosen where printers are is the file proposed; one chosen before stays.
      if (printer.PdfFile().empty() && !printer.PictureOutput()) printer.SetOutputFile(printer.ProposedPdfFile());
    } else {
      if (!printer.PictureOutput()) printer.SetOutputFile("");
      printer.SetPrinterIndex(device);
    }
    printer.SetOrientation(landscape_->isChecked() ? TPrinterOrientation::poLandscape
                                                   : TPrinterOrientation::poPortrait);
    // The device's own paper stays unnamed until another is chosen, so that it follows the device.
    const QPageSize paper = Chosen();
    const bool named = printer.PaperWidth() > 0 && printer.PaperHeight() > 0;
    if (named || !paper.isEquivalentTo(DevicePaper())) SetPrinterPaper(printer, paper);
  }

private:
  // The entry of the printer the program prints on now: its PDF file (the last entry) or a
  // system printer.
  int DeviceIndex() const {
    const int pdf = static_cast<int>(names_.size());
    if (!printer_.PdfFile().empty()) return pdf;
    if (printer_.PrinterIndex() >= 0 && printer_.PrinterIndex() < pdf) return printer_.PrinterIndex();
    const auto at = std::find(names_.begin(), names_.end(), QPrinterInfo::defaultPrinterName().toStdString());
    return at != names_.end() ? static_cast<int>(at - names_.begin()) : pdf;
  }
  bool PdfChosen() const { return devices_->currentIndex() >= static_cast<int>(names_.size()); }
  QPrinterInfo ChosenPrinter() const {
    return PdfChosen() ? QPrinterInfo() : QPrinterInfo::printerInfo(devices_->currentText());
  }

  // The paper the chosen device prints on while none is named.
  QPageSize DevicePaper() const {
    if (!PdfChosen()) {
      const QPageSize own = ChosenPrinter().defaultPageSize();
      if (own.isValid()) return own;
    }
    QPrinter pdf;
    pdf.setOutputFormat(QPrinter::PdfFormat);
    return pdf.pageLayout().pageSize();
  }

  // The chosen device's papers, with `keep` chosen (added when the device does not name it).
  void FillPapers(const QPageSize& keep) {
    offered_.clear();
    if (!PdfChosen()) offered_ = ChosenPrinter().supportedPageSizes();
    if (offered_.isEmpty())
      for (QPageSize::PageSizeId id : kStandardPapers) offered_.append(QPageSize(id));
    const auto same = [&keep](const QPageSize& p) { return p.isEquivalentTo(keep); };
    if (keep.isValid() && std::none_of(offered_.begin(), offered_.end(), same)) offered_.append(keep);
    const QSignalBlocker quiet(papers_);
    papers_->clear();
    int chosen = 0;
    for (qsizetype i = 0; i < offered_.size(); ++i) {
      papers_->addItem(offered_[i].name());
      if (same(offered_[i])) chosen = static_cast<int>(i);
    }
    papers_->setCurrentIndex(chosen);
  }
  QPageSize Chosen() const {
    const int at = papers_->currentIndex();
    return at >= 0 && at < offered_.size() ? offered_[at] : DevicePaper();
  }

  const TPrinter& printer_;
  const std::vector<std::string> names_;
  QComboBox* devices_ = nullptr;
  QComboBox* papers_ = nullptr;
  QRadioButton* portrait_ = nullptr;
  QRadioButton* landscape_ = nullptr;
  QList<QPageSize> offered_;
};

}  // namespace

bool TPrinterSetupDialog::Execute() {
  QV_GUI_THREAD();
  EnsureGui();
  SetupWindow dlg(Printer());
  ApplyTexts(TCommonDialogCode::cdcPrinterSetup, dlg, Title);
  bool read_back = false;
  if (!RunCommonDialog(*this, dlg, read_back)) return false;
  if (read_back) dlg.Take(Printer());
  return true;
}

}  // namespace qv
