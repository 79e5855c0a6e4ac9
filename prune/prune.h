// The scan of one base-name group: keep the smallest member, erase the others, and
// say so, one line per decision, before the decision is carried out.
#pragma once
#include "common/records.h"

namespace kelvora {

void PruneGroup(const DirText& dir, const NameText& base);
// True when a found file is a member of the group of base: a listed extension, no
// wildcard, and the base name the system takes for base.
bool IsGroupMember(const FoundFile& found, const NameText& base);
// Erases name unless the copy to be kept is gone or changed since it was compared:
// then nothing more of the group goes (keptLost), so that its last copy is never
// lost. True when nothing of name is left to do.
bool EraseUnlessKeptLost(const PathText& name, const PathText& kept, bool& keptLost);
// Two members that the file system takes for one name (a copy of an entry made by
// a disk editor, an entry edited to lower case): an erasure by name reaches the
// first of them, which may be the copy to be kept.
bool AreTwins(const PathText& a, const PathText& b);
// True when the file is gone.
bool EraseFile(const PathText& name);
bool IsPlainFile(const PathText& name);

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

// Standard output for every report: stops writing, silently, after the first
// failure, and never stops the run.
void WriteOut(TextView text);

}  // namespace kelvora
