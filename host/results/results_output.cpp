// The results target: the device's id kept in the state folder, the queue named after its
// server, the CSV log, and the recorder writing to one of them.
#include "host/results/results_output.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace results {

namespace {

// The device id kept in the state folder, made on first use; a fresh one for this program when
// the folder cannot be written.
std::string DeviceId(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "device";
  std::string id;
  // An id that is empty or longer than 64 bytes is passed over and replaced like a missing one.
  if (std::ifstream in(file); in && std::getline(in, id) && !id.empty() && id.size() <= 64) {
    return id;
  }
  id = RandomHexId();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // The id is written beside the file and then renamed over it, so a program reading "device" at
  // that moment finds a whole id or none. Errors are ignored: the id still serves this run, and
  // the next start makes another.
  const std::filesystem::path temporary = file.string() + ".new";
  if (std::ofstream out(temporary); out << id << '\n' && out.flush()) {
    std::filesystem::rename(temporary, file, error);
  }
  return id;
}

// A file name for the queue of one server: its host and port, other bytes as '_'.
std::string QueueName(const ServerAddress& address) {
  std::string name = std::string(address.secure ? "answers-https-" : "answers-") + address.host +
                     "-" + address.port;
  for (char& c : name) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == '-' || c == '.';
    if (!plain) c = '_';
  }
  return name + ".jsonl";
}

}  // namespace

std::filesystem::path StateFolder() {
  // A relative XDG_STATE_HOME is ignored, as it would make the folder depend on the working
  // directory.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    return std::filesystem::path(state) / "quiz";
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* entry = getpwuid(getuid());
    home = entry != nullptr ? entry->pw_dir : "/tmp";
  }
  return std::filesystem::path(home) / ".local" / "state" / "quiz";
}

// A variable that is set but empty counts as unset. The result is empty when the user has no
// password entry either.
std::string LoginName() {
  for (const char* variable : {"LOGNAME", "USER"}) {
    if (const char* name = std::getenv(variable); name != nullptr && name[0] != '\0') return name;
  }
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr ? entry->pw_name : "";
}

ResultsOutput::ResultsOutput(const ResultsSettings& settings, storage::FileSystem& files)
    : settings_(settings) {
  // The name goes into every record: one the server would refuse is refused here.
  AnswerRecord probe;
  // These values are there to satisfy CheckRecord, so that its verdict turns on the learner's name
  // alone.
  probe.id = probe.device = "x";
  probe.test = "x";
  probe.fingerprint = "00000000";
  probe.answered_at = "2000-01-01T00:00:00.000Z";
  probe.run = probe.position = probe.right = 1;
  probe.result = "quit";
  probe.learner = settings.learner;
  if (const std::string reason = CheckRecord(probe); !reason.empty()) {
    throw ResultsError("the learner's name cannot be kept: " + reason);
  }
  Recorder::Sink sink;
  // The prefix alone decides: a target that begins with neither is taken as a file name.
  if (settings.target.rfind("http://", 0) == 0 || settings.target.rfind("https://", 0) == 0) {
    const std::optional<ServerAddress> address = ParseServerAddress(settings.target);
    if (!address) {
      throw ResultsError("no class server address (http://HOST:PORT/ or https://HOST:PORT/): " +
                         settings.target);
    }
    try {
      queue_ = std::make_unique<AnswerQueue>(settings.state_folder / QueueName(*address));
    } catch (const QueueError& e) {
      throw ResultsError(std::string("the answer queue cannot be kept: ") + e.what());
    }
    // The sender keeps a reference to the queue and its thread starts reading at once, so the
    // queue is made first.
    sender_ = std::make_unique<Sender>(
        *queue_, MakeHttpTransport(*address, settings.request_timeout), settings.timing);
    // Both sinks capture this, so the object must stay where it was made. The failure is counted
    // here because the recorder swallows what a sink throws. The sender is woken even then, as
    // older records may still wait.
    sink = [this](const AnswerRecord& record) {
      try {
        queue_->Add(record);
      } catch (const QueueError&) {
        ++lost_;
      }
      sender_->Wake();
    };
  } else {
    try {
      csv_ = std::make_unique<CsvLog>(settings.target);
    } catch (const CsvLogError& e) {
      throw ResultsError(e.what());
    }
    sink = [this](const AnswerRecord& record) { csv_->Append(record); };
  }
  // Reached only with a target that works, so a refused one leaves no new device id behind.
  recorder_ = std::make_unique<Recorder>(files, DeviceId(settings.state_folder), settings.learner,
                                         std::move(sink));
}

// Members go in reverse order of declaration: the recorder, whose sink uses the others, then the
// sender, whose thread uses the queue, and then the queue.
ResultsOutput::~ResultsOutput() = default;

// To be called when no more answers can come: the server's sink still goes through sender_, which
// is gone afterwards. Lost answers and unsent ones are told apart, since the unsent ones are still
// in the queue file.
std::string ResultsOutput::Finish() {
  std::string message;
  const int lost = lost_ + (csv_ ? csv_->Lost() : 0);
  if (lost > 0) {
    message = std::to_string(lost) + " answers could not be written to " +
              (csv_ ? settings_.target : queue_->File().string());
  }
  // False also covers a queue that could not be read, so the message then speaks of waiting
  // answers too.
  if (sender_ && !sender_->Finish(settings_.last_send)) {
    if (!message.empty()) message += "; ";
    const std::string why = sender_->LastFailure();
    message += "answers not yet sent" + (why.empty() ? "" : " (the last try: " + why + ")") +
               " wait in " + queue_->File().string() +
               " and are sent at the next start with --results " + settings_.target;
  }
  sender_.reset();
  return message;
}

}  // namespace results
