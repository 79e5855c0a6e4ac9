// The platform services on POSIX (Linux).
//
// Assumes: one thread; the run reads one directory, the one its specification
// names, and that directory is read once, into a snapshot. Searches are answered
// from the snapshot, so a group scan costs the size of its group, not of the
// directory; a removed entry is marked in the snapshot and no search returns it.
//
// Leaves out: attributes. A search returns only regular files (never through a
// link) whose names neither begin with "." nor hold "*" or "?"; they all count as
// ordinary archive files, and setting attributes changes nothing. Permission bits
// do not protect a file from erasure: on POSIX that is the directory's business.
//
// Removal is the one change this program makes, and it is fenced: relative to the
// directory opened when the snapshot was taken, never through a link, and only of a
// name that still is the very file (device, inode, size) the search reported.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/posix_platform.h"
#include "platform/services.h"
#include "wildcard.h"

namespace kelvora {

namespace {

// Statuses of our own, above every errno value.
constexpr Status kStatusChanged = 0xF001;    // the name no longer is the file compared
constexpr Status kStatusNotListed = 0xF002;  // not an entry of the directory searched
constexpr Status kStatusBadPattern = 0xF003;

volatile sig_atomic_t BreakRequested = 0;
int ArgCount = 0;
char** ArgValues = nullptr;

void NoteBreak(int) { BreakRequested = 1; }

// Every service begins here: a break that arrived since the last call ends the run
// before this call does anything.
void CheckBreak() {
  if (BreakRequested) ExitWithCode(255);
}

Status ErrnoStatus() { return errno > 0 && errno < 0xF000 ? static_cast<Status>(errno) : EIO; }

std::string Text(TextView t) { return std::string(t.Chars, t.Length); }

struct Entry {
  uint32_t NameAt;  // into Snapshot::Names
  uint16_t NameLength;
  uint16_t BaseLength;  // up to the last dot
  int64_t Size;
  dev_t Device;
  ino_t Inode;
  uint32_t NextInGroup;  // kNone at the end of the chain
  bool Gone;
};

struct Group {
  uint32_t First;
  uint32_t Last;
  bool Settled;
};

constexpr uint32_t kNone = 0xFFFFFFFF;

uint64_t HashBytes(const char* p, size_t n, bool fold) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (fold && c >= 'a' && c <= 'z') c -= 32;
    h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

bool SameFolded(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (FoldedLetter(a[i]) != FoldedLetter(b[i])) return false;
  return true;
}

// One directory's regular files, in the order the system listed them, indexed by
// exact name and by base name without regard to case.
struct Snapshot {
  bool Valid = false;
  std::string Dir;  // the directory text as searched, separator included
  int Fd = -1;
  std::string Names;
  std::vector<Entry> Entries;
  std::vector<Group> Groups;
  std::vector<uint32_t> ByName;   // open addressing: entry index or kNone
  std::vector<uint32_t> ByBase;   // open addressing: group index or kNone

  const char* NameOf(const Entry& e) const { return Names.data() + e.NameAt; }

  uint32_t FindName(const char* name, size_t n) const {
    size_t mask = ByName.size() - 1;
    for (size_t at = HashBytes(name, n, false) & mask;; at = (at + 1) & mask) {
      uint32_t i = ByName[at];
      if (i == kNone) return kNone;
      const Entry& e = Entries[i];
      if (e.NameLength == n && memcmp(NameOf(e), name, n) == 0) return i;
    }
  }

  uint32_t FindGroup(const char* base, size_t n) const {
    size_t mask = ByBase.size() - 1;
    for (size_t at = HashBytes(base, n, true) & mask;; at = (at + 1) & mask) {
      uint32_t g = ByBase[at];
      if (g == kNone) return kNone;
      const Entry& e = Entries[Groups[g].First];
      if (e.BaseLength == n && SameFolded(NameOf(e), base, n)) return g;
    }
  }

  void Index() {
    size_t slots = 16;
    while (slots < Entries.size() * 2) slots *= 2;
    ByName.assign(slots, kNone);
    ByBase.assign(slots, kNone);
    for (uint32_t i = 0; i < Entries.size(); ++i) {
      Entry& e = Entries[i];
      size_t mask = slots - 1;
      size_t at = HashBytes(NameOf(e), e.NameLength, false) & mask;
      while (ByName[at] != kNone) at = (at + 1) & mask;
      ByName[at] = i;
      uint32_t g = FindGroup(NameOf(e), e.BaseLength);
      if (g == kNone) {
        g = static_cast<uint32_t>(Groups.size());
        Groups.push_back(Group{i, i, false});
        at = HashBytes(NameOf(e), e.BaseLength, true) & mask;
        while (ByBase[at] != kNone) at = (at + 1) & mask;
        ByBase[at] = g;
      } else {
        Entries[Groups[g].Last].NextInGroup = i;
        Groups[g].Last = i;
      }
    }
  }

  void Drop() {
    if (Fd >= 0) close(Fd);
    *this = Snapshot{};
  }
};

Snapshot Snap;

bool HasWildcard(std::string_view s) {
  for (char c : s)
    if (c == '*' || c == '?') return true;
  return false;
}

bool IsListable(const char* name) { return name[0] != '.' && !HasWildcard(name); }

Status TakeSnapshot(const std::string& dir) {
  Snap.Drop();
  // The directory is opened once, following links as the user named it; every later
  // step is relative to this descriptor, so a path swapped meanwhile changes nothing.
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrnoStatus();
  int listFd = dup(fd);
  DIR* listing = listFd < 0 ? nullptr : fdopendir(listFd);
  if (!listing) {
    Status s = ErrnoStatus();
    if (listFd >= 0) close(listFd);
    close(fd);
    return s;
  }
  Snap.Fd = fd;
  Snap.Dir = dir;
  uint32_t seen = 0;
  while (dirent* d = readdir(listing)) {
    if ((++seen & 0x3FF) == 0) CheckBreak();
    if (!IsListable(d->d_name)) continue;
    if (d->d_type != DT_REG && d->d_type != DT_UNKNOWN) continue;
    struct stat st;
    if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    size_t n = strlen(d->d_name);
    const char* dot = strrchr(d->d_name, '.');
    Entry e{};
    e.NameAt = static_cast<uint32_t>(Snap.Names.size());
    e.NameLength = static_cast<uint16_t>(n);
    e.BaseLength = static_cast<uint16_t>(dot ? dot - d->d_name : n);
    e.Size = st.st_size;
    e.Device = st.st_dev;
    e.Inode = st.st_ino;
    e.NextInGroup = kNone;
    Snap.Names.append(d->d_name, n);
    Snap.Entries.push_back(e);
  }
  closedir(listing);
  Snap.Index();
  Snap.Valid = true;
  return kOk;
}

// The live snapshot entry for a full name, or kNone.
uint32_t ListedEntry(std::string_view full) {
  size_t slash = full.rfind('/');
  if (!Snap.Valid || slash == std::string_view::npos || full.substr(0, slash + 1) != Snap.Dir)
    return kNone;
  std::string_view leaf = full.substr(slash + 1);
  uint32_t i = Snap.FindName(leaf.data(), leaf.size());
  return (i != kNone && !Snap.Entries[i].Gone) ? i : kNone;
}

enum : uint8_t { kSearchNone = 0, kSearchGroup = 1, kSearchScan = 2 };

struct SearchState {
  uint8_t Kind;
  bool ReachedEnd;
  uint32_t Next;         // the entry to look at next
  uint32_t Group;        // for a group search
  std::string* Pattern;  // for a scan: the last component; freed at its end
};
static_assert(sizeof(SearchState) <= sizeof(FoundFile::State));

SearchState& StateOf(FoundFile& record) { return *reinterpret_cast<SearchState*>(record.State); }

void Fill(FoundFile& record, const Entry& e) {
  record.Attr = 0x20;
  record.Time = 0;
  record.Size = e.Size;
  Clear(record.Name);
  Append(record.Name, TextView{Snap.NameOf(e), e.NameLength});
}

Status StepSearch(FoundFile& record) {
  SearchState& s = StateOf(record);
  if (s.Kind == kSearchGroup && !s.ReachedEnd) {
    while (s.Next != kNone) {
      const Entry& e = Snap.Entries[s.Next];
      s.Next = e.NextInGroup;
      if (!e.Gone) return Fill(record, e), kOk;
    }
  } else if (s.Kind == kSearchScan && !s.ReachedEnd) {
    while (s.Next < Snap.Entries.size()) {
      const Entry& e = Snap.Entries[s.Next++];
      if (!e.Gone && WildcardMatches(*s.Pattern, std::string_view(Snap.NameOf(e), e.NameLength)))
        return Fill(record, e), kOk;
    }
  }
  delete s.Pattern;
  s.Pattern = nullptr;
  s.ReachedEnd = true;
  return ENOENT;
}

// "NAME.*" with no wildcard in NAME asks for exactly one base name's group.
bool IsGroupPattern(std::string_view last) {
  return last.size() >= 2 && last.substr(last.size() - 2) == ".*" &&
         !HasWildcard(last.substr(0, last.size() - 1));
}

}  // namespace

namespace posix {

void StartUp(int argc, char** argv) {
  ArgCount = argc;
  ArgValues = argv;
  struct sigaction sa {};
  sa.sa_handler = NoteBreak;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  // A reader that has gone is a failed write, not the end of the run.
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace posix

const Status kStatusNotAFile = EISDIR;

Status FindFirstEntry(TextView pattern, uint8_t, FoundFile& record) {
  SearchState& s = StateOf(record);
  s = SearchState{};
  CheckBreak();
  std::string_view whole(pattern.Chars, pattern.Length);
  size_t slash = whole.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == whole.size()) return kStatusBadPattern;
  std::string_view dir = whole.substr(0, slash + 1), last = whole.substr(slash + 1);
  if (!Snap.Valid || dir != Snap.Dir) {
    if (Status status = TakeSnapshot(std::string(dir))) return status;
  }
  if (IsGroupPattern(last)) {
    uint32_t g = Snap.FindGroup(last.data(), last.size() - 2);
    if (g == kNone || Snap.Groups[g].Settled) return ENOENT;
    s.Kind = kSearchGroup;
    s.Group = g;
    s.Next = Snap.Groups[g].First;
  } else {
    s.Kind = kSearchScan;
    s.Pattern = new std::string(last);
    s.Next = 0;
  }
  return StepSearch(record);
}

Status FindNextEntry(FoundFile& record) {
  CheckBreak();
  return StepSearch(record);
}

void MarkSearchSettled(FoundFile& record) {
  SearchState& s = StateOf(record);
  // Only a group scan that ran to its end has seen its whole answer.
  if (s.Kind == kSearchGroup && s.ReachedEnd && Snap.Valid) Snap.Groups[s.Group].Settled = true;
}

// The snapshot's groups fold a to z only, and so does this.
bool IsSameName(TextView a, TextView b) { return EqualFolded(a, b); }

Status GetAttributes(TextView name, uint8_t& attributes) {
  CheckBreak();
  std::string_view full(name.Chars, name.Length);
  if (HasWildcard(full)) return kStatusBadPattern;
  if (ListedEntry(full) != kNone) {
    attributes = 0x20;
    return kOk;
  }
  struct stat st;
  if (stat(Text(name).c_str(), &st) != 0) return ErrnoStatus();
  attributes = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
  return kOk;
}

Status SetAttributes(TextView, uint8_t) {
  CheckBreak();
  return kOk;
}

Status RemoveFile(TextView name) {
  CheckBreak();
  uint32_t i = ListedEntry(std::string_view(name.Chars, name.Length));
  if (i == kNone) return kStatusNotListed;
  Entry& e = Snap.Entries[i];
  const char* leaf = Snap.NameOf(e);
  std::string leafText(leaf, e.NameLength);
  struct stat st;
  if (fstatat(Snap.Fd, leafText.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    Status status = ErrnoStatus();
    if (status == ENOENT) e.Gone = true;
    return status;
  }
  if (!S_ISREG(st.st_mode) || st.st_dev != e.Device || st.st_ino != e.Inode ||
      st.st_size != e.Size)
    return kStatusChanged;
  if (unlinkat(Snap.Fd, leafText.c_str(), 0) != 0) {
    Status status = ErrnoStatus();
    if (status == ENOENT) e.Gone = true;
    return status;
  }
  e.Gone = true;
  return kOk;
}

uint8_t CurrentDrive() {
  CheckBreak();
  return 0;
}

Status CurrentDirectory(uint8_t, LineText& directory) {
  CheckBreak();
  std::string cwd(4096, '\0');
  if (!getcwd(cwd.data(), cwd.size())) return ErrnoStatus();
  cwd.resize(strlen(cwd.c_str()));
  // Linux marks a directory outside the process's root with "(unreachable)".
  if (cwd.empty() || cwd[0] != '/') return ENOENT;
  Clear(directory);
  Append(directory, TextView{cwd.data() + 1, static_cast<uint16_t>(cwd.size() - 1)});
  return directory.Cut ? ENAMETOOLONG : kOk;
}

uint16_t ArgumentCount() { return static_cast<uint16_t>(ArgCount > 0 ? ArgCount - 1 : 0); }

LineText ArgumentText(uint16_t i) {
  LineText text;
  if (i >= 1 && i < ArgCount) {
    const char* arg = ArgValues[i];
    size_t n = strlen(arg);
    // Longer than any text here: kept cut, and the cut remembered.
    Append(text, TextView{arg, static_cast<uint16_t>(n > 0xFFFF ? 0xFFFF : n)});
    if (n > 0xFFFF) text.Cut = true;
  }
  return text;
}

namespace {

Status WriteAll(int fd, TextView text) {
  size_t done = 0;
  while (done < text.Length) {
    ssize_t n = write(fd, text.Chars + done, text.Length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? ErrnoStatus() : EIO;
    done += static_cast<size_t>(n);
  }
  return kOk;
}

}  // namespace

Status WriteText(TextView text) {
  CheckBreak();
  return WriteAll(STDOUT_FILENO, text);
}

Status WriteErrorText(TextView text) {
  CheckBreak();
  return WriteAll(STDERR_FILENO, text);
}

void ExitWithCode(uint8_t code) { _exit(code); }

bool IsMissing(Status status) { return status == ENOENT || status == ENOTDIR; }

void AppendReason(LineText& line, Status status) {
  switch (status) {
    case kStatusChanged:
      Append(line, "changed since it was compared");
      return;
    case kStatusNotListed:
      Append(line, "not a file of the directory searched");
      return;
    case kStatusBadPattern:
      Append(line, "name holds a wildcard");
      return;
    default:
      Append(line, strerror(status));
  }
}

}  // namespace kelvora
