// The page's main(): the browser back end and the page's folder run the quiz (each question, as
// the observer is told of it, goes to the back end for the page's screen text); served by a class
// server, every answer is also recorded and handed to the page's queue. The page then shows its
// final page.
#include <memory>

#include "host/results/recorder.h"
#include "host/web/web.h"
#include "host/web/web_file_system.h"
#include "quiz/program.h"

int main() {
  int status = 0;
  {
    const std::unique_ptr<console::Host> host = host::MakeWebHost();
    const std::unique_ptr<host::WebFolder> folder = host::MakePageFolder();
    host::WebFileSystem files(*folder);
    std::unique_ptr<results::Recorder> recorder;
    if (const std::optional<host::ClassLearner> learner = host::FindClassLearner()) {
      recorder = std::make_unique<results::Recorder>(
          files, learner->device, learner->name,
          [](const results::AnswerRecord& record) { host::HandToClass(results::ToJson(record)); });
    }
    quiz::ObserverCalls watch;
    watch.on_test = [&](std::string_view name, const storage::TestSize& size) {
      if (recorder) recorder->TestLoaded(name, size);
    };
    watch.on_question = [&](const quiz::AskedQuestion& question) {
      host::QuestionAsked(question);
      if (recorder) recorder->QuestionAsked(question);
    };
    watch.on_answer = [&](const quiz::GivenAnswer& answer) {
      if (recorder) recorder->QuestionAnswered(answer);
    };
    watch.on_title = [&] {
      if (recorder) recorder->TitleShown();
    };
    quiz::ProgramOptions options;
    options.observer = &watch;
    status = quiz::RunProgram(*host, files, options);
  }
  host::ShowProgramEnd(status);
  return status;
}
