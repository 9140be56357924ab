// The terminal back end: raw mode, the alternate screen, frames built from the pixels.
#include "host/terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "console/cp866.h"
#include "console/font.h"
#include "console/screen.h"
#include "host/terminal_decoder.h"

namespace host {

namespace {

using console::Nanos;

volatile sig_atomic_t g_signal_pipe = -1;

void OnSignal(int) {
  const char b = 1;
  if (g_signal_pipe >= 0) {
    [[maybe_unused]] ssize_t n = write(g_signal_pipe, &b, 1);
  }
}

void WriteAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// What one cell shows: a glyph in a colour, or the box-drawing character of the lines in it.
struct CellView {
  char32_t character = U' ';
  int colour = 0;
  bool operator==(const CellView&) const = default;
};

class CellReader {
 public:
  CellReader() {
    for (int b = 255; b >= 0; --b) glyphs_[Key(console::kFont[b])] = static_cast<std::uint8_t>(b);
  }

  CellView Read(const console::Pixels& px, int row, int column) const {
    const int x0 = (column - 1) * 8, y0 = (row - 1) * 16;
    std::array<std::uint8_t, 16> bits{};
    int colour = 0;
    bool mixed = false;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const std::uint8_t c = px[(y0 + y) * console::kScreenWidth + x0 + x];
        if (c == 0) continue;
        if (colour == 0) colour = c;
        if (c != colour) mixed = true;
        bits[y] |= static_cast<std::uint8_t>(0x80 >> x);
      }
    }
    if (colour == 0) return {};
    if (!mixed) {
      auto it = glyphs_.find(Key(bits));
      if (it != glyphs_.end()) return {console::GlyphCodePoint(it->second), colour};
    }
    // Lines: full rows or columns of one colour. Text under them still wins when it is found.
    int hline = -1, vline = -1, line_colour = 0;
    for (int y = 0; y < 16; ++y) {
      if (bits[y] == 0xFF && Uniform(px, x0, y0 + y, 1, 0)) {
        hline = y;
        line_colour = px[(y0 + y) * console::kScreenWidth + x0];
      }
    }
    for (int x = 0; x < 8; ++x) {
      bool full = true;
      for (int y = 0; y < 16 && full; ++y) full = bits[y] & (0x80 >> x);
      if (full && Uniform(px, x0 + x, y0, 0, 1)) {
        vline = x;
        line_colour = px[y0 * console::kScreenWidth + x0 + x];
      }
    }
    std::array<std::uint8_t, 16> text = bits;
    if (hline >= 0) text[hline] = 0;
    if (vline >= 0) {
      for (auto& r : text) r &= static_cast<std::uint8_t>(~(0x80 >> vline));
    }
    auto it = glyphs_.find(Key(text));
    if (it != glyphs_.end() && it->second != 0 && it->second != ' ') {
      return {console::GlyphCodePoint(it->second), colour};
    }
    if (hline >= 0 && vline >= 0) return {U'┼', line_colour};
    if (hline >= 0) return {U'─', line_colour};
    if (vline >= 0) return {U'│', line_colour};
    return {U'▒', colour};
  }

 private:
  static std::string Key(const std::uint8_t (&rows)[16]) {
    return std::string(reinterpret_cast<const char*>(rows), 16);
  }
  static std::string Key(const std::array<std::uint8_t, 16>& rows) {
    return std::string(reinterpret_cast<const char*>(rows.data()), 16);
  }
  // Whether the run of 8 (across) or 16 (down) pixels from (x, y) has one colour.
  static bool Uniform(const console::Pixels& px, int x, int y, int dx, int dy) {
    const std::uint8_t c = px[y * console::kScreenWidth + x];
    const int n = dx ? 8 : 16;
    for (int i = 0; i < n; ++i) {
      if (px[(y + i * dy) * console::kScreenWidth + x + i * dx] != c) return false;
    }
    return true;
  }
  std::unordered_map<std::string, std::uint8_t> glyphs_;
};

std::string Utf8(char32_t c) {
  return console::ToUtf8(std::string(1, static_cast<char>(console::FromCodePoint(c))), true);
}

class TerminalHost : public console::Host {
 public:
  TerminalHost() {
    if (pipe(signal_pipe_) == 0) g_signal_pipe = signal_pipe_[1];
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
  }
  ~TerminalHost() override {
    CloseScreen();
    g_signal_pipe = -1;
  }

  Nanos Now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  void WaitUntil(Nanos deadline) override {
    for (;;) {
      Present();
      if (Events().Signalled()) return;
      Nanos now = Now();
      Nanos until = deadline;
      if (decoder_.Deadline() != 0 && decoder_.Deadline() < until) until = decoder_.Deadline();
      int timeout_ms = 0;
      if (until > now) {
        const Nanos ms = (until - now + 999'999) / 1'000'000;
        timeout_ms = ms > 1'000'000 ? 1'000'000 : static_cast<int>(ms);
      }
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe_[0], POLLIN, 0}};
      const int n = poll(fds, 2, timeout_ms);
      now = Now();
      if (n > 0 && (fds[1].revents & POLLIN)) {
        char buf[16];
        [[maybe_unused]] ssize_t r = read(signal_pipe_[0], buf, sizeof buf);
        Events().Push(console::KeyEvent::Break());
      }
      if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP))) {
        char buf[256];
        const ssize_t r = read(STDIN_FILENO, buf, sizeof buf);
        if (r > 0) {
          for (const auto& e :
               decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(r)), now)) {
            Events().Push(e);
          }
        } else if (r == 0) {
          Events().Push(console::KeyEvent::Break());  // the terminal went away
        }
      }
      for (const auto& e : decoder_.Expire(now)) Events().Push(e);
      if (Events().Signalled() || now >= deadline) {
        Present();
        return;
      }
    }
  }

  bool OpenScreen(const console::Pixels& pixels) override {
    pixels_ = &pixels;
    if (open_) return true;
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return false;
    termios raw = saved_;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    open_ = true;
    shown_.fill(CellView{U'\0', -1});
    WriteAll(STDOUT_FILENO, "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J");
    dirty_ = true;
    return true;
  }

  void CloseScreen() override {
    if (!open_) return;
    Present();
    WriteAll(STDOUT_FILENO, "\x1b[0m\x1b[?25h\x1b[?1049l");
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    open_ = false;
  }

  void FrameChanged() override { dirty_ = true; }
  void ScheduleTone(double, Nanos, Nanos) override {}
  void SilenceTones(Nanos) override {}
  void Bell() override { WriteAll(STDOUT_FILENO, "\a"); }
  bool InputIsConsole() override { return true; }
  bool OutputIsConsole() override { return true; }
  int ReadInputByte() override { return -1; }
  void WriteOutput(std::string_view bytes) override { WriteAll(STDOUT_FILENO, std::string(bytes)); }
  void WriteError(std::string_view bytes) override { WriteAll(STDERR_FILENO, std::string(bytes)); }

 private:
  // Builds the changed cells into one string and writes it once.
  void Present() {
    if (!open_ || !dirty_ || pixels_ == nullptr) return;
    dirty_ = false;
    std::string frame;
    int colour = -1;
    for (int row = 1; row <= console::kRows; ++row) {
      int next_column = -1;
      for (int column = 1; column <= console::kColumns; ++column) {
        const CellView cell = reader_.Read(*pixels_, row, column);
        CellView& old = shown_[(row - 1) * console::kColumns + column - 1];
        if (cell == old) continue;
        old = cell;
        if (next_column != column) {
          frame += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
        }
        if (cell.colour != colour && cell.character != U' ') {
          const console::Rgb& rgb = console::kPalette[cell.colour];
          frame += "\x1b[38;2;" + std::to_string(rgb.r) + ";" + std::to_string(rgb.g) + ";" +
                   std::to_string(rgb.b) + "m";
          colour = cell.colour;
        }
        frame += Utf8(cell.character);
        next_column = column + 1;
      }
    }
    if (!frame.empty()) WriteAll(STDOUT_FILENO, "\x1b[48;2;0;0;0m" + frame);
  }

  const console::Pixels* pixels_ = nullptr;
  CellReader reader_;
  TerminalDecoder decoder_;
  std::array<CellView, console::kColumns * console::kRows> shown_{};
  termios saved_{};
  int signal_pipe_[2] = {-1, -1};
  bool open_ = false;
  bool dirty_ = false;
};

}  // namespace

std::unique_ptr<console::Host> MakeTerminalHost() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  return std::make_unique<TerminalHost>();
}

}  // namespace host
