// STUB: replaced by the storage implementation.
#include "storage/report.h"
#include "storage/test_files.h"
namespace storage {
// Does no file work: opening, closing and loading change nothing, number fields read as 0 and text
// fields as empty, and the program end returns 0 without running closing steps.
struct Files::Impl {};
Files::Files(FileSystem&) : impl_(std::make_unique<Impl>()) {}
Files::~Files() = default;
void Files::OpenInputFile(std::string_view, int) {}
console::Number Files::ReadNumberField(int) { return 0; }
std::string Files::ReadTextField(int) { return {}; }
void Files::CloseAllFiles() {}
void LoadTest(Files&, std::string_view, TestSize&, TestData&) {}
std::string FailureReport(int, int) { return {}; }
int EndProgram(const console::ProgramEnd&, console::Console&, Files&) { return 0; }
}  // namespace storage
