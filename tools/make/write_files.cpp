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

std::string Reason(const std::string& what, const std::string& path, int error = errno) {
  return what + " " + path + ": " + std::strerror(error);
}

bool WriteAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// A complete copy of the bytes in a new temporary file beside `path` with the given mode (-1:
// as any new file); its name, or "" on failure.
std::string WriteTemporary(const std::string& path, const std::string& bytes, std::string& error,
                           const char* stem = ".quiz-make-",
                           mode_t mode = static_cast<mode_t>(-1)) {
  std::string name = Directory(path) + "/" + stem + "XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = Reason("cannot create a file in", Directory(path));
    return {};
  }
  if (mode == static_cast<mode_t>(-1)) {
    // mkstemp makes the file private; the test files are as readable as any new file.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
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

bool ReadWhole(const std::string& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char block[65536];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
  }
  const int saved = errno;
  close(fd);
  errno = saved;
  return got == 0;
}

// The old file kept under another name, to be renamed back for an undo: a hard link to it, or,
// on a file system without hard links, a copy of its bytes and mode. "" with the reason when it
// cannot be kept.
std::string KeepOld(const std::string& path, const struct stat& old, std::string& error) {
  std::string kept = Directory(path) + "/.quiz-make-old-XXXXXX";
  const int fd = mkstemp(kept.data());
  if (fd < 0) {
    error = Reason("cannot create a file in", Directory(path));
    return {};
  }
  close(fd);
  if (unlink(kept.c_str()) == 0 && link(path.c_str(), kept.c_str()) == 0) return kept;
  const int link_error = errno;
  if (!S_ISREG(old.st_mode)) {
    error = Reason("cannot keep the old", path, link_error) +
            " (no hard link, and it is no file to copy)";
    return {};
  }
  std::string bytes;
  if (!ReadWhole(path, bytes)) {
    error = Reason("cannot read the old", path) + ", to keep it for an undo";
    return {};
  }
  kept = WriteTemporary(path, bytes, error, ".quiz-make-old-", old.st_mode & 07777);
  if (kept.empty()) error += ", to keep the old " + path + " for an undo";
  return kept;
}

}  // namespace

WriteResult WriteFilePair(const FileToWrite& first, const FileToWrite& second) {
  WriteResult result;
  const std::string first_temp = WriteTemporary(first.path, first.bytes, result.error);
  if (first_temp.empty()) return result;
  const std::string second_temp = WriteTemporary(second.path, second.bytes, result.error);
  if (second_temp.empty()) {
    unlink(first_temp.c_str());
    return result;
  }
  const auto give_up = [&] {
    unlink(first_temp.c_str());
    unlink(second_temp.c_str());
    return result;
  };
  // The first file as it was, so that it can come back if the second cannot be put in place.
  // Without that keeping nothing is written.
  std::string kept;
  struct stat old {};
  const bool existed = lstat(first.path.c_str(), &old) == 0;
  if (existed) {
    kept = KeepOld(first.path, old, result.error);
    if (kept.empty()) return give_up();
  }
  if (rename(first_temp.c_str(), first.path.c_str()) != 0) {
    result.error = Reason("cannot replace", first.path);
    if (!kept.empty()) unlink(kept.c_str());
    return give_up();
  }
  if (rename(second_temp.c_str(), second.path.c_str()) != 0) {
    result.error = Reason("cannot replace", second.path);
    unlink(second_temp.c_str());
    if (existed) {
      if (rename(kept.c_str(), first.path.c_str()) != 0) {
        result.untouched = false;
        result.error += "; and the old " + first.path + " could not be put back (" +
                        std::strerror(errno) + "): it is kept as " + kept;
      }
    } else if (unlink(first.path.c_str()) != 0) {
      result.untouched = false;
      result.error +=
          "; and the new " + first.path + " could not be removed (" + std::strerror(errno) + ")";
    }
    return result;
  }
  if (!kept.empty()) unlink(kept.c_str());
  result.written = true;
  result.untouched = false;
  return result;
}

WriteResult WriteFileWhole(const FileToWrite& file) {
  WriteResult result;
  const std::string temp = WriteTemporary(file.path, file.bytes, result.error);
  if (temp.empty()) return result;
  if (rename(temp.c_str(), file.path.c_str()) != 0) {
    result.error = Reason("cannot replace", file.path);
    unlink(temp.c_str());
    return result;
  }
  result.written = true;
  result.untouched = false;
  return result;
}

}  // namespace tools
