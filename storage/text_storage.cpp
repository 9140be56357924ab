// Space accounting of the text storage.
#include "storage/text_storage.h"

#include "console/failure.h"

namespace storage {

// Checks each request against the free space before counting it, so a refusal changes nothing;
// dividing Free() keeps a huge cell count from overflowing the product.
void TextStorage::TakeCells(std::size_t cells) {
  if (cells > Free() / kCellBytes) console::RaiseFailure(console::kOutOfMemory);
  used_ += cells * kCellBytes;
}

void TextStorage::TakeText(std::size_t bytes) {
  if (bytes > Free()) console::RaiseFailure(console::kOutOfStringSpace);
  used_ += bytes;
}

}  // namespace storage
