// quiz-make as a command with spreadsheets, code pages and --export: a Windows-1251 CSV refused
// with the options that read it and made with them; refusals that name their cells, with nothing
// written; tests written back and made again byte for byte, and what is told where they cannot
// be; and the old test kept whole where the file system makes no hard links.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/make_fixture.h"

namespace {

using namespace make_testing;  // fs, ReadFile, WriteFile, Ran

class MakeCommand : public ToolFolder {
 protected:
  MakeCommand() : ToolFolder("make") {}
};

constexpr const char* kCp1251Csv =
    "\xD1\xF2\xEE\xEB\xE8\xF6\xFB;\xD0\xE5\xEA\xE8;\xCF\xE8\xF1\xE0\xF2\xE5\xEB\xE8\r\n"  // header
    "\xCC\xEE\xF1\xEA\xE2\xE0;\xC2\xEE\xEB\xE3\xE0;\xCF\xF3\xF8\xEA\xE8\xED\r\n"  // Москва;Волга;Пушкин
    "\xCF\xE0\xF0\xE8\xE6;\xD1\xE5\xED\xE0;\xD2\xEE\xEB\xF1\xF2\xEE\xE9\r\n";  // Париж;Сена;Толстой

TEST_F(MakeCommand, Cp1251CsvIsRefusedWithTheOptionsAndMadeWithThem) {
  WriteFile(dir_ / "cities.csv", kCp1251Csv);
  const Ran refused = Make({"cities.csv", "cities"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("cities.csv:A1 (line 1, column 1): error: the byte 0xD1 (byte 0 of "
                             "the file) is no UTF-8"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("read it with --encoding cp1251 (or --encoding cp866)"),
            std::string::npos);
  EXPECT_EQ(Entries(), std::set<std::string>{"cities.csv"});

  const Ran made = Make({"--encoding", "cp1251", "cities.csv", "cities"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(ReadFile(dir_ / "cities1"), "3,2\r\n");
  EXPECT_EQ(ReadFile(dir_ / "cities").substr(0, 8), "\x8C\xAE\xE1\xAA\xA2\xA0\r\n");  // Москва
  // The same file named otherwise, read as a CSV by --format, and the encoding in one argument.
  fs::rename(dir_ / "cities.csv", dir_ / "cities.dat");
  EXPECT_EQ(Make({"--format=csv", "--encoding=windows-1251", "cities.dat", "again"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "again"), ReadFile(dir_ / "cities"));
}

TEST_F(MakeCommand, RefusalsNameTheirCellsAndNothingIsWritten) {
  WriteFile(dir_ / "bad.csv", "A;B;C\r\na1;b1;c\"1\r\na2;;c2\r\n");
  const Ran ran = Make({"bad.csv", "bad"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err,
            "bad.csv:C2 (line 2): error: a text cannot hold a double quote\n"
            "bad.csv:B3 (line 3): error: an empty cell: every topic holds a text in every "
            "question row\n"
            "quiz-make: bad.csv refused, nothing written\n");
  EXPECT_EQ(Entries(), std::set<std::string>{"bad.csv"});
  const struct {
    std::vector<std::string> args;
    const char* says;
  } usage[] = {
      {{"--encoding", "koi8-r", "bad.csv", "bad"}, "--encoding takes utf-8, cp1251 or cp866"},
      {{"--separator", "|", "bad.csv", "bad"}, "--separator takes ',' or ';'"},
      {{"--separator", ",", "--separator", "|", "bad.csv", "bad"}, "--separator takes ',' or ';'"},
      {{"bad.csv", "bad", "--format"}, "--format needs a value"},
      {{"--export", "test", "out.doc"}, "from its extension"},
  };
  for (const auto& c : usage) {
    SCOPED_TRACE(c.says);
    const Ran u = Make(c.args);
    EXPECT_EQ(u.status, 64);
    EXPECT_NE(u.err.find(c.says), std::string::npos) << u.err;
  }
}

TEST_F(MakeCommand, TheExampleSheetMakesATest) {
  fs::copy_file(QUIZ_EXAMPLES "/capitals.csv", dir_ / "capitals.csv");
  const Ran made = Make({"capitals.csv", "capitals"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  EXPECT_NE(made.out.find("wrote test capitals: 4 topics of 4 questions"), std::string::npos);
}

// Tests written back in every form and made again, compared byte for byte with their files.
TEST_F(MakeCommand, ExportedTestsAreMadeAgainByteForByte) {
  fs::copy_file(QUIZ_EXAMPLES "/test1", dir_ / "test1");
  fs::copy_file(QUIZ_EXAMPLES "/test", dir_ / "test");
  // Every kind of text: quoted, blanks at the ends, Cyrillic, box drawing, the PC symbols.
  WriteFile(dir_ / "mixed1", "3,3\r\n");
  WriteFile(dir_ / "mixed", console::FromUtf8("\"  Рим, Италия \"\r\n") +
                                "\" lead\"\r\n\"trail \"\r\n"
                                "\xC9\xCD\xBB \xB0\xB1\xB2\r\n\x01\x02 \x7F\r\n#=;\r\n"
                                "\"\ttab\"\r\nin\tside\r\n\xF0\xF1 \xFC\r\n");
  for (const char* name : {"test", "mixed"}) {
    for (const char* output : {"out.txt", "out.quiz", "out.csv", "out.tsv", "-"}) {
      SCOPED_TRACE(std::string(name) + " as " + output);
      const Ran exported = Make({"--export", name, output});
      ASSERT_EQ(exported.status, 0) << exported.err;
      EXPECT_EQ(exported.err.find("will not be"), std::string::npos) << exported.err;
      const std::string source = std::string(output) == "-" ? "stdin.txt" : output;
      if (std::string(output) == "-") WriteFile(dir_ / source, exported.out);
      const Ran made = Make({source, "again"});
      ASSERT_EQ(made.status, 0) << made.err;
      EXPECT_EQ(ReadFile(dir_ / "again1"), ReadFile(dir_ / (std::string(name) + "1")));
      EXPECT_EQ(ReadFile(dir_ / "again"), ReadFile(dir_ / name));
    }
  }
  // The sample written back is its own source but for the headings and the comment.
  const Ran text = Make({"--export", "TEST", "-"});
  EXPECT_NE(text.out.find("= Topic 2\nВолга\nНил\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\nТолстой, Лев\n"), std::string::npos);  // commas need no quotes
}

TEST_F(MakeCommand, ExportTellsWhatWillDiffer) {
  const struct {
    const char* label;
    std::string size, items;
    const char* says;
  } cases[] = {
      {"LF line ends", "3,2\n", "a1\r\na2\r\nb1\r\nb2\r\nc1\r\nc2\r\n",
       "the size file will differ from"},
      {"blanks in the size file", "3 2\r\n", "a1\r\na2\r\nb1\r\nb2\r\nc1\r\nc2\r\n",
       "from its line 1 (byte 1) on"},
      {"texts never read", "3,2\r\n", "a1\r\na2\r\nb1\r\nb2\r\nc1\r\nc2\r\nd1\r\n",
       "since 1 more text from here is never read"},
      {"a double quote", "3,2\r\n", "a\"1\r\na2\r\nb1\r\nb2\r\nc1\r\nc2\r\n",
       "quiz-make will refuse it: out.txt:5: a text cannot hold a double quote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(dir_ / "odd1", c.size);
    WriteFile(dir_ / "odd", c.items);
    const Ran ran = Make({"--export", "odd", "out.txt"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_NE(ran.err.find("a test made from out.txt again will not be odd byte for byte:"),
              std::string::npos)
        << ran.err;
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
  }
  // A test the quiz cannot load is not written back.
  const Ran missing = Make({"--export", "missing", "out.csv"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("File not found"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
  // Nor over one of its own files.
  WriteFile(dir_ / "quiz.txt", "3,2\r\na1\r\na2\r\nb1\r\nb2\r\nc1\r\nc2\r\n");
  const Ran itself = Make({"--export", "QUIZ.TXT", "quiz.txt"});
  EXPECT_EQ(itself.status, 1);
  EXPECT_NE(itself.err.find("quiz.txt is a file of the test QUIZ.TXT itself"), std::string::npos)
      << itself.err;
  EXPECT_EQ(ReadFile(dir_ / "quiz.txt").substr(0, 5), "3,2\r\n");
}

// On a file system without hard links (link() fails with EPERM) the old size file is kept by a
// copy: when the item file cannot be put in place (its rename fails), the size file is as it was.
// An undo that fails is told, and not as "nothing written".
TEST_F(MakeCommand, WithoutHardLinksAFailedMakeLeavesTheOldTest) {
  WriteFile(dir_ / "old1", "9,9\r\n");
  WriteFile(dir_ / "old", "9\r\n");
  WriteFile(dir_ / "new.txt", "= A\na1\na2\n= B\nb1\nb2\n= C\nc1\nc2\n");
  const std::vector<std::string> no_links = {"LD_PRELOAD=" QUIZ_NO_LINK_SHIM,
                                             "ASAN_OPTIONS=verify_asan_link_order=0",
                                             "QUIZ_SHIM_FAIL_RENAME_TO=/old"};
  const Ran ran = Make({"new.txt", "old"}, no_links);
  EXPECT_EQ(ran.status, 2);
  EXPECT_NE(ran.err.find("cannot replace " + (dir_ / "old").string()), std::string::npos)
      << ran.err;
  EXPECT_NE(ran.err.find("; nothing written\n"), std::string::npos) << ran.err;
  EXPECT_EQ(ReadFile(dir_ / "old1"), "9,9\r\n");
  EXPECT_EQ(ReadFile(dir_ / "old"), "9\r\n");
  EXPECT_EQ(Entries(), (std::set<std::string>{"old1", "old", "new.txt"}));

  std::vector<std::string> failing_undo = no_links;
  failing_undo.push_back("QUIZ_SHIM_FAIL_RENAME_FROM=.quiz-make-old-");
  const Ran undo = Make({"new.txt", "old"}, failing_undo);
  EXPECT_EQ(undo.status, 2);
  EXPECT_NE(undo.err.find("and the old " + (dir_ / "old1").string() + " could not be put back"),
            std::string::npos)
      << undo.err;
  EXPECT_EQ(undo.err.find("nothing written"), std::string::npos) << undo.err;
}

}  // namespace
