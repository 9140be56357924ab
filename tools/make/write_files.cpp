// Temporary files, fsync and rename, and the stop signals held off while the files change.
#include "tools/make/write_files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

namespace tools {

namespace {

// --- The stop signals ---------------------------------------------------------------------------

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The temporary files that exist now, for a stop signal's handler to remove. Fixed buffers,
// since a handler may not allocate; a pair makes at most three (two new files, one old kept).
constexpr int kMostTemporaries = 4;
char g_temporary[kMostTemporaries][PATH_MAX];
volatile sig_atomic_t g_held[kMostTemporaries];

extern "C" void RemoveTemporariesAndStop(int signal_number) {
  for (int i = 0; i < kMostTemporaries; ++i) {
    if (g_held[i] != 0) unlink(g_temporary[i]);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signal_number, &action, nullptr);
  // Pending until the handler returns, then it ends the process as it would have at first.
  raise(signal_number);
}

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kStopSignals) sigaddset(&set, s);
  return set;
}

// While it lives, a stop signal removes the temporary files before it ends the process; one that
// whoever started the process ignores stays ignored.
class StopSignals {
 public:
  StopSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndStop;
    action.sa_mask = StopSet();
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
      installed_[i] = sigaction(kStopSignals[i], nullptr, &before_[i]) == 0 &&
                      before_[i].sa_handler != SIG_IGN &&
                      sigaction(kStopSignals[i], &action, nullptr) == 0;
    }
  }
  ~StopSignals() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
      if (installed_[i]) sigaction(kStopSignals[i], &before_[i], nullptr);
    }
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction before_[std::size(kStopSignals)]{};
  bool installed_[std::size(kStopSignals)] = {};
};

// While it lives, the stop signals wait: what is done in its scope is done whole. A signal that
// came meanwhile arrives when it ends.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = StopSet();
    sigprocmask(SIG_BLOCK, &set, &before_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_{};
};

// Call with the signals held.
void Hold(const std::string& path) {
  for (int i = 0; i < kMostTemporaries; ++i) {
    if (g_held[i] == 0 && path.size() < PATH_MAX) {
      std::memcpy(g_temporary[i], path.c_str(), path.size() + 1);
      g_held[i] = 1;
      return;
    }
  }
}

// The file is gone or renamed into place: no handler removes it now.
void Release(const std::string& path) {
  for (int i = 0; i < kMostTemporaries; ++i) {
    if (g_held[i] != 0 && path == g_temporary[i]) g_held[i] = 0;
  }
}

void RemoveTemporary(const std::string& path) {
  const SignalsHeld held;
  unlink(path.c_str());
  Release(path);
}

// --- Files ----------------------------------------------------------------------------------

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

// A new file named from the pattern (its X's replaced), held for removal by a stop signal from
// the moment it exists; its descriptor, or -1.
int CreateHeld(std::string& name) {
  const SignalsHeld held;
  const int fd = mkstemp(name.data());
  if (fd >= 0) Hold(name);
  return fd;
}

// A complete copy of the bytes in a new temporary file beside `path` with the given mode (-1:
// as any new file); its name, or "" on failure.
std::string WriteTemporary(const std::string& path, const std::string& bytes, std::string& error,
                           const char* stem = ".quiz-make-",
                           mode_t mode = static_cast<mode_t>(-1)) {
  std::string name = Directory(path) + "/" + stem + "XXXXXX";
  const int fd = CreateHeld(name);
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
    RemoveTemporary(name);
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
  const int fd = CreateHeld(kept);
  if (fd < 0) {
    error = Reason("cannot create a file in", Directory(path));
    return {};
  }
  close(fd);
  {
    const SignalsHeld held;
    if (unlink(kept.c_str()) == 0 && link(path.c_str(), kept.c_str()) == 0) return kept;
    Release(kept);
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

// The folder's entries made durable: a rename is on the disk once its folder is synced.
void SyncFolders(const std::set<std::string>& folders) {
  for (const std::string& folder : folders) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    fsync(fd);  // some file systems cannot sync a folder; the rename stands all the same
    close(fd);
  }
}

// Where a file is written: renamed onto `path` (new, or a regular file now), written through
// as a stream (a device or a FIFO), or refused.
struct Destination {
  enum Kind { kNew, kRegular, kStream, kRefused } kind = kNew;
  std::string path;  // a symbolic link's target in place of the link
  struct stat old {};
  std::string error;
};

const char* KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

Destination Resolve(const std::string& path) {
  Destination d;
  d.path = path;
  if (lstat(path.c_str(), &d.old) != 0) {
    if (errno == ENOENT) return d;
    d.kind = Destination::kRefused;
    d.error = Reason("cannot look at", path);
    return d;
  }
  std::string shown = path;
  if (S_ISLNK(d.old.st_mode)) {
    if (stat(path.c_str(), &d.old) != 0) {
      d.kind = Destination::kRefused;
      d.error = path + " is a symbolic link to nothing that can be reached (" +
                std::strerror(errno) + ")";
      return d;
    }
    shown = path + " (a symbolic link)";
    // A regular file is replaced where it stands, so that the link stays; anything else is
    // reached through the link (/dev/stdout names a pipe that has no path).
    if (S_ISREG(d.old.st_mode)) {
      char* target = realpath(path.c_str(), nullptr);
      if (target == nullptr) {
        d.kind = Destination::kRefused;
        d.error = Reason("cannot follow the symbolic link", path);
        return d;
      }
      d.path = target;
      std::free(target);
    }
  }
  if (S_ISREG(d.old.st_mode)) {
    d.kind = Destination::kRegular;
  } else if (S_ISCHR(d.old.st_mode) || S_ISFIFO(d.old.st_mode)) {
    d.kind = Destination::kStream;
    d.error = shown + " is " + KindOfFile(d.old.st_mode);
  } else {
    d.kind = Destination::kRefused;
    d.error = shown + " is " + KindOfFile(d.old.st_mode) + ", which is never replaced";
  }
  return d;
}

// The bytes written through an open device or FIFO.
WriteResult WriteThrough(const std::string& path, const std::string& bytes) {
  WriteResult result;
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    result.error = Reason("cannot open", path);
    return result;
  }
  result.untouched = false;
  bool ok = WriteAll(fd, bytes);
  const int error = errno;
  ok = close(fd) == 0 && ok;
  if (!ok) {
    result.error = Reason("cannot write", path, error != 0 ? error : errno);
    return result;
  }
  result.written = true;
  return result;
}

}  // namespace

WriteResult WriteFilePair(const FileToWrite& first_file, const FileToWrite& second_file) {
  WriteResult result;
  const Destination first = Resolve(first_file.path);
  const Destination second = Resolve(second_file.path);
  for (const Destination* d : {&first, &second}) {
    if (d->kind == Destination::kStream || d->kind == Destination::kRefused) {
      result.error = d->error + (d->kind == Destination::kStream
                                     ? ", and a test's files are regular files: it is never "
                                       "replaced by one"
                                     : "");
      return result;
    }
  }
  const StopSignals stop_signals;
  const std::string first_temp = WriteTemporary(first.path, first_file.bytes, result.error);
  if (first_temp.empty()) return result;
  const std::string second_temp = WriteTemporary(second.path, second_file.bytes, result.error);
  if (second_temp.empty()) {
    RemoveTemporary(first_temp);
    return result;
  }
  const auto give_up = [&] {
    RemoveTemporary(first_temp);
    RemoveTemporary(second_temp);
    return result;
  };
  // The first file as it was, so that it can come back if the second cannot be put in place.
  // Without that keeping nothing is written.
  std::string kept;
  const bool existed = first.kind == Destination::kRegular;
  if (existed) {
    kept = KeepOld(first.path, first.old, result.error);
    if (kept.empty()) return give_up();
  }
  const auto drop_kept = [&] {
    if (!kept.empty()) {
      unlink(kept.c_str());
      Release(kept);
    }
  };
  // From the first rename to the last removal no stop signal ends the process: it finds the old
  // pair or the new one.
  const SignalsHeld held;
  if (rename(first_temp.c_str(), first.path.c_str()) != 0) {
    result.error = Reason("cannot replace", first.path);
    drop_kept();
    return give_up();
  }
  Release(first_temp);
  if (rename(second_temp.c_str(), second.path.c_str()) != 0) {
    result.error = Reason("cannot replace", second.path);
    RemoveTemporary(second_temp);
    if (existed) {
      if (rename(kept.c_str(), first.path.c_str()) != 0) {
        result.untouched = false;
        result.error += "; and the old " + first.path + " could not be put back (" +
                        std::strerror(errno) + "): it is kept as " + kept;
      }
      Release(kept);
    } else if (unlink(first.path.c_str()) != 0) {
      result.untouched = false;
      result.error +=
          "; and the new " + first.path + " could not be removed (" + std::strerror(errno) + ")";
    }
    SyncFolders({Directory(first.path)});
    return result;
  }
  Release(second_temp);
  drop_kept();
  SyncFolders({Directory(first.path), Directory(second.path)});
  result.written = true;
  result.untouched = false;
  return result;
}

WriteResult WriteFileWhole(const FileToWrite& file) {
  WriteResult result;
  const Destination d = Resolve(file.path);
  if (d.kind == Destination::kRefused) {
    result.error = d.error;
    return result;
  }
  if (d.kind == Destination::kStream) return WriteThrough(d.path, file.bytes);
  const StopSignals stop_signals;
  const std::string temp = WriteTemporary(d.path, file.bytes, result.error);
  if (temp.empty()) return result;
  const SignalsHeld held;
  if (rename(temp.c_str(), d.path.c_str()) != 0) {
    result.error = Reason("cannot replace", d.path);
    RemoveTemporary(temp);
    return result;
  }
  Release(temp);
  SyncFolders({Directory(d.path)});
  result.written = true;
  result.untouched = false;
  return result;
}

}  // namespace tools
