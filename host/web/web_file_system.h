// The browser page's file system: the folder the page reads tests from, which is either the
// folder it is served from (a web server cannot be listed, so the folder's index file names its
// files) or the files a person picked from their own disk. The folder is the root and the
// current directory. Plain C++ over an abstract folder, so that it is tested natively too.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "storage/file_system.h"
#include "storage/memory_file_system.h"

namespace host {

// Where the bytes come from (in the page: fetches from the server, or the picked files).
class WebFolder {
 public:
  virtual ~WebFolder() = default;
  // The folder's index: one path a line, relative, '/' between components, a trailing '/' for
  // a directory. Nothing when the folder has none: names then go to the server as typed.
  virtual std::optional<std::string> Index() = 0;
  // Moves whenever the folder is replaced (files picked), so that the index is read again.
  virtual int Version() = 0;
  // The bytes of a file, by its path relative to the folder.
  virtual storage::FsResult Fetch(const std::string& path, std::string& bytes) = 0;
};

// The paths an index lists: blank lines, lines starting with '#', absolute paths and paths with
// "." or ".." components are skipped; CR line ends are taken.
void AddIndexEntries(std::string_view index, storage::MemoryFileSystem& tree);

class WebFileSystem final : public storage::FileSystem {
 public:
  explicit WebFileSystem(WebFolder& folder) : folder_(folder) {}

  storage::HostPath CurrentDirectory() override { return {}; }
  // Without an index every directory is one that can be searched but not read (the name as
  // typed is tried).
  storage::FsResult List(const storage::HostPath& directory,
                         std::vector<storage::DirEntry>& entries) override;
  storage::FsResult Open(const storage::HostPath& file, int& handle) override;
  storage::FsResult Read(int handle, char* buffer, std::size_t size, std::size_t& got) override;
  void Close(int handle) override { open_.erase(handle); }

 private:
  struct OpenFile {
    std::string bytes;
    std::size_t position = 0;
  };
  // Reads the index again when the folder has changed; false when there is none.
  bool Refresh();

  WebFolder& folder_;
  std::optional<int> version_;
  bool indexed_ = false;
  storage::MemoryFileSystem tree_;
  std::map<int, OpenFile> open_;
  int next_handle_ = 1;
};

}  // namespace host
