#include "cli/cli.h"
#include "platform/posix/posix_platform.h"

int main(int argc, char** argv) {
  kelvora::posix::StartUp(argc, argv);
  kelvora::KelvoraMain();
}
