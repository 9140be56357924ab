// The printer copy's host destinations: the --printer values, a file appended as UTF-8, the lp
// spooler's pages and default destination (with lp and lpstat replaced by scripts of the test's
// own on the PATH), and the failures each gives.
#include "host/posix/printer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/cp866.h"
#include "console/failure.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using host::PrinterDestination;

using testing_support::ReadFile;
using testing_support::WriteFile;

// In these rows only "lp" and "lp:" with a name mean the spooler; another non-empty value is a
// file path, so "./lp" is how to reach a file called lp. Empty names, and names with a leading
// dash, a blank, a slash, "#" or a tab, are refused.
TEST(PrinterDestinationTest, ValuesOfThePrinterOption) {
  using Kind = PrinterDestination::Kind;
  struct Case {
    const char* value;
    bool taken;
    Kind kind;
    const char* name;
  };
  const Case cases[] = {
      {"lp", true, Kind::kSpooler, ""},
      {"lp:office", true, Kind::kSpooler, "office"},
      {"lp:Office_2.Floor-3", true, Kind::kSpooler, "Office_2.Floor-3"},
      {"transcript.txt", true, Kind::kFile, "transcript.txt"},
      {"./lp", true, Kind::kFile, "./lp"},
      {"/dev/usb/lp0", true, Kind::kFile, "/dev/usb/lp0"},
      {"", false, Kind::kFile, ""},
      {"lp:", false, Kind::kFile, ""},
      {"lp:-d", false, Kind::kFile, ""},  // would be read as an option of lp
      {"lp:two words", false, Kind::kFile, ""},
      {"lp:a/b", false, Kind::kFile, ""},
      {"lp:a#b", false, Kind::kFile, ""},
      {"lp:tab\there", false, Kind::kFile, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto parsed = host::ParsePrinterDestination(c.value);
    ASSERT_EQ(parsed.has_value(), c.taken);
    // A refused value leaves the optional empty, so it must not be dereferenced; kind and name in
    // those rows are only fillers.
    if (!c.taken) continue;
    EXPECT_EQ(parsed->kind, c.kind);
    EXPECT_EQ(parsed->name, c.name);
  }
}

// Each test runs with PATH cut down to its own bin folder, so a missing lp or lpstat is simulated
// by not adding the script. PATH belongs to the whole process, hence the restore in TearDown.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    fs::create_directory(dir_ / "bin");
    const char* path = std::getenv("PATH");
    // Copied into a string, because the pointer from getenv may no longer hold after setenv.
    saved_path_ = path != nullptr ? path : "";
    // Only the test's own programs are found.
    setenv("PATH", (dir_ / "bin").c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  std::unique_ptr<console::Printer> Make(const std::string& value) {
    // The optional is dereferenced unchecked: pass only values the parser takes.
    return host::MakePrinter(*host::ParsePrinterDestination(value));
  }

  // A program of the test on the PATH: a shell script with the body.
  void AddProgram(const std::string& name, const std::string& body) {
    const fs::path path = dir_ / "bin" / name;
    WriteFile(path, "#!/bin/sh\n" + body);
    // Without the execute bit the script could not be started from the PATH.
    fs::permissions(path, fs::perms::owner_all);
  }
  // lp that appends each job to the file "jobs": a line with its arguments, then its input.
  void AddLp(int status = 0) {
    // The braces send the argument line and the input through one redirection. cat needs its full
    // path, as PATH holds only the test's folder. The job is recorded before the exit, so a
    // nonzero status still leaves it in the file.
    AddProgram("lp", "{ echo \"lp $*\"; /bin/cat; } >> '" + (dir_ / "jobs").string() + "'\nexit " +
                         std::to_string(status) + "\n");
  }
  void AddLpstat(const std::string& default_line, const std::string& known = "office") {
    // "-d" prints the given line; "-a NAME" exits with 1 unless NAME is the known one, so with the
    // default "-a office" succeeds silently and "-a basement" fails.
    AddProgram("lpstat", "case \"$1\" in\n  -d) echo '" + default_line +
                             "' ;;\n  -a) [ \"$2\" = '" + known + "' ] || exit 1 ;;\nesac\n");
  }

  testing_support::TempDir temp_{"printer"};
  fs::path dir_;
  std::string saved_path_;
};

TEST_F(PrinterTest, FileIsAppendedAsUtf8AndCreatedAtTheFirstByte) {
  const fs::path file = dir_ / "copy.txt";
  auto printer = Make(file.string());
  EXPECT_EQ(printer->Start(), 0);
  EXPECT_EQ(printer->Print(""), 0);
  EXPECT_EQ(printer->Flush(), 0);
  EXPECT_FALSE(fs::exists(file));

  EXPECT_EQ(printer->Print(console::FromUtf8("Привет, ☺\n")), 0);
  EXPECT_EQ(printer->Print("part"), 0);
  // Read with no Flush in between: a file destination has to write at each Print, even for an
  // unfinished line.
  EXPECT_EQ(ReadFile(file), "Привет, ☺\npart");

  // Another program's copy goes on after what is there.
  auto next = Make(file.string());
  EXPECT_EQ(next->Print("more\n"), 0);
  EXPECT_EQ(ReadFile(file), "Привет, ☺\npartmore\n");
}

TEST_F(PrinterTest, FileThatCannotBeWrittenFails) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    int number;
  } cases[] = {
      {(dir_ / "no-such-dir" / "copy.txt").string(), console::kPathNotFound},
      {dir_.string(), console::kPathFileAccessError},
      {fifo.string(), console::kDeviceUnavailable},  // no reader: no printer, and no hang
      {"/dev/full", console::kDeviceIoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto printer = Make(c.path);
    // Start succeeds for every row, since a file is first touched by the first byte; the failure
    // number comes from Print.
    EXPECT_EQ(printer->Start(), 0);
    EXPECT_EQ(printer->Print("text\n"), c.number);
  }
}

TEST_F(PrinterTest, SpoolerGetsAJobForEachPageAndTheRestAtFlush) {
  AddLp();
  AddLpstat("system default destination: office");
  auto printer = Make("lp");
  ASSERT_EQ(printer->Start(), 0);
  std::string page;
  for (int i = 1; i <= host::kPageLines; ++i) page += "line " + std::to_string(i) + "\n";
  for (int i = 1; i <= host::kPageLines; ++i) {
    EXPECT_EQ(printer->Print("line " + std::to_string(i) + "\n"), 0);
  }
  // Checked before any Flush: the newline that completes line kPageLines is what hands the page
  // over.
  EXPECT_EQ(ReadFile(dir_ / "jobs"), "lp -d office -t quiz\n" + page);
  EXPECT_EQ(printer->Print(console::FromUtf8("Ещё\n")), 0);
  // An unfinished line is held like a full one, and Flush sends it in the same job with no newline
  // added.
  EXPECT_EQ(printer->Print("end"), 0);
  EXPECT_EQ(printer->Flush(), 0);
  EXPECT_EQ(printer->Flush(), 0);  // nothing held: no job
  EXPECT_EQ(ReadFile(dir_ / "jobs"),
            "lp -d office -t quiz\n" + page + "lp -d office -t quiz\nЕщё\nend");
}

TEST_F(PrinterTest, SpoolerFailures) {
  struct Case {
    const char* name;
    const char* value;
    bool lp, lpstat;
    int lp_status;
    const char* default_line;
    int start, print;  // failure numbers of Start and of the page's hand-over
  };
  // The "no lp" row has an lpstat that knows office, so Start has to look for lp as well.
  const Case cases[] = {
      {"named destination", "lp:office", true, true, 0, "", 0, 0},
      {"no default destination", "lp", true, true, 0, "no system default destination",
       console::kDeviceUnavailable, 0},
      {"unknown destination", "lp:basement", true, true, 0, "", console::kDeviceUnavailable, 0},
      {"no lpstat", "lp", true, false, 0, "", console::kDeviceUnavailable, 0},
      {"no lp", "lp:office", false, true, 0, "", console::kDeviceUnavailable, 0},
      {"lp refuses the job", "lp:office", true, true, 1, "", 0, console::kDeviceIoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the scripts of the row before, which would otherwise still be found.
    fs::remove_all(dir_ / "bin");
    fs::create_directory(dir_ / "bin");
    if (c.lp) AddLp(c.lp_status);
    if (c.lpstat) AddLpstat(c.default_line);
    auto printer = Make(c.value);
    EXPECT_EQ(printer->Start(), c.start);
    // After a failed Start nothing is printed, so the print number of such a row goes unchecked.
    if (c.start != 0) continue;
    EXPECT_EQ(printer->Print("text\n"), 0);
    // A short text is only held by Print, so lp's exit status first shows here.
    EXPECT_EQ(printer->Flush(), c.print);
  }
}

TEST_F(PrinterTest, SpoolerThatHangsIsGivenUp) {
  // 200 ms in nanoseconds, far below the scripts' 30 s sleep.
  constexpr console::Nanos kLimit = 200'000'000;
  const auto spooler = *host::ParsePrinterDestination("lp:office");
  AddLpstat("");
  // exec puts sleep in the shell's place, so the started process is itself the one that hangs.
  AddProgram("lp", "exec /bin/sleep 30\n");
  auto printer = host::MakePrinter(spooler, kLimit);
  ASSERT_EQ(printer->Start(), 0);
  EXPECT_EQ(printer->Print("text\n"), 0);
  EXPECT_EQ(printer->Flush(), console::kDeviceIoError);

  AddProgram("lpstat", "exec /bin/sleep 30\n");
  // A new printer, as lpstat is asked in Start. A hung query counts as no printer, while a hung lp
  // above is an I/O error.
  EXPECT_EQ(host::MakePrinter(spooler, kLimit)->Start(), console::kDeviceUnavailable);
}

}  // namespace
