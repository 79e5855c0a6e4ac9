// Specification normalisation on the Windows profile, beneath a small stand-in for
// the system (drives C and D with current directories, one share, and a switch
// that puts the current directory on the share). Whatever the specification, the
// pattern is a full path in normal form (a drive and "\", or a share's two names),
// its directory a prefix of it, no "/" left, and ".." never above its root.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string>

#include "names/names.h"
#include "platform/services.h"

namespace kelvora {

namespace {

bool OnShare = false;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Str(const TextView& v) { return std::string(v.Chars, v.Length); }

}  // namespace

Status GetAttributes(TextView name, uint8_t& attributes) {
  std::string n = Str(name);
  if (n != "C:\\Games\\dls" && n != "\\\\srv\\share\\dls") return 2;
  attributes = kAttrDirectory;
  return kOk;
}

uint8_t CurrentDrive() { return 2; }

Status CurrentDirectory(uint8_t drive, LineText& directory) {
  if (drive != 3 && drive != 4) return 15;
  Assign(directory, drive == 3 ? "Games" : "Old\\Dls");
  return kOk;
}

Status CurrentUncDirectory(LineText& directory) {
  if (!OnShare) return 15;
  Assign(directory, "\\\\srv\\share\\Dls");
  return kOk;
}

}  // namespace kelvora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvora;
  if (size == 0) return 0;
  OnShare = data[0] & 1;  // the first byte chooses where the program runs
  PathText spec;
  Assign(spec, TextView{reinterpret_cast<const char*>(data + 1),
                        static_cast<uint16_t>(size - 1 < 0x7FFF ? size - 1 : 0x7FFF)});
  DirText dir;
  PathText pattern = NormaliseSpec(spec, dir);
  if (pattern.Length == 0) {
    Check(dir.Length == 0);
    return 0;
  }
  std::string p = Str(View(pattern)), d = Str(View(dir));
  Check(!dir.Cut && !pattern.Cut);
  Check(p.compare(0, d.size(), d) == 0);
  // A ":" ends a directory as it does on DOS; the platform refuses such a name.
  Check(!d.empty() && (d.back() == '\\' || d.back() == ':'));
  Check(p.find('\\', d.size()) == std::string::npos);
  Check(p.find('/') == std::string::npos);
  bool share = p.size() >= 2 && p[0] == '\\' && p[1] == '\\';
  // A drive that is not a letter is searched as typed, and the platform refuses it.
  bool drive = p.size() >= 3 && p[1] == ':' && p[2] == '\\';
  Check(share || drive);
  if (share) {
    // Both of the share's names are there, and nothing of the path is empty, "."
    // or "..".
    size_t server = p.find('\\', 2), end = p.find('\\', server + 1);
    Check(server != std::string::npos && server > 2 && end != std::string::npos && end > server + 1);
  }
  for (size_t at = drive ? 2 : p.find('\\', p.find('\\', 2) + 1); at + 1 < d.size();) {
    size_t next = d.find('\\', at + 1);
    if (next == std::string::npos) next = d.size();
    std::string part = d.substr(at + 1, next - at - 1);
    Check(!part.empty() && part != "." && part != "..");
    at = next;
  }
  // Expanding a normal full path again changes nothing.
  Check(Str(View(ExpandPath(pattern))) == p);
  return 0;
}
