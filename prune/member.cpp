// The member table: a fixed array sized by the profile.
#include "member.h"

#include "common/output.h"
#include "common/program.h"
#include "common/services.h"
#include "report.h"

namespace kelvora {

constinit Member Members[profile::kGroupMembers + 1] = {};
constinit GroupRoom MemberCount = 0;
constinit bool MembersOverflowed = false;

void StartMemberTable() {
  MemberCount = 0;
  MembersOverflowed = false;
}

bool RememberMember(const FoundFile& found) {
  // One that does not fit goes to the slot past the table, to be named from there.
  bool fits = MemberCount < profile::kGroupMembers;
  Member& m = Members[fits ? MemberCount++ : profile::kGroupMembers];
  m.Name = found.Name;
  m.Size = found.Size;
  m.Ref = found.Ref;
  // Where sizes come with the search and no listing is read, nothing else of a
  // member is ever looked at.
  if constexpr (!profile::kSizesComeWithSearch || profile::kReadsArchives) {
    m.Class = 0;
    m.Sized = profile::kSizesComeWithSearch;
    m.Gone = false;
    m.Erased = false;
  }
  return fits;
}

PathText PathInSpecDir(const AnyText* name) {
  PathText path;
  Assign(path, SpecDir);
  AppendText(Any(path), name);
  return path;
}

void ReportUncompared(const Member& m) {
  // Where no listing is read, every member but a twin entry has an extension of its
  // own, and the table holds more members than a command line lists extensions: a
  // group beyond it holds twins, and is left whole as a group with twins is.
  if constexpr (!profile::kReadsArchives) {
    ReportFailedErasure(PathOf(m), kStatusTwinEntry);
    return;
  }
  LineText line;
  Append(line, "kelvora: kept ");
  AppendPrintable(line, View(PathOf(m)));
  Append(line, ": too many copies to compare\r\n");
  WriteErrorText(View(line));
}

}  // namespace kelvora
