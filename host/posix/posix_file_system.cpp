// POSIX calls behind the file system seam.
#include "host/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "host/native/event_source.h"
#include "host/posix/errno_result.h"

namespace host {

using storage::FsResult;
using storage::HostPath;

namespace {

#ifdef O_PATH
constexpr int kStepFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // search only, no read needed
#else
constexpr int kStepFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

bool ValidPath(const HostPath& path) {
  for (const std::string& part : path) {
    if (part.empty() || part == "." || part == ".." ||
        part.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
      return false;
    }
  }
  return true;
}

// Closes the descriptor it holds when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  // Steps to the entry `name` of this directory.
  bool Step(const char* name, int flags) {
    const int next = openat(fd_, name, flags);
    if (next < 0) return false;
    close(fd_);
    fd_ = next;
    return true;
  }

 private:
  int fd_;
};

}  // namespace

PosixFileSystem::~PosixFileSystem() {
  if (working_fd_ >= 0) close(working_fd_);
}

HostPath PosixFileSystem::CurrentDirectory() {
  if (working_fd_ >= 0) close(working_fd_);
  working_fd_ = open(".", kStepFlags);
  working_ = HostPath{""};
  std::string buffer(256, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) break;
    if (errno != ERANGE || buffer.size() > (std::size_t{1} << 20)) return working_;
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  if (buffer.empty() || buffer.front() != '/') return working_;  // "(unreachable)/..."
  working_ = storage::SplitPath(buffer);
  return working_;
}

int PosixFileSystem::OpenDirectory(const HostPath& path, std::size_t count, int flags,
                                   FsResult& result) {
  if (working_fd_ < 0) CurrentDirectory();
  // Where the path runs through the working directory it starts there, climbing out of it as far
  // as needed; a path that shares nothing with it starts at the root.
  std::size_t common = 0;
  const bool named = ValidPath(working_) && working_fd_ >= 0;
  while (named && common < count && common < working_.size() && path[common] == working_[common]) {
    ++common;
  }
  Descriptor dir(common > 0 ? openat(working_fd_, ".", kStepFlags) : open("/", kStepFlags));
  bool ok = dir.get() >= 0;
  for (std::size_t up = common; ok && up < working_.size() && common > 0; ++up) {
    ok = dir.Step("..", kStepFlags);
  }
  for (std::size_t i = common; ok && i < count; ++i) ok = dir.Step(path[i].c_str(), kStepFlags);
  if (ok && flags != kStepFlags) ok = dir.Step(".", flags);
  if (!ok) {
    result = ResultOfErrno(errno, FsResult::kPathNotFound, FsResult::kNotFound);
    return -1;
  }
  result = FsResult::kOk;
  return dir.release();
}

FsResult PosixFileSystem::List(const HostPath& directory, std::vector<storage::DirEntry>& entries) {
  if (!ValidPath(directory)) return FsResult::kPathNotFound;
  FsResult result = FsResult::kOk;
  const int fd =
      OpenDirectory(directory, directory.size(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, result);
  if (fd < 0) return result;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    close(fd);
    return ResultOfErrno(error, FsResult::kPathNotFound, FsResult::kNotFound);
  }
  for (;;) {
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
      is_directory = fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
#ifdef DT_DIR
    }
#endif
    entries.push_back({name, is_directory});
  }
  const int error = errno;
  closedir(dir);
  return error == 0 ? FsResult::kOk : ResultOfErrno(error, FsResult::kIoError, FsResult::kIoError);
}

FsResult PosixFileSystem::Open(const HostPath& file, int& handle) {
  if (file.empty() || !ValidPath(file)) return FsResult::kAccessDenied;
  FsResult result = FsResult::kOk;
  const Descriptor dir(OpenDirectory(file, file.size() - 1, kStepFlags, result));
  if (dir.get() < 0) return result;
  const char* name = file.back().c_str();
  // Refused before opening: opening a device node or FIFO can block or act on the device.
  struct stat st {};
  if (fstatat(dir.get(), name, &st, 0) != 0) {
    return ResultOfErrno(errno, FsResult::kNotFound, FsResult::kNotFound);
  }
  if (!S_ISREG(st.st_mode)) return FsResult::kAccessDenied;
  const int fd = openat(dir.get(), name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return ResultOfErrno(errno, FsResult::kNotFound, FsResult::kNotFound);
  // The name may have been replaced between the two looks.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return FsResult::kAccessDenied;
  }
  handle = fd;
  return FsResult::kOk;
}

FsResult PosixFileSystem::Read(int handle, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  // A load never waits, so a file without a practical end meets the host's stop request here.
  if (StopSignalled()) return FsResult::kStopped;
  for (;;) {
    const ssize_t n = read(handle, buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return FsResult::kOk;
    }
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
