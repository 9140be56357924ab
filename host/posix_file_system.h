// The file system over POSIX: the working directory, directory listings, and regular files opened
// for reading without ever blocking. Whatever is no regular file (a directory, a FIFO, a device
// node, a socket) is refused before it is opened.
#pragma once

#include "storage/file_system.h"

namespace host {

class PosixFileSystem : public storage::FileSystem {
 public:
  // The working directory's components; a directory that cannot be named (removed, or beyond the
  // host's path limit) gives one empty component, which no listing finds.
  storage::HostPath CurrentDirectory() override;
  storage::FsResult List(const storage::HostPath& directory,
                         std::vector<storage::DirEntry>& entries) override;
  storage::FsResult Open(const storage::HostPath& file, int& handle) override;
  storage::FsResult Read(int handle, char* buffer, std::size_t size, std::size_t& got) override;
  void Close(int handle) override;
};

// The result that a failed call's errno is reported as: `missing` for ENOENT, `other` for an
// errno with no closer kind (an open refused for another reason, or a read fault).
storage::FsResult ResultOfErrno(int error, storage::FsResult missing, storage::FsResult other);

}  // namespace host
