/*
 * Prepares arguments, outputs and break handling before handing over to KelvoraMain.
 */
#include "cli/cli.h"
#include "platform/windows/windows_platform.h"

int main() {
  kelvora::windows::StartUp();
  kelvora::KelvoraMain();
}
