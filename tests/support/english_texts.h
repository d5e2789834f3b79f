#pragma once
// The shipped texts of a language, loaded for the lifetime of the object.
#include <memory>
#include <string>

#include "base/language_file.h"
#include "base/res_string.h"

namespace qv::test {

class ShippedTexts {
public:
  // ext: the language file's extension, "ENU" or "DEU".
  explicit ShippedTexts(const std::string& ext) {
    auto texts = TLanguageTexts::Load(std::string(QV_SOURCE_DIR) + "/res/quarvel." + ext);
    if (texts) SetLanguageTexts(std::make_shared<const TLanguageTexts>(std::move(*texts)));
  }
  ~ShippedTexts() { SetLanguageTexts(nullptr); }
  ShippedTexts(const ShippedTexts&) = delete;
  ShippedTexts& operator=(const ShippedTexts&) = delete;
};

class EnglishTexts : public ShippedTexts {
public:
  EnglishTexts() : ShippedTexts("ENU") {}
};

}  // namespace qv::test
