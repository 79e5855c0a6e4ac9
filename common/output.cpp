// The program's output, whoever writes it: standard output that stops quietly at
// its first failure, messages on standard error, and every name shown so that it
// cannot act on the terminal. The report's own lines are prune/report.cpp's.
#include "output.h"

#include "common/program.h"
#include "common/services.h"

namespace kelvora {

// A control character in a name would act on the terminal instead of showing; it
// is written as "?". That takes in the C1 controls, U+0080 to U+009F, which some
// terminals obey both as UTF-8 and as lone bytes, and the bidirectional controls,
// which reorder what follows them on the line; where names are code page text
// (DOS), those bytes are letters and stay.
namespace {

bool IsBidiControl(TextView c) {
  if (c.Length != 3 || static_cast<unsigned char>(c.Chars[0]) != 0xE2) return false;
  unsigned char b = static_cast<unsigned char>(c.Chars[1]), t = static_cast<unsigned char>(c.Chars[2]);
  return (b == 0x80 && (t == 0x8E || t == 0x8F || (t >= 0xAA && t <= 0xAE))) ||
         (b == 0x81 && t >= 0xA6 && t <= 0xA9);  // U+200E-200F, U+202A-202E, U+2066-2069
}

}  // namespace

void AppendPrintable(LineText& line, TextView name) {
  uint16_t i = 0;
  while (i < name.Length) {
    if constexpr (profile::kMasksC1Controls) {
      // A run of printable ASCII (nearly every name, whole) goes in at once: the
      // report shows a name or two for each file it erases.
      uint16_t end = i;
      while (end < name.Length && static_cast<unsigned char>(name.Chars[end]) - 32u < 95u) ++end;
      if (end > i) {
        AppendChars(Any(line), name.Chars + i, static_cast<uint16_t>(end - i));
        i = end;
        continue;
      }
    }
    unsigned char c = static_cast<unsigned char>(name.Chars[i]);
    uint16_t n = 1;
    bool control = c < 32 || c == 127;
    if (profile::kMasksC1Controls && c >= 0x80) {
      n = Utf8LengthAt(Slice(name, i));
      if (n == 0) {
        n = 1;
        control = c <= 0x9F;
      } else {
        control = (c == 0xC2 && static_cast<unsigned char>(name.Chars[i + 1]) <= 0x9F) ||
                  IsBidiControl(Slice(name, i, n));
      }
    }
    AppendChars(Any(line), control ? "?" : name.Chars + i, control ? 1 : n);
    i = static_cast<uint16_t>(i + n);
  }
}

void WriteOut(TextView text) {
  if (OutputFailed) return;
  if (WriteText(text) != kOk) OutputFailed = true;
}

void ReportCannotSearch(TextView name, Status status) { ReportCannot("search ", name, status); }

void ReportUnsearchable(Status status) { ReportCannotSearch(View(SpecDir), status); }

void ReportUnusableSpec(TextView spec) { ReportCannotSearch(spec, kStatusUnusableSpec); }

void SendMessageSoFar(LineText& line) {
  WriteErrorText(View(line));
  Clear(line);
}

void ReportCannot(const char* action, TextView name, Status status) {
  LineText line;
  Append(line, "kelvora: cannot ");
  AppendLiteral(Any(line), action);
  MakeRoomInMessage(line, name.Length);
  AppendPrintable(line, name);
  // The reason's words are short; the system's own are within a line's room.
  MakeRoomInMessage(line, 128);
  Append(line, ": ");
  AppendReason(line, status);
  Append(line, "\r\n");
  WriteErrorText(View(line));
}

}  // namespace kelvora
