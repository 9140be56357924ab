// Fuzz target: random typed names resolved by the naming rules and searched for in a small
// directory tree with mixed-case names. A name that resolves must keep the rules' form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/failure.h"
#include "storage/memory_file_system.h"
#include "storage/names.h"
#include "storage/test_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string typed(reinterpret_cast<const char*>(data), size);
  try {
    const storage::ResolvedName name = storage::ResolveName(typed, 3);
    if (name.Text().size() > storage::kMaxResolvedLength) __builtin_trap();
    if (name.levels_up > 3 || (name.absolute && name.levels_up != 0)) __builtin_trap();
    for (const std::string& component : name.components) {
      // The resolved form resolves to itself.
      const auto again = storage::ResolveComponent(component);
      if (!again || *again != component) __builtin_trap();
    }
  } catch (const console::ProgramEnd&) {
  }

  static storage::MemoryFileSystem* fs = [] {
    auto* tree = new storage::MemoryFileSystem;
    tree->SetCurrentDirectory("/home/A Long Name/tests.d");
    tree->AddFile("/home/A Long Name/tests.d/Test1", "1,1");
    tree->AddFile("/home/A Long Name/tests.d/test", "x");
    tree->AddFile("/home/A Long Name/tests.d/Sub/QUIZ.txt", "q");
    tree->AddFile("/home/A Long Name/other", "o");
    tree->AddFile("/home/A Long Name/тест", "r");
    tree->AddDirectory("/home/A Long Name/tests.d/dir");
    tree->AddFile("/top", "t");
    return tree;
  }();
  storage::Files files(*fs);
  try {
    files.OpenInputFile(typed, 1);
    files.ReadTextField(1);
  } catch (const console::ProgramEnd&) {
  }
  return 0;
}
