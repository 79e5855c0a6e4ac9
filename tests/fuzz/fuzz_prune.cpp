// The walk and the group pruning on a random test volume, checked against a plain
// statement of the outcome: in every group the specification reaches, exactly the
// first member of least size remains; no non-member, hidden, system or directory
// entry is touched; every erased file had its "Erasing" line written before it went;
// and a preview reports the same and changes nothing. Built once per profile,
// linked with its volume behind the one face of tests/suite/volume.h: the DOS
// volume, or the hosted one with POSIX or Windows naming, where the real snapshot
// answers.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "profile.h"
#include "tests/suite/volume.h"

namespace vol = kelvora::testing::vol;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const char* const kBases[] = {"A", "B", "GAME", "README"};
const char* const kExts[] = {"ZIP", "ARJ", "RAR", "TXT", "", "Z"};
const char* const kListed[] = {".zip", ".arj", ".rar", ".txt", ".z"};

struct Entry {
  std::string name, base, ext;
  uint32_t size;
  uint8_t attr;
};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

std::vector<Entry> MakeVolume(const uint8_t* data, size_t size) {
  std::vector<Entry> entries;
  std::set<std::string> seen;
  for (size_t i = 0; i + 3 <= size && entries.size() < 24; i += 3) {
    Entry e;
    e.base = kBases[data[i] % 4];
    e.ext = kExts[(data[i] >> 2) % 6];
    e.size = data[i + 1] % 8;  // few sizes: ties are common
    uint8_t bits = data[i + 2];
    e.attr = 0x20 | ((bits & 1) ? 0x01 : 0) | ((bits & 2) ? 0x02 : 0) | ((bits & 4) ? 0x04 : 0);
    if ((bits & 0x38) == 0x38) e.attr = 0x10;
    // One name per entry as the system compares names; where names are kept as
    // they are, the two high bits spell its base or extension in lower case, and
    // the group is still the upper-cased base.
    std::string key = e.ext.empty() ? e.base : e.base + "." + e.ext;
    if (!seen.insert(key).second) continue;
    std::string base = e.base, ext = e.ext;
    if (!kelvora::profile::kUpperCasesPaths) {
      if (bits & 0x40) base = Lower(base);
      if (bits & 0x80) ext = Lower(ext);
    }
    e.name = ext.empty() ? base : base + "." + ext;
    entries.push_back(e);
  }
  return entries;
}

void Load(const std::vector<Entry>& entries) {
  vol::Reset();
  for (auto& e : entries) {
    if (e.attr == 0x10) {
      vol::MakeDirectory(e.name);
    } else {
      vol::AddFile(e.name, e.size, e.attr & 0x07);
    }
  }
}

bool Plain(const Entry& e) { return (e.attr & 0x16) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint8_t listBits = data[0], specChoice = data[1];
  std::vector<Entry> entries = MakeVolume(data + 2, size - 2);
  std::string tail = vol::In(specChoice % 2 ? "*.ZIP" : "*.*");
  std::set<std::string> listed;
  for (int i = 0; i < 5; ++i)
    if (listBits & (1 << i)) {
      tail += std::string(" ") + kListed[i];
      std::string upper = kListed[i] + 1;
      for (char& c : upper) c -= 32;
      listed.insert(upper);
    }
  if (listed.empty()) return 0;

  // What must happen: each group the specification reaches keeps its first member
  // of least size and loses its other members; nothing else changes.
  std::set<std::string> reached, expectedGone;
  for (auto& e : entries)
    if (Plain(e) && (specChoice % 2 == 0 || e.ext == "ZIP")) reached.insert(e.base);
  for (auto& base : reached) {
    const Entry* keep = nullptr;
    for (auto& e : entries)
      if (e.base == base && Plain(e) && !e.ext.empty() && listed.count(e.ext) &&
          (!keep || e.size < keep->size))
        keep = &e;
    for (auto& e : entries)
      if (e.base == base && Plain(e) && !e.ext.empty() && listed.count(e.ext) && &e != keep)
        expectedGone.insert(vol::In(e.name));
  }

  Load(entries);
  auto preview = vol::Run(tail + " --dry-run");
  Check(vol::Removed().empty());
  Check(preview.ExitCode == 0);

  Load(entries);
  auto run = vol::Run(tail);
  Check(run.ExitCode == 0);
  Check(run.Out == preview.Out);
  // The copy kept and the member at hand, never more.
  Check(vol::MostFilesHeld() <= 2);
  const auto& removed = vol::Removed();
  Check(std::set<std::string>(removed.begin(), removed.end()) == expectedGone);
  Check(removed.size() == expectedGone.size());
  for (size_t i = 0; i < removed.size(); ++i) {
    std::string announced = run.Out.substr(0, vol::OutputBeforeRemoval()[i]);
    Check(announced.find("Erasing: " + removed[i] + " ") != std::string::npos);
  }
  for (auto& e : entries) {
    bool gone = expectedGone.count(vol::In(e.name)) > 0;
    Check(vol::Exists(e.name) != gone);
    if (!gone && e.attr != 0x10) Check(vol::AttributesOf(e.name) == (e.attr & 0x07u));
  }
  return 0;
}
