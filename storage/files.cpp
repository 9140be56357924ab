// The file numbers and the four file operations, and the load of a test in its order.
#include <array>

#include "console/failure.h"
#include "console/text.h"
#include "storage/input_file.h"
#include "storage/names.h"
#include "storage/test_files.h"

namespace storage {

namespace {
constexpr int kMaxFileNumber = 255;
}  // namespace

struct Files::Impl {
  Impl(FileSystem& fs, std::size_t capacity) : fs(fs), texts(capacity) {}

  // The range test comes before the array is indexed, so a number outside 1-255 never reaches
  // `open`; a valid number with an empty slot raises the same failure.
  InputFile& Opened(int file_number) {
    if (file_number < 1 || file_number > kMaxFileNumber || !open[file_number]) {
      console::RaiseFailure(console::kBadFileNameOrNumber);
    }
    return *open[file_number];
  }

  FileSystem& fs;
  TextStorage texts;
  FieldObserver* observer = nullptr;
  // A null slot is what marks a file number as free.
  std::array<std::unique_ptr<InputFile>, kMaxFileNumber + 1> open;  // index 0 unused
};

Files::Files(FileSystem& fs, std::size_t text_capacity)
    : impl_(std::make_unique<Impl>(fs, text_capacity)) {}

// Closing goes through the FileSystem reference, so that object must outlive this one.
Files::~Files() {
  CloseAllFiles();
}

// The slot is filled only after the host open has succeeded, so a missing or refused file leaves
// its number free.
void Files::OpenInputFile(std::string_view name, int file_number) {
  if (file_number < 1 || file_number > kMaxFileNumber) {
    console::RaiseFailure(console::kBadFileNameOrNumber);
  }
  if (impl_->open[file_number]) console::RaiseFailure(console::kFileAlreadyOpen);
  HostPath path = LocateFile(impl_->fs, name);
  int handle = -1;
  const FsResult result = impl_->fs.Open(path, handle);
  if (result != FsResult::kOk) console::RaiseFailure(FailureOf(result));
  InputFile& file =
      *(impl_->open[file_number] = std::make_unique<InputFile>(impl_->fs, handle, std::move(path)));
  if (impl_->observer != nullptr) {
    file.Observe(impl_->observer);
    impl_->observer->Opened(file.name());
  }
}

console::Number Files::ReadNumberField(int file_number) {
  return impl_->Opened(file_number).ReadNumber(impl_->texts.Free());
}

std::string Files::ReadTextField(int file_number) {
  return impl_->Opened(file_number).ReadText(impl_->texts.Free());
}

// Resetting the slot frees the number for the next open as well as dropping the reader.
void Files::CloseAllFiles() {
  for (std::unique_ptr<InputFile>& file : impl_->open) {
    if (!file) continue;
    impl_->fs.Close(file->handle());
    file.reset();
  }
}

TextStorage& Files::Texts() {
  return impl_->texts;
}

void Files::SetObserver(FieldObserver* observer) {
  impl_->observer = observer;
}

// File number 1 must be free on entry. The file named base_name plus "1" gives the two counts,
// which size the matrix before the texts are read from base_name itself.
void LoadTest(Files& files, std::string_view base_name, TestSize& size, TestData& data) {
  // The old test is being replaced: its texts no longer count, also while the counts are read.
  files.Texts().Clear();
  files.OpenInputFile(console::JoinTexts(base_name, "1"), 1);
  size.topics = files.ReadNumberField(1);
  size.questions = files.ReadNumberField(1);
  // Both files use number 1, so without this close the second open would raise kFileAlreadyOpen.
  files.CloseAllFiles();

  data.Resize(size.topics, size.questions);
  try {
    // The cells are charged to the text storage before any text is read; if that fails, the matrix
    // just sized is released and the failure passes on.
    files.Texts().TakeCells(data.Elements());
  } catch (const console::ProgramEnd&) {
    data.Release();
    throw;
  }

  files.OpenInputFile(base_name, 1);
  console::Number topic = 0;
  console::Number question = 0;
  // Texts lie topic by topic: with 3 topics and 2 questions the third field goes to topic 2,
  // question 1.
  console::CountedLoop(topic, 1, size.topics, [&] {
    console::CountedLoop(question, 1, size.questions, [&] {
      std::string text = files.ReadTextField(1);
      // The size is charged before the move, while `text` still holds its bytes.
      files.Texts().TakeText(text.size());
      data.At(topic, question) = std::move(text);
    });
  });
  files.CloseAllFiles();
}

}  // namespace storage
