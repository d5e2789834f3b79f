#pragma once
// The desktop's folder selection dialog: a prompt, starting in a folder; new folders can be
// created in it.
#include <string>
#include <vector>

#include "platform/gui/common_dialogs.h"

namespace qv {

class TFolderDialog : public TCommonDialog {
public:
  explicit TFolderDialog(TComponent* owner) : TCommonDialog(owner) {}
  std::string ClassName() const override { return "TFolderDialog"; }
  // The folder shown first; after Execute the chosen one, without "." and ".." and without doubled
  // or trailing separators. A path typed is taken as typed, whatever the list shows selected.
  std::string Folder;
  // A folder typed that does not exist is made, with the folders above it that are missing.
  // Execute removes them again when nothing is chosen.
  bool Execute() override;
  // Removes the folders that Execute made for the chosen folder, those still empty: for a choice
  // that is not used after all.
  void RemoveMadeFolders();

private:
  std::vector<std::string> made_;  // outermost first
};

}  // namespace qv
