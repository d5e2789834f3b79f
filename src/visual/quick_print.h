#pragma once
// A print without the print dialog (the toolbar's button, Ctrl+P, the window's image). On a
// machine without printers, or after the dialog chose a PDF file, it writes a PDF file that the
// user did not name this time: it never overwrites one unasked, and it says where a new one went.
#include <string>

namespace qv {

class TQuickPrint {
public:
  // Call once the printer's title is set, before the document begins. When the printer's PDF
  // file exists, asks whether to overwrite it; false when the user answered No, and nothing may
  // be printed then.
  bool Confirm();
  // Call after the document ended: names the PDF file it went to, unless the question named it
  // already or the document was not written.
  void Done() const;

private:
  // The PDF file of the document; "" when it goes to a printer.
  std::string file_;
  bool asked_ = false;
};

}  // namespace qv
