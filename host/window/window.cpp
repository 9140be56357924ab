// The window back end over SDL2: picture, keyboard, square-wave sound, the one wait.
#include "host/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "console/cp866.h"
#include "console/screen.h"
#include "host/native/event_source.h"
#include "host/native/fd_io.h"
#include "host/native/steady_clock.h"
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
// The wait's steps where the display cannot be polled.
constexpr Nanos kShortStep = 10'000'000;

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

// ---------------------------------------------------------------------------------------------
// The audio device, open only while tones are due: it opens (with SDL's audio subsystem) for a
// tone after a quiet spell and closes once the synthesiser reports its tail of silence, so a
// program that plays nothing keeps no audio thread. The tone is placed by the clock
// kDelay late, which covers the opening. Without a device the tones are silent; their timing is
// the core's, taken from the clock, and stays the same.
//
// The audio thread tells the core of the quiet spell by a byte in a pipe that the core's wait
// watches, never through SDL's event queue: an event pushed from another thread makes SDL wake a
// waiting thread by a message sent to the window, which could reach a window already destroyed.
class Speaker {
 public:
  Speaker() {
    if (pipe2(quiet_, O_CLOEXEC | O_NONBLOCK) != 0) quiet_[0] = quiet_[1] = -1;
  }
  ~Speaker() {
    Close();
    if (quiet_[0] >= 0) close(quiet_[0]);
    if (quiet_[1] >= 0) close(quiet_[1]);
  }
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  void Schedule(double pitch_hz, Nanos start, Nanos end) {
    synth_.Schedule(pitch_hz, start, end);
    Open();
  }
  void Silence(Nanos at) { synth_.Silence(at); }
  // Readable once the synthesiser has reported a quiet spell.
  int QuietFd() const { return quiet_[0]; }
  // The report taken, on the core's thread: the device closes unless a tone came since.
  void Quiet() {
    char buffer[16];
    while (read(quiet_[0], buffer, sizeof buffer) > 0) {
    }
    reported_.store(false);
    if (!synth_.Due()) Close();
  }
  // The subsystem goes with the device: some drivers keep a thread that looks for new devices
  // ten times a second. Once this returns, the audio thread has ended.
  void Close() {
    if (device_ == 0) return;
    QuietStandardError quiet;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
    reported_.store(false);
  }

 private:
  static void Fill(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<Speaker*>(user);
    const bool quiet = self->synth_.Fill(reinterpret_cast<float*>(stream),
                                         bytes / static_cast<int>(sizeof(float)), SteadyNow());
    // One byte for a quiet spell, however many chunks of it come before the core looks.
    if (quiet && !self->reported_.exchange(true) && self->quiet_[1] >= 0) {
      const char byte = 'q';
      [[maybe_unused]] const ssize_t n = write(self->quiet_[1], &byte, 1);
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

  ToneSynth synth_{kSampleRate};
  SDL_AudioDeviceID device_ = 0;
  bool absent_ = false;
  int quiet_[2] = {-1, -1};            // the audio thread's reports of a quiet spell
  std::atomic<bool> reported_{false};  // one is in the pipe and not yet taken
};

// ---------------------------------------------------------------------------------------------
// The window's connection to the display, for the core's one poll: its descriptor, and what must
// be done around a sleep on it so that no event sits unseen in the client library's buffers.
// The functions come from the library SDL has loaded already (linked to it or opened by it).
template <typename F>
F* LoadedFunction(const char* library, const char* name) {
  void* f = dlsym(RTLD_DEFAULT, name);
  if (f == nullptr) {
    if (void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD)) {
      f = dlsym(handle, name);
      dlclose(handle);  // SDL keeps its own reference
    }
  }
  return reinterpret_cast<F*>(f);
}

class DisplayConnection {
 public:
  explicit DisplayConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
      x11_ = info.info.x11.display;
      x_events_queued_ = LoadedFunction<int(Display*, int)>("libX11.so.6", "XEventsQueued");
      auto* number = LoadedFunction<int(Display*)>("libX11.so.6", "XConnectionNumber");
      if (x11_ != nullptr && x_events_queued_ != nullptr && number != nullptr) fd_ = number(x11_);
    }
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (info.subsystem == SDL_SYSWM_WAYLAND) {
      constexpr char kLibrary[] = "libwayland-client.so.0";
      wayland_ = info.info.wl.display;
      wl_flush_ = LoadedFunction<int(wl_display*)>(kLibrary, "wl_display_flush");
      wl_prepare_read_ = LoadedFunction<int(wl_display*)>(kLibrary, "wl_display_prepare_read");
      wl_read_events_ = LoadedFunction<int(wl_display*)>(kLibrary, "wl_display_read_events");
      wl_cancel_read_ = LoadedFunction<void(wl_display*)>(kLibrary, "wl_display_cancel_read");
      auto* get_fd = LoadedFunction<int(wl_display*)>(kLibrary, "wl_display_get_fd");
      if (wayland_ != nullptr && wl_flush_ != nullptr && wl_prepare_read_ != nullptr &&
          wl_read_events_ != nullptr && wl_cancel_read_ != nullptr && get_fd != nullptr) {
        fd_ = get_fd(wayland_);
      }
    }
#endif
  }

  // The descriptor to poll, or -1 where there is none (another video driver): then the wait
  // sleeps in short steps and pumps SDL's events after each.
  int Fd() const {
    return fd_;
  }
  // Wayland repeats a held key by SDL's own clock, which only a pump looks at.
  bool RepeatsKeysByClock() const {
    return wayland_ != nullptr && fd_ >= 0;
  }

  // Just before the sleep, after SDL has taken every event: false when the display has more
  // already (read into the library's queue, or pending there), which SDL must take first.
  // Everything the program asked of the display has been sent.
  bool ReadyToSleep() {
    if (fd_ < 0) return true;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x11_ != nullptr) return x_events_queued_(x11_, QueuedAfterFlush) == 0;
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (wayland_ != nullptr) {
      if (wl_prepare_read_(wayland_) != 0) return false;
      wl_flush_(wayland_);
      return true;
    }
#endif
    return true;
  }
  // Just after the sleep that ReadyToSleep allowed.
  void Woken(bool readable) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (wayland_ != nullptr && fd_ >= 0) {
      if (readable) {
        wl_read_events_(wayland_);
      } else {
        wl_cancel_read_(wayland_);
      }
    }
#endif
    (void)readable;
  }

 private:
  int fd_ = -1;
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* x11_ = nullptr;
  int (*x_events_queued_)(Display*, int) = nullptr;
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  wl_display* wayland_ = nullptr;
  int (*wl_flush_)(wl_display*) = nullptr;
  int (*wl_prepare_read_)(wl_display*) = nullptr;
  int (*wl_read_events_)(wl_display*) = nullptr;
  void (*wl_cancel_read_)(wl_display*) = nullptr;
#else
  void* wayland_ = nullptr;
#endif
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
  WindowHost(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture)
      : window_(window),
        renderer_(renderer),
        texture_(texture),
        display_(window),
        input_redirected_(IsFileOrPipe(STDIN_FILENO)),
        output_redirected_(IsFileOrPipe(STDOUT_FILENO) && StartedFromATerminal()) {
    SDL_StartTextInput();
  }
  // The audio thread ends before the window goes. No thread but this one touches SDL's event
  // queue, so SDL never has a reason to send a wake-up to the window (on X11 it would, from a
  // connection of its own, for an event pushed while this thread waits in SDL).
  ~WindowHost() override {
    speaker_.Close();
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
  }

  Nanos Now() override { return SteadyNow(); }

  // The one wait: SDL's events taken until none is left, then one poll of the display
  // connection, the signals, standard input (while the queue wants bytes) and the sound's
  // reports, to the deadline. Nothing wakes the program while nothing happens.
  void WaitUntil(Nanos deadline) override {
    const std::uint64_t generation = Events().Generation();
    // Once the window is closed every wait gets a key, which answers the key prompt of the end.
    if (closing_ && !Events().HasKey()) Events().Push(KeyEvent::NoText());
    for (;;) {
      Present();
      // Handling an event may speak to the display (the full screen, a new picture), which may
      // bring more: look again until a look finds nothing.
      if (TakeSdlEvents()) continue;
      if (Events().Generation() != generation || Now() >= deadline) return;
      Sleep(deadline);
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
  // Input is redirected when it is a file or a pipe. Output is redirected when it is one and the
  // program was started from a terminal (`quiz > log`): a desktop starts its programs with no
  // controlling terminal and their output in its own log (~/.xsession-errors, a pipe to a
  // logger), which nobody reads while the window is open, so there the window is the console.
  // A terminal, /dev/null or a closed stream leaves the window as the console anyway.
  static bool IsFileOrPipe(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode));
  }
  static bool StartedFromATerminal() {
    const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return false;
    close(tty);
    return true;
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

  // Everything SDL holds, the display's events that its library has read already included.
  bool TakeSdlEvents() {
    bool any = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      Handle(e);
      any = true;
    }
    return any;
  }

  void Sleep(Nanos deadline) {
    const int display_fd = display_.Fd();
    // Without a descriptor for the display, or while Wayland repeats a held key, the wait ends
    // in short steps for SDL to look.
    if (display_fd < 0 || (held_keys_ > 0 && display_.RepeatsKeysByClock())) {
      deadline = std::min(deadline, Now() + kShortStep);
    }
    if (!display_.ReadyToSleep()) return;
    const int fds[2] = {display_fd, speaker_.QuietFd()};
    bool ready[2] = {false, false};
    SignalRequests none;  // the window takes no other signals
    source_.Wait(Events(), deadline, input_redirected_, fds, ready, 2, none);
    display_.Woken(ready[0]);
    if (ready[1]) speaker_.Quiet();
  }

  void Handle(const SDL_Event& e) {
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
        // A key let go while another window has the keyboard never comes as such.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) held_keys_ = 0;
        break;
      case SDL_KEYDOWN:
        if (!e.key.repeat) ++held_keys_;
        text_consumed_ = false;
        HandleKey(e.key.keysym);
        break;
      case SDL_KEYUP:
        if (held_keys_ > 0) --held_keys_;
        break;
      case SDL_TEXTINPUT:
        if (!text_consumed_) HandleText(e.text.text);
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
    const host::Held m{(k.mod & KMOD_SHIFT) != 0, (k.mod & KMOD_CTRL) != 0, (k.mod & KMOD_ALT) != 0,
                       (k.mod & KMOD_NUM) != 0};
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
  Speaker speaker_;
  DisplayConnection display_;
  const bool input_redirected_;
  const bool output_redirected_;
  const console::Pixels* pixels_ = nullptr;
  Uint32 palette_[16] = {Argb(0),  Argb(1),  Argb(2),  Argb(3), Argb(4),  Argb(5),
                         Argb(6),  Argb(7),  Argb(8),  Argb(9), Argb(10), Argb(11),
                         Argb(12), Argb(13), Argb(14), Argb(15)};
  bool dirty_ = false;
  bool text_consumed_ = false;
  bool closing_ = false;
  int held_keys_ = 0;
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
  const int scale = FirstScale();
  SDL_Window* window = SDL_CreateWindow(
      kProgramName, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * scale, kHeight * scale,
      SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer = window != nullptr ? MakeRenderer(window) : nullptr;
  SDL_Texture* texture = renderer != nullptr
                             ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                 SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                             : nullptr;
  if (texture == nullptr) {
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
  return std::make_unique<WindowHost>(window, renderer, texture);
}

}  // namespace host
