// Paths as the hosts write them, split into their components.
#include "storage/file_system.h"

namespace storage {

HostPath SplitPath(std::string_view path) {
  HostPath parts;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace storage
