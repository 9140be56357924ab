// The page's file system over its folder: the index becomes a tree of names, which the name
// search lists; a file's bytes are fetched when it is opened.
#include "host/web/web_file_system.h"

#include <algorithm>
#include <cstring>

namespace host {

// Cuts the index at each line feed; a last line without one still counts. The files are added with
// no bytes, because the tree serves only to list and look up names: "a/b.txt" is added as
// "/a/b.txt".
void AddIndexEntries(std::string_view index, storage::MemoryFileSystem& tree) {
  std::size_t start = 0;
  while (start < index.size()) {
    std::size_t end = index.find('\n', start);
    if (end == std::string_view::npos) end = index.size();
    std::string_view line = index.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#' || line.front() == '/') continue;
    // Read from the line itself, since the path rebuilt from the parts below carries no trailing
    // '/'.
    const bool directory = line.back() == '/';
    const storage::HostPath parts = storage::SplitPath(line);
    const bool plain = std::none_of(parts.begin(), parts.end(),
                                    [](const std::string& p) { return p == "." || p == ".."; });
    if (parts.empty() || !plain) continue;
    std::string path;
    for (const std::string& part : parts) path += "/" + part;
    if (directory) {
      tree.AddDirectory(path);
    } else {
      tree.AddFile(path, {});
    }
  }
}

bool WebFileSystem::Refresh() {
  const int version = folder_.Version();
  // version_ starts empty, so the first call reads the index whatever the version is. A missing
  // index is remembered as well and is not asked for again until the version moves.
  if (version_ == version) return indexed_;
  version_ = version;
  // Starts from an empty tree, so that names of the previous folder do not stay listed.
  tree_ = storage::MemoryFileSystem();
  const std::optional<std::string> index = folder_.Index();
  indexed_ = index.has_value();
  if (indexed_) AddIndexEntries(*index, tree_);
  return indexed_;
}

storage::FsResult WebFileSystem::List(const storage::HostPath& directory,
                                      std::vector<storage::DirEntry>& entries) {
  if (!Refresh()) return storage::FsResult::kAccessDenied;
  return tree_.List(directory, entries);
}

storage::FsResult WebFileSystem::Open(const storage::HostPath& file, int& handle) {
  if (Refresh()) {
    // Only what the index lists exists.
    int listed = 0;
    const storage::FsResult found = tree_.Open(file, listed);
    if (found != storage::FsResult::kOk) return found;
    // The tree's handle only proved that the name is listed; the caller gets a number from
    // next_handle_ instead.
    tree_.Close(listed);
  }
  std::string path;
  for (const std::string& part : file) path += (path.empty() ? "" : "/") + part;
  OpenFile opened;
  // The whole file is brought into memory here, so Read only copies. On failure the handle is left
  // unset and no number is used up.
  const storage::FsResult fetched = folder_.Fetch(path, opened.bytes);
  if (fetched != storage::FsResult::kOk) return fetched;
  handle = next_handle_++;
  open_[handle] = std::move(opened);
  return storage::FsResult::kOk;
}

storage::FsResult WebFileSystem::Read(int handle, char* buffer, std::size_t size,
                                      std::size_t& got) {
  got = 0;
  auto it = open_.find(handle);
  if (it == open_.end()) return storage::FsResult::kIoError;
  OpenFile& open = it->second;
  // position never passes the size, so the subtraction cannot wrap. The end of the file shows as
  // kOk with got 0: a file of 10 bytes read 4 at a time gives 4, 4, 2, 0.
  got = std::min(size, open.bytes.size() - open.position);
  if (got > 0) std::memcpy(buffer, open.bytes.data() + open.position, got);
  open.position += got;
  return storage::FsResult::kOk;
}

}  // namespace host
