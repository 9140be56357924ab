// The program with a file system that throws when a test file is opened: an exception other
// than the program's own end, for the end-to-end tests of the ways out of the terminal.
#include <stdexcept>

#include "host/launch/launch.h"
#include "host/posix/posix_file_system.h"

namespace {

class ThrowingFileSystem : public host::PosixFileSystem {
 public:
  storage::FsResult Open(const storage::HostPath&, int&) override {
    throw std::runtime_error("a fault while opening the test");
  }
};

}  // namespace

int main(int argc, char** argv) {
  ThrowingFileSystem files;
  return host::Launch(argc, argv, files);
}
