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

BoundedText<50> ErrorMessageFor(uint8_t code) {
  BoundedText<50> message;
  Assign(message, code == 1 ? "No files matching specification found."
                            : "Unanticipated error of unknown type.");
  return message;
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
