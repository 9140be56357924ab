// What quiz-make and quiz-check tell, and where it cannot be told: control characters from a
// source shown as escapes, CR alone as a line end, errors of one kind counted past the first ten,
// the topics a test was made of, why a source cannot be read, the name too long for its size
// file, a source past what any test holds refused while it is still being read, and a failed
// write to standard output as status 2.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/tools/make_fixture.h"

namespace {

using namespace make_testing;  // fs, ReadFile, WriteFile, Ran

class MakeMessages : public ToolFolder {
 protected:
  MakeMessages() : ToolFolder("make-messages") {}

  // The program with its standard output on `output` (then closed here), standard input on
  // `input` (/dev/null when negative); its status and standard error.
  Ran RunWith(const char* binary, const std::vector<std::string>& args, int output,
              int input = -1) {
    testing_support::Start start = StartOf(binary, args);
    const fs::path err = dir_ / ".err";
    start.input = input >= 0 ? input : open("/dev/null", O_RDONLY | O_CLOEXEC);
    start.output = output;
    start.error = testing_support::OpenOutput(err);
    Ran ran;
    ran.status = testing_support::WaitForProgram(testing_support::StartProgram(start),
                                                 std::chrono::steady_clock::now());
    ran.err = ReadFile(err);
    fs::remove(err);
    return ran;
  }
};

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

TEST_F(MakeMessages, ControlCharactersAreShownAsEscapesAndCrAloneEndsALine) {
  WriteFile(dir_ / "escape.txt", "= \x1b[31mB\na1\n= C\nc1\nc2\n= D\nd1\nd2\n");
  const Ran escape = Make({"escape.txt", "t"});
  EXPECT_EQ(escape.status, 1);
  EXPECT_NE(escape.err.find("topic 1 (\\x1b[31mB) has 1 text"), std::string::npos) << escape.err;
  EXPECT_EQ(escape.err.find('\x1b'), std::string::npos);

  // Old Mac line ends: read as lines, told with their numbers.
  WriteFile(dir_ / "mac.txt", "= A\ra1\ra2\r= B\rb1\rb2\r= C\rc1\r\r");
  const Ran mac = Make({"mac.txt", "t"});
  EXPECT_EQ(mac.status, 1);
  EXPECT_NE(mac.err.find("mac.txt:7: error: topic 3 (C) has 1 text"), std::string::npos) << mac.err;
  EXPECT_EQ(mac.err.find('\r'), std::string::npos);
  WriteFile(dir_ / "mac.txt", "= A\ra1\ra2\r= B\rb1\rb2\r= C\rc1\rc2\r");
  EXPECT_EQ(Make({"mac.txt", "t"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "t1"), "3,2\r\n");
}

TEST_F(MakeMessages, ErrorsOfOneKindAreCountedPastTheFirstTen) {
  // 3 topics of 200 rows, only the first column filled: 400 empty cells, and lines before any
  // topic in a text source.
  std::string csv = "A,B,C\n";
  for (int r = 0; r < 200; ++r) csv += "a" + std::to_string(r) + ",,\n";
  WriteFile(dir_ / "sparse.csv", csv);
  const Ran sheet = Make({"sparse.csv", "t"});
  EXPECT_EQ(sheet.status, 1);
  EXPECT_EQ(Count(sheet.err, "error: an empty cell"), 10u) << sheet.err;
  EXPECT_NE(sheet.err.find("sparse.csv: ... and 390 more errors like \"an empty cell"),
            std::string::npos)
      << sheet.err;

  std::string text;
  for (int r = 0; r < 50; ++r) text += "stray " + std::to_string(r) + "\n";
  WriteFile(dir_ / "stray.txt", text + "= A\na1\na2\n= B\nb1\nb2\n= C\nc1\nc2\n");
  const Ran stray = Make({"stray.txt", "t"});
  EXPECT_EQ(stray.status, 1);
  EXPECT_EQ(Count(stray.err, "error: a text before the first topic"), 10u) << stray.err;
  EXPECT_NE(stray.err.find("... and 40 more errors like"), std::string::npos) << stray.err;
}

// A sheet whose header row was left out shows its first questions as the topics' names.
TEST_F(MakeMessages, TheSuccessLineNamesTheTopics) {
  WriteFile(dir_ / "no_header.csv", "Moscow,Volga,Pushkin\nParis,Seine,Hugo\nRome,Tiber,Dante\n");
  const Ran made = Make({"no_header.csv", "t"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("\n  topics: Moscow, Volga, Pushkin\n"), std::string::npos) << made.out;
  // A long name is cut, and a topic without one said to be so.
  WriteFile(dir_ / "long.txt", "= " + std::string(40, 'L') + "\na1\na2\n=\nb1\nb2\n= C\nc1\nc2\n");
  const Ran long_name = Make({"long.txt", "t"});
  EXPECT_NE(long_name.out.find("topics: " + std::string(30, 'L') + "..., (unnamed), C\n"),
            std::string::npos)
      << long_name.out;

  std::string header, row1, row2;
  for (int c = 1; c <= 12; ++c) {
    header += (c > 1 ? "," : "") + std::string("T") + std::to_string(c);
    row1 += (c > 1 ? "," : "") + std::string("a") + std::to_string(c);
    row2 += (c > 1 ? "," : "") + std::string("b") + std::to_string(c);
  }
  WriteFile(dir_ / "wide.csv", header + "\n" + row1 + "\n" + row2 + "\n");
  const Ran wide = Make({"wide.csv", "t"});
  EXPECT_EQ(wide.status, 0) << wide.err;
  EXPECT_NE(wide.out.find("topics: T1, T2, T3, ... (6 more), T10, T11, T12\n"), std::string::npos)
      << wide.out;
}

TEST_F(MakeMessages, RefusalsSayWhy) {
  fs::create_directory(dir_ / "folder");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"folder", "t"}, 2, "quiz-make: cannot read folder: it is a directory\n"},
      {{"missing.txt", "t"}, 2, "quiz-make: cannot read missing.txt: it does not exist\n"},
      {{"ok.txt", "quiz.txt"}, 1, "choose a name of at most 7 characters"},
      {{"ok.txt", "abcdefghijk"}, 1, "choose a name of at most 7 characters"},
  };
  WriteFile(dir_ / "ok.txt", "= A\na1\na2\n= B\nb1\nb2\n= C\nc1\nc2\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const Ran ran = Make(c.args);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
  }
}

// A source endless in its rows is refused at the first cell past what a test holds; the reading
// stops there, and the program ends.
TEST_F(MakeMessages, ASourcePastAnyTestIsRefusedWhileItIsRead) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  testing_support::Start yes = StartOf("/usr/bin/yes", {"a,b,c,d"});
  yes.input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  yes.output = pipe_fds[1];
  yes.error = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t writer = testing_support::StartProgram(yes);
  ASSERT_GT(writer, 0);
  const Ran ran = RunWith(QUIZ_MAKE_BINARY, {"--format", "csv", "-", "t"},
                          open("/dev/null", O_WRONLY | O_CLOEXEC), pipe_fds[0]);
  kill(writer, SIGTERM);
  testing_support::WaitForProgram(writer, std::chrono::steady_clock::now());
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("-:A4097 (line 4097): error: more than 16384 cells hold something"),
            std::string::npos)
      << ran.err;
}

TEST_F(MakeMessages, AFailedWriteToStandardOutputIsStatus2) {
  WriteFile(dir_ / "ok.txt", "= A\na1\na2\n= B\nb1\nb2\n= C\nc1\nc2\n");
  const struct {
    const char* binary;
    std::vector<std::string> args;
  } cases[] = {
      {QUIZ_MAKE_BINARY, {"ok.txt", "t"}}, {QUIZ_MAKE_BINARY, {"--help"}},
      {QUIZ_MAKE_BINARY, {"--version"}},   {QUIZ_MAKE_BINARY, {"--export", "t", "-"}},
      {QUIZ_CHECK_BINARY, {"--help"}},     {QUIZ_CHECK_BINARY, {"--version"}},
      {QUIZ_CHECK_BINARY, {"t"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.binary + (" " + c.args[0]));
    const Ran ran = RunWith(c.binary, c.args, open("/dev/full", O_WRONLY | O_CLOEXEC));
    EXPECT_EQ(ran.status, 2);
    EXPECT_NE(ran.err.find("No space left on device"), std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find("write error"), std::string::npos) << "told once: " << ran.err;
  }
}

}  // namespace
