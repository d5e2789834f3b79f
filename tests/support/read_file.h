#pragma once
// The bytes of a file as the tests compare them; "" when it cannot be read.
#include <fstream>
#include <iterator>
#include <string>

namespace qv::test {

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qv::test
