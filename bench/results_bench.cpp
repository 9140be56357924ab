// What recording an answer costs the quiz's own thread with `--results`: the record made from
// the question and its answer, then a CSV row or a queue line appended and synced to the disk
// (the sender's work is its own thread's); and the sender's read and rewrite of a queue that
// grew while the server was away.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/results/answer_queue.h"
#include "host/results/csv_log.h"
#include "host/results/recorder.h"
#include "storage/memory_file_system.h"

namespace {

namespace fs = std::filesystem;

// A fresh temporary directory, removed again.
struct Scratch {
  fs::path path;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "quiz-bench-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Scratch() { fs::remove_all(path); }
};

quiz::AskedQuestion Question() {
  quiz::AskedQuestion q;
  q.asked = 3;
  q.total = 30;
  q.location = {2, 4};
  q.choices.right = 2;
  q.run = 1;
  q.question = "\x8C\xAE\xE1\xAA\xA2\xA0";  // CP866
  q.candidates = {"\x8D\xA8\xAB", "\x82\xAE\xAB\xA3\xA0", "\x84\xE3\xAD\xA0\xA9"};
  return q;
}

quiz::GivenAnswer Answer() {
  quiz::GivenAnswer a;
  a.run = 1;
  a.asked = 3;
  a.pressed = 1;
  a.result = quiz::AnswerResult::kWrong;
  a.answered_at = 2'000'000'000;
  return a;
}

template <typename Sink>
void RecordAnswers(benchmark::State& state, Sink sink) {
  storage::MemoryFileSystem files;
  files.SetCurrentDirectory("/work");
  files.AddFile("/work/test1", "5,6\r\n");
  files.AddFile("/work/test", std::string(30 * 8, 'x'));
  results::Recorder recorder(files, "0123456789abcdef0123456789abcdef", "Ann", sink);
  recorder.TestLoaded("test", {5, 6});
  const quiz::AskedQuestion question = Question();
  const quiz::GivenAnswer answer = Answer();
  for (auto _ : state) {
    recorder.QuestionAsked(question);
    recorder.QuestionAnswered(answer);
  }
}

void BM_RecordOnly(benchmark::State& state) {
  RecordAnswers(state, [](const results::AnswerRecord& r) { benchmark::DoNotOptimize(r); });
}
BENCHMARK(BM_RecordOnly);

void BM_RecordToCsvFile(benchmark::State& state) {
  Scratch scratch;
  results::CsvLog log((scratch.path / "answers.csv").string());
  RecordAnswers(state, [&](const results::AnswerRecord& r) { log.Append(r); });
}
BENCHMARK(BM_RecordToCsvFile)->Unit(benchmark::kMicrosecond);

void BM_RecordToQueue(benchmark::State& state) {
  Scratch scratch;
  results::AnswerQueue queue(scratch.path / "answers.jsonl");
  RecordAnswers(state, [&](const results::AnswerRecord& r) { queue.Add(r); });
}
BENCHMARK(BM_RecordToQueue)->Unit(benchmark::kMicrosecond);

// The sender's round on a queue of N records: the oldest batch read, its ids taken out.
void BM_SenderRoundOnQueue(benchmark::State& state) {
  Scratch scratch;
  results::AnswerQueue queue(scratch.path / "answers.jsonl");
  std::vector<results::AnswerRecord> made;
  storage::MemoryFileSystem files;
  files.SetCurrentDirectory("/work");
  results::Recorder recorder(files, "d", "Ann",
                             [&](const results::AnswerRecord& r) { made.push_back(r); });
  recorder.TestLoaded("test", {5, 6});
  for (int i = 0; i < state.range(0); ++i) {
    recorder.QuestionAsked(Question());
    recorder.QuestionAnswered(Answer());
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (const results::AnswerRecord& r : made) queue.Add(r);
    state.ResumeTiming();
    while (queue.Size() > 0) {
      std::set<std::string> ids;
      for (const results::AnswerRecord& r : queue.Oldest(500, 250 * 1024)) ids.insert(r.id);
      queue.Remove(ids);
    }
  }
}
BENCHMARK(BM_SenderRoundOnQueue)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
