// A whole program on the fake host with an in-memory test: what it asked, its results, and the
// screen as it stood whenever the program waited after a change.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp866.h"
#include "quiz/program.h"
#include "storage/memory_file_system.h"
#include "tests/support/fake_host.h"
#include "tests/support/screen_dump.h"

namespace quiz_testing {

using testing_support::FakeHost;
using testing_support::ScreenText;

// The CP866 bytes of a UTF-8 text.
inline std::string Cp(const std::string& utf8) {
  return console::FromUtf8(utf8);
}

// The text of cell (topic, question) in the tests' items: "T<topic>Q<question>".
inline std::string CellText(int topic, int question) {
  std::string text = "T";
  text += std::to_string(topic);
  text += 'Q';
  text += std::to_string(question);
  return text;
}
// Item lines of CellText in topic-major order, CR LF after each.
inline std::string GridItems(int topics, int questions) {
  std::string items;
  for (int t = 1; t <= topics; ++t) {
    for (int q = 1; q <= questions; ++q) {
      items += CellText(t, q);
      items += "\r\n";
    }
  }
  return items;
}

// A fake host that keeps a dump of the screen each time the program waits with a frame that
// changed since the last dump.
class WatchingHost : public FakeHost {
 public:
  void WaitUntil(console::Nanos deadline) override {
    if (screen != nullptr && FrameChanges() != dumped_at_) {
      dumped_at_ = FrameChanges();
      if (keep_dumps) dumps.push_back(testing_support::DumpText(*screen));
      if (on_change) on_change(*screen);
    }
    FakeHost::WaitUntil(deadline);
  }
  const console::Screen* screen = nullptr;
  bool keep_dumps = false;
  std::vector<ScreenText> dumps;
  // Looks at the live screen at the same moments.
  std::function<void(const console::Screen&)> on_change;

 private:
  int dumped_at_ = -1;
};

struct QuizRun {
  WatchingHost host;
  storage::MemoryFileSystem file_system;
  quiz::ProgramOptions options;
  quiz::ObserverCalls watch;  // told of every question and result; options.observer
  std::vector<quiz::AskedQuestion> asked;
  std::vector<quiz::FinishedRun> results;
  std::vector<ScreenText> question_dumps;  // the screen of every question as it waits
  bool dump_questions = false;
  console::Console* console = nullptr;

  QuizRun() {
    file_system.SetCurrentDirectory("/work");
    options.on_start = [this](console::Console& c) {
      console = &c;
      host.screen = &c.screen();
    };
    options.observer = &watch;
    watch.on_question = [this](const quiz::AskedQuestion& q) {
      asked.push_back(q);
      if (dump_questions) question_dumps.push_back(testing_support::DumpText(*host.screen));
    };
    watch.on_results = [this](const quiz::FinishedRun& r) { results.push_back(r); };
  }

  // The default test "test" with the size line and the items.
  void AddTest(const std::string& size_line, const std::string& items) {
    file_system.AddFile("/work/test1", size_line);
    file_system.AddFile("/work/test", items);
  }

  // Runs the program; the end of the program is its return.
  int Run() { return quiz::RunProgram(host, file_system, options); }
};

}  // namespace quiz_testing
