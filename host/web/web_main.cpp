// The page's main(): the browser back end and the page's folder run the quiz; the page then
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
    status = quiz::RunProgram(*host, files);
  }
  host::ShowProgramEnd(status);
  return status;
}
