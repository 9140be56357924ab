// Preloaded into quiz-make by its tests: the process stops itself (SIGSTOP) before the Nth call
// (N from QUIZ_SHIM_STOP_AT) of the calls that change or make durable the files it writes, so
// that a test can send it a signal at each of those moments. No system header that declares these
// functions is included, so that their definitions here stand alone.
#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>

namespace {

void MaybeStop() {
  static const char* at = std::getenv("QUIZ_SHIM_STOP_AT");
  static long calls = 0;
  if (at != nullptr && ++calls == std::atol(at)) raise(SIGSTOP);
}

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int mkstemp(char* pattern) {
  static const auto real = Real<int (*)(char*)>("mkstemp");
  MaybeStop();
  return real(pattern);
}

extern "C" int fchmod(int fd, unsigned mode) {
  static const auto real = Real<int (*)(int, unsigned)>("fchmod");
  MaybeStop();
  return real(fd, mode);
}

extern "C" int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  MaybeStop();
  return real(fd);
}

extern "C" int close(int fd) {
  static const auto real = Real<int (*)(int)>("close");
  MaybeStop();
  return real(fd);
}

extern "C" int link(const char* from, const char* to) {
  static const auto real = Real<int (*)(const char*, const char*)>("link");
  MaybeStop();
  return real(from, to);
}

extern "C" int rename(const char* from, const char* to) {
  static const auto real = Real<int (*)(const char*, const char*)>("rename");
  MaybeStop();
  return real(from, to);
}

extern "C" int unlink(const char* path) {
  static const auto real = Real<int (*)(const char*)>("unlink");
  MaybeStop();
  return real(path);
}
