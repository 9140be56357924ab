// The terminal back end end to end: the built program in a tmux pane. Each screen's characters
// and colours are compared with what the core itself held at that point (got by running the same
// keys through the fake host in this process), as the test's own terminal screen works it out. Then
// resizes, the colour modes, terminals that cannot show the picture, output into a pipe, an Enter
// typed ahead, and the table of the ways out, each leaving the terminal as it was.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "quiz/program.h"
#include "storage/memory_file_system.h"
#include "tests/support/program_run.h"
#include "tests/support/step_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_screen.h"
#include "tests/support/tmux_session.h"
#include "tests/support/wait_for.h"

namespace {

namespace fs = std::filesystem;
using host::ColourMode;
using testing_support::ShellQuote;
using testing_support::StepHost;
using testing_support::TerminalScreen;
using testing_support::TmuxSession;
using testing_support::WaitFor;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The test of every run: 3 topics of 2 questions, Latin and Cyrillic letters mixed, with letters
// that the font draws alike (u and и, T and Т).
const std::string kSizes = "3,2\r\n";
const std::string kItems = console::FromUtf8(
    "Пушкин\r\nTolstoy Толстой\r\nBach Бах\r\nГлинка\r\nNile Нил\r\nВолга u и\r\n");

constexpr char kTrueColour[] = "TERM=xterm-256color COLORTERM=truecolor";

// What the core held at a settled point: its cells and its pixels.
struct CoreScreen {
  console::Cells cells;
  console::Pixels pixels;
};

// The core's screens at each settled point of the keys, from a run in this process.
std::vector<CoreScreen> CoreCells(const std::vector<std::string>& steps,
                                  const quiz::ProgramOptions& options = {}) {
  StepHost host(steps);
  storage::MemoryFileSystem files;
  files.SetCurrentDirectory("/work");
  files.AddFile("/work/test1", kSizes);
  files.AddFile("/work/test", kItems);
  try {
    quiz::RunProgram(host, files, options);
  } catch (const StepHost::Finished&) {
  }
  std::vector<CoreScreen> screens;
  for (std::size_t i = 0; i < host.Snapshots().size(); ++i) {
    screens.push_back({host.Snapshots()[i], host.PixelSnapshots()[i]});
  }
  return screens;
}

using testing_support::ReadFile;

bool Contains(const TerminalScreen& screen, const std::string& text) {
  for (int r = 1; r <= screen.rows(); ++r) {
    if (screen.RowText(r).find(text) != std::string::npos) return true;
  }
  return false;
}

class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    dir_ = temp_.path();
    std::ofstream(dir_ / "test1", std::ios::binary) << kSizes;
    std::ofstream(dir_ / "test", std::ios::binary) << kItems;
  }
  void TearDown() override { session_.reset(); }

  struct Run {
    std::string env = kTrueColour;  // TERM and COLORTERM
    int columns = 80, rows = 30;
    std::string binary = QUIZ_BINARY;
    std::string args;           // after the program's name
    std::string around = "{}";  // a shell command around the program's ("{}"): pipes, delays
    Run& Env(std::string e) { return env = std::move(e), *this; }
    Run& Binary(std::string b) { return binary = std::move(b), *this; }
    Run& Args(std::string a) { return args = std::move(a), *this; }
    Run& Around(std::string a) { return around = std::move(a), *this; }
  };

  // Starts the program in a pane, from a shell that notes the terminal's mode (stty -g) before
  // and after it, and its exit status.
  void Start(const Run& run) {
    session_ = std::make_unique<TmuxSession>(run.columns, run.rows);
    const std::string program = "env -u DISPLAY -u WAYLAND_DISPLAY -u COLORTERM " + run.env + " " +
                                ShellQuote(run.binary) + " " + run.args;
    std::string command = run.around;
    command.replace(command.find("{}"), 2, "sh -c " + ShellQuote("echo $$ > pid; exec " + program));
    const std::string script = "cd " + ShellQuote(dir_) + " && stty -g > before; ulimit -c 0; " +
                               command + "; echo $? > status; stty -g > after; exec sleep 600";
    ASSERT_TRUE(session_->Start(script));
  }

  // Waits until the pane shows the cells as the terminal back end should.
  void ExpectShows(const std::string& what, const CoreScreen& core,
                   ColourMode mode = ColourMode::kTrueColour) {
    std::string differences;
    const bool shown = WaitFor("the pane to show " + what, [&] {
      differences = testing_support::DescribeDifferences(
          testing_support::ExpectedScreen(core.cells, core.pixels, session_->rows(),
                                          session_->columns(), mode),
          session_->Capture());
      return differences.empty();
    });
    EXPECT_TRUE(shown) << what << ":\n" << differences;
  }

  bool WaitForText(const std::string& text) {
    return WaitFor("the pane to show \"" + text + "\"",
                   [&] { return Contains(session_->Capture(), text); });
  }

  // The shell's status for the program, once it ended (-1 when it did not).
  int ExitStatus() {
    if (!WaitFor("the shell to note the program's end",
                 [&] { return fs::exists(dir_ / "after"); })) {
      return -1;
    }
    return std::stoi(ReadFile(dir_ / "status"));
  }

  pid_t Pid() {
    WaitFor("the program's process id", [&] { return !ReadFile(dir_ / "pid").empty(); });
    return static_cast<pid_t>(std::stol(ReadFile(dir_ / "pid")));
  }

  // The terminal as the program found it: main screen, cursor shown, the cursor keys and the
  // keypad out of keypad-transmit mode, the same mode.
  void ExpectTerminalGivenBack(const std::string& what) {
    EXPECT_EQ(session_->Query("#{alternate_on}"), "0") << what;
    EXPECT_EQ(session_->Query("#{cursor_flag}"), "1") << what;
    EXPECT_EQ(session_->Query("#{keypad_cursor_flag}#{keypad_flag}"), "00") << what;
    EXPECT_EQ(ReadFile(dir_ / "after"), ReadFile(dir_ / "before")) << what;
  }

  // Answers the key prompt once it waits for the key: keys typed during its brief pause are
  // discarded.
  void AnswerKeyPrompt() {
    ASSERT_TRUE(WaitForText("Hit any key to return to system"));
    const pid_t pid = Pid();
    ASSERT_TRUE(WaitFor("the key prompt to wait for a key",
                        [&] { return testing_support::AwaitsInput(pid); }));
    session_->Type(" ");
  }

  // The title shown, on the alternate screen and in keypad-transmit mode (xterm's smkx sets
  // both the cursor keys' and the keypad's application mode).
  bool WaitForTitle() {
    return WaitForText("quiz@example.org") && WaitFor("the alternate screen and keypad mode", [&] {
             return session_->Query("#{alternate_on}#{keypad_cursor_flag}#{keypad_flag}") == "111";
           });
  }

  testing_support::TempDir temp_{"terminal"};
  fs::path dir_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(TerminalEndToEnd, EachScreenShowsTheCoresCells) {
  // The right candidate of the first question, from a run to it in this process.
  int right = 0;
  quiz::ObserverCalls watch;
  watch.on_question = [&right](const quiz::AskedQuestion& q) {
    if (right == 0) right = static_cast<int>(q.choices.right);
  };
  quiz::ProgramOptions options;
  options.observer = &watch;
  CoreCells({"\r", "\r"}, options);
  ASSERT_GE(right, 1);
  const struct {
    const char* name;
    std::string keys;
  } steps[] = {
      {"the title prompt with typing; Ctrl+Z is a key", "abc\x1a"},
      {"Left twice: the mark over the typed text", "\x1b[D\x1b[D"},
      {"Right: the mark moves on", "\x1b[C"},
      {"Insert: the insert mode's mark", "\x1b[2~"},
      {"the test prompt", "\r"},
      {"the test prompt with typing", "test"},
      {"a question", "\r"},
      {"the wrong-answer notice", std::to_string(right % 3 + 1)},
      {"the next question", " "},
      {"the results", "zzzzz"},
      {"a new run", " "},
      {"the title again", "q"},
  };
  std::vector<std::string> keys;
  for (const auto& s : steps) keys.push_back(s.keys);
  const std::vector<CoreScreen> cells = CoreCells(keys);
  ASSERT_EQ(cells.size(), keys.size() + 1);

  Start(Run());
  ExpectShows("the title", cells[0]);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    session_->Type(keys[i]);
    ExpectShows(steps[i].name, cells[i + 1]);
  }
  session_->Type("q\r");
  EXPECT_EQ(ExitStatus(), 0);
  ExpectTerminalGivenBack("a quit word");
}

TEST_F(TerminalEndToEnd, AMissingTestIsReportedOnTheScreenAndAfterIt) {
  const std::vector<CoreScreen> cells = CoreCells({"\r", "nosuch\r"});
  ASSERT_EQ(cells.size(), 3u);
  Start(Run());
  ExpectShows("the title", cells[0]);
  session_->Type("\r");
  ExpectShows("the test prompt", cells[1]);
  session_->Type("nosuch\r");
  ExpectShows("the report and the key prompt", cells[2]);
  AnswerKeyPrompt();
  EXPECT_EQ(ExitStatus(), 0);
  ExpectTerminalGivenBack("after the report");
  EXPECT_TRUE(Contains(session_->Capture(),
                       "File not found in line 60 of module QUIZ     at address 1F4C:3CD4"));
}

TEST_F(TerminalEndToEnd, ResizingShowsANoticeWhenSmallAndRedrawsWhenLargeEnough) {
  const std::vector<CoreScreen> cells = CoreCells({"ab"});
  ASSERT_EQ(cells.size(), 2u);
  Start(Run());
  ExpectShows("the title", cells[0]);
  session_->Resize(60, 20);
  EXPECT_TRUE(WaitFor("the notice to enlarge the terminal", [&] {
    const TerminalScreen shown = session_->Capture();
    return shown.RowText(10).rfind("quiz: enlarge the terminal to 80 x 30 (now 60 x 20)", 0) == 0 &&
           !Contains(shown, "quiz@example.org");
  })) << session_->Capture().RowText(10);
  // The program goes on while the notice stands: typing reaches it.
  session_->Type("ab");
  session_->Resize(100, 40);
  ExpectShows("centred in 100 x 40", cells[1]);
  session_->Resize(80, 30);
  ExpectShows("back at 80 x 30", cells[1]);
}

class TerminalColourModes
    : public TerminalEndToEnd,
      public ::testing::WithParamInterface<std::pair<const char*, ColourMode>> {};

TEST_P(TerminalColourModes, ScreensAreInTheColoursTheTerminalTakes) {
  const std::vector<CoreScreen> cells = CoreCells({"ab\x1b[D"});
  Start(Run().Env(GetParam().first));
  ExpectShows("the title", cells[0], GetParam().second);
  session_->Type("ab\x1b[D");
  ExpectShows("typing", cells[1], GetParam().second);
}

// The rows' names, in their order.
std::string NameColourMode(const ::testing::TestParamInfo<TerminalColourModes::ParamType>& info) {
  static const char* const kNames[] = {"TrueColour", "TwentyFourBit", "Colours256", "Colours16"};
  return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TerminalColourModes,
    ::testing::Values(std::pair{"TERM=xterm-256color COLORTERM=truecolor", ColourMode::kTrueColour},
                      std::pair{"TERM=xterm COLORTERM=24bit", ColourMode::kTrueColour},
                      std::pair{"TERM=xterm-256color", ColourMode::k256},
                      std::pair{"TERM=xterm", ColourMode::k16}),
    NameColourMode);

TEST_F(TerminalEndToEnd, ATerminalThatCannotPlaceTheCursorIsRefusedBeforeAnythingIsDrawn) {
  for (const char* env : {"TERM=dumb", "-u TERM"}) {
    Start(Run().Env(env));
    EXPECT_EQ(ExitStatus(), 1) << env;
    const TerminalScreen shown = session_->Capture();
    EXPECT_TRUE(Contains(shown, "quiz: this terminal cannot show the quiz")) << env;
    EXPECT_FALSE(Contains(shown, "quiz@example.org")) << env;
    ExpectTerminalGivenBack(env);
    fs::remove(dir_ / "after");
    fs::remove(dir_ / "pid");
  }
  // Forced, the terminal back end says why it cannot start.
  Start(Run().Env("TERM=dumb").Args("--terminal"));
  EXPECT_EQ(ExitStatus(), 1);
  EXPECT_TRUE(WaitForText("quiz: the terminal back end cannot start here: TERM=dumb"));
}

TEST_F(TerminalEndToEnd, OutputIntoAPipeStillTakesItsKeysFromTheTerminal) {
  // A terminal that can show the picture shows it on /dev/tty; the report goes into the pipe
  // and no key prompt waits, since output is redirected.
  // The pipe is full when the report comes (64 KiB written into it first, and its reader waits
  // for the file "drain"), so the program is held in the report's write: the terminal must be
  // given back by then, or the reader would put the report on the alternate screen, which the
  // leaving wipes.
  const std::vector<CoreScreen> cells = CoreCells({"\r"});
  Start(
      Run()
          .Env("TERM=xterm-256color")
          .Around("{ head -c 65536 /dev/zero; {}; } | { while [ ! -e drain ]; do sleep 0.02; done; "
                  "head -c 65536 > /dev/null; cat; }"));
  ExpectShows("the title on the terminal", cells[0], ColourMode::k256);
  session_->Type("\r");
  ExpectShows("the test prompt after Enter", cells[1], ColourMode::k256);
  session_->Type("nosuch\r");
  EXPECT_TRUE(WaitFor("the main screen back before the report is written",
                      [&] { return session_->Query("#{alternate_on}") == "0"; }));
  std::ofstream(dir_ / "drain").flush();
  EXPECT_EQ(ExitStatus(), 0);
  ExpectTerminalGivenBack("the terminal on /dev/tty");
  EXPECT_TRUE(WaitForText("File not found in line 60"));
  EXPECT_FALSE(Contains(session_->Capture(), "Hit any key"));

  // A dumb terminal: headless, its keys still read from the terminal with Enter as CR.
  fs::remove(dir_ / "after");
  Start(Run().Env("TERM=dumb").Around("{} | cat"));
  ASSERT_TRUE(WaitFor("the program's start", [&] { return fs::exists(dir_ / "pid"); }));
  session_->Type("\rnosuch\r");
  EXPECT_EQ(ExitStatus(), 0);
  ExpectTerminalGivenBack("headless, keys from the terminal");
  EXPECT_TRUE(WaitForText("File not found in line 60"));
}

TEST_F(TerminalEndToEnd, AnEnterTypedBeforeTheProgramStartsIsKept) {
  const std::vector<CoreScreen> cells = CoreCells({"\r"});
  // The program starts once the Enter is in the cooked terminal, which has made it LF.
  Start(Run().Around("while [ ! -e typed ]; do sleep 0.02; done; {}"));
  session_->Type("\r");
  std::ofstream(dir_ / "typed").flush();
  ExpectShows("the test prompt", cells[1]);
  session_->Type("\x03");  // Ctrl+C is a break at the prompt
  AnswerKeyPrompt();
  EXPECT_EQ(ExitStatus(), 0);
  ExpectTerminalGivenBack("after the break");
}

TEST_F(TerminalEndToEnd, AStopGivesTheTerminalBackAndGoingOnTakesItAgain) {
  // A shell with job control, as at a prompt: the stopped program's status, the terminal's mode
  // while it is stopped, and then fg once the test has looked.
  const std::vector<CoreScreen> cells = CoreCells({});
  Start(
      Run().Around("set -m; {}; echo $? > stopped; stty -g > during; while [ ! -e go ]; do sleep "
                   "0.02; done; fg"));
  ASSERT_TRUE(WaitForTitle());
  kill(Pid(), SIGTSTP);
  ASSERT_TRUE(WaitFor("the shell to note the stop", [&] { return fs::exists(dir_ / "during"); }));
  EXPECT_EQ(ReadFile(dir_ / "stopped"), "148\n");  // stopped by SIGTSTP
  EXPECT_EQ(session_->Query("#{alternate_on}"), "0");
  EXPECT_EQ(session_->Query("#{cursor_flag}"), "1");
  EXPECT_EQ(session_->Query("#{keypad_cursor_flag}#{keypad_flag}"), "00");
  EXPECT_EQ(ReadFile(dir_ / "during"), ReadFile(dir_ / "before"));
  std::ofstream(dir_ / "go").flush();
  ExpectShows("the title drawn again", cells[0]);
  EXPECT_EQ(session_->Query("#{alternate_on}#{keypad_cursor_flag}#{keypad_flag}"), "111");
  session_->Type("q\r");  // raw again: Enter is CR
  EXPECT_EQ(ExitStatus(), 0);
  ExpectTerminalGivenBack("after going on");
}

// The ways out of the program, each taken at the title screen (or where `before` leads).
struct WayOut {
  const char* name;
  std::string before;  // keys that lead to where the way is taken, with the text then shown
  std::string before_shows;
  int signal;        // sent to the program, or 0
  std::string keys;  // typed as the way out
  bool key_prompt;   // the key prompt shows, and a key answers it
  int status;        // the shell's status: 128 + n for a death by signal n
  bool throwing;     // the program with a file system that throws
};

void PrintTo(const WayOut& way, std::ostream* out) {
  *out << way.name;
}

class TerminalWaysOut : public TerminalEndToEnd, public ::testing::WithParamInterface<WayOut> {};

TEST_P(TerminalWaysOut, GiveTheTerminalBack) {
  const WayOut& way = GetParam();
  Start(Run().Binary(way.throwing ? QUIZ_THROWING_PROBE : QUIZ_BINARY));
  ASSERT_TRUE(WaitForTitle());
  if (!way.before.empty()) {
    session_->Type(way.before);
    ASSERT_TRUE(WaitForText(way.before_shows));
  }
  if (way.signal != 0) kill(Pid(), way.signal);
  session_->Type(way.keys);
  if (way.key_prompt) AnswerKeyPrompt();
  const int status = ExitStatus();
  const bool crash = way.status > 128 && way.signal != SIGQUIT && way.signal != SIGABRT;
  if (kSanitized && crash) {
    EXPECT_NE(status, 0);  // the sanitizer's own handler reports the crash and exits
  } else {
    EXPECT_EQ(status, way.status);
  }
  ExpectTerminalGivenBack(way.name);
  if (way.throwing) {
    EXPECT_TRUE(WaitForText("quiz: internal fault: a fault while opening the test"));
  }
}

const std::string kPrompt = "Имя файла";

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalWaysOut,
    ::testing::Values(WayOut{"a quit word", "", "", 0, "q\r", false, 0, false},
                      WayOut{"a failure report", "\r", kPrompt, 0, "nosuch\r", true, 0, false},
                      WayOut{"Ctrl+C at a prompt", "", "", 0, "\x03", true, 0, false},
                      WayOut{"SIGINT, Ctrl+Break", "", "", SIGINT, "", true, 0, false},
                      WayOut{"SIGTERM, without a key", "", "", SIGTERM, "", false, 0, false},
                      WayOut{"SIGHUP, at once", "", "", SIGHUP, "", false, 0, false},
                      WayOut{"SIGTERM at a question", "\r\r", "ожидается", SIGTERM, "", false, 0,
                             false},
                      WayOut{"SIGQUIT", "", "", SIGQUIT, "", false, 128 + SIGQUIT, false},
                      WayOut{"SIGSEGV", "", "", SIGSEGV, "", false, 128 + SIGSEGV, false},
                      WayOut{"SIGABRT", "", "", SIGABRT, "", false, 128 + SIGABRT, false},
                      WayOut{"SIGBUS", "", "", SIGBUS, "", false, 128 + SIGBUS, false},
                      WayOut{"SIGFPE", "", "", SIGFPE, "", false, 128 + SIGFPE, false},
                      WayOut{"an uncaught exception", "\r", kPrompt, 0, "\r", false, 70, true}),
    [](const ::testing::TestParamInfo<WayOut>& info) {
      std::string name;
      for (const char* c = info.param.name; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

}  // namespace
