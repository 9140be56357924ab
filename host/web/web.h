// The browser back end (built with emscripten only): the picture on the page's canvas, keys from
// the page's keydown events, tones with Web Audio on the audio clock, and the folder the page
// reads tests from. The page's own script (host/web/page/page.js) does the browser's part.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/host.h"
#include "host/web/web_file_system.h"
#include "quiz/observer.h"

namespace host {

std::unique_ptr<console::Host> MakeWebHost();
// The page's folder: the served folder through its index, or the files picked from the disk.
std::unique_ptr<WebFolder> MakePageFolder();
// Tells the page's screen text of a question as the quiz's observer is told of it, on the host
// MakeWebHost made: the next rest describes it.
void QuestionAsked(const quiz::AskedQuestion& asked);
// The learner a class server's page was given, with the browser's device id; none elsewhere.
struct ClassLearner {
  std::string device, name;  // UTF-8
};
std::optional<ClassLearner> FindClassLearner();
// Hands an answer record (its JSON) to the page's queue for the class server.
void HandToClass(const std::string& json);
// Tells the page that the program has ended, so that it shows its final page.
void ShowProgramEnd(int status);

}  // namespace host
