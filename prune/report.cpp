#include "common/program.h"
#include "platform/services.h"
#include "prune.h"

namespace kelvora {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at the start of s (overlong forms,
// surrogates and values past U+10FFFF are not valid), or 0.
uint16_t Utf8LengthAt(TextView s) {
  unsigned char c = static_cast<unsigned char>(s.Chars[0]);
  uint16_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  if (c < 0xC2 || c > 0xF4 || s.Length < n) return 0;
  for (uint16_t i = 1; i < n; ++i)
    if (!IsContinuation(static_cast<unsigned char>(s.Chars[i]))) return 0;
  unsigned char second = static_cast<unsigned char>(s.Chars[1]);
  if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
      (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F))
    return 0;
  return n;
}

}  // namespace

// A control character in a name would act on the terminal instead of showing; it
// is written as "?". That takes in the C1 controls, U+0080 to U+009F, which some
// terminals obey both as UTF-8 and as lone bytes; where names are code page text
// (DOS), those bytes are letters and stay.
void AppendPrintable(LineText& line, TextView name) {
  uint16_t i = 0;
  while (i < name.Length) {
    unsigned char c = static_cast<unsigned char>(name.Chars[i]);
    uint16_t n = 1;
    bool control = c < 32 || c == 127;
    if (profile::kMasksC1Controls && c >= 0x80) {
      n = Utf8LengthAt(Slice(name, i));
      if (n == 0) {
        n = 1;
        control = c <= 0x9F;
      } else {
        control = c == 0xC2 && static_cast<unsigned char>(name.Chars[i + 1]) <= 0x9F;
      }
    }
    if (control) {
      AppendChar(line, '?');
    } else {
      AppendChars(Any(line), name.Chars + i, n);
    }
    i = static_cast<uint16_t>(i + n);
  }
}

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
  AppendDecimalText(Any(s), static_cast<profile::WideUnsigned>(n > 0 ? n : 0), /*grouped=*/true);
  return s;
}

void WriteReportLine(TextView verb, const PathText& name, FileSize size, bool thenEmptyLine) {
  // The name is padded to 40 columns after the 9 of the verb and ": ".
  constexpr uint16_t kSizeColumn = 9 + 40;
  LineText line;
  Append(line, verb);
  Append(line, ": ");
  AppendPrintable(line, View(name));
  if (line.Length < kSizeColumn) AppendRepeated(Any(line), ' ', static_cast<uint16_t>(kSizeColumn - line.Length));
  SizeText digits = WithGroupSeparators(size);
  if (digits.Length < 9) AppendRepeated(Any(line), ' ', static_cast<uint16_t>(9 - digits.Length));
  Append(line, digits);
  Append(line, " bytes\r\n");
  if (thenEmptyLine) Append(line, "\r\n");
  // One write for the whole line, the group's closing empty line with it.
  WriteOut(View(line));
}

void ReportFailedErasure(const PathText& name, Status status) {
  ErasureFailed = true;
  ReportCannot(View("erase "), View(name), status);
}

void ReportUnsearchable(Status status) { ReportCannot(View("search "), View(SpecDir), status); }

void ReportCannot(TextView action, TextView name, Status status) {
  LineText line;
  Append(line, "kelvora: cannot ");
  Append(line, action);
  AppendPrintable(line, name);
  Append(line, ": ");
  AppendReason(line, status);
  Append(line, "\r\n");
  WriteErrorText(View(line));
}

}  // namespace kelvora
