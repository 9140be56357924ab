// Fuzz target: random file bytes read as number and text fields until the program would end.
// The first byte picks the order of number and text reads and the size of the host's reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/failure.h"
#include "storage/input_file.h"
#include "storage/memory_file_system.h"
#include "storage/test_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pattern = data[0];
  storage::MemoryFileSystem fs;
  fs.AddFile("/F", std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  fs.SetReadLimit(pattern & 0x80 ? 512 : 1 + (pattern & 0x0F));
  // A small text storage now and then, to reach "Out of string space".
  storage::Files files(fs, pattern & 0x40 ? 64 : storage::kTextCapacity);
  try {
    files.OpenInputFile("f", 1);
    for (int i = 0; i < 100000; ++i) {
      if ((pattern >> (i % 4)) & 1) {
        files.ReadNumberField(1);
      } else {
        const std::string text = files.ReadTextField(1);
        if (text.size() > storage::kMaxFieldLength) __builtin_trap();
      }
    }
  } catch (const console::ProgramEnd&) {
  }
  files.CloseAllFiles();
  if (fs.OpenCount() != 0) __builtin_trap();
  return 0;
}
