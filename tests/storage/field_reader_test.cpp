// The field reader over small files: number and text fields, line ends, quotes, the end of the
// file, NUL and Ctrl-Z bytes, the field length limit and block boundaries, each case read once in
// 512-byte blocks and once in short reads; with an observer, the same values and where each field
// lay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/input_file.h"
#include "storage/memory_file_system.h"
#include "storage/test_files.h"
#include "tests/support/failure_capture.h"

namespace {

using testing_support::FailureIn;
using namespace std::string_literals;

// One read: a number field ('N', `number`) or a text field ('T', `text`).
struct Read {
  char kind;
  std::string text;
  float number = 0;
};
// A row lists its reads with these helpers in the order they are made on one opening of the file:
// {N(4), N(3)} for "4,3\r\n".
Read N(float value) {
  return {'N', {}, value};
}
Read T(std::string value) {
  return {'T', std::move(value)};
}

struct Case {
  const char* label;
  std::string bytes;
  // The reads go one after another through the same open file, so a row also checks where the
  // reader stands after each field.
  std::vector<Read> reads;
  // The failure of one further read of this kind ('N' or 'T'), if any.
  char failing_kind = 0;
  // Compared only when failing_kind is set. A row without it ends after its listed reads and says
  // nothing of what a further read would give.
  int failure = 0;
};

// The table is built at the first call and shared by every read size. Rows with a NUL use the s
// suffix, because a plain literal turned into a std::string would end at its first NUL. Line feeds
// and tabs do not end a number field: "4\n3\n" reads as 43, while the CR LF of "4\r\n3\r\n"
// separates 4 from 3. The length rows stand on both sides of the limit, and an opening quote uses
// up one of the 32,766 bytes a field may have.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"comma", "4,3\r\n", {N(4), N(3)}},
      {"blanks", "4     3\r\n", {N(4), N(3)}},
      {"blank comma blank", "4 , 3", {N(4), N(3)}},
      {"line per count", "4\r\n3\r\n", {N(4), N(3)}},
      {"LF only joins the counts", "4\n3\n", {N(43)}, 'N', console::kInputPastEndOfFile},
      {"tab is no separator", "4\t3\r\n", {N(43)}, 'N', console::kInputPastEndOfFile},
      {"leading empty line", "\r\n4,3\r\n", {N(0), N(4)}},
      {"CR CR LF ends an empty field", "5\r\r\n3", {N(5), N(0), N(3)}},
      {"fraction", "4.6 3", {N(4.6f), N(3)}},
      {"percent with point", "2.5%", {}, 'N', console::kTypeMismatch},
      {"beyond single precision", "1E39", {}, 'N', console::kOverflow},
      {"largest single", "3.4028235E38", {N(3.4028235e38f)}},
      {"rounds past the largest single", "3.4028236E38", {}, 'N', console::kOverflow},
      {"words give zero", "four three", {N(0), N(0)}},
      {"end is sticky", "7", {N(7)}, 'N', console::kInputPastEndOfFile},
      {"empty file", "", {}, 'T', console::kInputPastEndOfFile},
      {"blanks only", "   ", {}, 'T', console::kInputPastEndOfFile},
      {"comma splits a text", "Paris, France\r\n", {T("Paris"), T("France")}},
      {"quoted comma", "\"Paris, France\"\r\n", {T("Paris, France")}},
      {"outer blanks dropped", "   abc   \r\n", {T("abc")}},
      {"quoted blanks kept", "\"   abc   \"\r\n", {T("   abc   ")}},
      {"blank inside a text", "a b\r\n", {T("a b")}},
      {"empty line is a field", "\r\nx\r\n", {T(""), T("x")}},
      {"leading comma", ",x", {T(""), T("x")}},
      {"quote then more", "\"ab\"cd\r\n", {T("ab"), T("cd")}},
      {"quote runs over lines",
       "\"one\r\ntwo, three\r\nend\"x",
       {T("one\r\ntwo, three\r\nend"), T("x")}},
      {"unclosed quote runs to the end",
       "\"open\r\nrest",
       {T("open\r\nrest")},
       'T',
       console::kInputPastEndOfFile},
      {"tab: leading dropped, trailing kept", "\tabc\t\r\n", {T("abc\t")}},
      {"tab before a quote", "\t\"a,b\" \r\n", {T("a"), T("b\"")}},
      {"Ctrl-Z ends the file",
       "a\r\nb\x1A"
       "c\r\nd\r\n",
       {T("a"), T("b")},
       'T',
       console::kInputPastEndOfFile},
      {"LF-only lines run together",
       "one\ntwo\nthree\n",
       {T("onetwothree")},
       'T',
       console::kInputPastEndOfFile},
      {"LF-only split by a comma", "one\ntwo,three\n", {T("onetwo"), T("three")}},
      {"LF CR does not end a text", "a\n\rb\r\n", {T("ab")}},
      {"LF LF CR CR", "a\n\n\r\rb", {T("a"), T("b")}},
      {"NUL dropped", "a\0b\r\n\0\0c"s, {T("ab"), T("c")}},
      {"NUL between LF and CR", "x\n\0\ry,z"s, {T("xy"), T("z")}},
      {"text then numbers", "name\r\n12 13", {T("name"), N(12), N(13)}},
      {"300-byte line", std::string(300, 'q') + "\r\n", {T(std::string(300, 'q'))}},
      {"32,766 bytes", std::string(32766, 'x'), {T(std::string(32766, 'x'))}},
      {"32,767 bytes", std::string(32767, 'x'), {}, 'T', console::kIllegalFunctionCall},
      {"opening quote counts",
       "\"" + std::string(32766, 'x'),
       {},
       'T',
       console::kIllegalFunctionCall},
      {"quoted 32,766", "\"" + std::string(32765, 'x') + "\"", {T(std::string(32765, 'x'))}},
      {"numbers count too", std::string(32767, '1'), {}, 'N', console::kIllegalFunctionCall},
      {"field across a block boundary",
       std::string(500, 'a') + "," + std::string(30, 'b') + "\r\n" + "c",
       {T(std::string(500, 'a')), T(std::string(30, 'b')), T("c")}},
      {"CR LF across a block boundary",
       std::string(511, 'a') + "\r\nb",
       {T(std::string(511, 'a')), T("b")}},
  };
  return cases;
}

// Records what the reader tells.
struct Recorder : storage::FieldObserver {
  void Opened(const storage::HostPath& path) override { opened.push_back(path); }
  // The collected bytes and the span are stored at the same index, so spans[i] belongs to the i-th
  // field read.
  void Collected(const std::string& collected, const storage::FieldSpan& span) override {
    fields.push_back(collected);
    spans.push_back(span);
  }
  void CollectFailed(std::uint64_t begin, std::uint64_t reached) override {
    failed_begin = begin;
    failed_reached = reached;
  }
  std::vector<storage::HostPath> opened;
  std::vector<std::string> fields;
  std::vector<storage::FieldSpan> spans;
  // Signed, unlike the offsets CollectFailed is given, so that -1 can mean that no failure was
  // told. 0 would not do, as a field can fail that begins at the first byte of the file.
  std::int64_t failed_begin = -1, failed_reached = -1;
};

// The parameter is the read limit set on the memory file system. The expected values are the same
// for each limit, so a reader that loses its state between two short reads shows up here.
class FieldReaderTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FieldReaderTest, ReadsEveryCase) {
  for (const Case& c : Cases()) {
    // Each case runs without and with an observer, on a new file system and a new Files, to show
    // that being watched changes no value.
    for (const bool observed : {false, true}) {
      SCOPED_TRACE(c.label);
      SCOPED_TRACE(observed);
      storage::MemoryFileSystem fs;
      fs.AddFile("/w/F", c.bytes);
      fs.SetCurrentDirectory("/w");
      fs.SetReadLimit(GetParam());
      storage::Files files(fs);
      Recorder recorder;
      if (observed) files.SetObserver(&recorder);
      files.OpenInputFile("f", 1);
      for (const Read& read : c.reads) {
        if (read.kind == 'N') {
          // The comparison is exact: "4.6" has to give the very single that the literal 4.6f is,
          // not merely one close to it.
          EXPECT_EQ(files.ReadNumberField(1), read.number);
        } else {
          EXPECT_EQ(files.ReadTextField(1), read.text);
        }
      }
      // This leaves only the current pass; the same case still runs with the observer.
      if (c.failing_kind == 0) continue;
      // FailureIn gives 0 when nothing fails, so a read that unexpectedly succeeds is reported as
      // a mismatch too.
      EXPECT_EQ(FailureIn([&] {
                  if (c.failing_kind == 'N') {
                    files.ReadNumberField(1);
                  } else {
                    files.ReadTextField(1);
                  }
                }),
                c.failure);
    }
  }
}

// Offsets count the bytes of the file, dropped ones included. begin is the first byte after
// leading blanks, stop is the byte that ended the field, and end is where the next field's search
// starts. In "  ab  ,x" the a lies at 2, the comma at 6 and the x at 7, hence {2, 6, 7}, although
// the text itself loses its trailing blanks. A quoted field begins at its opening quote and stops
// at the closing one.
TEST_P(FieldReaderTest, TellsWhereFieldsLay) {
  const struct {
    const char* label;
    std::string bytes;
    std::string kinds;  // one letter per read: N or T
    std::vector<storage::FieldSpan> spans;
    std::int64_t failed_begin = -1;  // of one more text read, when it fails
  } cases[] = {
      {"counts", "4,3\r\n", "NN", {{0, 1, 2}, {2, 3, 5}}},
      {"blank after a number", "4  3", "NN", {{0, 1, 3}, {3, 4, 4}}},
      {"blanks before a text", "  ab  ,x", "TT", {{2, 6, 7}, {7, 8, 8}}},
      {"quote then more", "\"a,b\"  cd\r\n", "TT", {{0, 4, 7}, {7, 9, 11}}},
      {"LF runs on", "one\ntwo\r\n", "T", {{0, 7, 9}}},
      {"NUL counted", "\0\0ab\r\n"s, "T", {{2, 4, 6}}},
      {"Ctrl-Z", "a\x1A b", "T", {{0, 1, 1}}, 1},
      {"CR LF over a block boundary",
       std::string(511, 'a') + "\r\nb",
       "TT",
       {{0, 511, 513}, {513, 514, 514}}},
      {"too long", std::string(32767, 'x'), "", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    storage::MemoryFileSystem fs;
    fs.AddFile("/F", c.bytes);
    fs.SetReadLimit(GetParam());
    storage::Files files(fs);
    Recorder recorder;
    files.SetObserver(&recorder);
    // No working directory is set in this test, so the name is given from the root.
    files.OpenInputFile("\\f", 1);
    // The observer is told the name the host has, "F", and not the typed "f". A host path holds
    // one element per directory level.
    ASSERT_EQ(recorder.opened, std::vector<storage::HostPath>{{"F"}});
    for (char kind : c.kinds)
      kind == 'N' ? (void)files.ReadNumberField(1) : (void)files.ReadTextField(1);
    // Must end the test on a mismatch, because the loop below indexes the recorded spans by the
    // number of expected ones.
    ASSERT_EQ(recorder.spans.size(), c.spans.size());
    for (std::size_t i = 0; i < c.spans.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(recorder.spans[i].begin, c.spans[i].begin);
      EXPECT_EQ(recorder.spans[i].stop, c.spans[i].stop);
      EXPECT_EQ(recorder.spans[i].end, c.spans[i].end);
    }
    if (c.failed_begin < 0) continue;
    // The code of the failure differs by row, the end of the file after Ctrl-Z and the length
    // limit for the long field, so only the fact that the read failed is checked here.
    EXPECT_NE(FailureIn([&] { files.ReadTextField(1); }), 0);
    // In the Ctrl-Z row the first field ends at offset 1 and the mark is not stepped over, so the
    // failing read begins at 1 as well.
    EXPECT_EQ(recorder.failed_begin, c.failed_begin);
  }
}

// 512 lets a block come whole. 7 and 1 cut fields at other places, and with 1 each CR LF pair is
// split between two reads.
INSTANTIATE_TEST_SUITE_P(ReadSizes, FieldReaderTest, ::testing::Values(512, 7, 1),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           // Test names may hold only letters, digits and underscores and must
                           // differ from each other, so the name is put together from words and
                           // the number.
                           return info.param == 1 ? std::string("ReadsOneByte")
                                                  : "Reads" + std::to_string(info.param) + "Bytes";
                         });

TEST(FieldReader, EndOnceMetFailsEveryLaterRead) {
  storage::MemoryFileSystem fs;
  // The literal is in two parts because a hex escape takes in every hex digit after it: "\x1A2"
  // would be one escape too large for a char.
  fs.AddFile("/F",
             "1\x1A"
             "2");
  storage::Files files(fs);
  files.OpenInputFile("\\f", 1);
  EXPECT_EQ(files.ReadNumberField(1), 1);
  // The 2 behind the mark must not come out on any of the tries, so the reader has to remember the
  // end after it has reported it.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(FailureIn([&] { files.ReadTextField(1); }), console::kInputPastEndOfFile);
  }
}

// 2,000 bytes are three blocks of 512 and one of 464. Nothing in the file ends the field, so the
// reader has to meet the end of the file before it can give the text.
TEST(FieldReader, ReadsInBlocksOf512) {
  storage::MemoryFileSystem fs;
  fs.AddFile("/F", std::string(2000, 'x'));
  storage::Files files(fs);
  files.OpenInputFile("\\f", 1);
  EXPECT_EQ(files.ReadTextField(1).size(), 2000u);
  EXPECT_EQ(fs.Reads(), 5u);  // four blocks (the last one short) and the read that meets the end
}

// File numbers run from 1 to 255. A number outside that range and one with no open file give the
// same failure.
TEST(FieldReader, FileNumbers) {
  storage::MemoryFileSystem fs;
  fs.AddFile("/F", "1,2");
  storage::Files files(fs);
  EXPECT_EQ(FailureIn([&] { files.OpenInputFile("\\f", 0); }), console::kBadFileNameOrNumber);
  EXPECT_EQ(FailureIn([&] { files.OpenInputFile("\\f", 256); }), console::kBadFileNameOrNumber);
  EXPECT_EQ(FailureIn([&] { files.ReadNumberField(1); }), console::kBadFileNameOrNumber);
  EXPECT_EQ(FailureIn([&] { files.ReadTextField(300); }), console::kBadFileNameOrNumber);
  files.OpenInputFile("\\f", 255);
  // The refused second opening must leave the first one as it was: the read that follows still
  // gets the first field.
  EXPECT_EQ(FailureIn([&] { files.OpenInputFile("\\f", 255); }), console::kFileAlreadyOpen);
  EXPECT_EQ(files.ReadNumberField(255), 1);
  files.CloseAllFiles();
  // Closing has to release the host's file too, not just the file number.
  EXPECT_EQ(fs.OpenCount(), 0);
  EXPECT_EQ(FailureIn([&] { files.ReadNumberField(255); }), console::kBadFileNameOrNumber);
  // Closed and opened again: the file starts over.
  files.OpenInputFile("\\f", 255);
  EXPECT_EQ(files.ReadNumberField(255), 1);
}

TEST(FieldReader, ReadFaults) {
  const struct {
    storage::FsResult result;
    int failure;
  } cases[] = {
      {storage::FsResult::kIoError, console::kDeviceIoError},
      {storage::FsResult::kAccessDenied, console::kPathFileAccessError},
      {storage::FsResult::kLocked, console::kPermissionDenied},
      {storage::FsResult::kNotReady, console::kDiskNotReady},
      {storage::FsResult::kMediaError, console::kDiskMediaError},
  };
  for (const auto& c : cases) {
    storage::MemoryFileSystem fs;
    // "first," takes 6 bytes, so the first block holds it and 506 of the x bytes. The second field
    // runs past offset 512, where the fault is set.
    fs.AddFile("/F", "first," + std::string(600, 'x'));
    fs.FailRead("/F", 512, c.result);
    storage::Files files(fs);
    files.OpenInputFile("\\f", 1);
    // This field lies wholly in the first block and is still delivered; the fault belongs to the
    // read that needs the second block.
    EXPECT_EQ(files.ReadTextField(1), "first");
    EXPECT_EQ(FailureIn([&] { files.ReadTextField(1); }), c.failure);
  }
}

// A read given up for the host's stop ends the program as a stop, not as a failure of the file.
TEST(FieldReader, StoppedReadIsTheStop) {
  storage::MemoryFileSystem fs;
  fs.AddFile("/F", "first," + std::string(600, 'x'));
  fs.FailRead("/F", 512, storage::FsResult::kStopped);
  storage::Files files(fs);
  files.OpenInputFile("\\f", 1);
  EXPECT_EQ(files.ReadTextField(1), "first");
  // FailureIn gives only a number, while this test is about the kind of the ending, so the
  // exception is caught directly.
  try {
    files.ReadTextField(1);
    // Without this line the test would pass if the read returned normally.
    ADD_FAILURE() << "the read went on";
  } catch (const console::ProgramEnd& end) {
    EXPECT_EQ(end.kind, console::ProgramEnd::Kind::kStop);
  }
}

TEST(FieldReader, FieldBeyondTheTextStorage) {
  storage::MemoryFileSystem fs;
  fs.AddFile("/F", "0123456789,0123456789A");
  // The second argument bounds the text storage to 10 bytes: the first field fills it exactly, and
  // the second, with 11, is one too long.
  storage::Files files(fs, 10);
  files.OpenInputFile("\\f", 1);
  EXPECT_EQ(files.ReadTextField(1), "0123456789");
  EXPECT_EQ(FailureIn([&] { files.ReadTextField(1); }), console::kOutOfStringSpace);
}

}  // namespace
