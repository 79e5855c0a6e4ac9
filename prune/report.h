// The report's lines: one per decision on standard output, its columns lined up as
// a terminal shows them; a failed erasure named on standard error. What the whole
// program writes goes through common/output.h.
#pragma once
#include "common/records.h"
#include "member.h"

namespace kelvora {

// "VERB: NAME ... SIZE bytes" for a member of the group, verb a literal with its
// colon and space ("Erasing: "). The line goes out in one write; the empty line
// that closes a group goes with it.
void WriteReportLine(const char* verb, const Member& m, bool thenEmptyLine = false);
LineText PadRight(const LineText& text, uint8_t width);
SizeText WithGroupSeparators(FileSize n);
// Names a member that should have gone but is still there, on standard error, and
// makes the run end with code 2.
void ReportFailedErasure(const PathText& name, Status status);

}  // namespace kelvora
