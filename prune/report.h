// The report: one line per decision on standard output, failures on standard
// error, and every name shown so that it cannot act on the terminal.
#pragma once
#include "common/records.h"

namespace kelvora {

// The line goes out in one write; the empty line that closes a group goes with it.
void WriteReportLine(TextView verb, const PathText& name, FileSize size,
                     bool thenEmptyLine = false);
LineText PadRight(const LineText& text, uint8_t width);
SizeText WithGroupSeparators(FileSize n);
// Names a member that should have gone but is still there, on standard error, and
// makes the run end with code 2.
void ReportFailedErasure(const PathText& name, Status status);
// Writes "kelvora: cannot ACTIONNAME: REASON" on standard error; action ends in a space.
void ReportCannot(TextView action, TextView name, Status status);
// Names SpecDir, which could not be read, and why.
void ReportUnsearchable(Status status);
// Names a specification that searches nothing as typed.
void ReportUnusableSpec(TextView spec);

// Appends name with every character that could act on a terminal shown as "?".
void AppendPrintable(LineText& line, TextView name);

// Where nothing is cut, a message may name two paths or an argument that each fill
// most of a line: before a part that would not fit, the message so far goes out,
// so that it is sent in parts, never cut. Where names are cut to fit (DOS), every
// message fits its line and this is nothing.
void SendMessageSoFar(LineText& line);
[[gnu::always_inline]] inline void MakeRoomInMessage(LineText& line, uint16_t length) {
  if constexpr (!profile::kCutsLongNames) {
    if (length > profile::kLineText - line.Length) SendMessageSoFar(line);
  }
}

// Standard output for every report: stops writing, silently, after the first
// failure, and never stops the run.
void WriteOut(TextView text);

}  // namespace kelvora
