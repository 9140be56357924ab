// The browser back end: the picture goes to the page's canvas, keys come from its keydown events,
// its on-screen keys and taps (decoded by host/web/web_keys), tones go to Web Audio, and every
// wait of the core is one awaited promise that the next key or the deadline's timer resolves
// (ASYNCIFY suspends the program meanwhile, so a page waiting for a key does nothing at all).
// Whenever the program comes to rest the page is told what the screen says, and at a question what
// the quiz told of it (host/web/page_text), for screen readers and taps. The page's script
// (QuizPage in host/web/page/page.js) keeps the clock, the audio graph, the canvas, the touch keys
// and the folder.
#include "host/web/web.h"

#include <emscripten.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "console/screen.h"
#include "host/web/page_text.h"
#include "host/web/web_keys.h"

namespace {

using console::KeyEvent;
using console::Nanos;

// clang-format off
EM_JS(double, web_now, (), { return QuizPage.now(); });
// ms < 0: no deadline; 0: only lets the browser deliver what is waiting.
EM_ASYNC_JS(void, web_wait, (double ms), { await QuizPage.wait(ms); });
EM_JS(void, web_present, (const std::uint8_t* rgba), {
  QuizPage.present(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4));
});
EM_JS(void, web_open_screen, (), { QuizPage.openScreen(); });
EM_JS(void, web_close_screen, (), { QuizPage.closeScreen(); });
EM_JS(void, web_tone, (double pitch, double start_ms, double end_ms), {
  QuizPage.audio.tone(pitch, start_ms, end_ms);
});
EM_JS(void, web_silence, (double at_ms), { QuizPage.audio.silence(at_ms); });
EM_JS(void, web_bell, (), { QuizPage.audio.bell(); });
EM_JS(void, web_write, (int stream, const char* utf8, int size), {
  QuizPage.write(stream, UTF8ToString(utf8, size));
});
EM_JS(void, web_ended, (int status), { QuizPage.ended(status); });
// What the screen says, for screen readers and taps: the rows as UTF-8 and the kind of wait.
EM_JS(void, web_rest, (int kind, const char* rows, int size), {
  QuizPage.rest(kind, UTF8ToString(rows, size));
});
// A question as it appears: its number in the run and the run's length, its texts (the question
// and the three candidates, each ended by a line feed) and the rows each candidate covers.
EM_JS(void, web_question, (int asked, int total, const char* texts, int size, const int* rows), {
  QuizPage.question(asked, total, UTF8ToString(texts, size).split(String.fromCharCode(10)).slice(0, 4),
                    Array.from(HEAP32.subarray(rows >> 2, (rows >> 2) + 6)));
});
// The page hands each keydown to web_key below; the key and code strings go through a buffer.
EM_JS(void, web_listen_keys, (), {
  const buffer = _malloc(128);
  QuizPage.listen(function(key, code, modifiers) {
    stringToUTF8(key, buffer, 64);
    stringToUTF8(code, buffer + 64, 64);
    return Module._web_key(buffer, buffer + 64, modifiers);
  });
});
EM_JS(void, web_stop_keys, (), { QuizPage.listen(null); });
EM_ASYNC_JS(char*, web_index, (), {
  const text = await QuizPage.folder.index();
  if (text === null) return 0;
  const size = lengthBytesUTF8(text) + 1;
  const copy = _malloc(size);
  stringToUTF8(text, copy, size);
  return copy;
});
EM_JS(int, web_folder_version, (), { return QuizPage.folder.version; });
// The class's learner (QuizClass in host/web/page/class.js): "device\nname", or none when the
// page is not served by a class server.
EM_JS(char*, web_class_learner, (), {
  const learner = typeof QuizClass === 'object' ? QuizClass.learner() : null;
  if (learner === null) return 0;
  const text = learner.device + '\n' + learner.name;
  const size = lengthBytesUTF8(text) + 1;
  const copy = _malloc(size);
  stringToUTF8(text, copy, size);
  return copy;
});
EM_JS(void, web_class_answer, (const char* json, int size), {
  QuizClass.answer(JSON.parse(UTF8ToString(json, size)));
});
EM_ASYNC_JS(int, web_fetch, (const char* path, char** data, int* size), {
  const got = await QuizPage.folder.fetch(UTF8ToString(path));
  if (got.status !== 0) return got.status;
  const copy = _malloc(got.bytes.length + 1);
  HEAPU8.set(got.bytes, copy);
  HEAP32[data >> 2] = copy;
  HEAP32[size >> 2] = got.bytes.length;
  return 0;
});
// clang-format on

// The page's modifier bits (QuizPage.listen).
constexpr int kShift = 1, kCtrl = 2, kAlt = 4, kMeta = 8, kAltGraph = 16;

// What web_key tells the page: bit 0 the key is taken (its browser action prevented), bit 1 it
// gave an event, bits 4-7 the event's kind and bits 8-15 its code (the page logs them).
int Report(const host::BrowserKeyResult& result) {
  int bits = result.taken ? 1 : 0;
  if (result.event) {
    bits |= 2 | static_cast<int>(result.event->kind) << 4 | result.event->code << 8;
  }
  return bits;
}

// A pump yields to the browser only when it has not had the thread for this long: keys wait in
// the browser's own queue until then, and a loop of pumps stays cheap.
constexpr Nanos kPumpInterval = 4'000'000;
// Deadlines further ahead than this wait for an event only, with no timer.
constexpr Nanos kLongestTimer = 24LL * 3600 * 1'000'000'000;

class WebHost;
WebHost* g_host = nullptr;

class WebHost final : public console::Host {
 public:
  WebHost() {
    g_host = this;
    for (std::size_t i = 0; i < palette_.size(); ++i) {
      const console::Rgb& c = console::kPalette[i];
      palette_[i] = 0xFF000000u | std::uint32_t{c.b} << 16 | std::uint32_t{c.g} << 8 | c.r;
    }
    web_listen_keys();
  }
  ~WebHost() override {
    web_stop_keys();
    g_host = nullptr;
  }

  // Called by the page for every keydown, while the program waits.
  int TakeKey(const host::BrowserKey& key) {
    const host::BrowserKeyResult result = host::DecodeBrowserKey(key);
    if (result.event) pending_.push_back(*result.event);
    return Report(result);
  }

  Nanos Now() override { return static_cast<Nanos>(std::llround(web_now() * 1e6)); }

  void WaitUntil(Nanos deadline) override {
    const std::uint64_t generation = Events().Generation();
    bool pumped = false;
    for (;;) {
      TakeKeys();
      Present();
      if (Events().Generation() != generation) return;
      const Nanos now = Now();
      if (deadline <= now) {
        if (pumped || now - last_yield_ < kPumpInterval) return;
        pumped = true;
        web_wait(0);
      } else if (deadline - now > kLongestTimer) {
        DescribeRest();
        web_wait(-1);
      } else {
        // Browser timers keep whole milliseconds: the timer wakes at the last whole one before
        // the deadline and the rest passes in yields, so that a tone waits to within its step.
        web_wait(std::floor(static_cast<double>(deadline - now) / 1e6));
      }
      last_yield_ = Now();
    }
  }

  // The program shows a question: the next rest describes it.
  void QuestionAsked(const quiz::AskedQuestion& asked) {
    question_due_ = true;
    question_ = host::QuestionForPage(asked);
  }

  bool OpenScreen(const console::Pixels& pixels, const console::Cells& cells) override {
    pixels_ = &pixels;
    cells_ = &cells;
    dirty_ = true;
    web_open_screen();
    Present();
    return true;
  }
  void CloseScreen() override {
    pixels_ = nullptr;
    cells_ = nullptr;
    web_close_screen();
  }
  void FrameChanged() override { dirty_ = true; }

  void ScheduleTone(double pitch_hz, Nanos start, Nanos end) override {
    web_tone(pitch_hz, static_cast<double>(start) / 1e6, static_cast<double>(end) / 1e6);
  }
  void SilenceTones(Nanos at) override { web_silence(static_cast<double>(at) / 1e6); }
  void Bell() override { web_bell(); }

  // The page is the console: reports go onto the canvas and the key prompt is shown.
  bool InputIsConsole() override { return true; }
  bool OutputIsConsole() override { return true; }
  void WriteOutput(std::string_view bytes) override { Write(1, bytes); }
  void WriteError(std::string_view bytes) override { Write(2, bytes); }

 private:
  static void Write(int stream, std::string_view cp866) {
    const std::string utf8 = console::ToUtf8(cp866);
    web_write(stream, utf8.data(), static_cast<int>(utf8.size()));
  }

  void TakeKeys() {
    for (const KeyEvent& e : pending_) Events().Push(e);
    pending_.clear();
  }

  // Draws the frame when its pixels differ from those on the canvas (a screen redrawn with the
  // same picture, as the wrong-answer notice is, costs a comparison only).
  void Present() {
    if (!dirty_ || pixels_ == nullptr) return;
    dirty_ = false;
    if (presented_ && shown_ == *pixels_) return;
    presented_ = true;
    shown_ = *pixels_;
    for (std::size_t i = 0; i < shown_.size(); ++i) rgba_[i] = palette_[shown_[i] & 15];
    web_present(reinterpret_cast<const std::uint8_t*>(rgba_.data()));
  }

  // The page's kinds of rest (QuizPage.rest).
  enum RestKind { kLine = 0, kQuestion = 1, kAnyKey = 2 };

  // Tells the page what the screen says as the program comes to rest, when it changed since the
  // last rest. The question screen counts as such while its cells stay as they were when it
  // appeared (a key that is no answer changes nothing).
  void DescribeRest() {
    if (cells_ == nullptr) return;
    const console::Cells& cells = *cells_;
    if (question_due_) {
      question_due_ = false;
      question_cells_ = cells;
      has_question_ = true;
      const std::string texts = host::JoinedTexts(question_);
      std::array<int, 6> rows{};
      for (std::size_t i = 0; i < 3; ++i) {
        rows[2 * i] = question_.first_row[i];
        rows[2 * i + 1] = question_.last_row[i];
      }
      web_question(question_.asked, question_.total, texts.data(), static_cast<int>(texts.size()),
                   rows.data());
      described_ = false;
    }
    if (described_ && cells == described_cells_) return;
    described_ = true;
    described_cells_ = cells;
    const RestKind kind = has_question_ && cells == question_cells_ ? kQuestion
                          : host::EditingLine(cells)                ? kLine
                                                                    : kAnyKey;
    const std::string rows = host::ScreenRows(cells);
    web_rest(kind, rows.data(), static_cast<int>(rows.size()));
  }

  std::vector<KeyEvent> pending_;
  const console::Cells* cells_ = nullptr;
  bool question_due_ = false;
  host::PageQuestion question_;
  bool has_question_ = false;
  console::Cells question_cells_{};
  bool described_ = false;
  console::Cells described_cells_{};
  const console::Pixels* pixels_ = nullptr;
  bool dirty_ = false;
  bool presented_ = false;
  console::Pixels shown_{};
  std::vector<std::uint32_t> rgba_ =
      std::vector<std::uint32_t>(console::kScreenWidth * console::kScreenHeight);
  std::array<std::uint32_t, 16> palette_{};
  Nanos last_yield_ = 0;
};

class PageFolder final : public host::WebFolder {
 public:
  std::optional<std::string> Index() override {
    char* text = web_index();
    if (text == nullptr) return std::nullopt;
    std::string index(text);
    std::free(text);
    return index;
  }
  int Version() override { return web_folder_version(); }
  storage::FsResult Fetch(const std::string& path, std::string& bytes) override {
    char* data = nullptr;
    int size = 0;
    switch (web_fetch(path.c_str(), &data, &size)) {
      case 0:
        bytes.assign(data, static_cast<std::size_t>(size));
        std::free(data);
        return storage::FsResult::kOk;
      case 1:
        return storage::FsResult::kNotFound;
      case 2:
        return storage::FsResult::kAccessDenied;
      case 3:
        return storage::FsResult::kNotReady;
      default:
        return storage::FsResult::kIoError;
    }
  }
};

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int web_key(const char* key, const char* code, int modifiers) {
  if (g_host == nullptr) return 0;
  host::BrowserKey k;
  k.key = key;
  k.code = code;
  k.held.shift = (modifiers & kShift) != 0;
  k.held.ctrl = (modifiers & kCtrl) != 0;
  k.held.alt = (modifiers & kAlt) != 0;
  k.meta = (modifiers & kMeta) != 0;
  k.alt_graph = (modifiers & kAltGraph) != 0;
  return g_host->TakeKey(k);
}

namespace host {

std::unique_ptr<console::Host> MakeWebHost() {
  return std::make_unique<WebHost>();
}

std::unique_ptr<WebFolder> MakePageFolder() {
  return std::make_unique<PageFolder>();
}

void QuestionAsked(const quiz::AskedQuestion& asked) {
  if (g_host != nullptr) g_host->QuestionAsked(asked);
}

std::optional<ClassLearner> FindClassLearner() {
  char* text = web_class_learner();
  if (text == nullptr) return std::nullopt;
  const std::string both(text);
  std::free(text);
  const std::size_t newline = both.find('\n');
  return ClassLearner{both.substr(0, newline), both.substr(newline + 1)};
}

void HandToClass(const std::string& json) {
  web_class_answer(json.data(), static_cast<int>(json.size()));
}

void ShowProgramEnd(int status) {
  web_ended(status);
}

}  // namespace host
