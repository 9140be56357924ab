// The two files of a test and the four file operations that read them: OpenInputFile,
// ReadNumberField, ReadTextField and CloseAllFiles; and LoadTest, the whole load in its order.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/numbers.h"
#include "storage/file_system.h"
#include "storage/text_storage.h"

namespace storage {

struct TestSize {
  console::Number topics = 0;     // topic count, as read
  console::Number questions = 0;  // questions per topic, as read
};

using TestData = console::BoundedArray<std::string>;

class FieldObserver;

class Files {
 public:
  // `text_capacity`: the bytes of the text storage (the cell table and all texts of a test).
  explicit Files(FileSystem& fs, std::size_t text_capacity = kTextCapacity);
  ~Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  void OpenInputFile(std::string_view name, int file_number);
  console::Number ReadNumberField(int file_number);
  std::string ReadTextField(int file_number);
  void CloseAllFiles();

  // The text storage that a loaded test and the field being read occupy.
  TextStorage& Texts();

  // Files opened from now on tell `observer` (or nobody, for nullptr) of their fields.
  void SetObserver(FieldObserver* observer);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads the size file (base name followed by "1") and then the item file into `size` and
// `data`, which is replaced as a whole. Every failure ends the program through RaiseFailure.
void LoadTest(Files& files, std::string_view base_name, TestSize& size, TestData& data);

}  // namespace storage
