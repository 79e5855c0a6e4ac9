// One group, in four steps: the group search fills the member table (collect); each
// member gets a class, one for all in a plain run, by listing with "--same-content"
// (classify); a group with twins is left whole (decide); and in each class the first
// member of least size stays while the others go, each "Erasing" line out before
// its erasure (carry out). Nothing is erased while the group is searched.
// Assumes: one group at a time, in SpecDir; the walk visits a group once per file of
// it, and a visit after the group is settled finds nothing.
#include "common/output.h"
#include "common/program.h"
#include "common/services.h"
#include "erase.h"
#include "member.h"
#include "names/names.h"
#include "preview.h"
#include "prune.h"
#include "report.h"
#include "same_content.h"

namespace kelvora {

namespace {

// Where two entries may answer to one name, the twins are found from the sizes the
// search brought, before anything is erased.
static_assert(!profile::kNamesMayHaveTwins || profile::kSizesComeWithSearch);

// A found name holding "*" or "?" would turn the group search into a pattern that
// reaches other groups, and a name of another base (a search may match more than
// it was asked) belongs to another group: neither ever takes part.
// The extension is asked first: most files of a large group are not listed.
bool IsMember(const FoundFile& found, const NameText& base) {
  if (!HasListedExtension(View(ExtensionList), View(found.Name))) return false;
  if (HasWildcard(View(found.Name))) return false;
  return AreOneName(BaseIn(View(found.Name)), View(base));
}

// The group search: every member into the table; each one beyond it is kept and
// named, once, as the search meets it. A group its own search cannot reach (its
// first step fails, and not for finding nothing) must not pass for one with nothing
// to do: it is named, and its table stays empty.
void Collect(const PathText& pattern, const NameText& base, FoundFile& record) {
  StartMemberTable();
  Status status = FindFirstLiveEntry(pattern, kOrdinaryFiles, record);
  if (status != kOk && IsDirectoryUnreadable(status)) ReportCannotSearch(View(pattern), status);
  for (; status == kOk; status = FindNextLiveEntry(record)) {
    if (!IsMember(record, base)) continue;
    if (!RememberMember(record)) {
      ReportUncompared(Members[profile::kGroupMembers]);
      MembersOverflowed = true;
    }
  }
}

// The next member of class first after at, or nullptr. Where no listing is read,
// every member is of the first member's class.
Member* NextOfClass(GroupRoom first, Member* at) {
  for (Member* m = at + 1; m < Members + MemberCount; ++m)
    if (!profile::kReadsArchives || m->Class == first) return m;
  return nullptr;
}

// Reads the size of m where the search brought none. A member gone meanwhile is
// passed over, as a search would not have returned it; one that is there but could
// not be sized is passed over too, and keeps its group from being settled: a later
// visit may size it. False when it is passed over.
bool SizeMember(Member& m, bool& settled) {
  if (m.Sized) return true;
  if (Status status = ReadFileSize(View(PathOf(m)), m.Ref, m.Size)) {
    if (!IsMissing(status)) settled = false;
    m.Gone = true;
    return false;
  }
  m.Sized = true;
  return true;
}

// The smallest-stays rule within one class: of each later member and the copy kept
// so far, the larger goes; only a strictly smaller member takes over, so of equal
// sizes the first stays. Carrying out, each "Erasing" line is out before its
// erasure, then the "Keeping" line; sizes not yet known are read only now that two
// members are to be compared, so a lone member costs nothing, and if the first could
// not be sized, the next is first. Deciding, only the members that would be erased
// beside a twin of the copy kept then are named (sizes are known: twins exist only
// where the search brings them). False when the group is not settled: carrying
// out, a later visit may find more to do; deciding, it has twins.
bool PruneClass(GroupRoom first, bool deciding) {
  Member* kept = &Members[first];
  bool keptLost = false;
  bool settled = true;
  bool erased = false;
  for (Member* m = NextOfClass(first, kept); m; m = NextOfClass(first, m)) {
    if constexpr (!profile::kSizesComeWithSearch) {
      if (!SizeMember(*kept, settled)) {
        kept = m;
        continue;
      }
      if (!SizeMember(*m, settled)) continue;
    }
    erased = true;
    Member* going = m;
    if (m->Size < kept->Size) {
      going = kept;
      kept = m;
    }
    PathText goingName = PathOf(*going);
    if (deciding) {
      if (AreOneName(LeafOf(*going), LeafOf(*kept))) {
        ReportFailedErasure(goingName, kStatusTwinEntry);
        settled = false;
      }
      continue;
    }
    if constexpr (profile::kReadsArchives) going->Erased = true;
    WriteReportLine("Erasing: ", *going);
    settled = EraseUnlessKeptLost(goingName, going->Ref, *kept, keptLost) && settled;
  }
  if (erased && !deciding) WriteReportLine("Keeping: ", *kept, /*thenEmptyLine=*/true);
  return settled;
}

// Every class pruned, or (deciding) looked at for twins. False as PruneClass.
bool PruneClasses(bool deciding) {
  if constexpr (!profile::kReadsArchives) return PruneClass(0, deciding);
  bool settled = true;
  for (GroupRoom i = 0; i < MemberCount; ++i)
    if (Members[i].Class == i) settled = PruneClass(i, deciding) && settled;
  return settled;
}

}  // namespace

void PruneGroup(const NameText& base) {
  PathText pattern = PathInSpecDir(Any(base));
  Append(pattern, ".*");
  bool byContent = false;
  if constexpr (profile::kReadsArchives) byContent = SameContentMode;
  if (pattern.Cut && (byContent || !profile::kCutsLongNames)) return;

  // Collect.
  FoundFile record;
  Collect(pattern, base, record);
  // Classify. A lone member is compared with nothing: it costs no look at its bytes
  // (nor, by size, at its size). What did not fit the table was named: it is not
  // judged again at a later visit.
  bool settled = true;
  if constexpr (profile::kReadsArchives) {
    if (byContent) {
      if (MemberCount < 2) {
        HintSearchSettled(record);
        return;
      }
      settled = ClassifyByContent();
    }
  }
  // Decide: no erasure before every decision is known to be safe. A group in which
  // a member would be erased beside a twin of the copy kept, which an erasure by
  // name could reach instead, is left whole; it comes back whenever the walk
  // reaches it, and is named again.
  if constexpr (profile::kNamesMayHaveTwins) {
    if (!profile::kReadsArchives && MembersOverflowed) return;
    if (!PruneClasses(/*deciding=*/true)) return;
  }
  // Carry out.
  settled = PruneClasses(/*deciding=*/false) && settled;
  if constexpr (profile::kReadsArchives) {
    if (byContent) ReportKeptByContent();
  }
  // With every erasure done, or none to do, a new search would find each kept copy
  // alone and do nothing; with one left undone it must come back and try again.
  if (settled) HintSearchSettled(record);
}

}  // namespace kelvora
