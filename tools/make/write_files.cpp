// Temporary files, fsync and rename.
#include "tools/make/write_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tools {

namespace {

std::string Directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// A complete copy of the bytes in a new temporary file beside `path`; its name, or "" on failure.
std::string WriteTemporary(const FileToWrite& file, std::string& error) {
  std::string name = Directory(file.path) + "/.quiz-make-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = Reason("cannot create a file in", Directory(file.path));
    return {};
  }
  // mkstemp makes the file private; the test files are as readable as any new file.
  const mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0;
  for (std::size_t done = 0; ok && done < file.bytes.size();) {
    const ssize_t wrote = write(fd, file.bytes.data() + done, file.bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    ok = wrote > 0;
    if (ok) done += static_cast<std::size_t>(wrote);
  }
  ok = ok && fsync(fd) == 0;
  if (!ok) error = Reason("cannot write", name);
  if (close(fd) != 0 && ok) {
    ok = false;
    error = Reason("cannot write", name);
  }
  if (!ok) {
    unlink(name.c_str());
    return {};
  }
  return name;
}

}  // namespace

bool WriteFilePair(const FileToWrite& first, const FileToWrite& second, std::string& error) {
  const std::string first_temp = WriteTemporary(first, error);
  if (first_temp.empty()) return false;
  const std::string second_temp = WriteTemporary(second, error);
  if (second_temp.empty()) {
    unlink(first_temp.c_str());
    return false;
  }
  // The first file as it was, so that it can come back if the second cannot be put in place.
  std::string backup;
  struct stat st {};
  const bool existed = lstat(first.path.c_str(), &st) == 0;
  if (existed) {
    backup = Directory(first.path) + "/.quiz-make-old-XXXXXX";
    const int fd = mkstemp(backup.data());
    if (fd >= 0) close(fd);
    if (fd < 0 || unlink(backup.c_str()) != 0 || link(first.path.c_str(), backup.c_str()) != 0) {
      backup.clear();
    }
  }
  if (rename(first_temp.c_str(), first.path.c_str()) != 0) {
    error = Reason("cannot replace", first.path);
    unlink(first_temp.c_str());
    unlink(second_temp.c_str());
    if (!backup.empty()) unlink(backup.c_str());
    return false;
  }
  if (rename(second_temp.c_str(), second.path.c_str()) != 0) {
    error = Reason("cannot replace", second.path);
    unlink(second_temp.c_str());
    if (!backup.empty()) {
      rename(backup.c_str(), first.path.c_str());
    } else if (!existed) {
      unlink(first.path.c_str());
    }
    return false;
  }
  if (!backup.empty()) unlink(backup.c_str());
  return true;
}

}  // namespace tools
