// The file system over POSIX: the working directory, directory listings, and regular files opened
// for reading without ever blocking. Whatever is no regular file (a directory, a FIFO, a device
// node, a socket) is refused before it is opened. Names are resolved one component at a time from
// a descriptor of the working directory (or of the root), so that no path string is ever formed
// and the depth of a directory does not matter.
#pragma once

#include "storage/file_system.h"

namespace host {

class PosixFileSystem : public storage::FileSystem {
 public:
  PosixFileSystem() = default;
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  // The working directory's components, taken together with a descriptor of it that later calls
  // start from; a directory that cannot be named (removed, or outside the root) gives one empty
  // component, which no listing finds.
  storage::HostPath CurrentDirectory() override;
  storage::FsResult List(const storage::HostPath& directory,
                         std::vector<storage::DirEntry>& entries) override;
  storage::FsResult Open(const storage::HostPath& file, int& handle) override;
  // kStopped once SIGTERM or SIGHUP has come (host/native/event_source.h).
  storage::FsResult Read(int handle, char* buffer, std::size_t size, std::size_t& got) override;
  void Close(int handle) override;

 private:
  // A descriptor of the directory made of the first `count` components of `path` (-1 and the
  // result on a failure), opened with `flags`.
  int OpenDirectory(const storage::HostPath& path, std::size_t count, int flags,
                    storage::FsResult& result);

  int working_fd_ = -1;  // the working directory, as CurrentDirectory last found it
  storage::HostPath working_;
};

}  // namespace host
