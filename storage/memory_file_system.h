// A file system held in memory: directories and files put in by the caller, a working directory,
// and faults that can be planted on a path (an open refused, a read that fails after some
// bytes). It backs the tests and fuzz targets, and serves a host without files of its own.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "storage/file_system.h"

namespace storage {

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();

  // Paths are written "/a/b/c" (host names, UTF-8); missing directories on the way are made.
  void AddFile(std::string_view path, std::string bytes);
  void AddDirectory(std::string_view path);
  void SetCurrentDirectory(std::string_view path) { current_ = SplitPath(path); }
  // Opening the file, or listing the directory, gives `result` instead.
  void FailOpen(std::string_view path, FsResult result);
  // Reading the file gives `result` once `after` bytes have been delivered.
  void FailRead(std::string_view path, std::size_t after, FsResult result);
  // Reads deliver at most this many bytes at a time (short reads).
  void SetReadLimit(std::size_t bytes) { read_limit_ = bytes; }

  int OpenCount() const { return static_cast<int>(open_.size()); }
  int Opens() const { return opens_; }
  std::size_t Reads() const { return reads_; }

  // FileSystem
  HostPath CurrentDirectory() override { return current_; }
  FsResult List(const HostPath& directory, std::vector<DirEntry>& entries) override;
  FsResult Open(const HostPath& file, int& handle) override;
  FsResult Read(int handle, char* buffer, std::size_t size, std::size_t& got) override;
  void Close(int handle) override { open_.erase(handle); }

 private:
  struct Node {
    bool is_directory = true;
    std::string bytes;
    std::map<std::string, std::unique_ptr<Node>> children;  // ascending byte order
    FsResult open_result = FsResult::kOk;
    std::size_t fail_after = 0;
    FsResult read_result = FsResult::kOk;
  };
  struct OpenFile {
    const Node* node;
    std::size_t position;
  };

  Node* Find(const HostPath& path);
  Node* Make(const HostPath& path, bool is_directory);

  Node root_;
  HostPath current_;
  std::map<int, OpenFile> open_;
  int next_handle_ = 3;
  int opens_ = 0;
  std::size_t reads_ = 0;
  std::size_t read_limit_ = static_cast<std::size_t>(-1);
};

}  // namespace storage
