// Where `quiz --results TARGET` puts the answers: a class server (http:// or https://, through the
// file queue and the background sender) or a CSV file of this machine. Made before the quiz
// starts, so that a target that cannot work is told at once; its observer records the answers.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/results/answer_queue.h"
#include "host/results/csv_log.h"
#include "host/results/recorder.h"
#include "host/results/sender.h"
#include "storage/file_system.h"

namespace results {

// The target cannot be used: the message says why.
struct ResultsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// $XDG_STATE_HOME/quiz, else ~/.local/state/quiz: the device id and the answer queues.
std::filesystem::path StateFolder();
// The login name, for a learner not named: $LOGNAME or $USER, else the password entry's name.
std::string LoginName();

struct ResultsSettings {
  std::string target;   // http://HOST:PORT/, https://HOST:PORT/ or a file name
  std::string learner;  // UTF-8
  std::filesystem::path state_folder = StateFolder();
  SenderTiming timing;
  std::chrono::milliseconds request_timeout{10'000};
  // How long the end of the program gives the sender to send what is still queued.
  std::chrono::milliseconds last_send{2'000};
};

class ResultsOutput {
 public:
  // Raises ResultsError (a learner name that no record could carry, a server address of another
  // form, a file or queue that cannot be written).
  ResultsOutput(const ResultsSettings& settings, storage::FileSystem& files);
  ~ResultsOutput();

  quiz::QuizObserver& Observer() { return *recorder_; }
  // The program ends: the sender's last try. A message for standard error when answers are left
  // unsent or could not be written; empty otherwise.
  std::string Finish();

 private:
  ResultsSettings settings_;
  std::unique_ptr<CsvLog> csv_;
  std::unique_ptr<AnswerQueue> queue_;
  std::unique_ptr<Sender> sender_;
  std::unique_ptr<Recorder> recorder_;
  int lost_ = 0;
};

}  // namespace results
