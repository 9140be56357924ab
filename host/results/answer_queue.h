// The answers waiting for a class server, kept in a file while unsent: one JSON line per record,
// appended and synced to the disk as each answer is given, so that a crash or a power cut loses
// none; a record leaves the file only once the server has acknowledged or refused it. Several
// programs may share the file (each operation holds a lock on a file beside it), and whatever an
// earlier program left unsent is sent by the next.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/results/answer_record.h"

namespace results {

// The queue's folder or file cannot be made, opened or written.
struct QueueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class AnswerQueue {
 public:
  // Makes the folder of `file` if it is missing; raises QueueError when it cannot.
  explicit AnswerQueue(std::filesystem::path file);
  ~AnswerQueue();
  AnswerQueue(const AnswerQueue&) = delete;
  AnswerQueue& operator=(const AnswerQueue&) = delete;

  // Appends the record and syncs it; raises QueueError when it cannot be written.
  void Add(const AnswerRecord& record);
  // The oldest records, at most `max_records` of them and at most `max_bytes` of JSON together
  // (one at least). A line that is no record (cut off by a crash) is skipped.
  std::vector<AnswerRecord> Oldest(std::size_t max_records, std::size_t max_bytes);
  // Takes the records with these ids out of the file (and any line that is no record).
  void Remove(const std::set<std::string>& ids);
  std::size_t Size();

  const std::filesystem::path& File() const { return file_; }

 private:
  struct Line {
    std::string text;
    std::optional<AnswerRecord> record;
  };
  std::vector<Line> ReadLines();

  std::filesystem::path file_;
  std::mutex mutex_;
  int lock_fd_ = -1;
};

}  // namespace results
