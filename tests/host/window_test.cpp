// The window back end under a virtual X display (Xvfb), end to end. With standard input from a
// FIFO that is written slowly, the window shows the title, then a question, pixel for pixel as
// the core draws them, each before the input that follows it is written; the window opens at the
// largest whole scale that fits, refuses to shrink below the picture, carries an icon and names
// the test in its title; the end of the input ends the program with status 0 and nothing on
// standard error. Every way out (the quit word from a slow FIFO or typed into the window, closing
// the window, SIGTERM, each with a tone playing or not) ends with status 0 and nothing on standard
// error, session after session (QUIZ_WINDOW_SESSIONS, 12 by default; bench/window_stress.sh runs
// 200).
// Skipped where Xvfb is not installed or the window was not built.
#include <gtest/gtest.h>

#if defined(QUIZ_HAVE_WINDOW) && defined(QUIZ_HAVE_X11)

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/failure.h"
#include "console/screen.h"
#include "storage/report.h"
#include "tests/quiz/quiz_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace {

namespace fs = std::filesystem;
using console::Nanos;
using Clock = std::chrono::steady_clock;

constexpr Nanos kSecond = 1'000'000'000;

using testing_support::ReadFile;
using testing_support::WaitFor;

std::optional<std::string> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// The environment with the given entries replaced.
std::vector<std::string> Environment(const std::vector<std::string>& replaced) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    bool keep = entry.rfind("WAYLAND_DISPLAY=", 0) != 0;
    for (const std::string& r : replaced) keep &= entry.rfind(r.substr(0, r.find('=') + 1), 0) != 0;
    if (keep) env.push_back(entry);
  }
  env.insert(env.end(), replaced.begin(), replaced.end());
  return env;
}

// A virtual display of its own, on a display number the server picks.
class Xvfb {
 public:
  explicit Xvfb(const std::string& program) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 3);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execl(program.c_str(), "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
            "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd fd{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&fd, 1, 10'000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct Shot {
  Window window = 0;
  int width = 0, height = 0;
  console::Pixels pixels{};  // colour numbers; 255 where a pixel is no colour of the palette
};

// The picture of the first mapped top-level window, scaled back by the whole factor it is shown
// at (the top-left pixel of each block).
std::optional<Shot> TakeShot(Display* display) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    return std::nullopt;
  }
  std::optional<Shot> shot;
  for (unsigned i = 0; i < count && !shot; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
    const int scale = a.width / console::kScreenWidth;
    if (scale < 1 || a.width != scale * console::kScreenWidth ||
        a.height != scale * console::kScreenHeight) {
      continue;
    }
    XImage* image = XGetImage(display, children[i], 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (image == nullptr) continue;
    shot.emplace();
    shot->window = children[i];
    shot->width = a.width;
    shot->height = a.height;
    for (int y = 0; y < console::kScreenHeight; ++y) {
      for (int x = 0; x < console::kScreenWidth; ++x) {
        const unsigned long rgb = XGetPixel(image, x * scale, y * scale) & 0xFFFFFF;
        std::uint8_t colour = 255;
        for (int c = 0; c < 16; ++c) {
          const console::Rgb& p = console::kPalette[c];
          if (rgb == ((unsigned long)p.r << 16 | (unsigned long)p.g << 8 | p.b)) colour = c;
        }
        shot->pixels[y * console::kScreenWidth + x] = colour;
      }
    }
    XDestroyImage(image);
  }
  if (children != nullptr) XFree(children);
  return shot;
}

// Waits for the window to show `expected` (`what`); the last shot either way.
std::optional<Shot> AwaitPicture(Display* display, const console::Pixels& expected,
                                 const std::string& what) {
  std::optional<Shot> shot;
  WaitFor("the window to show " + what, [&] {
    shot = TakeShot(display);
    return shot && shot->pixels == expected;
  });
  return shot;
}

// A connection to the display, once the server takes one; null when it never did.
Display* OpenDisplay(const std::string& name) {
  Display* display = nullptr;
  WaitFor("a connection to the display " + name, [&] {
    display = XOpenDisplay(name.c_str());
    return display != nullptr;
  });
  return display;
}

// The program's exit status once it has ended (1000 + the signal when one ended it); -1, with
// the program killed, when it did not end.
int AwaitEnd(pid_t pid) {
  int wstatus = 0;
  if (!WaitFor("the program's end", [&] { return waitpid(pid, &wstatus, WNOHANG) == pid; })) {
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
    return -1;
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);
}

// A pseudo-terminal that a program takes as its controlling terminal, as one started from a
// shell in a terminal has; open until the program has ended (its end would hang the program up).
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 &&
        ptsname_r(master_, name, sizeof name) == 0) {
      slave_ = name;
    }
  }
  ~Pty() {
    if (master_ >= 0) close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  const std::string& slave() const { return slave_; }

 private:
  int master_ = -1;
  std::string slave_;
};

int Differences(const std::optional<Shot>& shot, const console::Pixels& expected) {
  if (!shot) return static_cast<int>(expected.size());
  int n = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) n += shot->pixels[i] != expected[i];
  return n;
}

std::string Utf8Property(Display* display, Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string value;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                         AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
      data != nullptr) {
    value.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  return value;
}

// The icon's first image: width and height.
std::pair<long, long> IconSize(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::pair<long, long> size{0, 0};
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 2, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data != nullptr) {
    if (items == 2) {
      const long* values = reinterpret_cast<const long*>(data);
      size = {values[0], values[1]};
    }
    XFree(data);
  }
  return size;
}

// The window's environment on an X display: the dummy audio driver keeps an audio thread running
// while a tone plays, as a device does; a sanitized build reports leaks at exit, and those of the
// desktop libraries are not ours.
class WindowEnvironment {
 public:
  explicit WindowEnvironment(const std::string& display)
      : env_(Environment({"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy",
                          std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") +
                              QUIZ_SOURCE_DIR "/tests/host/window_lsan.supp"})) {
    for (std::string& e : env_) pointers_.push_back(e.data());
    pointers_.push_back(nullptr);
  }
  WindowEnvironment(const WindowEnvironment&) = delete;
  WindowEnvironment& operator=(const WindowEnvironment&) = delete;
  char* const* Pointers() const { return pointers_.data(); }

 private:
  std::vector<std::string> env_;
  std::vector<char*> pointers_;
};

// Starts `quiz --window` in `cwd` with standard input from `in` (a FIFO blocks until it is opened
// for writing) and its output and error in files, ended by an alarm if it hangs; its process id.
// It runs in a session of its own: with `terminal` (a pty's slave) as its controlling terminal,
// as a program started from a shell in a terminal; with none (empty), as a program started from
// a desktop.
pid_t StartWindow(const std::string& cwd, const std::string& in, const std::string& out,
                  const std::string& err, const WindowEnvironment& env, unsigned alarm_seconds,
                  const std::string& terminal) {
  const char* controlling = terminal.empty() ? nullptr : terminal.c_str();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (setsid() < 0) _exit(126);
    if (controlling != nullptr) {
      // A session leader's first open of a terminal makes it the controlling one.
      const int tty = open(controlling, O_RDWR);
      if (tty < 0) _exit(126);
      close(tty);
    }
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int fd0 = open(in.c_str(), O_RDONLY);
    const int fd1 = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int fd2 = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd0 < 0 || fd1 < 0 || fd2 < 0) _exit(126);
    dup2(fd0, 0);
    dup2(fd1, 1);
    dup2(fd2, 2);
    alarm(alarm_seconds);
    const char* argv[] = {QUIZ_BINARY, "--window", nullptr};
    execve(argv[0], const_cast<char* const*>(argv), env.Pointers());
    _exit(127);
  }
  return pid;
}

TEST(Window, SlowInputFromAFifoFindsTheTitleAndAQuestionShown) {
  const std::optional<std::string> xvfb_program = FindProgram("Xvfb");
  if (!xvfb_program) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path examples = QUIZ_EXAMPLES;

  // The pictures the core draws for the same input, on the fake host.
  quiz_testing::QuizRun run;
  run.AddTest(ReadFile(examples / "test1"), ReadFile(examples / "test"));
  run.host.SetSlowInput({{1 * kSecond, "\r"}, {2 * kSecond, "\r"}}, 3 * kSecond);
  std::vector<console::Pixels> before_input;
  run.host.before_input = [&] { before_input.push_back(run.host.Presented()); };
  std::optional<console::Pixels> question;
  run.watch.on_question = [&](const quiz::AskedQuestion&) {
    if (!question) question = run.console->screen().pixels();
  };
  ASSERT_EQ(run.Run(), 0);
  ASSERT_EQ(before_input.size(), 2u);
  ASSERT_TRUE(question);

  Xvfb xvfb(*xvfb_program);
  ASSERT_FALSE(xvfb.name().empty()) << "Xvfb did not start";
  const testing_support::TempDir temp("window");
  const fs::path& dir = temp.path();
  const std::string fifo = dir / "in", out = dir / "out", err = dir / "err";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const WindowEnvironment env(xvfb.name());
  const Pty pty;
  ASSERT_FALSE(pty.slave().empty()) << "no pseudo-terminal";
  const pid_t pid = StartWindow(examples, fifo, out, err, env, 60, pty.slave());
  ASSERT_GT(pid, 0);
  const int input = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(input, 0);
  Display* display = OpenDisplay(xvfb.name());
  ASSERT_NE(display, nullptr);

  // Nothing has been written yet: the title is there all the same.
  std::optional<Shot> shot = AwaitPicture(display, before_input[0], "the title");
  EXPECT_EQ(Differences(shot, before_input[0]), 0) << "the title screen";
  if (shot) {
    // Scale 2 is the largest whole scale of 640 x 480 that fits 1280 x 1024.
    EXPECT_EQ(shot->width, 1280);
    EXPECT_EQ(shot->height, 960);
    EXPECT_EQ(Utf8Property(display, shot->window, "_NET_WM_NAME"), "quiz");
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, shot->window, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, console::kScreenWidth);
    EXPECT_EQ(hints.min_height, console::kScreenHeight);
    EXPECT_EQ(IconSize(display, shot->window), (std::pair<long, long>{64, 64}));
  }

  ASSERT_EQ(write(input, "\r", 1), 1);
  shot = AwaitPicture(display, before_input[1], "the test prompt");
  EXPECT_EQ(Differences(shot, before_input[1]), 0) << "the test prompt";
  ASSERT_EQ(write(input, "\r", 1), 1);
  shot = AwaitPicture(display, *question, "the first question");
  EXPECT_EQ(Differences(shot, *question), 0) << "the first question";
  if (shot) {
    EXPECT_EQ(Utf8Property(display, shot->window, "_NET_WM_NAME"), "quiz \u2014 test");
  }

  // The end of the input at the answer wait is the program's normal end.
  close(input);
  EXPECT_EQ(AwaitEnd(pid), 0);
  XCloseDisplay(display);
  EXPECT_EQ(ReadFile(out), "");
  EXPECT_EQ(ReadFile(err), "");
}

// The first mapped top-level window of the picture's proportions, or 0.
Window FindQuizWindow(Display* display) {
  Window root = 0, parent = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
        a.width % console::kScreenWidth == 0 && a.width > 0) {
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// What a window manager sends when the window's close button is pressed.
void CloseWindow(Display* display, Window window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &e);
  XFlush(display);
}

// Keys typed into the window, pressed and let go, all sent at once: they reach the program in one
// read of the display connection, and each must be taken although only the first woke it.
// With `held` (a modifier such as Control_L), that key is pressed before them and let go after.
void TypeInWindow(Display* display, Window window, const std::vector<KeySym>& keys,
                  KeySym held = NoSymbol) {
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  const auto send = [&](KeySym key, int type) {
    XEvent e{};
    e.xkey.type = type;
    e.xkey.display = display;
    e.xkey.window = window;
    e.xkey.root = DefaultRootWindow(display);
    e.xkey.time = CurrentTime;
    e.xkey.same_screen = True;
    e.xkey.state = held == XK_Control_L ? ControlMask : 0;
    e.xkey.keycode = XKeysymToKeycode(display, key);
    XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
  };
  if (held != NoSymbol) send(held, KeyPress);
  for (KeySym key : keys) {
    send(key, KeyPress);
    send(key, KeyRelease);
  }
  if (held != NoSymbol) send(held, KeyRelease);
  XFlush(display);
}

// Where the program's report goes. From a desktop (no controlling terminal) with its output in
// the session's log file, the window is the console: the report shows in it with the key prompt,
// and its line goes to standard error once the window has gone. From a terminal the same output
// file is output that a person redirected: the report goes there and the window closes at once.
struct ReportCase {
  const char* name;
  bool from_terminal;
  bool mistyped_name;  // a test name that is not there; else Ctrl+Pause at the title
};

class WindowReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(WindowReport, ShowsWhereThePersonLooks) {
  const ReportCase& row = GetParam();
  const std::optional<std::string> xvfb_program = FindProgram("Xvfb");
  if (!xvfb_program) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path examples = QUIZ_EXAMPLES;
  const std::string report = row.mistyped_name ? storage::FailureReport(console::kFileNotFound, 60)
                                               : std::string("*Break*");

  // The pictures the core draws for the same keys, the window being the console: the title,
  // the test prompt, and the last one, the report with the key prompt.
  quiz_testing::QuizRun run;
  run.AddTest(ReadFile(examples / "test1"), ReadFile(examples / "test"));
  std::vector<console::Pixels> pictures;
  run.host.on_change = [&](const console::Screen& screen) { pictures.push_back(screen.pixels()); };
  if (row.mistyped_name) {
    run.host.TypeWhenIdle("\r");
    run.host.TypeWhenIdle("nosuch\r");
  } else {
    run.host.PressWhenIdle(console::KeyEvent::Break());
  }
  // The run stops where the key prompt waits for its key.
  EXPECT_THROW(run.Run(), testing_support::FakeHost::Exhausted);
  ASSERT_GE(pictures.size(), row.mistyped_name ? 3u : 2u);

  Xvfb xvfb(*xvfb_program);
  ASSERT_FALSE(xvfb.name().empty()) << "Xvfb did not start";
  const testing_support::TempDir temp("window-report");
  const fs::path& dir = temp.path();
  const std::string out = dir / "session-log", err = dir / "err";
  const WindowEnvironment env(xvfb.name());
  const Pty pty;
  ASSERT_FALSE(pty.slave().empty()) << "no pseudo-terminal";
  const pid_t pid = StartWindow(examples, "/dev/null", out, err, env, 60,
                                row.from_terminal ? pty.slave() : std::string());
  ASSERT_GT(pid, 0);
  Display* display = OpenDisplay(xvfb.name());
  ASSERT_NE(display, nullptr);

  std::optional<Shot> shot = AwaitPicture(display, pictures[0], "the title");
  ASSERT_EQ(Differences(shot, pictures[0]), 0) << "the title";
  if (row.mistyped_name) {
    TypeInWindow(display, shot->window, {XK_Return});
    shot = AwaitPicture(display, pictures[1], "the test prompt");
    ASSERT_EQ(Differences(shot, pictures[1]), 0) << "the test prompt";
    TypeInWindow(display, shot->window, {XK_n, XK_o, XK_s, XK_u, XK_c, XK_h, XK_Return});
  } else {
    TypeInWindow(display, shot->window, {XK_Pause}, XK_Control_L);
  }
  const Window window = shot->window;
  if (row.from_terminal) {
    EXPECT_EQ(AwaitEnd(pid), 0) << "the window closes at once";
    EXPECT_EQ(ReadFile(out), report);
    EXPECT_EQ(ReadFile(err), "");
  } else {
    shot = AwaitPicture(display, pictures.back(), "the report and the key prompt");
    EXPECT_EQ(Differences(shot, pictures.back()), 0) << "the report and the key prompt";
    ASSERT_TRUE(WaitFor("the key prompt to wait for a key",
                        [&] { return testing_support::AwaitsInput(pid); }));
    TypeInWindow(display, window, {XK_space});
    EXPECT_EQ(AwaitEnd(pid), 0);
    EXPECT_EQ(ReadFile(out), "");
    const std::string line = ReadFile(err);
    EXPECT_NE(line.find(row.mistyped_name ? "File not found in line 60" : "*Break*"),
              std::string::npos)
        << line;
  }
  XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Origins, WindowReport,
                         ::testing::Values(ReportCase{"DesktopMistypedName", false, true},
                                           ReportCase{"DesktopCtrlPause", false, false},
                                           ReportCase{"TerminalMistypedName", true, true}),
                         [](const ::testing::TestParamInfo<ReportCase>& info) {
                           return std::string(info.param.name);
                         });

enum class WayOut {
  kQuitWord,
  kCloseWindow,
  kTerminate,
  kToneThenInputEnds,
  kToneThenTerminate,
  kKeysInTheWindow
};
constexpr const char* kWayNames[] = {"quit word",
                                     "closing the window",
                                     "SIGTERM",
                                     "end of input during a tone",
                                     "SIGTERM during a tone",
                                     "quit word typed in the window"};

struct SessionEnd {
  int status = -1;  // the exit status; 1000 + signal when ended by one, -1 when it hung
  std::string error;
};

SessionEnd RunSession(Display* display, WayOut way, const fs::path& dir,
                      const WindowEnvironment& env) {
  const std::string fifo = dir / "in", out = dir / "out", err = dir / "err";
  fs::remove(fifo);
  // Without input from a file the window's keys are the program's.
  const bool fed = way != WayOut::kCloseWindow && way != WayOut::kKeysInTheWindow;
  if (fed && mkfifo(fifo.c_str(), 0600) != 0) return {};
  // Started from a terminal, output into a file takes the break report, which a closing window
  // would write to standard error as well.
  const Pty pty;
  const pid_t pid =
      StartWindow(QUIZ_EXAMPLES, fed ? fifo : "/dev/null", out, err, env, 30, pty.slave());
  if (pid < 0) return {};
  const int input = fed ? open(fifo.c_str(), O_WRONLY) : -1;
  // Slowly, a byte at a time, as a person types.
  const auto type = [&](std::string_view bytes) {
    for (char c : bytes) {
      [[maybe_unused]] const ssize_t n = write(input, &c, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  // The window is shown and the program waits in it for what comes next.
  Window window = 0;
  const bool waiting = WaitFor("the window shown and the program waiting for a key", [&] {
    window = window != 0 ? window : FindQuizWindow(display);
    return window != 0 && testing_support::AwaitsInput(pid);
  });
  if (!waiting) ADD_FAILURE() << "no window, or the program never waited in it";
  switch (way) {
    case WayOut::kQuitWord:
      type("q\r");
      break;
    case WayOut::kCloseWindow:
      if (window != 0) CloseWindow(display, window);
      break;
    case WayOut::kKeysInTheWindow:
      if (window != 0) TypeInWindow(display, window, {XK_q, XK_Return});
      break;
    case WayOut::kTerminate:
      type("\r");
      kill(pid, SIGTERM);
      break;
    case WayOut::kToneThenInputEnds:
    case WayOut::kToneThenTerminate:
      type("\r\r");
      if (!WaitFor("the first question to wait for its answer",
                   [&] { return testing_support::AwaitsInput(pid); })) {
        ADD_FAILURE() << "the question never waited";
      }
      type("1");  // right or wrong, the answer sounds
      if (way == WayOut::kToneThenTerminate) kill(pid, SIGTERM);
      break;
  }
  // The stops come with the input still open, so that they and not its end finish the program.
  const bool stopped = way == WayOut::kTerminate || way == WayOut::kToneThenTerminate;
  if (input >= 0 && !stopped) close(input);
  SessionEnd end;
  end.status = AwaitEnd(pid);
  if (input >= 0 && stopped) close(input);
  end.error = ReadFile(err);
  return end;
}

TEST(Window, EveryWayOutEndsWithStatusZeroAndNothingOnStandardError) {
  const std::optional<std::string> xvfb_program = FindProgram("Xvfb");
  if (!xvfb_program) GTEST_SKIP() << "Xvfb is not installed";
  const char* wanted = std::getenv("QUIZ_WINDOW_SESSIONS");
  const int sessions = wanted != nullptr && std::atoi(wanted) > 0 ? std::atoi(wanted) : 12;
  Xvfb xvfb(*xvfb_program);
  ASSERT_FALSE(xvfb.name().empty()) << "Xvfb did not start";
  Display* display = OpenDisplay(xvfb.name());
  ASSERT_NE(display, nullptr);
  const testing_support::TempDir temp("window-stress");
  const fs::path& dir = temp.path();
  const WindowEnvironment env(xvfb.name());

  constexpr int kWays = 6;
  int per_way[kWays] = {};
  std::map<int, int> statuses;
  int with_errors = 0;
  for (int i = 0; i < sessions; ++i) {
    const auto way = static_cast<WayOut>(i % kWays);
    const SessionEnd end = RunSession(display, way, dir, env);
    ++per_way[i % kWays];
    ++statuses[end.status];
    EXPECT_EQ(end.status, 0) << "session " << i << ", " << kWayNames[i % kWays];
    if (!end.error.empty()) {
      ++with_errors;
      ADD_FAILURE() << "session " << i << ", " << kWayNames[i % kWays] << ": " << end.error;
    }
  }
  std::cout << sessions << " window sessions;";
  for (int w = 0; w < kWays; ++w) std::cout << " " << kWayNames[w] << " " << per_way[w] << ";";
  std::cout << " statuses";
  for (const auto& [status, count] : statuses) std::cout << " " << status << " x" << count;
  std::cout << "; standard error not empty: " << with_errors << "\n";
  XCloseDisplay(display);
}

}  // namespace

#else

TEST(Window, SlowInputFromAFifoFindsTheTitleAndAQuestionShown) {
  GTEST_SKIP() << "built without the window or without Xlib";
}
TEST(Window, EveryWayOutEndsWithStatusZeroAndNothingOnStandardError) {
  GTEST_SKIP() << "built without the window or without Xlib";
}
TEST(WindowReport, ShowsWhereThePersonLooks) {
  GTEST_SKIP() << "built without the window or without Xlib";
}

#endif
