// Deep directory trees through openat, mkdirat and unlinkat.
#include "tests/support/deep_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testing_support {

namespace {

// Empties the directory `fd` (which it closes) and everything below it.
void RemoveContents(int fd) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    // fdopendir takes over the descriptor only on success; otherwise it must be closed here.
    close(fd);
    return;
  }
  // Names are gathered first because removing entries while readdir runs leaves its further
  // results unspecified.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) {
    struct stat st {};
    // Not following links makes a link to a directory count as a plain entry, so only the link is
    // unlinked.
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const int child = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (child >= 0) RemoveContents(child);
      // Works only once the child is empty, hence after the recursion.
      unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(dirfd(dir), name.c_str(), 0);
    }
  }
  closedir(dir);
}

}  // namespace

int MakeDeepDirectory(const std::filesystem::path& root, int levels, const std::string& name) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; fd >= 0 && level < levels; ++level) {
    // An existing `name` makes mkdirat fail, which ends the loop with -1.
    const int next = mkdirat(fd, name.c_str(), 0700) == 0
                         ? openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                         : -1;
    // Closing the parent at each step keeps at most two descriptors open at any depth.
    close(fd);
    fd = next;
  }
  return fd;
}

void RemoveTree(const std::filesystem::path& root) {
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd >= 0) RemoveContents(fd);
  rmdir(root.c_str());
}

}  // namespace testing_support
