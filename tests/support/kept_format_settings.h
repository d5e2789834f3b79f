#pragma once
// The program's format settings put back, when the object goes, as they were when it was made: a
// test may switch the locale's number and date formats without leaving them to the next test.
#include "platform/rtl/format_settings.h"

namespace qv::test {

class KeptFormatSettings {
public:
  KeptFormatSettings() : saved_(FormatSettings) {}
  ~KeptFormatSettings() { ReplaceFormatSettings(saved_); }
  KeptFormatSettings(const KeptFormatSettings&) = delete;
  KeptFormatSettings& operator=(const KeptFormatSettings&) = delete;

private:
  TFormatSettings saved_;
};

}  // namespace qv::test
