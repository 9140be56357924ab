// The answers of a quiz as records: an observer of the quiz that turns each question and its
// answer into a results::AnswerRecord and hands it to a sink (a file, a queue for a class
// server, the page's script). It reads the loaded test's two files once more for their
// fingerprint and otherwise only listens, so the quiz shows and reads what it would without it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/results/answer_record.h"
#include "quiz/observer.h"
#include "storage/file_system.h"

namespace results {

// FNV-1a (64 bits) over the size file's bytes, a NUL, and the item file's bytes, as 16 lower-case
// hex digits: the same files give the same fingerprint on every machine. A file that cannot be
// read counts as empty.
std::string TestFingerprint(storage::FileSystem& files, std::string_view base_name);

// 128 bits from the system's random source as 32 lower-case hex digits.
std::string RandomHexId();

// 2027-01-02T19:15:17.123Z.
std::string UtcTimestamp(std::chrono::system_clock::time_point at);

class Recorder final : public quiz::QuizObserver {
 public:
  using Sink = std::function<void(const AnswerRecord&)>;
  using WallClock = std::function<std::chrono::system_clock::time_point()>;

  // `device` and `learner` go into every record (UTF-8). The wall clock is read as each answer is
  // told: the host's clock only measures how long a question waited.
  Recorder(storage::FileSystem& files, std::string device, std::string learner, Sink sink,
           WallClock wall_clock = std::chrono::system_clock::now);

  void TestLoaded(std::string_view name, const storage::TestSize& size) override;
  void QuestionAsked(const quiz::AskedQuestion& question) override;
  void QuestionAnswered(const quiz::GivenAnswer& answer) override;
  void TitleShown() override;

 private:
  AnswerRecord MakeRecord(const quiz::AskedQuestion& q, const quiz::GivenAnswer& answer) const;

  storage::FileSystem& files_;
  std::string device_, learner_;
  Sink sink_;
  WallClock wall_clock_;
  std::string test_, fingerprint_;
  std::optional<quiz::AskedQuestion> waiting_;
};

}  // namespace results
