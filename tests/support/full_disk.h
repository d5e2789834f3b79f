#pragma once
// A disk that fills up and stays full, below one folder, while the object lives: counted from its
// start, every call of this process that needs room there fails with ENOSPC from the n-th on.
// Such calls are an open that may create or write a file, a write to a file, a mkdir, a link,
// and a rename to a name that does not exist yet. A rename over an existing file needs no room
// and goes through, as on a real full disk.
//
// The calls are caught in this test binary itself (its definitions of open, write, rename ...
// come before the C library's), so the program's own code, the C++ library and the toolkit are
// all seen; calls outside the folder go through as they are.
#include <string>

namespace qv::test {

class FullDisk {
public:
  // from_call counts from 1; 0 only counts and refuses nothing.
  FullDisk(const std::string& folder, int from_call);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  // The calls that needed room so far, and how many of them were refused.
  int Calls() const;
  int Refused() const;
};

}  // namespace qv::test
