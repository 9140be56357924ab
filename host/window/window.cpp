// The window back end over SDL2: picture, keyboard, square-wave sound, the one wait.
#include "host/window/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "console/cp866.h"
#include "console/screen.h"
#include "host/common/event_source.h"
#include "host/common/fd_io.h"
#include "host/common/steady_clock.h"
#include "host/window/icon_picture.h"
#include "host/window/tone_synth.h"
#include "host/window/window_keys.h"

namespace host {

namespace {

using console::KeyEvent;
using console::Nanos;

constexpr int kSampleRate = 48000;
constexpr int kWidth = console::kScreenWidth;
constexpr int kHeight = console::kScreenHeight;
constexpr char kProgramName[] = "quiz";

Uint32 Argb(int colour) {
  const console::Rgb& c = console::kPalette[colour & 15];
  return 0xFF000000u | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | c.b;
}

// ---------------------------------------------------------------------------------------------
// Standard error, shut for a moment: the sound libraries write their complaints there when no
// device answers, and the program's standard error is for its own reports.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// The codes of the back end's own SDL events.
enum EventCode : Sint32 { kInputArrived = 1, kSignalArrived = 2, kSoundDrained = 3 };

void PushOwnEvent(Uint32 type, EventCode code, std::intptr_t value = 0) {
  SDL_Event e{};
  e.type = type;
  e.user.code = code;
  e.user.data1 = reinterpret_cast<void*>(value);
  SDL_PushEvent(&e);
}

// ---------------------------------------------------------------------------------------------
// The audio device, open only while tones are due: it opens (with SDL's audio subsystem) for a
// tone after a quiet spell and closes once the synthesiser reports its tail of silence, so a
// program that plays nothing keeps no audio thread. The tone is placed by the clock
// kDelay late, which covers the opening. Without a device the tones are silent; their timing is
// the core's, taken from the clock, and stays the same.
class Speaker {
 public:
  explicit Speaker(Uint32 event_type) : event_type_(event_type) {}
  ~Speaker() { Close(); }
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  void Schedule(double pitch_hz, Nanos start, Nanos end) {
    synth_.Schedule(pitch_hz, start, end);
    Open();
  }
  void Silence(Nanos at) { synth_.Silence(at); }
  // The synthesiser's report of a quiet spell, on the core's thread.
  void Drained() {
    if (!synth_.Due()) Close();
  }
  // The subsystem goes with the device: some drivers keep a thread that looks for new devices
  // ten times a second. Once this returns, the audio thread has ended and pushes no more events.
  void Close() {
    if (device_ == 0) return;
    QuietStandardError quiet;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
  }

 private:
  static void Fill(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<Speaker*>(user);
    if (self->synth_.Fill(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)),
                          SteadyNow())) {
      PushOwnEvent(self->event_type_, kSoundDrained);
    }
  }

  void Open() {
    if (device_ != 0 || absent_) return;
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      absent_ = true;
      return;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = Fill;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // A device that cannot be opened now is taken for none: trying again at every tone would
    // cost each tone the search.
    if (device_ == 0) {
      absent_ = true;
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return;
    }
    SDL_PauseAudioDevice(device_, 0);
  }

  const Uint32 event_type_;
  ToneSynth synth_{kSampleRate};
  SDL_AudioDeviceID device_ = 0;
  bool absent_ = false;
};

// ---------------------------------------------------------------------------------------------
// The courier: a thread that sleeps in poll() on a pipe of its own, on the event source's signals
// and, while the core wants bytes, on redirected standard input. It reads standard input only
// when asked (so no more than one read is ever held) and brings the bytes, and the signals, to the
// core's thread as SDL events, which end the core's SDL wait. The core pushes them into its queue.
class Courier {
 public:
  Courier(Uint32 event_type, EventSource& source) : event_type_(event_type), source_(source) {
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
      pipe_[0] = pipe_[1] = -1;
      return;
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~Courier() {
    Stop();
    if (pipe_[0] >= 0) close(pipe_[0]);
    if (pipe_[1] >= 0) close(pipe_[1]);
  }
  Courier(const Courier&) = delete;
  Courier& operator=(const Courier&) = delete;

  // Ends the thread; once this returns, it pushes no more events.
  void Stop() {
    if (!thread_.joinable()) return;
    Send('q');
    thread_.join();
  }

  // Asks for one read of standard input, unless one is under way.
  void AskForInput() {
    if (asked_ || !thread_.joinable()) return;
    asked_ = true;
    Send('a');
  }
  // What the read brought: bytes, or nullopt at the end of the input.
  std::optional<std::string> TakeInput() {
    std::lock_guard<std::mutex> lock(mutex_);
    asked_ = false;
    if (ended_) return std::nullopt;
    return std::move(bytes_);
  }

 private:
  void Send(char byte) { [[maybe_unused]] const ssize_t n = write(pipe_[1], &byte, 1); }

  void Run() {
    bool reading = false;
    for (;;) {
      pollfd fds[3] = {{pipe_[0], POLLIN, 0},
                       {source_.SignalFd(), POLLIN, 0},
                       {reading ? STDIN_FILENO : -1, POLLIN, 0}};
      if (poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents & POLLIN) {
        char buffer[64];
        const ssize_t n = read(pipe_[0], buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i) {
          if (buffer[i] == 'q') return;
          if (buffer[i] == 'a') reading = true;
        }
      }
      if (fds[1].revents & POLLIN) {
        for (char signal : source_.TakeSignals()) PushOwnEvent(event_type_, kSignalArrived, signal);
      }
      if (reading && fds[2].revents != 0) {
        std::string bytes;
        const InputRead read = ReadInput(STDIN_FILENO, bytes);
        if (read == InputRead::kNothing) continue;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (read == InputRead::kBytes) {
            bytes_ = std::move(bytes);
          } else {
            ended_ = true;
          }
        }
        reading = false;
        PushOwnEvent(event_type_, kInputArrived);
      }
    }
  }

  const Uint32 event_type_;
  EventSource& source_;
  int pipe_[2] = {-1, -1};
  std::thread thread_;
  bool asked_ = false;  // the core's side
  std::mutex mutex_;
  std::string bytes_;   // guarded by mutex_
  bool ended_ = false;  // guarded by mutex_
};

// ---------------------------------------------------------------------------------------------

// The program's icon, as the desktop entry has it.
SDL_Surface* MakeIcon() {
  const IconPicture picture = DrawIcon();
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormat(0, kIconSide, kIconSide, 32, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return nullptr;
  auto* pixels = static_cast<Uint32*>(icon->pixels);
  const int stride = icon->pitch / 4;
  for (int y = 0; y < kIconSide; ++y) {
    for (int x = 0; x < kIconSide; ++x) pixels[y * stride + x] = Argb(picture[y][x]);
  }
  return icon;
}

// Shuts SDL down once everything else of the host has gone.
struct SdlSession {
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession() { SDL_Quit(); }
};

class WindowHost final : public console::Host {
 public:
  WindowHost(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture, Uint32 event_type)
      : window_(window),
        renderer_(renderer),
        texture_(texture),
        event_type_(event_type),
        speaker_(event_type),
        courier_(event_type, source_),
        input_redirected_(Redirected(STDIN_FILENO)),
        output_redirected_(Redirected(STDOUT_FILENO)) {
    SDL_StartTextInput();
  }
  // SDL wakes a wait on X11 by sending an event to the window, also for an event pushed from
  // another thread: the threads that push (the courier's, the audio device's) end before the
  // window goes, so that nothing is ever sent to a window that no longer exists.
  ~WindowHost() override {
    courier_.Stop();
    speaker_.Close();
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
  }

  Nanos Now() override { return SteadyNow(); }

  void WaitUntil(Nanos deadline) override {
    const std::uint64_t generation = Events().Generation();
    // Once the window is closed every wait gets a key, which answers the key prompt of the end.
    if (closing_ && !Events().HasKey()) Events().Push(KeyEvent::NoText());
    for (;;) {
      Present();
      if (input_redirected_ && Events().WantsInput()) courier_.AskForInput();
      SDL_Event e;
      const Nanos now = Now();
      int got = 0;
      if (deadline > now && Events().Generation() == generation) {
        // The whole remaining time: whatever arrives (desktop, input, signals) ends the sleep.
        got = SDL_WaitEventTimeout(&e, PollMilliseconds(now, deadline));
      } else {
        got = SDL_PollEvent(&e);
      }
      while (got) {
        Handle(e);
        got = SDL_PollEvent(&e);
      }
      if (Events().Generation() != generation || Now() >= deadline) {
        Present();
        return;
      }
    }
  }

  bool OpenScreen(const console::Pixels& pixels, const console::Cells&) override {
    pixels_ = &pixels;
    SDL_ShowWindow(window_);
    dirty_ = true;
    Present();
    return true;
  }
  void CloseScreen() override {
    SDL_HideWindow(window_);
    pixels_ = nullptr;
  }
  void FrameChanged() override { dirty_ = true; }

  void ScheduleTone(double pitch_hz, Nanos start, Nanos end) override {
    speaker_.Schedule(pitch_hz, start, end);
  }
  void SilenceTones(Nanos at) override { speaker_.Silence(at); }
  void Bell() override {
    const Nanos now = Now();
    speaker_.Schedule(800, now, now + 150'000'000);
  }

  void TestChanged(std::string_view name) override {
    std::string title = kProgramName;
    if (!name.empty()) title += " \u2014 " + console::ToUtf8(name);
    // Xlib converts a title through the C library's locale, which stays "C" in this program (its
    // texts are bytes) and cannot carry the dash or a Cyrillic name: UTF-8 for this one call.
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    SDL_SetWindowTitle(window_, title.c_str());
    if (utf8) std::setlocale(LC_CTYPE, locale.c_str());
  }

  bool InputIsConsole() override { return !input_redirected_; }
  bool OutputIsConsole() override { return !output_redirected_; }
  void WriteOutput(std::string_view bytes) override { WriteAll(STDOUT_FILENO, bytes); }
  void WriteError(std::string_view bytes) override { WriteAll(STDERR_FILENO, bytes); }

 private:
  // A stream is redirected when it is a file or a pipe; a terminal, /dev/null or a closed stream
  // (a program started from a desktop) leaves the window as the console.
  static bool Redirected(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode));
  }

  void Present() {
    if (!dirty_ || pixels_ == nullptr) return;
    dirty_ = false;
    void* data = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &data, &pitch) != 0) return;
    for (int y = 0; y < kHeight; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(data) + y * pitch);
      for (int x = 0; x < kWidth; ++x) row[x] = palette_[(*pixels_)[y * kWidth + x] & 15];
    }
    SDL_UnlockTexture(texture_);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  void Handle(const SDL_Event& e) {
    if (e.type == event_type_) return HandleOwn(e.user);
    switch (e.type) {
      case SDL_QUIT:
        // Closing the window ends the program as a break.
        closing_ = true;
        Events().Push(KeyEvent::Break());
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          dirty_ = true;
        }
        break;
      case SDL_KEYDOWN:
        text_consumed_ = false;
        HandleKey(e.key.keysym);
        break;
      case SDL_TEXTINPUT:
        if (!text_consumed_) HandleText(e.text.text);
        break;
      default:
        break;
    }
  }

  void HandleOwn(const SDL_UserEvent& e) {
    switch (e.code) {
      case kInputArrived:
        if (std::optional<std::string> bytes = courier_.TakeInput()) {
          Events().PushInput(*bytes);
        } else {
          Events().EndInput();
        }
        break;
      case kSignalArrived:
        EventSource::Deliver(static_cast<Signal>(reinterpret_cast<std::intptr_t>(e.data1)),
                             Events());
        break;
      case kSoundDrained:
        speaker_.Drained();
        break;
      default:
        break;
    }
  }

  void HandleText(const char* utf8) {
    for (char c : console::FromUtf8(utf8, '\0')) {
      if (c != '\0') Events().Push(KeyEvent::Character(static_cast<std::uint8_t>(c)));
    }
  }

  void HandleKey(const SDL_Keysym& k) {
    const KeyModifiers m{(k.mod & KMOD_SHIFT) != 0, (k.mod & KMOD_CTRL) != 0,
                         (k.mod & KMOD_ALT) != 0, (k.mod & KMOD_NUM) != 0};
    const bool enter = k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER;
    if (enter && m.alt && !m.ctrl && !m.shift) {
      // The desktop's full screen: the console gets nothing of it.
      text_consumed_ = true;
      const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
      SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      dirty_ = true;
      return;
    }
    const std::optional<KeyEvent> event = WindowKeyEvent(k.sym, k.scancode, m);
    if (!event) return;
    const bool gives_text = event->kind == KeyEvent::Kind::kCharacter ||
                            event->kind == KeyEvent::Kind::kExtended ||
                            event->kind == KeyEvent::Kind::kNoText;
    if (gives_text) text_consumed_ = true;
    Events().Push(*event);
  }

  EventSource source_{{}};  // the signals stay caught until SDL has gone
  SdlSession sdl_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  const Uint32 event_type_;
  Speaker speaker_;
  Courier courier_;
  const bool input_redirected_;
  const bool output_redirected_;
  const console::Pixels* pixels_ = nullptr;
  Uint32 palette_[16] = {Argb(0),  Argb(1),  Argb(2),  Argb(3), Argb(4),  Argb(5),
                         Argb(6),  Argb(7),  Argb(8),  Argb(9), Argb(10), Argb(11),
                         Argb(12), Argb(13), Argb(14), Argb(15)};
  bool dirty_ = false;
  bool text_consumed_ = false;
  bool closing_ = false;
};

// The largest whole scale at which the picture, with room for a title bar, fits the display's
// usable area (the desktop without its panels).
int FirstScale() {
  constexpr int kTitleBar = 40;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  int scale = 1;
  while (kWidth * (scale + 1) <= usable.w && kHeight * (scale + 1) + kTitleBar <= usable.h) {
    ++scale;
  }
  return scale;
}

// The renderer that shows the first frame soonest. On X11 that is SDL's software renderer drawing
// straight into the window's shared-memory image (a GL context costs most of the start); a whole
// number of scale, nearest neighbour, keeps it as sharp as any. Elsewhere (Wayland) the window
// has no image of its own, so an accelerated renderer comes first.
SDL_Renderer* MakeRenderer(SDL_Window* window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool x11 = driver != nullptr && std::strcmp(driver, "x11") == 0;
  SDL_Renderer* renderer = nullptr;
  if (x11) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  return renderer;
}

}  // namespace

std::unique_ptr<console::Host> MakeWindowHost() {
  // Only a desktop session gets a window; elsewhere SDL could take over the whole console.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    return nullptr;
  }
  // The back end handles the signals itself; the window's image is the window's own on X11.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest: crisp pixels
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, kProgramName);
  // Sound starts with the first tone; the picture must not wait for it.
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return nullptr;
  const Uint32 event_type = SDL_RegisterEvents(1);
  const int scale = FirstScale();
  SDL_Window* window = SDL_CreateWindow(
      kProgramName, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * scale, kHeight * scale,
      SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer = window != nullptr ? MakeRenderer(window) : nullptr;
  SDL_Texture* texture = renderer != nullptr
                             ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                 SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                             : nullptr;
  if (texture == nullptr || event_type == static_cast<Uint32>(-1)) {
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, kWidth, kHeight);
  if (SDL_Surface* icon = MakeIcon()) {
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
  }
  // Letterboxed at a whole number of the drawable's pixels, which on a high-density display are
  // more than the window's points.
  SDL_RenderSetLogicalSize(renderer, kWidth, kHeight);
  SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
  return std::make_unique<WindowHost>(window, renderer, texture, event_type);
}

}  // namespace host
