#pragma once
// A print without the print dialog (the toolbar's button, Ctrl+P, the window's image). On a
// machine without printers, or after the dialog chose a PDF file, it writes a PDF file that the
// user did not name this time: named after what it prints, in the folder of the last one. It
// never overwrites one unasked, and it says where a new one went.
#include <string>

namespace qv {

class TQuickPrint {
public:
  // Call once the printer's title is set, before the document begins. A document that goes into
  // a file the user chose for an earlier print goes into one named after its title instead, in
  // the same folder. When its file exists, asks whether to overwrite it; No lets the user choose
  // another file. False when the user chose none, and nothing may be printed then.
  bool Confirm();
  // Call after the document ended: names the PDF file it went to, unless the user named it in
  // this print or the document was not written.
  void Done() const;

private:
  // The PDF file of the document; "" when it goes to a printer.
  std::string file_;
  bool asked_ = false;
};

}  // namespace qv
