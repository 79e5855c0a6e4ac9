// The OS layer of the hosted test volume: the first block of platform/hosted/hosted.h
// and the services the hosted module leaves to its OS layer, on directories held
// in memory. What is the system's own (names, codes, the current directory) is in
// the hosted_names file linked beside it.
//
// Leaves out: everything hosted_volume.h leaves out. A removed entry keeps its
// place, marked gone, so that what the listing order was stays as it was.
#include "hosted_volume.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include "cli/cli.h"
#include "hosted_names.h"
#include "platform/hosted/hosted.h"
#include "common/services.h"

namespace kelvora::hostedvol {

namespace {

struct Node {
  std::string Name;  // the leaf, as added
  bool IsDirectory = false;
  uint32_t Attributes = 0;
  uint64_t Size = 0;
  std::string Bytes;  // its first bytes; zeros after them up to its size
  uint64_t Identity = 0, Version = 0;
  bool Gone = false;
};

struct Directory {
  std::vector<Node> Entries;  // in listing order; never erased, only marked gone
};

struct Fault {
  Service Which;
  int Nth;
  bool FromThenOn;
  Status Code;
};

struct Change {
  std::string Key;  // the file's full key
  int Nth;
  bool Removes;
  int64_t NewSize;
};

// What a HoldFile handle or the file opened for reading stands for.
struct Handle {
  Directory* Dir = nullptr;
  size_t Index = 0;
  bool Open = false;
};

struct Volume {
  std::map<std::string, Directory> Dirs;
  std::vector<Fault> Faults;
  std::vector<Change> Changes;
  std::map<std::string, int> Looks;
  std::map<Service, int> Calls;
  int AllCalls = 0;
  int BreakAt = 0;
  bool BreakArrived = false;
  uint64_t NextIdentity = 1;
  std::vector<std::string> Removed;
  std::vector<size_t> OutputBeforeRemoval;
  std::vector<std::string> Args;
  std::string HeldOut;  // standard output not yet sent, as the POSIX layer holds it
  RunResult Result;
  std::jmp_buf Exit;
  // The directory listed, open while the snapshot lives.
  std::string OpenDir;  // as searched, separator at its end
  Directory* Listed = nullptr;
  std::vector<Handle> Holds;
  int HeldNow = 0, MostHeld = 0;
  Handle Opened;
};

Volume& Vol() {
  static Volume v;
  return v;
}

Directory& MustFindDirectory(const std::string& full) {
  auto found = Vol().Dirs.find(names::KeyOf(full));
  if (found == Vol().Dirs.end()) throw std::runtime_error("hosted volume: no directory " + full);
  return found->second;
}

Node& AddEntry(const std::string& path, Node node) {
  size_t leaf = names::LeafAt(path);
  if (leaf == std::string::npos || leaf == path.size())
    throw std::runtime_error("hosted volume: cannot add " + path);
  Directory& parent = MustFindDirectory(path.substr(0, leaf));
  node.Name = path.substr(leaf);
  parent.Entries.push_back(node);
  return parent.Entries.back();
}

// The live entry of dir that the system takes leaf to name: the very name first,
// then one it takes for it.
Node* EntryOf(Directory& dir, std::string_view leaf, size_t* index = nullptr) {
  Node* match = nullptr;
  std::string key = names::LeafKey(leaf);
  for (size_t i = 0; i < dir.Entries.size(); ++i) {
    Node& n = dir.Entries[i];
    if (n.Gone) continue;
    bool exact = n.Name == leaf;
    if (exact || (!match && names::LeafKey(n.Name) == key)) {
      match = &n;
      if (index) *index = i;
      if (exact) break;
    }
  }
  return match;
}

Node* FindEntry(const std::string& path) {
  size_t leaf = names::LeafAt(path);
  if (leaf == std::string::npos) return nullptr;
  auto parent = Vol().Dirs.find(names::KeyOf(path.substr(0, leaf)));
  if (parent == Vol().Dirs.end()) return nullptr;
  return EntryOf(parent->second, std::string_view(path).substr(leaf));
}

Status DeniedOr(Status code) { return code ? code : names::kAccessDenied; }

// Counts the call of service and gives the fault planned for it, kOk for none.
Status Enter(Service which) {
  int n = ++Vol().Calls[which];
  for (const Fault& f : Vol().Faults)
    if (f.Which == which && (n == f.Nth || (f.FromThenOn && n > f.Nth))) return f.Code;
  return kOk;
}

// The program looks at leaf of the open directory: someone else's change planned
// for this look happens first.
void Look(std::string_view leaf) {
  Volume& v = Vol();
  if (!v.Listed) return;
  Node* node = EntryOf(*v.Listed, leaf);
  if (!node) return;
  std::string key = names::KeyOf(v.OpenDir + node->Name);
  int n = ++v.Looks[key];
  for (const Change& c : v.Changes) {
    if (c.Key != key || c.Nth != n) continue;
    if (c.Removes) {
      node->Gone = true;
    } else {
      node->Identity = v.NextIdentity++;
      node->Version = 1;
      if (c.NewSize >= 0) node->Size = static_cast<uint64_t>(c.NewSize);
    }
  }
}

hosted::FileFacts FactsOf(const Node& n) { return names::FactsOf(n.Size, n.Identity, n.Version); }

// The facts of the file leaf names now, or why there are none.
Status FactsNow(std::string_view leaf, hosted::FileFacts& facts, size_t* index = nullptr) {
  Volume& v = Vol();
  Node* node = v.Listed ? EntryOf(*v.Listed, leaf, index) : nullptr;
  if (!node) return names::kFileMissing;
  if (node->IsDirectory || !names::TakesPart(node->Attributes)) return hosted::kStatusChanged;
  facts = FactsOf(*node);
  return kOk;
}

void SendHeld() {
  Vol().Result.Out += Vol().HeldOut;
  Vol().HeldOut.clear();
}

}  // namespace

void Reset() {
  Volume& v = Vol();
  v.Dirs.clear();
  v.Dirs[names::KeyOf(names::kFirstRoot)];
  v.Faults.clear();
  v.Changes.clear();
  v.Removed.clear();
  v.OutputBeforeRemoval.clear();
  v.BreakAt = 0;
  v.NextIdentity = 1;
  v.Listed = nullptr;
  v.OpenDir.clear();
  names::ForgetPlaces();
}

void MakeDirectory(const std::string& path) {
  if (names::LeafAt(path) != std::string::npos) {
    Node node;
    node.IsDirectory = true;
    node.Identity = Vol().NextIdentity++;
    AddEntry(path, node);
  }
  Vol().Dirs[names::KeyOf(path)];
}

void AddFile(const std::string& path, uint64_t size, uint32_t attributes) {
  Node node;
  node.Attributes = attributes;
  node.Size = size;
  node.Identity = Vol().NextIdentity++;
  node.Version = 1;
  AddEntry(path, node);
}

void AddFileWithBytes(const std::string& path, const std::string& bytes) {
  AddFile(path, bytes.size());
  FindEntry(path)->Bytes = bytes;
}

void AddLink(const std::string& path, const std::string& target) {
  Node* file = FindEntry(target);
  if (!file || file->IsDirectory) throw std::runtime_error("hosted volume: no file " + target);
  AddEntry(path, *file);
}

void SetCurrentDirectory(const std::string& path) { names::SetCurrentDirectory(path); }
void SetDriveDirectory(char letter, const std::string& dir) { names::SetDriveDirectory(letter, dir); }

void FailNth(Service service, int nth, bool fromThenOn, uint32_t status) {
  Vol().Faults.push_back(Fault{service, nth, fromThenOn, DeniedOr(static_cast<Status>(status))});
}

void ReplaceAtLook(const std::string& path, int nth, int64_t newSize) {
  Vol().Changes.push_back(Change{names::KeyOf(path), nth, false, newSize});
}

void RemoveAtLook(const std::string& path, int nth) {
  Vol().Changes.push_back(Change{names::KeyOf(path), nth, true, -1});
}

void BreakAtCall(int nth) { Vol().BreakAt = nth; }
int CallCount() { return Vol().AllCalls; }

int MostFilesHeld() { return Vol().MostHeld; }

bool Exists(const std::string& path) {
  return FindEntry(path) != nullptr || (names::LeafAt(path) == std::string::npos &&
                                        Vol().Dirs.count(names::KeyOf(path)));
}

uint32_t AttributesOf(const std::string& path) {
  Node* node = FindEntry(path);
  if (!node) throw std::runtime_error("hosted volume: no entry " + path);
  return node->Attributes;
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> left;
  for (const Node& n : MustFindDirectory(dir).Entries)
    if (!n.Gone) left.push_back(n.Name);
  return left;
}

const std::vector<std::string>& Removed() { return Vol().Removed; }
const std::vector<size_t>& OutputBeforeRemoval() { return Vol().OutputBeforeRemoval; }

RunResult Run(const std::vector<std::string>& args) {
  Volume& v = Vol();
  // A snapshot left from the run before is of a volume that may have changed since:
  // noting the extensions drops it, and the run notes its own before it searches.
  HintMemberExtensions(TextView{"", 0});
  v.Holds.clear();
  v.HeldNow = v.MostHeld = 0;
  v.Opened = Handle{};
  v.Args = args;
  v.Result = RunResult{};
  v.HeldOut.clear();
  v.Calls.clear();
  v.Looks.clear();
  v.AllCalls = 0;
  v.BreakArrived = false;
  if (setjmp(v.Exit) == 0) KelvoraMain();
  return v.Result;
}

RunResult Run(const std::string& line) {
  std::vector<std::string> args;
  for (size_t at = 0; at < line.size();) {
    size_t space = line.find(' ', at);
    if (space == std::string::npos) space = line.size();
    if (space > at) args.push_back(line.substr(at, space - at));
    at = space + 1;
  }
  return Run(args);
}

bool names::DirectoryExists(std::string_view full) { return Vol().Dirs.count(names::KeyOf(full)) > 0; }

}  // namespace kelvora::hostedvol

namespace kelvora {

using hostedvol::Vol;

namespace hosted {

// The front begins every service here, as it does on the real systems; a break
// planned for this call ends the run.
void CheckBreak() {
  auto& v = Vol();
  ++v.AllCalls;
  if (v.BreakAt && v.AllCalls == v.BreakAt) {
    v.BreakArrived = true;
    ExitWithCode(255);
  }
}

bool BreakArrived() { return Vol().BreakArrived; }

Status ListDirectory(const std::string& dir) {
  auto& v = Vol();
  if (Status fault = hostedvol::Enter(hostedvol::Service::Listing)) return fault;
  auto found = v.Dirs.find(hostedvol::names::KeyOf(dir));
  if (found == v.Dirs.end()) {
    hostedvol::Node* file = hostedvol::FindEntry(dir.substr(0, dir.size() - 1));
    return file ? hostedvol::names::kNotADirectory : hostedvol::names::kPathMissing;
  }
  v.OpenDir = dir;
  v.Listed = &found->second;
  for (const hostedvol::Node& n : found->second.Entries) {
    if (n.Gone || n.IsDirectory || !hostedvol::names::IsListed(n.Name, n.Attributes)) continue;
    FileFacts facts = hostedvol::FactsOf(n);
    ListEntry(n.Name, hostedvol::names::kFactsWithListing ? &facts : nullptr);
  }
  return kOk;
}

void CloseDirectory() {
  Vol().OpenDir.clear();
  Vol().Listed = nullptr;
}

Status HoldFile(std::string_view leaf, FileFacts& facts, HeldFile& held) {
  if (Status fault = hostedvol::Enter(hostedvol::Service::Hold)) return fault;
  hostedvol::Look(leaf);
  size_t index;
  if (Status status = hostedvol::FactsNow(leaf, facts, &index)) return status;
  held = kNotHeld;
  if (!hostedvol::names::kHoldsFiles) return kOk;
  auto& v = Vol();
  held = static_cast<HeldFile>(v.Holds.size());
  v.Holds.push_back(hostedvol::Handle{v.Listed, index, true});
  if (++v.HeldNow > v.MostHeld) v.MostHeld = v.HeldNow;
  return kOk;
}

void ReleaseFile(HeldFile held) {
  auto& holds = Vol().Holds;
  if (held == kNotHeld) return;
  // Let go of twice, or never given: the snapshot's own bookkeeping is wrong.
  if (held < 0 || static_cast<size_t>(held) >= holds.size() || !holds[held].Open) abort();
  holds[held].Open = false;
  --Vol().HeldNow;
}

Status CheckUnchanged(std::string_view leaf, HeldFile, const FileFacts& expected) {
  if (Status fault = hostedvol::Enter(hostedvol::Service::KeptCheck)) return fault;
  hostedvol::Look(leaf);
  FileFacts now;
  if (Status status = hostedvol::FactsNow(leaf, now)) return status;
  return IsStillTheFile(now, expected) ? kOk : kStatusChanged;
}

Status RemoveIfUnchanged(std::string_view leaf, HeldFile held, const FileFacts& expected) {
  auto& v = Vol();
  Status status = hostedvol::Enter(hostedvol::Service::Removal);
  size_t index = 0;
  FileFacts now;
  if (status == kOk) {
    hostedvol::Look(leaf);
    status = hostedvol::FactsNow(leaf, now, &index);
  }
  if (status == kOk && !IsStillTheFile(now, expected)) status = kStatusChanged;
  ReleaseFile(held);
  if (status != kOk) return status;
  v.Listed->Entries[index].Gone = true;
  v.Removed.push_back(v.OpenDir + std::string(leaf));
  v.OutputBeforeRemoval.push_back(v.Result.Out.size());
  return kOk;
}

bool AreOneFile(const FileFacts& a, const FileFacts& b) { return hostedvol::names::AreOneFile(a, b); }

Status AttributesOfUnlisted(std::string_view full, uint8_t& attributes) {
  if (Status fault = hostedvol::Enter(hostedvol::Service::Attributes)) return fault;
  if (hostedvol::names::DirectoryExists(full)) {
    attributes = kAttrDirectory;
    return kOk;
  }
  std::string text(full);
  size_t leaf = hostedvol::names::LeafAt(text);
  if (leaf == std::string::npos || !hostedvol::names::DirectoryExists(text.substr(0, leaf)))
    return hostedvol::names::kPathMissing;
  hostedvol::Node* node = hostedvol::FindEntry(text);
  if (!node) return hostedvol::names::kFileMissing;
  attributes = static_cast<uint8_t>(kAttrArchive | (node->Attributes & 0x07));
  return kOk;
}

Status OpenIfUnchanged(std::string_view leaf, const FileFacts& expected, FileSize& size) {
  CloseOpened();
  if (Status fault = hostedvol::Enter(hostedvol::Service::Open)) return fault;
  hostedvol::Look(leaf);
  size_t index;
  FileFacts now;
  if (Status status = hostedvol::FactsNow(leaf, now, &index)) return status;
  if (!IsStillTheFile(now, expected)) return kStatusChanged;
  Vol().Opened = hostedvol::Handle{Vol().Listed, index, true};
  size = now.Size;
  return kOk;
}

Status ReadOpened(uint64_t offset, uint8_t* into, uint32_t count, uint32_t& got) {
  got = 0;
  if (Status fault = hostedvol::Enter(hostedvol::Service::Read)) return fault;
  const hostedvol::Handle& h = Vol().Opened;
  if (!h.Open) return hostedvol::names::kAccessDenied;
  const hostedvol::Node& n = h.Dir->Entries[h.Index];
  for (; got < count && offset + got < n.Size; ++got) {
    uint64_t at = offset + got;
    into[got] = at < n.Bytes.size() ? static_cast<uint8_t>(n.Bytes[at]) : 0;
  }
  return kOk;
}

void CloseOpened() { Vol().Opened = hostedvol::Handle{}; }

void SendHeldOutput() { hostedvol::SendHeld(); }

}  // namespace hosted

Status DrawRandomKey(uint64_t key[2]) {
  key[0] = 1;
  key[1] = 2;
  return kOk;
}

ArgumentIndex ArgumentCount() { return static_cast<ArgumentIndex>(Vol().Args.size()); }

LineText ArgumentText(ArgumentIndex i) {
  LineText text;
  if (i >= 1 && i <= Vol().Args.size()) {
    const std::string& arg = Vol().Args[i - 1];
    Append(text, TextView{arg.data(), static_cast<uint16_t>(arg.size() > 0xFFFF ? 0xFFFF : arg.size())});
    if (arg.size() > 0xFFFF) text.Cut = true;
  }
  return text;
}

Status hosted::behind::WriteText(TextView text) {
  if (Status fault = hostedvol::Enter(hostedvol::Service::Write)) return fault;
  Vol().HeldOut.append(text.Chars, text.Length);
  return kOk;
}

Status hosted::behind::WriteErrorText(TextView text) {
  Vol().Result.Err.append(text.Chars, text.Length);
  return kOk;
}

// The volume's standard error is a file: no progress is ever shown on it.
void hosted::behind::ShowProgress(TextView) {}

// A clock that stands still: a check here never takes long enough to be shown.
uint64_t ElapsedMilliseconds() { return 0; }

void hosted::behind::ExitWithCode(uint8_t code) {
  Vol().Result.ExitCode = code;
  std::longjmp(Vol().Exit, 1);
}

void AppendReason(LineText& line, Status status) {
  if (!hosted::AppendHostedReason(line, status)) hostedvol::names::AppendSystemReason(line, status);
}

}  // namespace kelvora
