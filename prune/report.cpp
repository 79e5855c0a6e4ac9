#include "common/program.h"
#include "platform/services.h"
#include "prune.h"

namespace kelvora {

namespace {

// A control character in a name would act on the terminal instead of showing; it
// is written as "?" (DOS names never hold one, host names may).
void AppendPrintable(LineText& line, TextView name) {
  uint16_t from = line.Length;
  Append(line, name);
  for (uint16_t i = from; i < line.Length; ++i) {
    unsigned char c = static_cast<unsigned char>(line.Chars[i]);
    if (c < 32 || c == 127) line.Chars[i] = '?';
  }
}

}  // namespace

void WriteOut(TextView text) {
  if (OutputFailed) return;
  if (WriteText(text) != kOk) OutputFailed = true;
}

LineText PadRight(const LineText& text, uint8_t width) {
  LineText padded;
  Assign(padded, text);
  if (padded.Length < width) AppendRepeated(Any(padded), ' ', static_cast<uint16_t>(width - padded.Length));
  return padded;
}

SizeText WithGroupSeparators(FileSize n) {
  SizeText s;
  AppendDecimal(s, static_cast<profile::WideUnsigned>(n > 0 ? n : 0));
  // Commas go in from the right; each lands left of the last, so positions taken
  // from the starting length stay right.
  for (int32_t i = static_cast<int32_t>(s.Length) - 3; i > 0; i -= 3) {
    for (uint16_t j = s.Length; j > static_cast<uint16_t>(i); --j) s.Chars[j] = s.Chars[j - 1];
    s.Chars[i] = ',';
    ++s.Length;
  }
  return s;
}

void WriteReportLine(TextView verb, const PathText& name, FileSize size, bool thenEmptyLine) {
  LineText printable;
  AppendPrintable(printable, View(name));
  SizeText digits = WithGroupSeparators(size);
  // One write for the whole line: a break or a failure never leaves half of one.
  LineText line;
  Append(line, verb);
  Append(line, ": ");
  Append(line, PadRight(printable, 40));
  if (digits.Length < 9) AppendRepeated(Any(line), ' ', static_cast<uint16_t>(9 - digits.Length));
  Append(line, digits);
  Append(line, " bytes\r\n");
  if (thenEmptyLine) Append(line, "\r\n");
  WriteOut(View(line));
}

void ReportFailedErasure(const PathText& name, Status status) {
  ErasureFailed = true;
  LineText line;
  Append(line, "kelvora: cannot erase ");
  AppendPrintable(line, View(name));
  Append(line, ": ");
  AppendReason(line, status);
  Append(line, "\r\n");
  WriteErrorText(View(line));
}

}  // namespace kelvora
