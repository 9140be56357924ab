// The program's main(): the host's file system, and the quiz launched on a back end.
#include "host/launch/launch.h"
#include "host/posix/posix_file_system.h"

int main(int argc, char** argv) {
  host::PosixFileSystem files;
  return host::Launch(argc, argv, files);
}
