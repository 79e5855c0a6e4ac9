// The program's output, whoever writes it: standard output for every report, the
// messages on standard error, and every name shown so that it cannot act on the
// terminal. The report's own lines (one per decision) are prune/report.h's.
#pragma once
#include "common/records.h"

namespace kelvora {

// Standard output for every report: stops writing, silently, after the first
// failure, and never stops the run.
void WriteOut(TextView text);

// Appends name with every character that could act on a terminal shown as "?".
void AppendPrintable(LineText& line, TextView name);

// Writes "kelvora: cannot ACTIONNAME: REASON" on standard error; action, a literal,
// ends in a space.
void ReportCannot(const char* action, TextView name, Status status);
// "kelvora: cannot search NAME: REASON".
void ReportCannotSearch(TextView name, Status status);
// Names SpecDir, which could not be read, and why.
void ReportUnsearchable(Status status);
// Names a specification that searches nothing as typed.
void ReportUnusableSpec(TextView spec);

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

}  // namespace kelvora
