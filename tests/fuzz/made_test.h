// What the source fuzzers hold every source to: an accepted source keeps every rule, its item file
// reads back through the quiz's own field reader as the same texts, and a source written back
// from them reads as them again.
#pragma once

#include <cstdlib>
#include <string>

#include "console/failure.h"
#include "storage/memory_file_system.h"
#include "storage/test_files.h"
#include "tools/make/formats.h"
#include "tools/make/source.h"

namespace fuzz_support {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

inline void CheckSource(const tools::Source& source, tools::SourceKind kind) {
  if (!source.errors.empty()) return;
  Require(source.topics.size() >= 3);
  const std::size_t questions = source.topics[0].texts.size();
  Require(questions >= 2);
  Require((source.topics.size() + 1) * (questions + 1) <= 16384);
  tools::TopicTexts texts;
  for (const tools::SourceTopic& topic : source.topics) {
    Require(topic.texts.size() == questions);
    for (const std::string& text : topic.texts) {
      Require(!text.empty() && text.size() <= 77);
      Require(text.find_first_of(std::string("\"\r\n\x1A\0", 5)) == std::string::npos);
    }
    texts.push_back(topic.texts);
  }
  // The quiz reads what was made, text for text.
  const tools::TestBytes bytes = tools::MakeTestBytes(source);
  storage::MemoryFileSystem fs;
  fs.AddFile("/ITEMS", bytes.items);
  storage::Files files(fs);
  try {
    files.OpenInputFile("items", 1);
    for (const tools::SourceTopic& topic : source.topics) {
      for (const std::string& text : topic.texts) Require(files.ReadTextField(1) == text);
    }
  } catch (const console::ProgramEnd&) {
    std::abort();
  }
  files.CloseAllFiles();
  // Written back in the same form, the source says the same texts.
  const tools::Source again = tools::ReadAnySource(tools::WriteSource(texts, kind, "again"),
                                                   {kind, tools::Encoding::kUtf8, 0});
  Require(again.errors.empty() && again.topics.size() == texts.size());
  for (std::size_t t = 0; t < texts.size(); ++t) Require(again.topics[t].texts == texts[t]);
}

}  // namespace fuzz_support
