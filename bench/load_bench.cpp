// Loading the largest test (127 topics of 127 questions, 200-byte texts) through LoadTest from a
// real directory, beside a plain read of the same bytes and a load from memory; and quiz-check's
// whole check of it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/posix/posix_file_system.h"
#include "storage/memory_file_system.h"
#include "storage/test_files.h"
#include "tools/check/checker.h"

namespace {

namespace fs = std::filesystem;

std::string ItemBytes() {
  std::string items;
  for (int t = 1; t <= 127; ++t) {
    for (int q = 1; q <= 127; ++q) {
      std::string text = "topic " + std::to_string(t) + " question " + std::to_string(q) + " ";
      text.resize(200, 'x');
      items += text + "\r\n";
    }
  }
  return items;
}

// The test files in a fresh temporary directory, which is the working directory while it lives.
class TestDirectory {
 public:
  TestDirectory() {
    std::string pattern = (fs::temp_directory_path() / "quiz-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::ofstream(path_ / "big1", std::ios::binary) << "127,127\r\n";
    std::ofstream(path_ / "BIG", std::ios::binary) << ItemBytes();
    saved_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (chdir(path_.c_str()) != 0) std::abort();
  }
  ~TestDirectory() {
    if (fchdir(saved_) != 0) std::abort();
    close(saved_);
    fs::remove_all(path_);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  int saved_ = -1;
};

// Loads the test "big" from the file system once per iteration.
void LoadRepeatedly(benchmark::State& state, storage::FileSystem& fs) {
  storage::TestSize size;
  storage::TestData data;
  for (auto _ : state) {
    storage::Files files(fs);
    storage::LoadTest(files, "big", size, data);
    benchmark::DoNotOptimize(data.At(127, 127));
  }
}

void BM_LoadTest(benchmark::State& state) {
  TestDirectory dir;
  host::PosixFileSystem posix;
  LoadRepeatedly(state, posix);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(fs::file_size(dir.path() / "BIG")));
}
BENCHMARK(BM_LoadTest)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
  TestDirectory dir;
  std::string bytes;
  for (auto _ : state) {
    for (const char* name : {"big1", "BIG"}) {
      std::ifstream in(dir.path() / name, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      benchmark::DoNotOptimize(bytes.data());
    }
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(fs::file_size(dir.path() / "BIG")));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_LoadTestFromMemory(benchmark::State& state) {
  storage::MemoryFileSystem memory;
  memory.AddFile("/big1", "127,127\r\n");
  memory.AddFile("/BIG", ItemBytes());
  LoadRepeatedly(state, memory);
}
BENCHMARK(BM_LoadTestFromMemory)->Unit(benchmark::kMillisecond);

// The load watched field by field, the bytes read again for their lines, every text checked (each
// is too long for its label here, so each gives a warning) and the read past the last text.
void BM_CheckTestFromMemory(benchmark::State& state) {
  storage::MemoryFileSystem memory;
  memory.AddFile("/big1", "127,127\r\n");
  memory.AddFile("/BIG", ItemBytes());
  for (auto _ : state) {
    const tools::CheckReport report = tools::CheckTest(memory, "big");
    benchmark::DoNotOptimize(report.problems.size());
  }
}
BENCHMARK(BM_CheckTestFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace
