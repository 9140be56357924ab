// Preloaded into quiz-make by its tests: a file system without hard links, where link() fails
// with EPERM; and, while QUIZ_SHIM_FAIL_RENAME_FROM is set, every rename from a path holding that
// text fails with EIO, so that an undo cannot be done, and while QUIZ_SHIM_FAIL_RENAME_TO is set,
// every rename to a path ending in that text. No system header that declares these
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
  const char* fail_to = std::getenv("QUIZ_SHIM_FAIL_RENAME_TO");
  const std::size_t to_size = std::strlen(to);
  const std::size_t fail_size = fail_to == nullptr ? 0 : std::strlen(fail_to);
  if (fail_size > 0 && to_size >= fail_size &&
      std::strcmp(to + to_size - fail_size, fail_to) == 0) {
    errno = EIO;
    return -1;
  }
  return real(from, to);
}
