// The in-memory file system.
#include "storage/memory_file_system.h"

#include <algorithm>
#include <cstring>

namespace storage {

MemoryFileSystem::MemoryFileSystem() = default;

// An empty path gives the root. Null means either a missing entry or a path that leads on through
// a file.
MemoryFileSystem::Node* MemoryFileSystem::Find(const HostPath& path) {
  Node* node = &root_;
  for (const std::string& part : path) {
    if (!node->is_directory) return nullptr;
    auto it = node->children.find(part);
    if (it == node->children.end()) return nullptr;
    node = it->second.get();
  }
  return node;
}

// Walks down from the root, creating what is missing: for "/a/b/c" as a file, a and b become
// directories and c a file. A node that already exists keeps its kind, whatever is_directory says.
MemoryFileSystem::Node* MemoryFileSystem::Make(const HostPath& path, bool is_directory) {
  Node* node = &root_;
  for (std::size_t i = 0; i < path.size(); ++i) {
    std::unique_ptr<Node>& child = node->children[path[i]];
    if (!child) {
      child = std::make_unique<Node>();
      child->is_directory = i + 1 < path.size() || is_directory;
    }
    node = child.get();
  }
  return node;
}

// Adding a path again replaces its bytes but keeps the faults planted on it.
void MemoryFileSystem::AddFile(std::string_view path, std::string bytes) {
  Make(SplitPath(path), false)->bytes = std::move(bytes);
}

void MemoryFileSystem::AddDirectory(std::string_view path) {
  Make(SplitPath(path), true);
}

// A path not yet present becomes an empty file, so a directory must be added before its listing
// can be made to fail.
void MemoryFileSystem::FailOpen(std::string_view path, FsResult result) {
  Make(SplitPath(path), false)->open_result = result;
}

void MemoryFileSystem::FailRead(std::string_view path, std::size_t after, FsResult result) {
  Node* node = Make(SplitPath(path), false);
  node->fail_after = after;
  node->read_result = result;
}

FsResult MemoryFileSystem::List(const HostPath& directory, std::vector<DirEntry>& entries) {
  const Node* node = Find(directory);
  if (node == nullptr) return FsResult::kNotFound;
  if (!node->is_directory) return FsResult::kPathNotFound;
  if (node->open_result != FsResult::kOk) return node->open_result;
  // Entries are appended; what the caller's vector already held stays.
  for (const auto& [name, child] : node->children) entries.push_back({name, child->is_directory});
  return FsResult::kOk;
}

FsResult MemoryFileSystem::Open(const HostPath& file, int& handle) {
  // The parent is looked up by itself to tell a missing directory from a missing file. The guard
  // keeps the iterator in range for an empty path, which names the root and ends as kAccessDenied.
  HostPath parent(file.begin(), file.end() - (file.empty() ? 0 : 1));
  const Node* directory = Find(parent);
  if (directory == nullptr || !directory->is_directory) return FsResult::kPathNotFound;
  const Node* node = Find(file);
  if (node == nullptr) return FsResult::kNotFound;
  if (node->is_directory) return FsResult::kAccessDenied;
  if (node->open_result != FsResult::kOk) return node->open_result;
  handle = next_handle_++;
  // The node pointer stays valid while files are added, since the map owns nodes through
  // unique_ptr.
  open_[handle] = OpenFile{node, 0};
  ++opens_;
  return FsResult::kOk;
}

FsResult MemoryFileSystem::Read(int handle, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  auto it = open_.find(handle);
  if (it == open_.end()) return FsResult::kIoError;
  ++reads_;
  OpenFile& open = it->second;
  const Node& node = *open.node;
  std::size_t end = node.bytes.size();
  if (node.read_result != FsResult::kOk) {
    // Bytes before the fault are delivered first: with 10 bytes and a fault after 4, a large read
    // gets 4 and the next one fails. A fault placed beyond the file's size does not show, as the
    // reads end normally before it.
    if (open.position >= node.fail_after) return node.read_result;
    end = std::min(end, node.fail_after);
  }
  got = std::min({size, end - open.position, read_limit_});
  if (got > 0) std::memcpy(buffer, node.bytes.data() + open.position, got);
  open.position += got;
  return FsResult::kOk;
}

}  // namespace storage
