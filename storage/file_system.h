// The file system as the storage layer needs it: the current directory, directory listings, and
// regular files opened for reading. A host back end provides it (host/posix/posix_file_system.h);
// the core never calls the platform itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

// Host paths are absolute, as their components from the root ({"home", "ann", "tests"}).
using HostPath = std::vector<std::string>;

// The components of a path written with '/' between them ("/home/ann/tests"); empty components
// (a leading, doubled or trailing '/') are dropped.
HostPath SplitPath(std::string_view path);

enum class FsResult {
  kOk,
  kNotFound,      // no such entry
  kPathNotFound,  // a directory on the way does not exist
  kAccessDenied,  // refused, or the name is a directory or no regular file
  kLocked,        // held locked by another program
  kNotReady,
  kMediaError,
  kIoError,
  kTooManyOpen,
  kStopped,  // a read given up because the host was asked to stop: the program ends now
};

struct DirEntry {
  std::string name;
  bool is_directory = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual HostPath CurrentDirectory() = 0;
  virtual FsResult List(const HostPath& directory, std::vector<DirEntry>& entries) = 0;
  // Opens an existing regular file for reading, never blocking: a FIFO, device or directory is
  // refused with kAccessDenied.
  virtual FsResult Open(const HostPath& file, int& handle) = 0;
  // A read never waits, so a file without a practical end (a /proc file, say) would hold a load
  // forever: once the host is asked to stop, reads return kStopped.
  virtual FsResult Read(int handle, char* buffer, std::size_t size, std::size_t& got) = 0;
  virtual void Close(int handle) = 0;
};

}  // namespace storage
