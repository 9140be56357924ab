// The browser test's expected pictures: runs the whole program in-process on a scripted host and
// prints, as JSON, the core's own screen each time the program comes to rest after a step of
// keys (a wait that only a key can end). The page, given the same keys, must show these pixels.
//
//   quiz_web_frames DIR STEP...
// DIR holds the test files (every file in it is read), or is "-" for none.
// Each STEP is a comma-separated list of keys: cN the character with code N, eN the extended
// code N, b Ctrl+Break, "wrong" a digit 1-3 that is not the right answer of the question waiting
// and "right" the right one. The first rest (the title screen) comes before any step; output:
//   {"frames": [{"keys": ["c13", ...], "frame": "<base64 of 640 x 480 colour numbers>",
//                "rows": ["<row 1 as UTF-8>", ... 30 rows], "question": true|false}, ...],
// where "question" tells the rest at a question, whose screen is still as it appeared.
//    "ended": true|false}
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "console/host.h"
#include "quiz/program.h"
#include "storage/memory_file_system.h"

namespace {

using console::KeyEvent;
using console::Nanos;

std::string Base64(const console::Pixels& pixels) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    const std::size_t n = pixels.size() - i < 3 ? pixels.size() - i : 3;
    std::uint32_t v = 0;
    for (std::size_t j = 0; j < 3; ++j) v = v << 8 | (j < n ? pixels[i + j] : 0);
    for (std::size_t j = 0; j < 4; ++j) {
      out += j <= n ? kDigits[(v >> (18 - 6 * j)) & 63] : '=';
    }
  }
  return out;
}

// A JSON string of UTF-8 text.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + '"';
}

// The screen's rows as the user reads them: every cell's byte, as its glyph.
std::vector<std::string> Rows(const console::Cells* cells) {
  std::vector<std::string> rows;
  for (int row = 1; row <= console::kRows && cells != nullptr; ++row) {
    std::string bytes;
    for (int column = 1; column <= console::kColumns; ++column) {
      bytes += static_cast<char>((*cells)[console::CellIndex(row, column)].byte);
    }
    rows.push_back(console::ToUtf8(bytes, true));
  }
  return rows;
}

struct Done {};

class ScriptHost final : public console::Host {
 public:
  std::vector<std::vector<std::string>> steps;
  int right = 0;                        // the right answer of the question waiting
  std::optional<console::Cells> asked;  // the screen as the last question appeared
  struct Rest {
    std::vector<std::string> keys;
    console::Pixels frame;
    std::vector<std::string> rows;
    bool question = false;
  };
  std::vector<Rest> rests;

  Nanos Now() override { return now_; }

  void WaitUntil(Nanos deadline) override {
    // Time passes at once: tones and pauses cost nothing here.
    if (deadline != std::numeric_limits<Nanos>::max()) {
      if (deadline > now_) now_ = deadline;
      return;
    }
    // Only a key can end this wait: the program rests, with the step's keys all taken.
    rests.push_back({taken_, pixels_ != nullptr ? *pixels_ : console::Pixels{}, Rows(cells_),
                     asked && cells_ != nullptr && *asked == *cells_});
    if (next_ == steps.size()) throw Done{};
    taken_.clear();
    for (const std::string& token : steps[next_++]) Press(token);
    now_ += 1'000'000;
  }

  void QuestionAppeared() {
    if (cells_ != nullptr) asked = *cells_;
  }

  bool OpenScreen(const console::Pixels& pixels, const console::Cells& cells) override {
    pixels_ = &pixels;
    cells_ = &cells;
    return true;
  }
  void CloseScreen() override {
    pixels_ = nullptr;
    cells_ = nullptr;
  }
  void FrameChanged() override {}
  void ScheduleTone(double, Nanos, Nanos) override {}
  void SilenceTones(Nanos) override {}
  void Bell() override {}
  bool InputIsConsole() override { return true; }
  bool OutputIsConsole() override { return true; }
  void WriteOutput(std::string_view) override {}
  void WriteError(std::string_view) override {}

 private:
  void Press(std::string token) {
    if (token == "wrong") token = "c" + std::to_string('0' + right % 3 + 1);
    if (token == "right") token = "c" + std::to_string('0' + right);
    taken_.push_back(token);
    if (token == "b") {
      Events().Push(KeyEvent::Break());
      return;
    }
    const int code = std::stoi(token.substr(1));
    Events().Push(token[0] == 'e' ? KeyEvent::Extended(static_cast<std::uint8_t>(code))
                                  : KeyEvent::Character(static_cast<std::uint8_t>(code)));
  }

  Nanos now_ = 0;
  const console::Pixels* pixels_ = nullptr;
  const console::Cells* cells_ = nullptr;
  std::size_t next_ = 0;
  std::vector<std::string> taken_;
};

std::vector<std::string> SplitTokens(const std::string& step) {
  std::vector<std::string> tokens;
  std::stringstream in(step);
  std::string token;
  while (std::getline(in, token, ',')) {
    if (!token.empty()) tokens.push_back(token);
  }
  return tokens;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: quiz_web_frames DIR|- STEP...\n", stderr);
    return 2;
  }
  storage::MemoryFileSystem files;
  files.AddDirectory("/tests");
  files.SetCurrentDirectory("/tests");
  if (std::string(argv[1]) != "-") {
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      files.AddFile("/tests/" + entry.path().filename().string(), bytes.str());
    }
  }
  ScriptHost host;
  for (int i = 2; i < argc; ++i) host.steps.push_back(SplitTokens(argv[i]));
  quiz::ObserverCalls watch;
  quiz::ProgramOptions options;
  options.observer = &watch;
  watch.on_question = [&](const quiz::AskedQuestion& q) {
    host.right = static_cast<int>(q.choices.right);
    host.QuestionAppeared();
  };
  bool ended = true;
  try {
    quiz::RunProgram(host, files, options);
  } catch (const Done&) {
    ended = false;
  }
  std::cout << "{\"frames\": [";
  for (std::size_t i = 0; i < host.rests.size(); ++i) {
    std::cout << (i ? ",\n" : "\n") << "{\"keys\": [";
    for (std::size_t k = 0; k < host.rests[i].keys.size(); ++k) {
      std::cout << (k ? ", " : "") << '"' << host.rests[i].keys[k] << '"';
    }
    std::cout << "], \"frame\": \"" << Base64(host.rests[i].frame) << "\", \"rows\": [";
    for (std::size_t r = 0; r < host.rests[i].rows.size(); ++r) {
      std::cout << (r ? ", " : "") << Quoted(host.rests[i].rows[r]);
    }
    std::cout << "], \"question\": " << (host.rests[i].question ? "true" : "false") << "}";
  }
  std::cout << "],\n\"ended\": " << (ended ? "true" : "false") << "}\n";
  return 0;
}
