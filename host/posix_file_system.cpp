// POSIX calls behind the file system seam.
#include "host/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace host {

using storage::FsResult;
using storage::HostPath;

namespace {

// Turns the components into an absolute path: {"a", "b"} gives "/a/b", and no components at all
// mean the root. Nothing is escaped or checked here, so a path from a caller has to pass ValidPath
// first.
std::string PathText(const HostPath& path) {
  if (path.empty()) return "/";
  std::string text;
  for (const std::string& part : path) text += "/" + part;
  return text;
}

// Refuses components that would make the text name something other than what the list says: "."
// and "..", a '/' that would add a level, and a NUL that would cut the string short at c_str().
// The empty component is refused too, which is how the {""} of a failed CurrentDirectory ends as
// kPathNotFound in List.
bool ValidPath(const HostPath& path) {
  for (const std::string& part : path) {
    if (part.empty() || part == "." || part == ".." ||
        part.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
      return false;
    }
  }
  return true;
}

// ENOENT on a file: the file is missing, or a directory on the way is.
FsResult MissingFile(const HostPath& file) {
  // For {"a", "b"} the parent is "/a": if that is no directory the result is kPathNotFound,
  // otherwise only the last component is missing. An empty path is its own parent, so the iterator
  // never moves before begin().
  HostPath parent(file.begin(), file.end() - (file.empty() ? 0 : 1));
  struct stat st {};
  if (stat(PathText(parent).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return FsResult::kPathNotFound;
  }
  return FsResult::kNotFound;
}

}  // namespace

// ENOENT is left to the caller because its meaning depends on the call: for a listing the
// directory itself is missing, for an open it may be the file or its directory.
FsResult ResultOfErrno(int error, FsResult missing, FsResult other) {
  switch (error) {
    case ENOENT:
      return missing;
    case ENOTDIR:
      return FsResult::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case ENXIO:
      return FsResult::kAccessDenied;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where the two constants are equal, a second label with the same value would not compile.
    case EWOULDBLOCK:
#endif
    case ETXTBSY:
    case EDEADLK:
    case ENOLCK:
      return FsResult::kLocked;
    case EMFILE:
    case ENFILE:
      return FsResult::kTooManyOpen;
#ifdef ENOMEDIUM
    case ENOMEDIUM:
      return FsResult::kNotReady;
#endif
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE:
      return FsResult::kMediaError;
#endif
    case ENODEV:
      return FsResult::kNotReady;
    case EIO:
      return FsResult::kIoError;
    default:
      return other;
  }
}

HostPath PosixFileSystem::CurrentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) break;
    // Only ERANGE means that the buffer was too small; it then doubles from 256 bytes. Any other
    // error, or a failure with more than 1 MiB, gives up with the one empty component.
    if (errno != ERANGE || buffer.size() > (std::size_t{1} << 20)) return HostPath{""};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  if (buffer.empty() || buffer.front() != '/') return HostPath{""};  // "(unreachable)/..."
  HostPath path;
  std::size_t start = 1;
  // Splits at the slashes: "/home/user" gives "home" and "user". The root leaves the loop
  // unentered and gives an empty path, which PathText turns back into "/".
  while (start < buffer.size()) {
    std::size_t end = buffer.find('/', start);
    if (end == std::string::npos) end = buffer.size();
    if (end > start) path.push_back(buffer.substr(start, end - start));
    start = end + 1;
  }
  return path;
}

// Entries are appended to whatever the vector holds. When reading fails halfway, those already
// found stay in it beside the error result.
FsResult PosixFileSystem::List(const HostPath& directory, std::vector<storage::DirEntry>& entries) {
  if (!ValidPath(directory)) return FsResult::kPathNotFound;
  DIR* dir = opendir(PathText(directory).c_str());
  if (dir == nullptr) return ResultOfErrno(errno, FsResult::kPathNotFound, FsResult::kNotFound);
  const int fd = dirfd(dir);
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call because the fstatat below may have left a value in it.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_directory = false;
#ifdef DT_DIR
    if (entry->d_type == DT_DIR) {
      is_directory = true;
    } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
#endif
      // Symbolic links count as what they point to.
      struct stat st {};
      // Looked up relative to the open directory, following links. A link that points nowhere
      // fails here and is listed as a file.
      is_directory = fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
#ifdef DT_DIR
    }
#endif
    entries.push_back({name, is_directory});
  }
  // Saved before closedir, which may change errno.
  const int error = errno;
  closedir(dir);
  return error == 0 ? FsResult::kOk : ResultOfErrno(error, FsResult::kIoError, FsResult::kIoError);
}

FsResult PosixFileSystem::Open(const HostPath& file, int& handle) {
  if (file.empty() || !ValidPath(file)) return FsResult::kAccessDenied;
  const std::string path = PathText(file);
  // Refused before opening: opening a device node or FIFO can block or act on the device.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // Saved at once, since MissingFile makes a stat call of its own.
    const int error = errno;
    return error == ENOENT ? MissingFile(file)
                           : ResultOfErrno(error, FsResult::kNotFound, FsResult::kNotFound);
  }
  if (!S_ISREG(st.st_mode)) return FsResult::kAccessDenied;
  // O_NONBLOCK keeps the open from hanging if a FIFO took the name after the stat, and O_NOCTTY
  // keeps a terminal from becoming the controlling one. O_CLOEXEC keeps the descriptor out of
  // programs that the process starts.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    return error == ENOENT ? MissingFile(file)
                           : ResultOfErrno(error, FsResult::kNotFound, FsResult::kNotFound);
  }
  // The name may have been replaced between the two looks.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return FsResult::kAccessDenied;
  }
  // The handle is the descriptor itself, set only on success; the caller owns it until Close.
  handle = fd;
  return FsResult::kOk;
}

// May deliver fewer bytes than asked for. For a nonzero size, kOk with `got` at 0 is the end of
// the file; on an error `got` is 0 as well.
FsResult PosixFileSystem::Read(int handle, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t n = read(handle, buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return FsResult::kOk;
    }
    // A signal that interrupts the read before any byte arrived is no failure, so the read is
    // repeated.
    if (errno == EINTR) continue;
    const int error = errno;
    return error == EBADF ? FsResult::kAccessDenied
                          : ResultOfErrno(error, FsResult::kIoError, FsResult::kIoError);
  }
}

void PosixFileSystem::Close(int handle) {
  close(handle);
}

}  // namespace host
