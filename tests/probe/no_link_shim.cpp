// Preloaded into quiz-make by its tests: a file system without hard links, where link() fails
// with EPERM; and, while QUIZ_SHIM_FAIL_RENAME_FROM is set, every rename from a path holding that
// text fails with EIO, so that an undo cannot be done. No system header that declares these
// functions is included, so that their definitions here stand alone.
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int link(const char*, const char*) {
  errno = EPERM;
  return -1;
}

extern "C" int linkat(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const char* fail = std::getenv("QUIZ_SHIM_FAIL_RENAME_FROM");
  if (fail != nullptr && *fail != '\0' && std::strstr(from, fail) != nullptr) {
    errno = EIO;
    return -1;
  }
  return real(from, to);
}
