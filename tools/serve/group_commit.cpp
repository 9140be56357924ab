// One thread commits: it takes every batch waiting, keeps them in one Keep, and tells each.
#include "tools/serve/group_commit.h"

namespace serve {

namespace {
// A round holds at most this many records; more wait for the next round.
constexpr std::size_t kMaxRoundRecords = 5000;
}  // namespace

GroupCommit::GroupCommit(AnswerStore& store) : store_(store), thread_([this] { Run(); }) {}

GroupCommit::~GroupCommit() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  waiting_.notify_one();
  thread_.join();
}

void GroupCommit::Submit(std::vector<results::AnswerRecord> records, Done done) {
  {
    const std::lock_guard lock(mutex_);
    pending_.push_back({std::move(records), std::move(done)});
  }
  waiting_.notify_one();
}

void GroupCommit::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    waiting_.wait(lock, [&] { return ending_ || !pending_.empty(); });
    if (pending_.empty()) return;
    std::vector<Batch> round;
    std::size_t size = 0;
    do {
      size += pending_.front().records.size();
      round.push_back(std::move(pending_.front()));
      pending_.pop_front();
    } while (!pending_.empty() && size + pending_.front().records.size() <= kMaxRoundRecords);
    lock.unlock();
    std::vector<results::AnswerRecord> records;
    records.reserve(size);
    for (const Batch& batch : round)
      records.insert(records.end(), batch.records.begin(), batch.records.end());
    std::exception_ptr error;
    try {
      store_.Keep(records);
    } catch (...) {
      error = std::current_exception();
    }
    for (Batch& batch : round) batch.done(error);
    lock.lock();
  }
}

}  // namespace serve
