#include "platform/gui/folder_dialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gui/common_dialogs.h"
#include "platform/gui/qt_private.h"
#include "platform/rtl/stream.h"

namespace qv {

namespace {

// Makes folder with every missing folder above it, adding what it made to made; 0, or the
// system's error number, having removed again what it made.
int MakeFolders(const std::string& folder, std::vector<std::string>& made) {
  std::string path;
  size_t from = 0;
  int err = 0;
  while (from <= folder.size() && err == 0) {
    const size_t slash = folder.find('/', from);
    const size_t end = slash == std::string::npos ? folder.size() : slash;
    path = folder.substr(0, end);
    from = end + 1;
    if (path.empty()) continue;  // the root
    if (::mkdir(path.c_str(), 0777) == 0)
      made.push_back(path);
    else if (errno != EEXIST)
      err = errno;
  }
  if (err != 0) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
    made.clear();
  }
  return err;
}

// Return on a folder typed that does not exist: the toolkit's dialog only waits for a folder that
// does. It is made, as the dialog offers new folders, and taken; or the dialog says why not.
class TypedFolderMaker : public QObject {
public:
  TypedFolderMaker(QFileDialog& dlg, QLineEdit& edit, std::vector<std::string>& made)
      : dlg_(dlg), edit_(edit), made_(made) {
    edit.installEventFilter(this);
    // While the list of completions shows, the keys go to it first.
    if (QCompleter* completer = edit.completer()) {
      popup_ = completer->popup();
      popup_->installEventFilter(this);
    }
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((watched != &edit_ && watched != popup_) || event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    const QString typed = edit_.text().trimmed();
    if (typed.isEmpty()) return false;
    const QString folder = QDir::cleanPath(dlg_.directory().absoluteFilePath(typed));
    if (QFileInfo::exists(folder)) return false;
    GuardedCall([&] {
      std::vector<std::string> made;
      if (const int err = MakeFolders(folder.toStdString(), made); err != 0) {
        QMessageBox::warning(
            &dlg_, dlg_.windowTitle(),
            DialogMessage(dlg_, DlgFolderNotCreatedId, "The folder %s cannot be created: %s",
                          {QDir::toNativeSeparators(folder), QString::fromStdString(SystemErrorText(err))}));
        return;
      }
      made_ = std::move(made);
      if (popup_) popup_->hide();
      edit_.setText(folder);
      // The dialog's own accept, which takes the folder now that it exists.
      static_cast<QDialog&>(dlg_).accept();
    });
    return true;
  }

private:
  QFileDialog& dlg_;
  QLineEdit& edit_;
  std::vector<std::string>& made_;
  QWidget* popup_ = nullptr;
};

// The toolkit's dialog selects in its list every folder a path being typed names on the way:
// "A/.." selects A's parent and keeps it selected, and its accept then takes the first folder
// selected. A typed path is taken as typed: the folder its whole text names, or nothing.
class FolderChooser : public QFileDialog {
public:
  using QFileDialog::QFileDialog;
  void accept() override {
    if (auto* edit = findChild<QLineEdit*>("fileNameEdit"); edit && !edit->text().trimmed().isEmpty())
      if (auto* list = findChild<QAbstractItemView*>("listView"); list && list->selectionModel())
        list->selectionModel()->clearSelection();
    QFileDialog::accept();
  }
};

}  // namespace

bool TFolderDialog::Execute() {
  QV_GUI_THREAD();
  EnsureGui();
  FolderChooser dlg(nullptr, QString(), QString::fromStdString(Folder));
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  ApplyTexts(TCommonDialogCode::cdcOpen, dlg, Title);
  made_.clear();
  std::unique_ptr<TypedFolderMaker> maker;
  if (auto* edit = dlg.findChild<QLineEdit*>("fileNameEdit"))
    maker = std::make_unique<TypedFolderMaker>(dlg, *edit, made_);
  bool read_back = false;
  bool chosen = RunCommonDialog(*this, dlg, read_back);
  if (chosen && read_back) {
    const QStringList files = dlg.selectedFiles();
    chosen = !files.isEmpty();
    // Named without "." and ".." and without doubled or trailing separators.
    if (chosen) Folder = QDir::cleanPath(files.front()).toStdString();
  }
  if (!chosen) RemoveMadeFolders();
  return chosen;
}

void TFolderDialog::RemoveMadeFolders() {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
  made_.clear();
}

}  // namespace qv
