// Writes that finish or drop.
#include "host/native/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace host {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;  // nowhere to write (EPIPE with SIGPIPE ignored, among others)
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace host
