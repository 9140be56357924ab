// The terminal back end: raw mode, the alternate screen, frames built from the pixels.
#include "host/terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "console/cp866.h"
#include "console/font.h"
#include "console/screen.h"
#include "host/fd_io.h"
#include "host/steady_clock.h"
#include "host/stop_signal.h"
#include "host/terminal_decoder.h"

namespace host {

namespace {

using console::Nanos;

// The write end of the host's pipe, or -1 while no host wants signals. The handler can reach only
// globals, hence its place outside the class.
volatile sig_atomic_t g_signal_pipe = -1;

// Does no more than write, which is allowed in a signal handler. The byte stays in the pipe, so a
// signal that comes just before poll still wakes it.
void OnSignal(int) {
  const char b = 1;
  if (g_signal_pipe >= 0) {
    [[maybe_unused]] ssize_t n = write(g_signal_pipe, &b, 1);
  }
}

// What one cell shows: a glyph in a colour, or the box-drawing character of the lines in it.
// Where the font draws a Latin and a Cyrillic letter alike, `other` holds the Cyrillic one.
struct CellView {
  char32_t character = U' ';
  int colour = 0;
  char32_t other = 0;
  bool operator==(const CellView&) const = default;
};

// Reads cells back from the pixels: a glyph of one colour on colour 0, and lines drawn across.
class CellReader {
 public:
  // Maps each glyph's 16 rows to its code. Going down from 255, a code below 0x80 meets the upper
  // one with the same rows already stored and takes its place, keeping it as `cyrillic`: if 0x80
  // and 0x41 are drawn alike, the entry ends as {0x41, 0x80}. Among equal codes below 0x80 the
  // lowest wins.
  CellReader() {
    for (int b = 255; b >= 0; --b) {
      const std::string key = Key(console::kFont[b]);
      auto [it, fresh] = glyphs_.emplace(key, Glyph{static_cast<std::uint8_t>(b), 0});
      if (!fresh && b < 0x80 && it->second.byte >= 0x80) {
        it->second = Glyph{static_cast<std::uint8_t>(b), it->second.byte};  // Latin first
      } else if (!fresh && b < 0x80) {
        it->second.byte = static_cast<std::uint8_t>(b);
      }
    }
  }

  // Row and column count from 1, so row 2, column 3 starts at pixel (16, 16). The tries go from
  // the surest to the vaguest: the whole cell as a glyph, what is left as a glyph once the lines
  // are taken out, the lines as a box character, and last a shade.
  CellView Read(const console::Pixels& px, int row, int column) const {
    const int x0 = (column - 1) * 8, y0 = (row - 1) * 16;
    std::array<std::uint8_t, 16> bits{};
    int colour = 0;
    bool mixed = false;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const std::uint8_t c = At(px, x0 + x, y0 + y);
        if (c == 0) continue;
        if (colour == 0) colour = c;
        if (c != colour) mixed = true;
        bits[y] |= static_cast<std::uint8_t>(0x80 >> x);
      }
    }
    if (colour == 0) return {};
    // A glyph has a single colour, so a cell of several colours goes straight to the search for
    // lines.
    if (!mixed) {
      if (const Glyph* g = Find(bits)) return View(*g, colour);
    }
    // Lines: runs across the cell or reaching into the next one. Text under them still wins.
    bool up = false, down = false, left = false, right = false;
    // Rows and columns taken for lines are cleared from `text`, while `bits` stays whole so that
    // crossing lines are both found.
    int line_colour = 0;
    std::array<std::uint8_t, 16> text = bits;
    for (int y = 0; y < 16; ++y) {
      const bool l = bits[y] & 0x80, r = bits[y] & 0x01;
      // The bound on x0 matters: in the flat pixel array, the pixel before x 0 is the end of the
      // row above.
      const bool into_left = l && x0 > 0 && At(px, x0 - 1, y0 + y) == At(px, x0, y0 + y);
      const bool into_right =
          r && x0 + 8 < console::kScreenWidth && At(px, x0 + 8, y0 + y) == At(px, x0 + 7, y0 + y);
      // A row is part of a line when it is full, or when at least 3 pixels run to an edge and go
      // on in the same colour next door. 0xE0 joined to the left counts; 0xC0, a run of 2, does
      // not.
      if (bits[y] == 0xFF || (into_left && Run(bits[y], true) >= 3) ||
          (into_right && Run(bits[y], false) >= 3)) {
        left |= into_left || bits[y] == 0xFF;
        right |= into_right || bits[y] == 0xFF;
        // A full row that goes on to one side only is the end of a line and keeps just that arm.
        // One that joins neither side keeps both and becomes '─'.
        if (bits[y] == 0xFF && !into_left && into_right) left = false;
        if (bits[y] == 0xFF && into_left && !into_right) right = false;
        line_colour = At(px, x0 + (l ? 0 : 7), y0 + y);
        text[y] = 0;
      }
    }
    // The same for columns, looking only at the topmost run of each: it must leave the cell and be
    // at least 4 pixels long, or fill all 16.
    for (int x = 0; x < 8; ++x) {
      const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> x);
      int first = -1, last = -1;
      for (int y = 0; y < 16; ++y) {
        if (bits[y] & mask) {
          if (first < 0) first = y;
          last = y;
        } else if (first >= 0) {
          break;
        }
      }
      if (first < 0) continue;
      const bool into_up = first == 0 && y0 > 0 && At(px, x0 + x, y0 - 1) == At(px, x0 + x, y0);
      const bool into_down = last == 15 && y0 + 16 < console::kScreenHeight &&
                             At(px, x0 + x, y0 + 16) == At(px, x0 + x, y0 + 15);
      if (last - first + 1 >= 4 && (into_up || into_down || last - first == 15)) {
        up |= into_up;
        down |= into_down;
        line_colour = At(px, x0 + x, y0 + first);
        for (int y = first; y <= last; ++y) text[y] &= static_cast<std::uint8_t>(~mask);
      }
    }
    // Codes 0 and space are passed over, so that a cell with nothing left but its lines goes on to
    // the box characters.
    if (const Glyph* g = Find(text); g != nullptr && g->byte != 0 && g->byte != ' ') {
      return View(*g, colour);
    }
    if (up || down || left || right) return {BoxCharacter(up, down, left, right), line_colour};
    return {U'▒', colour};
  }

 private:
  struct Glyph {
    std::uint8_t byte;
    std::uint8_t cyrillic;  // the Cyrillic letter drawn alike, or 0
  };

  static std::uint8_t At(const console::Pixels& px, int x, int y) {
    return px[y * console::kScreenWidth + x];
  }
  // The length of the run of set pixels from the left (or right) edge of a row of 8.
  static int Run(std::uint8_t row, bool from_left) {
    int n = 0;
    for (int i = 0; i < 8; ++i) {
      if (!(row & (from_left ? 0x80 >> i : 1 << i))) break;
      ++n;
    }
    return n;
  }
  // A single arm is drawn as a whole line, since only its direction counts: left alone gives '─'.
  // After the first two tests there is at least one arm in each direction; up, down and left give
  // '┤'.
  static char32_t BoxCharacter(bool up, bool down, bool left, bool right) {
    const bool h = left || right, v = up || down;
    if (h && !v) return U'─';
    if (v && !h) return U'│';
    if (up && down) return left && right ? U'┼' : left ? U'┤' : U'├';
    if (left && right) return up ? U'┴' : U'┬';
    if (down) return left ? U'┐' : U'┌';
    return left ? U'┘' : U'└';
  }
  static CellView View(const Glyph& g, int colour) {
    return {console::GlyphCodePoint(g.byte), colour,
            g.cyrillic ? console::GlyphCodePoint(g.cyrillic) : 0};
  }
  // The length is given because rows may be zero, and a plain C string would end at the first of
  // them. Find has to build its key in the same way.
  static std::string Key(const std::uint8_t (&rows)[16]) {
    return std::string(reinterpret_cast<const char*>(rows), 16);
  }
  const Glyph* Find(const std::array<std::uint8_t, 16>& rows) const {
    auto it = glyphs_.find(std::string(reinterpret_cast<const char*>(rows.data()), 16));
    return it == glyphs_.end() ? nullptr : &it->second;
  }
  std::unordered_map<std::string, Glyph> glyphs_;
};

bool IsCyrillic(char32_t c) {
  return c >= 0x400 && c <= 0x4FF;
}
bool IsLetter(char32_t c) {
  return IsCyrillic(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Letters the font draws alike take the script of their word: Cyrillic when the word holds a
// letter that can only be Cyrillic.
void ResolveScripts(CellView* row, int columns) {
  // Each run of letters is a word. If 'Л' stands among letters read as Latin 'C' and 'O', the word
  // is Cyrillic and those letters change to their lookalikes; a word made only of lookalikes stays
  // Latin.
  int start = 0;
  while (start < columns) {
    if (!IsLetter(row[start].character)) {
      ++start;
      continue;
    }
    int end = start;
    bool cyrillic = false;
    while (end < columns && IsLetter(row[end].character)) {
      if (IsCyrillic(row[end].character) && row[end].other == 0) cyrillic = true;
      ++end;
    }
    if (cyrillic) {
      for (int i = start; i < end; ++i) {
        // `other` may be 0 or an upper code that is no letter, and then the character stays.
        if (IsCyrillic(row[i].other)) row[i].character = row[i].other;
      }
    }
    start = end;
  }
}

std::string Utf8(char32_t c) {
  return console::ToUtf8(std::string(1, static_cast<char>(console::FromCodePoint(c))), true);
}

// Signals and keys meet in WaitUntil: the handler's byte and the terminal's bytes both wake its
// poll and become events. Drawing is put off: FrameChanged only marks the frame, and the next
// Present compares it with what the terminal shows.
class TerminalHost final : public console::Host {
 public:
  TerminalHost() {
    // Comes before the handlers are installed, so that the first signal already finds the pipe.
    if (pipe(signal_pipe_) == 0) g_signal_pipe = signal_pipe_[1];
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
  }
  ~TerminalHost() override {
    CloseScreen();
    // The handler stays installed after this, but with -1 it writes nothing.
    g_signal_pipe = -1;
  }

  Nanos Now() override { return SteadyNow(); }

  void WaitUntil(Nanos deadline) override {
    // The wait ends once the count differs from this one or the deadline is reached. A deadline
    // already past still gets one poll without waiting, so pending keys are taken in.
    const std::uint64_t generation = Events().Generation();
    for (;;) {
      Present();
      Nanos now = Now();
      Nanos until = deadline;
      // The decoder's deadline, 0 for none, cuts the sleep short so that Expire gets its turn in
      // time.
      if (decoder_.Deadline() != 0 && decoder_.Deadline() < until) until = decoder_.Deadline();
      int timeout_ms = 0;
      if (until > now) {
        // Rounded up: with 1 ns left the timeout is 1 ms, where rounding down would give 0 and
        // keep the loop spinning until the deadline. The cap on the next line keeps the value
        // within an int; a longer wait just goes round again.
        const Nanos ms = (until - now + 999'999) / 1'000'000;
        timeout_ms = ms > 1'000'000 ? 1'000'000 : static_cast<int>(ms);
      }
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe_[0], POLLIN, 0}};
      const int n = poll(fds, 2, timeout_ms);
      now = Now();
      if (n > 0 && (fds[1].revents & POLLIN)) {
        char buf[16];
        [[maybe_unused]] ssize_t r = read(signal_pipe_[0], buf, sizeof buf);
        // All three signals send the same byte, and only the stop flag tells a request to stop
        // from Ctrl+Break. Up to 16 waiting bytes are read at once and make one event.
        if (StopSignalled()) {
          Events().RequestStop();
        } else {
          Events().Push(console::KeyEvent::Break());
        }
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
      if (Events().Generation() != generation || now >= deadline) {
        Present();
        return;
      }
    }
  }

  bool OpenScreen(const console::Pixels& pixels) override {
    // Only the address is kept, so the pixels must outlive their use by Present. A call while the
    // screen is open changes just this pointer.
    pixels_ = &pixels;
    if (open_) return true;
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return false;
    termios raw = saved_;
    // Raw mode also turns off the terminal's signal keys, so Ctrl+C comes to the decoder as a
    // byte.
    cfmakeraw(&raw);
    // With both values 0 a read returns at once, even with nothing to give.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    open_ = true;
    // No cell read from the pixels has colour -1, so the first frame draws every cell.
    shown_.fill(CellView{U'\0', -1, 0});
    WriteAll(STDOUT_FILENO, "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J");
    dirty_ = true;
    return true;
  }

  void CloseScreen() override {
    if (!open_) return;
    // Has to run before open_ is cleared, since Present does nothing on a closed screen.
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
  void WriteOutput(std::string_view bytes) override { WriteAll(STDOUT_FILENO, bytes); }
  void WriteError(std::string_view bytes) override { WriteAll(STDERR_FILENO, bytes); }

 private:
  // Builds the changed cells into one string and writes it once.
  void Present() {
    if (!open_ || !dirty_ || pixels_ == nullptr) return;
    dirty_ = false;
    std::string frame;
    int colour = -1;
    for (int row = 1; row <= console::kRows; ++row) {
      // The column where the cursor stands after the last cell written. Neighbouring changed cells
      // need no cursor move; the first one in each row does.
      int next_column = -1;
      std::array<CellView, console::kColumns> cells;
      for (int column = 1; column <= console::kColumns; ++column) {
        cells[column - 1] = reader_.Read(*pixels_, row, column);
      }
      // Done before the comparison, because one changed letter can turn the script of its whole
      // word and so change cells whose pixels did not.
      ResolveScripts(cells.data(), console::kColumns);
      for (int column = 1; column <= console::kColumns; ++column) {
        const CellView cell = cells[column - 1];
        CellView& old = shown_[(row - 1) * console::kColumns + column - 1];
        if (cell == old) continue;
        old = cell;
        if (next_column != column) {
          frame += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
        }
        // A space shows no foreground colour, so it neither sends one nor changes the one
        // remembered.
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
    // The background is set explicitly because the reset in OpenScreen leaves the terminal's own
    // default, which need not be black.
    if (!frame.empty()) WriteAll(STDOUT_FILENO, "\x1b[48;2;0;0;0m" + frame);
  }

  const console::Pixels* pixels_ = nullptr;
  CellReader reader_;
  TerminalDecoder decoder_;
  std::array<CellView, console::kColumns * console::kRows> shown_{};
  // The mode found by OpenScreen, meaningful only while open_ is true; CloseScreen puts it back.
  termios saved_{};
  int signal_pipe_[2] = {-1, -1};
  bool open_ = false;
  bool dirty_ = false;
};

}  // namespace

std::unique_ptr<console::Host> MakeTerminalHost() {
  // Both are needed: keys and the terminal mode go through standard input, frames through standard
  // output.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  return std::make_unique<TerminalHost>();
}

}  // namespace host
