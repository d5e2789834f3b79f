#include "platform/gui/printers.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/gui/forms.h"
#include "platform/gui/qt_private.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text_utils.h"

namespace qv {

// Pages print at this resolution; drawings scale by the printer's pixels per inch.
constexpr int kPrinterResolution = 300;

struct TPrinterImpl {
  std::unique_ptr<QPrinter> printer;
  std::unique_ptr<QPainter> painter;
  // A ".png" or ".bmp" output file: each page is drawn on an image of the page's size and saved.
  std::unique_ptr<QImage> image;
  // A PDF file is written to a temporary file beside it, which replaces it only once the whole
  // document is in it: a failed or aborted print leaves the old file as it was.
  std::unique_ptr<TAtomicFileStream> pdf;
};

namespace {
// The picture format of an output file, null for a PDF file.
const char* ImageFormat(const std::string& file) {
  const QString ext = file.size() > 4 ? QString::fromStdString(file.substr(file.size() - 4)).toLower() : QString();
  return ext == ".png" ? "PNG" : ext == ".bmp" ? "BMP" : nullptr;
}

// Whether the PDF file the toolkit wrote is whole: it ends with the position of its
// cross-reference table, and the table stands there. The toolkit reports no failed write, and
// one that failed on the way (a full disk) leaves the file cut short or its parts shifted.
bool PdfWhole(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  char buf[64];
  const auto n = static_cast<size_t>(std::min<off_t>(st.st_size, sizeof buf));
  if (::pread(fd, buf, n, st.st_size - static_cast<off_t>(n)) != static_cast<ssize_t>(n)) return false;
  const std::string tail(buf, n), mark = "startxref\n", end = "\n%%EOF\n";
  const size_t at = tail.rfind(mark);
  if (at == std::string::npos || tail.size() < at + mark.size() + end.size() ||
      tail.compare(tail.size() - end.size(), end.size(), end) != 0)
    return false;
  // The number may have blanks around it.
  const std::string digits = Trim(tail.substr(at + mark.size(), tail.size() - end.size() - at - mark.size()), " \r");
  if (digits.empty() || digits.size() > 15 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const off_t table = std::stoll(digits);
  char word[4];
  return ::pread(fd, word, sizeof word, table) == static_cast<ssize_t>(sizeof word) &&
         std::memcmp(word, "xref", sizeof word) == 0;
}

// Why a file could not be written whole: the error that a further write at its end meets now (a
// full disk, a size limit); an input/output error when that write goes through.
int WriteFault(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  return ::pwrite(fd, "\n", 1, st.st_size) < 0 ? errno : EIO;
}
}  // namespace

// The page of the next sheet on a toolkit printer: the chosen paper (the device's own while none
// is chosen) in the chosen orientation.
void ApplyPrinterPage(QPrinter& p, const TPrinter& printer) {
  if (printer.PaperWidth() > 0 && printer.PaperHeight() > 0)
    p.setPageSize(PaperPageSize(printer.PaperWidth(), printer.PaperHeight()));
  p.setPageOrientation(printer.Orientation() == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                                 : QPageLayout::Portrait);
}

QPageSize PaperPageSize(int width, int height) {
  // A size within a millimetre of a standard paper is that paper, with its name and its exact
  // size in points.
  return QPageSize(QSizeF(width / 100.0, height / 100.0), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}

void SetPrinterPaper(TPrinter& printer, const QPageSize& paper) {
  const QSizeF mm = paper.size(QPageSize::Millimeter);
  printer.SetPaperSize(static_cast<int>(std::lround(mm.width() * 100)),
                       static_cast<int>(std::lround(mm.height() * 100)));
}

TPrinter::TPrinter()
    : impl_(std::make_unique<TPrinterImpl>()),
      canvas_(std::make_unique<TCanvas>()),
      pixels_per_inch_(kPrinterResolution) {}
TPrinter::~TPrinter() {
  if (printing_) Abort();
}

std::vector<std::string> TPrinter::Printers() const {
  EnsureGui();
  std::vector<std::string> names;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(n.toStdString());
  return names;
}

void TPrinter::SetPrinterIndex(int index) {
  if (printing_) throw EPrinter("Printing in progress");
  printer_index_ = index;
}

bool TPrinter::PictureOutput() const { return ImageFormat(output_file_) != nullptr; }

std::string TPrinter::PdfFile() const {
  if (!output_file_.empty()) return ImageFormat(output_file_) ? "" : output_file_;
  if (printer_index_ >= 0) return "";
  EnsureGui();
  if (!QPrinterInfo::defaultPrinterName().isEmpty() || !QPrinterInfo::availablePrinterNames().isEmpty()) return "";
  return ProposedPdfFile();
}

std::string TPrinter::ProposedPdfFile() const {
  EnsureGui();
  QString folder;
  if (!output_file_.empty() && !ImageFormat(output_file_))
    folder = QFileInfo(QString::fromStdString(output_file_)).absolutePath();
  // The documents folder where the user has one, else the home: a proposal in a folder that does
  // not exist would be refused by the print dialog.
  if (folder.isEmpty()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  }
  std::string name = !FileTitle.empty()                             ? FileTitle
                     : !Title.empty()                               ? Title
                     : Application && !Application->Title().empty() ? Application->Title()
                                                                    : std::string("print");
  // A title may hold what a file name cannot.
  for (char& ch : name)
    if (ch == '/') ch = '-';
  return QDir(folder).filePath(QString::fromStdString(name) + ".pdf").toStdString();
}

std::string TPrinter::DeviceName() const {
  if (!output_file_.empty()) return "PDF: " + output_file_;
  if (const std::string pdf = PdfFile(); !pdf.empty()) return "PDF: " + pdf;
  if (printer_index_ < 0) {
    EnsureGui();
    return QPrinterInfo::defaultPrinterName().toStdString();
  }
  std::vector<std::string> names = Printers();
  return printer_index_ < static_cast<int>(names.size()) ? names[static_cast<size_t>(printer_index_)] : std::string();
}

void TPrinter::SetColor(bool color) {
  if (printing_) throw EPrinter("Printing in progress");
  color_ = color;
}

void TPrinter::BeginDoc() {
  EnsureGui();
  QV_GUI_THREAD();
  if (printing_) throw EPrinter("Printing in progress");
  doc_file_ = ImageFormat(output_file_) ? output_file_ : PdfFile();
  if (ImageFormat(output_file_)) {
    BeginImageDoc();
    return;
  }
  impl_->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrinter& p = *impl_->printer;
  p.setResolution(pixels_per_inch_);
  p.setDocName(QString::fromStdString(Title));
  p.setColorMode(color_ ? QPrinter::Color : QPrinter::GrayScale);
  if (!doc_file_.empty()) {
    QDir().mkpath(QFileInfo(QString::fromStdString(doc_file_)).absolutePath());
    try {
      impl_->pdf = std::make_unique<TAtomicFileStream>(doc_file_);
    } catch (const Exception& e) {
      impl_->printer.reset();
      throw EPrinter(e.Message());
    }
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(impl_->pdf->TempFile()));
  } else if (printer_index_ >= 0) {
    std::vector<std::string> names = Printers();
    if (printer_index_ < static_cast<int>(names.size()))
      p.setPrinterName(QString::fromStdString(names[static_cast<size_t>(printer_index_)]));
  }
  // After the device is chosen: a printer's own paper is its default.
  ApplyPrinterPage(p, *this);
  impl_->painter = std::make_unique<QPainter>();
  if (!impl_->painter->begin(&p)) {
    impl_->painter.reset();
    impl_->printer.reset();
    impl_->pdf.reset();
    throw EPrinter("Printer selected is not valid");
  }
  canvas_ = std::make_unique<TCanvas>();
  TCanvasImpl& c = canvas_->Impl();
  c.device = &p;
  c.running = impl_->painter.get();
  c.pixels_per_inch = pixels_per_inch_;
  printing_ = true;
  aborted_ = false;
  page_number_ = 1;
}

void TPrinter::BeginImageDoc() {
  impl_->image = std::make_unique<QImage>(PageWidth(), PageHeight(), QImage::Format_RGB32);
  impl_->image->fill(Qt::white);
  impl_->painter = std::make_unique<QPainter>(impl_->image.get());
  canvas_ = std::make_unique<TCanvas>();
  TCanvasImpl& c = canvas_->Impl();
  c.device = impl_->image.get();
  c.running = impl_->painter.get();
  c.pixels_per_inch = pixels_per_inch_;
  printing_ = true;
  aborted_ = false;
  page_number_ = 1;
}

void TPrinter::SaveImagePage() {
  QImage page = color_ ? *impl_->image : impl_->image->convertToFormat(QImage::Format_Grayscale8);
  const std::string file = NumberedFile(output_file_, page_number_);
  if (!page.save(QString::fromStdString(file), ImageFormat(output_file_))) throw EPrinter("Cannot write " + file);
}

void TPrinter::NewPage() {
  if (!printing_) throw EPrinter("Printer is not currently printing");
  if (impl_->image) {
    SaveImagePage();
    impl_->image->fill(Qt::white);
    ++page_number_;
    return;
  }
  // The next page takes the paper and orientation set since the last one.
  ApplyPrinterPage(*impl_->printer, *this);
  impl_->printer->newPage();
  ++page_number_;
}

void TPrinter::EndDoc() {
  if (!printing_) throw EPrinter("Printer is not currently printing");
  impl_->painter->end();
  impl_->painter.reset();
  if (impl_->image) {
    // The document ends whether or not its last page could be written.
    struct Done {
      TPrinter& p;
      ~Done() {
        p.impl_->image.reset();
        p.canvas_ = std::make_unique<TCanvas>();
        p.printing_ = false;
      }
    } done{*this};
    SaveImagePage();
    return;
  }
  impl_->printer.reset();
  canvas_ = std::make_unique<TCanvas>();
  printing_ = false;
  if (!impl_->pdf) return;
  // Only a whole document replaces the file; otherwise the temporary file goes with pdf.
  const std::unique_ptr<TAtomicFileStream> pdf = std::move(impl_->pdf);
  if (!PdfWhole(pdf->Handle())) {
    aborted_ = true;
    throw EPrinter(FileFailureText("rtl_CannotWriteFileF", "Cannot write file \"%s\"", doc_file_,
                                   SystemErrorText(WriteFault(pdf->Handle()))));
  }
  try {
    pdf->Commit();
  } catch (const Exception& e) {
    aborted_ = true;
    throw EPrinter(e.Message());
  }
}

void TPrinter::Abort() {
  if (!printing_) return;
  if (impl_->printer) impl_->printer->abort();
  impl_->painter->end();
  impl_->painter.reset();
  impl_->printer.reset();
  // A picture output's first page goes; a PDF file stays as it was, its temporary file goes.
  if (impl_->image) std::remove(doc_file_.c_str());
  impl_->image.reset();
  impl_->pdf.reset();
  canvas_ = std::make_unique<TCanvas>();
  printing_ = false;
  aborted_ = true;
}

namespace {
// The drawing area of a page at the printing resolution, or in millimetres.
QSize PageSize(const QPrinter* running, const TPrinter& printer, bool mm) {
  const auto size = [mm](const QPrinter& p) {
    return mm ? QSize(p.widthMM(), p.heightMM()) : QSize(p.width(), p.height());
  };
  if (running) return size(*running);
  EnsureGui();
  QPrinter p(QPrinter::HighResolution);
  p.setResolution(printer.PixelsPerInch());
  ApplyPrinterPage(p, printer);
  return size(p);
}
}  // namespace

int TPrinter::PageWidth() const { return PageSize(impl_->printer.get(), *this, false).width(); }
int TPrinter::PageHeight() const { return PageSize(impl_->printer.get(), *this, false).height(); }
int TPrinter::PageWidthMM() const { return PageSize(impl_->printer.get(), *this, true).width(); }
int TPrinter::PageHeightMM() const { return PageSize(impl_->printer.get(), *this, true).height(); }

int TPrinter::PixelsPerInch() const { return pixels_per_inch_; }

void TPrinter::SetPaperSize(int width, int height) {
  paper_width_ = std::max(0, width);
  paper_height_ = std::max(0, height);
}

void TPrinter::SetPixelsPerInch(int pixels_per_inch) {
  if (printing_) throw EPrinter("Printing in progress");
  pixels_per_inch_ = pixels_per_inch;
}

TCanvas& TPrinter::Canvas() { return *canvas_; }

std::string NumberedFile(const std::string& file, int n) {
  if (n <= 1) return file;
  const size_t slash = file.rfind('/');
  size_t dot = file.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = file.size();
  return file.substr(0, dot) + "-" + std::to_string(n) + file.substr(dot);
}

TPrinter& Printer() {
  static TPrinter printer;
  return printer;
}

}  // namespace qv
