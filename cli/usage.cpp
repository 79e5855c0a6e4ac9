#include "cli.h"
#include "common/output.h"
#include "common/services.h"

namespace kelvora {

namespace {

// The notice names the options this build knows; the rest of the screen is one.
#define KELVORA_USAGE_SCREEN(notice)                                              \
  "KELVORA v1.00 - DOS utility: Save only the KELVORA file. (Use with \"QORT\")\r\n" \
  notice "\r\n\r\n"                                                                \
  "Usage   :  KELVORA  file_spec  .ext .ex2 .ex3 .ex4 .etc \r\n\r\n"                \
  "Example :  KELVORA  *.*  .zip .arj .rar .uc2\r\n"                                \
  "        :  KELVORA  c:\\dls\\*.*  .acb .ha .yc\r\n"                              \
  "        :  KELVORA  newgame.arj  .arj .rar .zip\r\n\r\n"

constexpr char kUsageScreen[] = KELVORA_USAGE_SCREEN(
    "Keeps the smallest. --dry-run --help --version; others exit 4");
constexpr char kUsageScreenReadingArchives[] = KELVORA_USAGE_SCREEN(
    "Keeps the smallest. --dry-run --same-content --help --version; others exit 4");
#undef KELVORA_USAGE_SCREEN

// Each message fits the 50 characters the screen has always kept for it; the
// literal itself is appended, with no copy.
constexpr char kNoFilesMessage[] = "No files matching specification found.";
constexpr char kOtherErrorMessage[] = "Unanticipated error of unknown type.";
static_assert(sizeof kNoFilesMessage <= 50 && sizeof kOtherErrorMessage <= 50);

const char* ErrorMessageFor(uint8_t code) { return code == 1 ? kNoFilesMessage : kOtherErrorMessage; }

}  // namespace

void WriteUsageScreen() {
  if constexpr (profile::kReadsArchives) {
    WriteOut(View(kUsageScreenReadingArchives));
  } else {
    WriteOut(View(kUsageScreen));
  }
}

void ShowUsageAndExit(uint8_t code) {
  WriteUsageScreen();
  if (code != 0) {
    LineText line;
    Append(line, "Error #");
    AppendDecimal(line, code);
    Append(line, " - ");
    AppendLiteral(Any(line), ErrorMessageFor(code));
    Append(line, "\r\n");
    WriteOut(View(line));
  }
  ExitWithCode(code);
}

}  // namespace kelvora
