// Fuzz target: random bytes read as quiz-make's text source, in the encoding the first byte
// picks. An accepted source must keep every rule and round trip (made_test.h); every refusal of
// a single line names it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/made_test.h"
#include "tools/make/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const tools::Encoding encodings[] = {tools::Encoding::kUtf8, tools::Encoding::kUtf8,
                                       tools::Encoding::kCp1251, tools::Encoding::kCp866};
  const tools::Encoding encoding = encodings[data[0] & 3];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const tools::Source source = tools::ReadSource(bytes, encoding);
  // A line ends in LF, CR LF or a CR alone.
  std::size_t lines = 1;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    lines +=
        bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'));
  }
  for (const tools::SourceError& e : source.errors) fuzz_support::Require(e.line <= lines);
  fuzz_support::CheckSource(source, tools::SourceKind::kText);
  return 0;
}
