// The recorder: the record of each answer from the question it ends, the test's fingerprint from
// its files as the quiz finds them.
#include "host/results/recorder.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <exception>
#include <random>
#include <utility>

#include "console/cp866.h"
#include "console/failure.h"
#include "console/text.h"
#include "storage/names.h"

namespace results {

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

void Mix(std::uint64_t& hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
}

// The bytes of the file the quiz would open under the typed name; empty when there is none.
// LocateFile applies the quiz's own name rules and raises its failures as a ProgramEnd, which
// here means only that the file is no longer there to be read.
std::string ReadTyped(storage::FileSystem& files, const std::string& typed) {
  std::string bytes;
  try {
    const storage::HostPath path = storage::LocateFile(files, typed);
    int handle = -1;
    if (files.Open(path, handle) != storage::FsResult::kOk) return bytes;
    std::array<char, 8192> buffer;
    std::size_t got = 0;
    while (files.Read(handle, buffer.data(), buffer.size(), got) == storage::FsResult::kOk &&
           got > 0) {
      bytes.append(buffer.data(), got);
    }
    files.Close(handle);
  } catch (const console::ProgramEnd&) {
  }
  return bytes;
}

const char* ResultWord(quiz::AnswerResult result) {
  switch (result) {
    case quiz::AnswerResult::kRight:
      return "right";
    case quiz::AnswerResult::kWrong:
      return "wrong";
    case quiz::AnswerResult::kQuit:
      break;
  }
  return "quit";
}

}  // namespace

std::string TestFingerprint(storage::FileSystem& files, std::string_view base_name) {
  std::uint64_t hash = kFnvOffset;
  Mix(hash, ReadTyped(files, console::JoinTexts(base_name, "1")));
  Mix(hash, std::string_view("\0", 1));
  Mix(hash, ReadTyped(files, std::string(base_name)));
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

std::string RandomHexId() {
  // The kernel's source, read once a thread: the processor's own random instructions, which
  // libstdc++ prefers by default, take about 100 us for these 128 bits on a virtual machine.
#ifdef __EMSCRIPTEN__
  thread_local std::random_device source;
#else
  thread_local std::random_device source("/dev/urandom");
#endif
  std::string id;
  for (int i = 0; i < 4; ++i) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(source()));
    id += hex;
  }
  return id;
}

std::string UtcTimestamp(std::chrono::system_clock::time_point at) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const std::int64_t ms = duration_cast<milliseconds>(at.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  const int rest = static_cast<int>(ms - std::int64_t(seconds) * 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, rest);
  return text;
}

Recorder::Recorder(storage::FileSystem& files, std::string device, std::string learner, Sink sink,
                   WallClock wall_clock)
    : files_(files),
      device_(std::move(device)),
      learner_(std::move(learner)),
      sink_(std::move(sink)),
      wall_clock_(std::move(wall_clock)) {}

void Recorder::TestLoaded(std::string_view name, const storage::TestSize&) {
  test_ = console::ToUtf8(name, true);
  fingerprint_ = TestFingerprint(files_, name);
  waiting_.reset();
}

void Recorder::QuestionAsked(const quiz::AskedQuestion& question) {
  waiting_ = question;
}

void Recorder::QuestionAnswered(const quiz::GivenAnswer& answer) {
  if (!waiting_ || waiting_->run != answer.run || waiting_->asked != answer.asked) return;
  const quiz::AskedQuestion q = std::move(*waiting_);
  waiting_.reset();
  // What the sink does with the record (a file, a queue) is never the quiz's failure.
  try {
    sink_(MakeRecord(q, answer));
  } catch (const std::exception&) {
  }
}

AnswerRecord Recorder::MakeRecord(const quiz::AskedQuestion& q,
                                  const quiz::GivenAnswer& answer) const {
  AnswerRecord r;
  r.id = RandomHexId();
  r.device = device_;
  r.learner = learner_;
  r.test = test_;
  r.fingerprint = fingerprint_;
  r.run = answer.run;
  r.position = static_cast<std::int64_t>(q.asked);
  r.topic = static_cast<std::int64_t>(q.location.topic);
  r.question = static_cast<std::int64_t>(q.location.question);
  r.question_text = console::ToUtf8(q.question, true);
  for (int c = 0; c < 3; ++c) r.candidates[c] = console::ToUtf8(q.candidates[c], true);
  r.right = static_cast<std::int64_t>(q.choices.right);
  r.pressed = answer.pressed;
  r.result = ResultWord(answer.result);
  const console::Nanos waited = answer.answered_at - q.shown_at;
  r.ms = waited > 0 ? waited / 1'000'000 : 0;
  r.answered_at = UtcTimestamp(wall_clock_());
  return r;
}

void Recorder::TitleShown() {
  test_.clear();
  fingerprint_.clear();
  waiting_.reset();
}

}  // namespace results
