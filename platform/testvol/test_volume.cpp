// The platform services on an in-memory DOS volume. Names follow FAT: each
// component is stored as its 11-character form (8 for the name, 3 for the
// extension, blank-padded, upper-cased), so a long component is cut as DOS cuts it.
// A removed entry keeps its slot, as a FAT entry marked deleted does, so that a
// search in progress neither skips nor repeats entries. DOS's error numbers and the
// rules that need no call come from platform/dos/dos_rules.cpp, as KELVORA.COM has them.
#include "test_volume.h"

#include <csetjmp>
#include <cstring>
#include <map>
#include <memory>

#include "cli/cli.h"
#include "platform/dos/command_tail.h"
#include "platform/dos/dos_rules.h"
#include "platform/hosted/own_status.h"
#include "common/services.h"

namespace kelvora::testvol {

using namespace dos;

namespace {

struct Node {
  std::string Fcb;  // 11 characters
  uint8_t Attr = 0;
  uint32_t Size = 0;
  bool Deleted = false;
  bool RefusesDeletion = false;
  std::vector<std::unique_ptr<Node>> Children;
};

struct Drive {
  Node Root;
  std::string Current;  // without drive and leading backslash
};

struct Fault {
  Service Which;
  int Nth;
  bool FromThenOn;
  uint16_t Status;
};

struct Volume {
  std::map<char, Drive> Drives;
  char CurrentDrive = 'C';
  std::vector<Fault> Faults;
  std::map<std::string, uint16_t> RefusedSearches;
  std::map<Service, int> Calls;
  int AllCalls = 0;
  int BreakAt = 0;
  std::vector<std::string> Removed;
  std::vector<size_t> OutputBeforeRemoval;
  std::string Tail;
  RunResult Result;
  std::jmp_buf Exit;
};

Volume& Vol() {
  static Volume v;
  return v;
}

TextView TextOf(const std::string& s) { return TextView{s.data(), static_cast<uint16_t>(s.size())}; }

// "verylongname.zip" -> "VERYLONGZIP"; in a pattern "*" fills the rest of its
// field with "?". An entry's name is stored as given, "*" and "?" included, as a
// disk written by another system or a disk editor may hold them.
std::string FcbOf(const std::string& component, bool pattern = true) {
  std::string fcb(11, ' ');
  size_t dot = component.find('.');
  std::string name = component.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : component.substr(dot + 1);
  auto fill = [&](const std::string& part, size_t at, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (pattern && part[i] == '*') {
        for (size_t j = i; j < width; ++j) fcb[at + j] = '?';
        return;
      }
      fcb[at + i] = UpperCaseOf(part[i]);
    }
  };
  fill(name, 0, 8);
  fill(ext, 8, 3);
  return fcb;
}

std::string DisplayOf(const std::string& fcb) {
  std::string name = fcb.substr(0, 8), ext = fcb.substr(8, 3);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  return ext.empty() ? name : name + "." + ext;
}

bool FcbMatches(const std::string& pattern, const std::string& fcb) {
  for (size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != fcb[i]) return false;
  return true;
}

std::vector<std::string> SplitComponents(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t sep = text.find('\\', start);
    parts.push_back(text.substr(start, sep - start));
    if (sep == std::string::npos) return parts;
    start = sep + 1;
  }
}

Node* ChildNamed(Node& dir, const std::string& fcb) {
  for (auto& child : dir.Children)
    if (!child->Deleted && child->Fcb == fcb) return child.get();
  return nullptr;
}

struct Resolved {
  uint16_t Status = 0;
  Node* Parent = nullptr;  // the directory that holds (or would hold) the last part
  std::string Last;        // the last component as typed ("" for a root)
  char DriveLetter = 0;
};

// Finds the directory that holds the last component of path, as DOS resolves a
// path: an optional drive, then from the root or that drive's current directory.
Resolved ResolveParent(const std::string& path) {
  Resolved r;
  std::string rest = path;
  char letter = Vol().CurrentDrive;
  if (rest.size() >= 2 && rest[1] == ':') {
    letter = UpperCaseOf(rest[0]);
    rest = rest.substr(2);
  }
  r.DriveLetter = letter;
  auto drive = Vol().Drives.find(letter);
  if (drive == Vol().Drives.end()) {
    r.Status = kInvalidDrive;
    return r;
  }
  std::vector<std::string> parts;
  if (!rest.empty() && rest[0] == '\\') {
    rest = rest.substr(1);
  } else if (!drive->second.Current.empty()) {
    parts = SplitComponents(drive->second.Current);
  }
  for (auto& p : SplitComponents(rest)) parts.push_back(p);
  r.Last = parts.back();
  parts.pop_back();
  std::vector<Node*> chain{&drive->second.Root};
  for (auto& p : parts) {
    if (p == ".") continue;
    if (p == "..") {
      if (chain.size() == 1) return r.Status = kPathNotFound, r;
      chain.pop_back();
      continue;
    }
    if (p.empty() || HasWildcard(TextOf(p)))
      return r.Status = kPathNotFound, r;
    Node* next = ChildNamed(*chain.back(), FcbOf(p));
    if (!next || !(next->Attr & 0x10)) return r.Status = kPathNotFound, r;
    chain.push_back(next);
  }
  r.Parent = chain.back();
  return r;
}

Node* FindNode(const std::string& path, uint16_t& status) {
  Resolved r = ResolveParent(path);
  status = r.Status;
  if (status) return nullptr;
  // A subdirectory holds "." and ".." as entries of its own, marked directory; a
  // root holds neither. They can be asked about, but are never changed or removed
  // (the callers refuse a directory), so the directory itself stands in for both.
  if ((r.Last == "." || r.Last == "..") && r.Parent != &Vol().Drives.at(r.DriveLetter).Root)
    return r.Parent;
  if (r.Last.empty() || r.Last == "." || r.Last == ".." ||
      HasWildcard(TextOf(r.Last))) {
    status = kFileNotFound;
    return nullptr;
  }
  Node* node = ChildNamed(*r.Parent, FcbOf(r.Last));
  if (!node) status = kFileNotFound;
  return node;
}

Node& MustFind(const std::string& path) {
  uint16_t status;
  Node* node = FindNode(path, status);
  if (!node) throw std::runtime_error("test volume: no such entry " + path);
  return *node;
}

Node* AddEntry(const std::string& path, uint8_t attr, uint32_t size) {
  Resolved r = ResolveParent(path);
  if (r.Status || r.Last.empty()) throw std::runtime_error("test volume: cannot add " + path);
  auto node = std::make_unique<Node>();
  node->Fcb = FcbOf(r.Last, /*pattern=*/false);
  node->Attr = attr;
  node->Size = size;
  r.Parent->Children.push_back(std::move(node));
  return r.Parent->Children.back().get();
}

std::string Zeroed(TextView t) { return std::string(t.Chars, PathLengthOf(t)); }

// Counts the call and applies any fault planned for it: a break ends the run, a
// failure comes back as its status (0 when the call goes ahead).
void EnterService() {
  Volume& v = Vol();
  ++v.AllCalls;
  if (v.BreakAt && v.AllCalls == v.BreakAt) ExitWithCode(255);
}
uint16_t EnterService(Service which) {
  Volume& v = Vol();
  EnterService();
  int n = ++v.Calls[which];
  for (auto& f : v.Faults)
    if (f.Which == which && (n == f.Nth || (f.FromThenOn && n > f.Nth))) return f.Status;
  return 0;
}

struct SearchState {
  Node* Dir;
  uint32_t Next;
  char Pattern[11];
  uint8_t Mask;
};
static_assert(sizeof(SearchState) <= sizeof(FoundFile::State));

SearchState& StateOf(FoundFile& record) {
  return *reinterpret_cast<SearchState*>(record.State);
}

// A search with mask m yields an entry only when every special bit it carries
// (hidden, system, label, directory) is asked for; read-only and archive never bar.
bool MaskAdmits(uint8_t mask, uint8_t attr) { return (attr & 0x1E & ~mask) == 0; }

uint16_t StepSearch(FoundFile& record) {
  SearchState& s = StateOf(record);
  std::string pattern(s.Pattern, 11);
  while (s.Dir && s.Next < s.Dir->Children.size()) {
    Node& node = *s.Dir->Children[s.Next++];
    if (node.Deleted || !MaskAdmits(s.Mask, node.Attr) || !FcbMatches(pattern, node.Fcb))
      continue;
    record.Attr = node.Attr;
    record.Time = 0;
    record.Size = node.Size;
    Assign(record.Name, DisplayOf(node.Fcb).c_str());
    return 0;
  }
  return kNoMoreFiles;
}

}  // namespace

void Reset() {
  Volume& v = Vol();
  v.Drives.clear();
  v.Faults.clear();
  v.RefusedSearches.clear();
  v.Removed.clear();
  v.OutputBeforeRemoval.clear();
  v.BreakAt = 0;
  AddDrive('C');
  v.CurrentDrive = 'C';
}

void AddDrive(char letter) { Vol().Drives[UpperCaseOf(letter)]; }
void SetCurrentDrive(char letter) { Vol().CurrentDrive = UpperCaseOf(letter); }
void SetCurrentDirectory(char letter, const std::string& dir) {
  Vol().Drives.at(UpperCaseOf(letter)).Current = dir;
}
void MakeDirectory(const std::string& path) { AddEntry(path, 0x10, 0); }
void AddFile(const std::string& path, uint32_t size, uint8_t attributes) {
  AddEntry(path, attributes, size);
}
void RefuseDeletion(const std::string& path) { MustFind(path).RefusesDeletion = true; }
void RefuseSearch(const std::string& pattern, uint16_t status) { Vol().RefusedSearches[pattern] = status; }
void FailNth(Service service, int nth, bool fromThenOn, uint16_t status) {
  Vol().Faults.push_back(Fault{service, nth, fromThenOn, status});
}
void BreakAtCall(int nth) { Vol().BreakAt = nth; }
int CallCount() { return Vol().AllCalls; }

bool Exists(const std::string& path) {
  uint16_t status;
  return FindNode(path, status) != nullptr;
}
uint8_t AttributesOf(const std::string& path) { return MustFind(path).Attr; }
std::vector<std::string> NamesIn(const std::string& dir) {
  Node* node = nullptr;
  if (dir.size() == 3 && dir[1] == ':') {
    node = &Vol().Drives.at(UpperCaseOf(dir[0])).Root;
  } else {
    node = &MustFind(dir);
  }
  std::vector<std::string> names;
  for (auto& child : node->Children)
    if (!child->Deleted) names.push_back(DisplayOf(child->Fcb));
  return names;
}
const std::vector<std::string>& Removed() { return Vol().Removed; }
const std::vector<size_t>& OutputBeforeRemoval() { return Vol().OutputBeforeRemoval; }

RunResult Run(const std::string& commandTail) {
  Volume& v = Vol();
  v.Tail = commandTail;
  v.Result = RunResult{};
  v.Calls.clear();
  v.AllCalls = 0;
  if (setjmp(v.Exit) == 0) KelvoraMain();
  return v.Result;
}

}  // namespace kelvora::testvol

namespace kelvora {

using namespace testvol;

Status FindFirstEntry(TextView pattern, uint8_t mask, FoundFile& record) {
  SearchState& s = StateOf(record);
  s = SearchState{};
  if (uint16_t fault = EnterService(Service::Listing)) return fault;
  auto refused = Vol().RefusedSearches.find(Zeroed(pattern));
  if (refused != Vol().RefusedSearches.end()) return refused->second;
  Resolved r = ResolveParent(Zeroed(pattern));
  if (r.Status) return r.Status;
  if (r.Last.empty()) return kNoMoreFiles;
  s.Dir = r.Parent;
  std::memcpy(s.Pattern, FcbOf(r.Last).data(), 11);
  s.Mask = mask;
  return StepSearch(record);
}

Status FindNextEntry(FoundFile& record) {
  EnterService();
  return StepSearch(record);
}

void HintSearchSettled(FoundFile&) {}

// The volume answers group searches as DOS does, with every file of the name.
void HintMemberExtensions(TextView) {}

// The volume holds sizes, not bytes: no file is ever an archive to it.
Status OpenForReading(TextView, FileRef, FileSize&) { return kFileNotFound; }
void CloseForReading() {}
bool AreNamesOfOneFile(TextView, FileRef, TextView, FileRef) { return false; }
Status ReadArchiveBytes(uint64_t, uint8_t*, uint32_t, uint32_t& got) {
  got = 0;
  return kFileNotFound;
}
// Nor does it give memory to decoders, or show progress: nothing is ever decoded here.
Status TakeWorkspace(uint32_t, uint8_t*&, uint8_t) { return kFileNotFound; }
void ShowProgress(TextView) {}
uint64_t ElapsedMilliseconds() { return 0; }
Status DrawRandomKey(uint64_t key[2]) {
  key[0] = 1;
  key[1] = 2;
  return kOk;
}

Status GetAttributes(TextView name, uint8_t& attributes, FileRef) {
  if (uint16_t fault = EnterService(Service::Attributes)) return fault;
  uint16_t status;
  Node* node = FindNode(Zeroed(name), status);
  if (node) attributes = node->Attr;
  return status;
}

Status SetAttributes(TextView name, uint8_t attributes) {
  if (uint16_t fault = EnterService(Service::AttributeChange)) return fault;
  uint16_t status;
  Node* node = FindNode(Zeroed(name), status);
  if (!node) return status;
  if (node->Attr & 0x10) return kAccessDenied;
  node->Attr = attributes;
  return 0;
}

Status RemoveFile(TextView name, FileRef) {
  if (uint16_t fault = EnterService(Service::Removal)) return fault;
  uint16_t status;
  Node* node = FindNode(Zeroed(name), status);
  if (!node) return status;
  // DOS deletes neither a directory nor a read-only file.
  if ((node->Attr & (0x10 | 0x01)) || node->RefusesDeletion) return kAccessDenied;
  node->Deleted = true;
  Vol().Removed.push_back(Zeroed(name));
  Vol().OutputBeforeRemoval.push_back(Vol().Result.Out.size());
  return 0;
}

Status ReadFileSize(TextView name, FileRef, FileSize& size) {
  EnterService();
  uint16_t status;
  Node* node = FindNode(Zeroed(name), status);
  if (node) size = node->Size;
  return status;
}

bool IsUnchanged(TextView name, FileRef) {
  if (EnterService(Service::KeptCheck)) return false;
  uint16_t status;
  return FindNode(Zeroed(name), status) != nullptr;
}

uint8_t CurrentDrive() {
  EnterService();
  return static_cast<uint8_t>(Vol().CurrentDrive - 'A');
}

Status CurrentDirectory(uint8_t drive, LineText& directory) {
  EnterService();
  // As function 47h has it, drive 0 is the current drive.
  char letter = drive == 0 ? Vol().CurrentDrive : static_cast<char>('A' + drive - 1);
  auto found = Vol().Drives.find(letter);
  if (found == Vol().Drives.end()) return kInvalidDrive;
  Assign(directory, found->second.Current.c_str());
  return 0;
}

namespace {
TextView TailView() {
  const std::string& t = Vol().Tail;
  return TextView{t.data(), static_cast<uint16_t>(t.size() < 127 ? t.size() : 127)};
}
}  // namespace

ArgumentIndex ArgumentCount() { return WordCountOf(TailView()); }
LineText ArgumentText(ArgumentIndex i) { return WordOf(TailView(), i); }

Status WriteText(TextView text) {
  if (uint16_t fault = EnterService(Service::Write)) return fault;
  Vol().Result.Out.append(text.Chars, text.Length);
  return 0;
}

Status WriteErrorText(TextView text) {
  Vol().Result.Err.append(text.Chars, text.Length);
  return 0;
}

void ExitWithCode(uint8_t code) {
  Vol().Result.ExitCode = code;
  std::longjmp(Vol().Exit, 1);
}

void AppendReason(LineText& line, Status status) {
  if (!hosted::AppendOwnReason(line, status)) AppendDosError(line, status);
}

}  // namespace kelvora
