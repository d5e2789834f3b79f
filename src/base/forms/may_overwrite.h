#pragma once
// The question before a file that exists is written over: asked by every writer of a file that
// the user named, or that the program named for the user.
#include <string>

namespace qv {

// Whether the file may be written: true when it does not exist, else the user's answer (Yes or
// No) to a question that names it.
bool MayOverwrite(const std::string& file);

}  // namespace qv
