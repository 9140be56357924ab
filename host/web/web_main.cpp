// The page's main(): the browser back end and the page's folder run the quiz (each question, as
// the observer is told of it, goes to the back end for the page's screen text); the page then
// shows its final page.
#include "host/web/web.h"
#include "host/web/web_file_system.h"
#include "quiz/program.h"

int main() {
  int status = 0;
  {
    const std::unique_ptr<console::Host> host = host::MakeWebHost();
    const std::unique_ptr<host::WebFolder> folder = host::MakePageFolder();
    host::WebFileSystem files(*folder);
    quiz::ObserverCalls watch;
    watch.on_question = [&](const quiz::AskedQuestion& question) { host::QuestionAsked(question); };
    quiz::ProgramOptions options;
    options.observer = &watch;
    status = quiz::RunProgram(*host, files, options);
  }
  host::ShowProgramEnd(status);
  return status;
}
