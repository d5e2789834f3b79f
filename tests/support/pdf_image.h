#pragma once
// The pictures a PDF file the program printed holds, each at the size it was embedded in, read
// back by poppler's pdfimages as PPM files.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "crypto/external_tool.h"

namespace qv::test {

struct TPdfImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;  // three bytes a pixel, row by row
  // Red, green and blue of a pixel.
  const uint8_t* At(int x, int y) const { return &Rgb[(static_cast<size_t>(y) * Width + x) * 3]; }
};

// The pictures of the PDF file in their order; dir is an empty folder for pdfimages' files.
inline std::vector<TPdfImage> PdfImages(const std::string& pdf, const std::string& dir) {
  RunTool("pdfimages '" + pdf + "' '" + dir + "/image'");
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".ppm") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<TPdfImage> images;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int max = 0;
    TPdfImage image;
    in >> magic >> image.Width >> image.Height >> max;
    in.get();  // the one blank before the pixels
    if (magic != "P6" || max != 255 || image.Width <= 0 || image.Height <= 0) continue;
    image.Rgb.resize(static_cast<size_t>(image.Width) * image.Height * 3);
    in.read(reinterpret_cast<char*>(image.Rgb.data()), static_cast<std::streamsize>(image.Rgb.size()));
    if (in) images.push_back(std::move(image));
  }
  return images;
}

}  // namespace qv::test
