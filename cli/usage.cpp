#include "cli.h"
#include "platform/services.h"
#include "prune/prune.h"

namespace kelvora {

namespace {

const char kUsageScreen[] =
    "KELVORA v1.00 - DOS utility: Save only the KELVORA file. (Use with \"QORT\")\r\n"
    "Keeps the smallest copy of each name. --dry-run --help --version; others exit 4\r\n\r\n"
    "Usage   :  KELVORA  file_spec  .ext .ex2 .ex3 .ex4 .etc \r\n\r\n"
    "Example :  KELVORA  *.*  .zip .arj .rar .uc2\r\n"
    "        :  KELVORA  c:\\dls\\*.*  .acb .ha .yc\r\n"
    "        :  KELVORA  newgame.arj  .arj .rar .zip\r\n\r\n";

// Each message fits the 50 characters the screen has always kept for it; a view on
// the literal costs no copy.
constexpr char kNoFilesMessage[] = "No files matching specification found.";
constexpr char kOtherErrorMessage[] = "Unanticipated error of unknown type.";
static_assert(sizeof kNoFilesMessage <= 50 && sizeof kOtherErrorMessage <= 50);

TextView ErrorMessageFor(uint8_t code) {
  return code == 1 ? View(kNoFilesMessage) : View(kOtherErrorMessage);
}

}  // namespace

void WriteUsageScreen() { WriteOut(View(kUsageScreen)); }

void ShowUsageAndExit(uint8_t code) {
  WriteUsageScreen();
  if (code != 0) {
    LineText line;
    Append(line, "Error #");
    AppendDecimal(line, code);
    Append(line, " - ");
    Append(line, ErrorMessageFor(code));
    Append(line, "\r\n");
    WriteOut(View(line));
  }
  ExitWithCode(code);
}

}  // namespace kelvora
