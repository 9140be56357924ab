// The answer queue's file: appends with fsync, a rewrite through a temporary file renamed over
// it, and a lock file held (flock) across each operation against other programs.
#include "host/results/answer_queue.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "host/native/fd_io.h"

namespace results {

namespace {

// Takes its reason from errno, so a caller that does other calls after the failure, such as close,
// must put errno back first.
[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path) {
  throw QueueError(what + " " + path.string() + ": " + std::strerror(errno));
}

// Holds the lock file for one operation.
class Held {
 public:
  explicit Held(int fd) : fd_(fd) {
    // A signal can interrupt the wait with EINTR; the loop then asks for the lock again.
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~Held() { flock(fd_, LOCK_UN); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  int fd_;
};

// The record of one line, parsed as a batch of one so that it is checked as the server checks it.
std::optional<AnswerRecord> ParseLine(const std::string& line) {
  // Wrapping turns {"id":...} into {"records":[{"id":...}]}. A line that is no JSON fails the
  // batch, and one that breaks a record rule lands in its refused list; both give nothing here.
  std::string error;
  std::optional<ParsedBatch> batch = ParseBatch("{\"records\":[" + line + "]}", error);
  if (!batch || batch->records.size() != 1) return std::nullopt;
  return std::move(batch->records.front());
}

// Syncs the directory entry, which fsync on the file itself does not cover. Failures are passed
// over, as the file's contents are already synced by then.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

AnswerQueue::AnswerQueue(std::filesystem::path file) : file_(std::move(file)) {
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error) {
    // create_directories reports through its error_code, while Fail reads errno.
    errno = error.value();
    Fail("cannot make the folder", file_.parent_path());
  }
  // The lock sits on a file of its own because Remove replaces the queue file by rename: a lock on
  // the queue file would stay with the replaced inode, and another program could lock the new one
  // at the same time.
  const std::filesystem::path lock = file_.string() + ".lock";
  lock_fd_ = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) Fail("cannot open", lock);
}

AnswerQueue::~AnswerQueue() {
  if (lock_fd_ >= 0) close(lock_fd_);
}

void AnswerQueue::Add(const AnswerRecord& record) {
  // flock works per open file description, and the threads using this object share lock_fd_, so
  // the mutex keeps threads apart and flock keeps programs apart. Being declared second, the flock
  // is released first.
  std::lock_guard<std::mutex> guard(mutex_);
  Held held(lock_fd_);
  // Opened for reading too, since the last byte is checked below; O_APPEND puts the write at the
  // end whatever was read.
  const int fd = open(file_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot open", file_);
  std::string line = ToJson(record) + "\n";
  // A line cut off by a crash is ended first, so that this record stays a line of its own.
  struct stat facts {};
  if (fstat(fd, &facts) == 0 && facts.st_size > 0) {
    char last = '\n';
    if (pread(fd, &last, 1, facts.st_size - 1) == 1 && last != '\n') line.insert(0, "\n");
  }
  const bool written = host::WriteAll(fd, line) && fsync(fd) == 0;
  // close may change errno, which Fail needs from the failed write or fsync.
  const int saved = errno;
  close(fd);
  errno = saved;
  if (!written) Fail("cannot write", file_);
}

// Takes no lock itself: the caller must hold both the mutex and the lock file. A file that cannot
// be opened, such as one not yet made, reads as no lines.
std::vector<AnswerQueue::Line> AnswerQueue::ReadLines() {
  std::vector<Line> lines;
  const int fd = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lines;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    // A last line without its newline still counts; start then becomes size + 1 and ends the loop.
    if (end == std::string::npos) end = bytes.size();
    if (end > start) {
      Line line{bytes.substr(start, end - start), std::nullopt};
      line.record = ParseLine(line.text);
      lines.push_back(std::move(line));
    }
    start = end + 1;
  }
  return lines;
}

std::vector<AnswerRecord> AnswerQueue::Oldest(std::size_t max_records, std::size_t max_bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  Held held(lock_fd_);
  std::vector<AnswerRecord> records;
  std::size_t bytes = 0;
  for (Line& line : ReadLines()) {
    if (!line.record) continue;
    if (records.size() == max_records) break;
    // The added 1 stands for a separator. With max_bytes 100, lines of 70 and 40 bytes count 71
    // and 41, together 112, so only the first is taken. The first record skips this test, so one
    // larger than the limit still goes out.
    if (!records.empty() && bytes + line.text.size() + 1 > max_bytes) break;
    bytes += line.text.size() + 1;
    records.push_back(std::move(*line.record));
  }
  return records;
}

void AnswerQueue::Remove(const std::set<std::string>& ids) {
  std::lock_guard<std::mutex> guard(mutex_);
  Held held(lock_fd_);
  std::string kept;
  for (const Line& line : ReadLines()) {
    // Keeps the stored text as it was instead of writing the record anew. Ids that are not in the
    // file change nothing.
    if (line.record && ids.count(line.record->id) == 0) kept += line.text + "\n";
  }
  // Made in the same folder, so that the rename stays within one file system and swaps the file in
  // one step. The new contents are synced before the rename, so a crash leaves either the old
  // queue or the complete new one.
  const std::filesystem::path temporary = file_.string() + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot open", temporary);
  const bool written = host::WriteAll(fd, kept) && fsync(fd) == 0;
  const int saved = errno;
  close(fd);
  errno = saved;
  // After a failed write the rename is not tried, and the old queue stays in place.
  if (!written || std::rename(temporary.c_str(), file_.c_str()) != 0) Fail("cannot write", file_);
  SyncFolder(file_.parent_path());
}

std::size_t AnswerQueue::Size() {
  std::lock_guard<std::mutex> guard(mutex_);
  Held held(lock_fd_);
  std::size_t size = 0;
  // Counts by reading and parsing the whole file again, so the cost grows with the queue.
  for (const Line& line : ReadLines()) size += line.record ? 1 : 0;
  return size;
}

}  // namespace results
