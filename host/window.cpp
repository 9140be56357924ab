// The window back end over SDL2: picture, keyboard, square-wave sound.
#include "host/window.h"

#include <SDL.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "console/cp866.h"
#include "console/screen.h"
#include "host/fd_io.h"
#include "host/key_codes.h"
#include "host/steady_clock.h"
#include "host/stop_signal.h"
#include "host/tone_synth.h"

namespace host {

namespace {

using console::KeyEvent;
using console::Nanos;

// Asked of the audio device and also given to the synth; the two must agree, or tones would come
// out at another pitch and length.
constexpr int kSampleRate = 48000;

// SDL calls this on its audio thread whenever the device needs samples. The byte count becomes a
// count of mono floats, 2048 bytes being 512 samples, and the current time lets the synth place
// its tones, which are scheduled on the same clock.
void FillAudio(void* user, Uint8* stream, int bytes) {
  static_cast<ToneSynth*>(user)->Fill(reinterpret_cast<float*>(stream),
                                      bytes / static_cast<int>(sizeof(float)), SteadyNow());
}

// The extended code of a key that gives no text, with the modifiers held; -1: it yields nothing.
int ExtendedCode(SDL_Keycode key, bool shift, bool ctrl, bool alt) {
  // The key codes of F1 to F12 are consecutive, so the difference is an index from 0 to 11; F5
  // gives 4.
  if (key >= SDLK_F1 && key <= SDLK_F12) {
    return FunctionKeyCode(static_cast<int>(key - SDLK_F1), shift, ctrl, alt);
  }
  switch (key) {
    // Keypad keys share the codes of the cursor block. HandleKey returns before this call when Num
    // Lock makes them type digits.
    case SDLK_HOME:
    case SDLK_KP_7:
      return CursorKeyCode(CursorKey::kHome, ctrl, alt);
    case SDLK_UP:
    case SDLK_KP_8:
      return CursorKeyCode(CursorKey::kUp, ctrl, alt);
    case SDLK_PAGEUP:
    case SDLK_KP_9:
      return CursorKeyCode(CursorKey::kPgUp, ctrl, alt);
    case SDLK_LEFT:
    case SDLK_KP_4:
      return CursorKeyCode(CursorKey::kLeft, ctrl, alt);
    case SDLK_RIGHT:
    case SDLK_KP_6:
      return CursorKeyCode(CursorKey::kRight, ctrl, alt);
    case SDLK_END:
    case SDLK_KP_1:
      return CursorKeyCode(CursorKey::kEnd, ctrl, alt);
    case SDLK_DOWN:
    case SDLK_KP_2:
      return CursorKeyCode(CursorKey::kDown, ctrl, alt);
    case SDLK_PAGEDOWN:
    case SDLK_KP_3:
      return CursorKeyCode(CursorKey::kPgDn, ctrl, alt);
    case SDLK_INSERT:
    case SDLK_KP_0:
      return CursorKeyCode(CursorKey::kInsert, ctrl, alt);
    case SDLK_DELETE:
    case SDLK_KP_PERIOD:
      return CursorKeyCode(CursorKey::kDelete, ctrl, alt);
    case SDLK_PRINTSCREEN:
      return ctrl && !alt ? 114 : -1;
    default:
      return -1;
  }
}

// The console in an SDL window. Everything but sound happens inside WaitUntil: it draws the
// changed picture, reads redirected input and turns SDL events into key events, so a program that
// does not wait neither repaints nor sees keys. Owns the window, renderer and texture it is given;
// the pixels stay the caller's.
class WindowHost final : public console::Host {
 public:
  WindowHost(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture)
      : window_(window), renderer_(renderer), texture_(texture) {
    SDL_AudioSpec want{}, have{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = FillAudio;
    want.userdata = &synth_;
    // With no changes allowed, SDL converts to the device's own format and the callback can rely
    // on mono floats. A result of 0 means no device, and the host then runs silent.
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // Devices open paused; this starts the callback.
    if (audio_ != 0) SDL_PauseAudioDevice(audio_, 0);
    SDL_StartTextInput();
  }
  // The audio device goes first, because its callback uses synth_, which lives until this body has
  // ended. The rest is released in the reverse order of creation, before SDL itself shuts down.
  ~WindowHost() override {
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  Nanos Now() override { return SteadyNow(); }

  void WaitUntil(Nanos deadline) override {
    // Taken before the push below, so that a key pushed there counts as new and ends this wait.
    const std::uint64_t generation = Events().Generation();
    if (closing_) Events().Push(KeyEvent::NoText());
    for (;;) {
      Present();
      ReadInput();
      SDL_Event e;
      const Nanos now = Now();
      int got = 0;
      if (deadline > now && Events().Generation() == generation) {
        // Slow redirected input is looked at every few milliseconds; nothing else wakes the wait.
        const Nanos cap = ReadingInput() ? 5 : 1'000'000;
        // Rounds up to whole milliseconds: with 1 ns left it waits 1 ms, where rounding down would
        // give 0 and spin until the deadline. The cap also keeps the value within an int.
        const Nanos ms = (deadline - now + 999'999) / 1'000'000;
        got = SDL_WaitEventTimeout(&e, static_cast<int>(ms > cap ? cap : ms));
      } else {
        // The deadline has passed or input has already come: take what is queued without sleeping.
        // Even a wait with a past deadline thus handles pending events once.
        got = SDL_PollEvent(&e);
      }
      // Empties the whole queue before the end of the wait is tested, so one wait can deliver
      // several keys.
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
    // Only the address is kept, so the pixels must stay alive until CloseScreen. Setting dirty_
    // makes the first picture appear without a FrameChanged call.
    pixels_ = &pixels;
    SDL_ShowWindow(window_);
    dirty_ = true;
    Present();
    return true;
  }
  void CloseScreen() override {
    SDL_HideWindow(window_);
    // Without pixels Present does nothing, so a later wait cannot read a picture that is gone.
    pixels_ = nullptr;
  }
  // Only marks the picture; however many changes come between two waits, they are drawn once.
  void FrameChanged() override { dirty_ = true; }

  void ScheduleTone(double pitch_hz, Nanos start, Nanos end) override {
    synth_.Schedule(pitch_hz, start, end);
  }
  void SilenceTones(Nanos at) override { synth_.Silence(at); }
  void Bell() override {
    const Nanos now = Now();
    synth_.Schedule(800, now, now + 150'000'000);
  }

  // A stream is redirected when it is a file or a pipe; a terminal, /dev/null or a closed stream
  // (a program started from a desktop) leaves the window as the console.
  static bool Redirected(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode));
  }
  bool InputIsConsole() override { return !Redirected(STDIN_FILENO); }
  bool OutputIsConsole() override { return !Redirected(STDOUT_FILENO); }
  void WriteOutput(std::string_view bytes) override { WriteAll(STDOUT_FILENO, bytes); }
  void WriteError(std::string_view bytes) override { WriteAll(STDERR_FILENO, bytes); }

 private:
  bool ReadingInput() { return !InputIsConsole() && Events().WantsInput(); }

  // Takes what redirected standard input holds now, without blocking.
  void ReadInput() {
    if (!ReadingInput()) return;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    // A zero timeout makes this a mere look. It keeps the read below from blocking and holding up
    // the window's events.
    if (poll(&fd, 1, 0) <= 0) return;
    char buffer[4096];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    // Takes at most 4096 bytes a pass; the rest waits for a later one. A read of 0 is the end of
    // the input, and so is an error, except for an interrupted or would-block read, which is tried
    // again on the next pass.
    if (got > 0) {
      Events().PushInput(std::string_view(buffer, static_cast<std::size_t>(got)));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      Events().EndInput();
    }
  }

  void Present() {
    if (!dirty_ || pixels_ == nullptr) return;
    dirty_ = false;
    void* data = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &data, &pitch) != 0) return;
    for (int y = 0; y < console::kScreenHeight; ++y) {
      // pitch is the length of a row in bytes and may exceed the width times four, so each row's
      // start is computed from it.
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(data) + y * pitch);
      for (int x = 0; x < console::kScreenWidth; ++x) {
        // The mask keeps the index within 0 to 15 whatever the pixel byte holds.
        const console::Rgb& c = console::kPalette[(*pixels_)[y * console::kScreenWidth + x] & 15];
        // Packs opaque ARGB, the texture's format: red 170, green 85, blue 0 gives 0xFFAA5500.
        row[x] = 0xFF000000u | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | c.b;
      }
    }
    SDL_UnlockTexture(texture_);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        // SDL reports termination signals as a quit event too, so the flag tells them from a
        // closed window.
        if (StopSignalled()) {
          Events().RequestStop();  // SIGTERM or SIGHUP
          break;
        }
        // Closing the window ends the program as a break; from then on every wait also gets a
        // key, which answers the key prompt of the program end.
        closing_ = true;
        Events().Push(KeyEvent::Break());
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) dirty_ = true;
        break;
      case SDL_KEYDOWN:
        // Each key press starts afresh. If HandleKey then pushes an event for the key, the text
        // event SDL may send after it is dropped, so that Alt+Q does not also type a letter.
        text_consumed_ = false;
        HandleKey(e.key.keysym);
        break;
      case SDL_TEXTINPUT:
        if (text_consumed_) break;
        HandleText(e.text.text);
        break;
      default:
        break;
    }
  }

  void HandleText(const char* utf8) {
    const std::string bytes = console::FromUtf8(utf8, '\0');
    for (char c : bytes) {
      // Zero is the substitute passed to FromUtf8 above, so such characters are dropped. The cast
      // keeps codes above 127 positive where char is signed.
      if (c != '\0') Events().Push(KeyEvent::Character(static_cast<std::uint8_t>(c)));
    }
  }

  void HandleKey(const SDL_Keysym& k) {
    const bool shift = k.mod & KMOD_SHIFT;
    const bool ctrl = k.mod & KMOD_CTRL;
    const bool alt = k.mod & KMOD_ALT;
    const bool numlock = k.mod & KMOD_NUM;
    const SDL_Keycode key = k.sym;
    auto push_char = [&](int code) {
      text_consumed_ = true;
      Events().Push(KeyEvent::Character(static_cast<std::uint8_t>(code)));
    };
    // A negative code still pushes an event without text, so the key counts as a press.
    auto push_ext = [&](int code) {
      text_consumed_ = true;
      Events().Push(code < 0 ? KeyEvent::NoText()
                             : KeyEvent::Extended(static_cast<std::uint8_t>(code)));
    };
    switch (key) {
      case SDLK_PAUSE:
        Events().Push(ctrl ? KeyEvent::Break() : KeyEvent::Pause());
        return;
      case SDLK_LSHIFT:
      case SDLK_RSHIFT:
      case SDLK_LCTRL:
      case SDLK_RCTRL:
      case SDLK_LALT:
      case SDLK_RALT:
      case SDLK_LGUI:
      case SDLK_RGUI:
      case SDLK_CAPSLOCK:
      case SDLK_NUMLOCKCLEAR:
      case SDLK_SCROLLLOCK:
      case SDLK_MODE:
        Events().Push(KeyEvent::Modifier());
        return;
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        if (alt) return push_ext(-1);
        // Enter gives carriage return, Ctrl+Enter line feed.
        return push_char(ctrl ? 10 : 13);
      case SDLK_BACKSPACE:
        if (alt) return push_ext(-1);
        return push_char(ctrl ? 127 : 8);
      case SDLK_TAB:
        if (alt || ctrl) return push_ext(-1);
        return shift ? push_ext(15) : push_char(9);
      case SDLK_ESCAPE:
        return push_char(27);
      default:
        break;
    }
    const bool keypad_digit = key >= SDLK_KP_1 && key <= SDLK_KP_PERIOD;
    // Returns with text_consumed_ still false, which lets that text event through.
    if (keypad_digit && numlock && !ctrl && !alt) return;  // the text event brings the digit
    const int extended = ExtendedCode(key, shift, ctrl, alt);
    if (extended >= 0) return push_ext(extended);
    // Function keys without a code stop here, before the Ctrl and Alt tables for character keys.
    if (key >= SDLK_F1 && key <= SDLK_F12) return push_ext(-1);
    // Ctrl and Alt combinations go by key position, whatever the layout.
    const SDL_Scancode sc = k.scancode;
    const bool letter = sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z;
    if (alt) {
      char position = 0;
      // Scancodes of letters run in alphabetical order: the key at Q lies 16 after A and gives
      // 'q', even if the layout types another letter there.
      if (letter) position = static_cast<char>('a' + (sc - SDL_SCANCODE_A));
      if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {
        position = static_cast<char>('1' + (sc - SDL_SCANCODE_1));
      }
      // The scancode of 0 follows that of 9, so it does not fit the '1' plus offset formula.
      if (sc == SDL_SCANCODE_0) position = '0';
      if (sc == SDL_SCANCODE_MINUS) position = '-';
      if (sc == SDL_SCANCODE_EQUALS) position = '=';
      return push_ext(AltKeyCode(position));
    }
    if (ctrl) {
      // Letters give the control codes 1 to 26: C lies 2 after A, so Ctrl+C is 3.
      if (letter) return push_char(1 + (sc - SDL_SCANCODE_A));
      switch (sc) {
        case SDL_SCANCODE_2:
          return push_ext(3);
        case SDL_SCANCODE_6:
          return push_char(30);
        case SDL_SCANCODE_MINUS:
          return push_char(31);
        case SDL_SCANCODE_LEFTBRACKET:
          return push_char(27);
        case SDL_SCANCODE_BACKSLASH:
          return push_char(28);
        case SDL_SCANCODE_RIGHTBRACKET:
          return push_char(29);
        default:
          return push_ext(-1);
      }
    }
    // Plain printable keys arrive as text events; keys without a character yield nothing.
    if ((key & SDLK_SCANCODE_MASK) && !keypad_digit) push_ext(-1);
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  SDL_AudioDeviceID audio_ = 0;
  ToneSynth synth_{kSampleRate};
  const console::Pixels* pixels_ = nullptr;
  bool dirty_ = false;
  bool text_consumed_ = false;
  bool closing_ = false;
};

}  // namespace

// Returns null when no window can be had, after releasing what was made up to that point.
std::unique_ptr<console::Host> MakeWindowHost() {
  // Only a desktop session gets a window; elsewhere SDL could take over the whole console.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    return nullptr;
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return nullptr;  // no sound is no failure
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest: crisp pixels
  SDL_DisplayMode mode{};
  int scale = 2;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    // Shrinks the scale until the window fits nine tenths of the desktop each way, 1152 by 720 on
    // a desktop of 1280 by 800. Scale 1 is taken even if it does not fit.
    while (scale > 1 && (console::kScreenWidth * scale > mode.w * 9 / 10 ||
                         console::kScreenHeight * scale > mode.h * 9 / 10)) {
      --scale;
    }
  }
  // Created hidden; OpenScreen shows it, so a run that never opens the screen shows no window.
  SDL_Window* window = SDL_CreateWindow(
      "quiz", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, console::kScreenWidth * scale,
      console::kScreenHeight * scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    SDL_Quit();
    return nullptr;
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) {
    SDL_DestroyWindow(window);
    SDL_Quit();
    return nullptr;
  }
  // Drawing stays in console pixels whatever the window's size. Only whole multiples are used, so
  // a resized window gets borders instead of uneven pixels.
  SDL_RenderSetLogicalSize(renderer, console::kScreenWidth, console::kScreenHeight);
  SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
  // Streaming access is what lets Present lock the texture, and the format must match the way it
  // packs colours.
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                        console::kScreenWidth, console::kScreenHeight);
  // From here the host owns all three and its destructor also calls SDL_Quit.
  return std::make_unique<WindowHost>(window, renderer, texture);
}

}  // namespace host
