// Fuzz target: random bytes read as a spreadsheet's CSV or TSV. The first byte picks the kind,
// the encoding and a given separator. An accepted sheet must keep every rule and round trip
// (made_test.h); every refusal names its cell or its line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/made_test.h"
#include "tools/make/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pattern = data[0];
  tools::ReadOptions options;
  options.kind = pattern & 1 ? tools::SourceKind::kTsv : tools::SourceKind::kCsv;
  const tools::Encoding encodings[] = {tools::Encoding::kUtf8, tools::Encoding::kUtf8,
                                       tools::Encoding::kCp1251, tools::Encoding::kCp866};
  options.encoding = encodings[(pattern >> 1) & 3];
  const char separators[] = {0, 0, ',', ';'};
  options.separator = separators[(pattern >> 3) & 3];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const tools::Source source = tools::ReadAnySource(bytes, options);
  for (const tools::SourceError& e : source.errors) {
    fuzz_support::Require(!e.cell.empty() || e.line == 0);
  }
  fuzz_support::CheckSource(source, options.kind);
  return 0;
}
