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

// A process stopped, as by a kill, at a point of its work below one folder, while the object
// lives: counted from its start, the n-th call of this process that would change anything there
// and every call of that kind after it fail with EIO and change nothing, so that the folder stays
// as a kill just before that call leaves it (what the process does after it, cleaning up
// included, never reaches the disk). Such calls are an open that creates or truncates a file, a
// write to a file, a truncate, a rename, a mkdir, a link, an unlink and a rmdir. Not to be used
// together with a FullDisk.
//
// A stopped disk that is Full as well refuses, with ENOSPC and uncounted, every call that needs
// room (as FullDisk names them), before and after the stop; the others are counted and stopped:
// the removals a full disk leaves to a program, cut short by a kill.
class StoppedDisk {
public:
  enum Room { HasRoom, Full };
  // at_call counts from 1; 0 only counts and stops nothing.
  StoppedDisk(const std::string& folder, int at_call, Room room = HasRoom);
  ~StoppedDisk();
  StoppedDisk(const StoppedDisk&) = delete;
  StoppedDisk& operator=(const StoppedDisk&) = delete;

  // The calls that would have changed the folder so far, and whether the stop came.
  int Calls() const;
  bool Stopped() const;
};

// A disk whose flushes fail below one folder while the object lives: every fsync and fdatasync
// of this process there, of a folder or of a file as asked (or of that folder alone), fails with
// error and flushes nothing; everything else goes through. Can be used together with a FullDisk
// or a StoppedDisk.
class FailingFlush {
public:
  enum Of { Folders, Files, ThisFolder };
  FailingFlush(const std::string& folder, Of of, int error);
  ~FailingFlush();
  FailingFlush(const FailingFlush&) = delete;
  FailingFlush& operator=(const FailingFlush&) = delete;

  // The flushes refused so far.
  int Refused() const;
};

// A disk whose flushes below one folder come back at once while the object lives: every fsync
// and fdatasync of this process there succeeds without waiting for the device. For tests of
// what a stopped process leaves on disk, which a flush does not change (the system keeps what
// was written when the process goes), run at every point of a long store.
class UnwaitedFlush {
public:
  explicit UnwaitedFlush(const std::string& folder);
  ~UnwaitedFlush();
  UnwaitedFlush(const UnwaitedFlush&) = delete;
  UnwaitedFlush& operator=(const UnwaitedFlush&) = delete;
};

}  // namespace qv::test
