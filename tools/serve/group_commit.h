// Answers from many pages kept together: the batches that arrive while one commit runs go into
// the next one, so a class's answers cost one durable commit per round, not one per request.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/serve/store/answer_store.h"

namespace serve {

class GroupCommit {
 public:
  // Told once its batch is committed (no error) or not (the error Keep threw; then nothing of
  // the round was kept). Runs on the committing thread.
  using Done = std::function<void(std::exception_ptr)>;

  explicit GroupCommit(AnswerStore& store);
  // Commits what was submitted, then ends its thread.
  ~GroupCommit();
  GroupCommit(const GroupCommit&) = delete;
  GroupCommit& operator=(const GroupCommit&) = delete;

  void Submit(std::vector<results::AnswerRecord> records, Done done);

 private:
  struct Batch {
    std::vector<results::AnswerRecord> records;
    Done done;
  };
  void Run();

  AnswerStore& store_;
  std::mutex mutex_;
  std::condition_variable waiting_;
  std::deque<Batch> pending_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace serve
