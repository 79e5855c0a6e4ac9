// The member table of the group being pruned: each member's name (as the search
// returned it, without its directory), reference, size and class, filled by the group search
// before anything is decided. One group at a time; the table is the next group's
// once its decisions are carried out. Bounded by the profile: what does not fit is
// kept and named, never erased and never kept on behalf of another.
#pragma once
#include "common/records.h"

namespace kelvora {

using GroupRoom = profile::GroupRoom;
// The class of a member that takes no part (gone, another name of a member's file,
// not an intact archive).
inline constexpr GroupRoom kNoClass = static_cast<GroupRoom>(~GroupRoom{0});

struct Member {
  // As the search returned it. Behind a byte that starts the table as zeros, so
  // that it takes no room in the program file; the name is assigned before use.
  union {
    char Unset;
    FoundName Name;
  };
  // The first member of its class: every member of a class is pruned beside the
  // others of it alone. A plain run gives every member the class of the first.
  GroupRoom Class;
  bool Sized;   // Size is known (it always is where sizes come with the search)
  bool Gone;    // gone, or not to be sized: it takes no part
  bool Erased;  // its "Erasing" line was written (in a preview too)
  FileSize Size;
  // The search's reference, handed back with the name to every service that acts
  // on the member (empty where searches hand out none).
  [[no_unique_address]] FileRef Ref;
};

// The table: its members in the order the search returned them, how many, and
// whether a member did not fit (and was named).
extern Member Members[profile::kGroupMembers + 1];
extern GroupRoom MemberCount;
extern bool MembersOverflowed;

// Empties the table for the next group.
void StartMemberTable();
// False when the table has no room for found: the member is then kept, and named
// (ReportUncompared) from the slot past the table.
bool RememberMember(const FoundFile& found);
// The member's name as the search returned it, and its full name (every group is
// in SpecDir): SpecDir followed by a name, a cut of the name making the path cut.
inline TextView LeafOf(const Member& m) { return View(m.Name); }
[[gnu::pure]] PathText PathInSpecDir(const AnyText* name);
inline PathText PathOf(const Member& m) { return PathInSpecDir(Any(m.Name)); }
// "kelvora: kept NAME: too many copies to compare", for a member found in SpecDir;
// where no listing is read, the member is named as a twin entry is.
void ReportUncompared(const Member& m);

}  // namespace kelvora
