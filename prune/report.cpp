#include "report.h"

#include "common/program.h"
#include "platform/services.h"

namespace kelvora {

// A control character in a name would act on the terminal instead of showing; it
// is written as "?". That takes in the C1 controls, U+0080 to U+009F, which some
// terminals obey both as UTF-8 and as lone bytes, and the bidirectional controls,
// which reorder what follows them on the line; where names are code page text
// (DOS), those bytes are letters and stay.
bool IsBidiControl(TextView c) {
  if (c.Length != 3 || static_cast<unsigned char>(c.Chars[0]) != 0xE2) return false;
  unsigned char b = static_cast<unsigned char>(c.Chars[1]), t = static_cast<unsigned char>(c.Chars[2]);
  return (b == 0x80 && (t == 0x8E || t == 0x8F || (t >= 0xAA && t <= 0xAE))) ||
         (b == 0x81 && t >= 0xA6 && t <= 0xA9);  // U+200E-200F, U+202A-202E, U+2066-2069
}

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
        control = (c == 0xC2 && static_cast<unsigned char>(name.Chars[i + 1]) <= 0x9F) ||
                  IsBidiControl(Slice(name, i, n));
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

namespace {

// Where names are UTF-8 (the targets that mask the C1 controls), the characters
// a name shows as: each valid sequence and each lone byte is one, as is each "?"
// standing for one. The report's columns line up by these, not by bytes.
uint16_t CharactersShown(TextView name) {
  uint16_t count = 0;
  for (uint16_t i = 0; i < name.Length; ++count) {
    uint16_t n = Utf8LengthAt(Slice(name, i));
    i = static_cast<uint16_t>(i + (n ? n : 1));
  }
  return count;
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
  AppendDecimalText(Any(s), static_cast<profile::WideUnsigned>(n > 0 ? n : 0), /*grouped=*/true);
  return s;
}

void WriteReportLine(TextView verb, const PathText& name, FileSize size, bool thenEmptyLine) {
  // The name is padded to 40 columns after the 9 of the verb and ": ".
  constexpr uint16_t kSizeColumn = 9 + 40;
  LineText line;
  Append(line, verb);
  Append(line, ": ");
  uint16_t column = line.Length;
  AppendPrintable(line, View(name));
  if constexpr (profile::kMasksC1Controls) {
    column = static_cast<uint16_t>(column + CharactersShown(View(name)));
  } else {
    column = line.Length;  // code page text: a byte is a character
  }
  if (column < kSizeColumn) AppendRepeated(Any(line), ' ', static_cast<uint16_t>(kSizeColumn - column));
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

void ReportUnusableSpec(TextView spec) { ReportCannot(View("search "), spec, kStatusUnusableSpec); }

void SendMessageSoFar(LineText& line) {
  WriteErrorText(View(line));
  Clear(line);
}

void ReportCannot(TextView action, TextView name, Status status) {
  LineText line;
  Append(line, "kelvora: cannot ");
  Append(line, action);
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
