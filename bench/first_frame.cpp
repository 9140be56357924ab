// Measures a program's start to its first frame on an X display: starts the command, waits for
// its window to be mapped, then reads the window's pixels every millisecond until one is not
// black. Prints the milliseconds from the start to the map and to the first frame, then ends the
// program. Used by measure_window.sh to set the quiz beside a bare SDL window.
//
//   first_frame COMMAND [ARGUMENTS...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A window that goes away between the map and the read only costs that read.
bool x_error = false;
int NoteError(Display*, XErrorEvent*) {
  x_error = true;
  return 0;
}

bool AnyPixelLit(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool lit = false;
  for (int y = 0; y < image->height && !lit; y += 2) {
    for (int x = 0; x < image->width; ++x) {
      if ((XGetPixel(image, x, y) & 0xFFFFFF) != 0) {
        lit = true;
        break;
      }
    }
  }
  XDestroyImage(image);
  return lit;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: first_frame COMMAND [ARGUMENTS...]\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("first_frame: no display\n", stderr);
    return 1;
  }
  XSetErrorHandler(NoteError);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  Window window = 0;
  double mapped = -1, frame = -1;
  while (frame < 0 && MillisecondsSince(t0) < 10'000) {
    while (XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == MapNotify) {
        window = e.xmap.window;
        mapped = MillisecondsSince(t0);
      } else if (e.type == UnmapNotify && e.xunmap.window == window) {
        window = 0;
      }
    }
    x_error = false;
    if (window != 0 && AnyPixelLit(display, window) && !x_error) frame = MillisecondsSince(t0);
    if (frame < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  if (frame < 0) {
    std::fputs("first_frame: no frame within 10 s\n", stderr);
    return 1;
  }
  std::printf("%.1f %.1f\n", mapped, frame);
  return 0;
}
