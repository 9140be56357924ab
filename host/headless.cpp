// The headless back end: a steady clock, a wait on a condition variable that the event queue
// wakes, and standard input and output as plain byte streams.
#include "host/headless.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace host {

namespace {

class HeadlessHost : public console::Host {
 public:
  HeadlessHost() {
    Events().SetWakeup([this] {
      std::lock_guard<std::mutex> lock(mutex_);
      wakeup_.notify_all();
    });
  }

  console::Nanos Now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  void WaitUntil(console::Nanos deadline) override {
    const auto until = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline));
    std::unique_lock<std::mutex> lock(mutex_);
    wakeup_.wait_until(lock, until, [this] { return Events().Signalled(); });
  }

  bool OpenScreen(const console::Pixels&) override { return true; }
  void CloseScreen() override {}
  void FrameChanged() override {}

  void ScheduleTone(double, console::Nanos, console::Nanos) override {}
  void SilenceTones(console::Nanos) override {}
  void Bell() override {}

  bool InputIsConsole() override { return false; }
  bool OutputIsConsole() override { return false; }

  int ReadInputByte() override {
    unsigned char byte = 0;
    for (;;) {
      const ssize_t got = read(0, &byte, 1);
      if (got == 1) return byte;
      if (got < 0 && errno == EINTR) continue;
      return -1;
    }
  }

  void WriteOutput(std::string_view bytes) override { WriteAll(1, bytes); }
  void WriteError(std::string_view bytes) override { WriteAll(2, bytes); }

 private:
  static void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t put = write(fd, bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return;  // nowhere to write: the bytes are dropped
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
  }

  std::mutex mutex_;
  std::condition_variable wakeup_;
};

}  // namespace

std::unique_ptr<console::Host> MakeHeadlessHost() {
  return std::make_unique<HeadlessHost>();
}

}  // namespace host
