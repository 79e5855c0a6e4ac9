// Specification normalisation on the Windows profile, above the hosted test volume
// (drives C and D with current directories, one share, and a switch that puts the
// current directory on the share). Whatever the specification, the pattern is a
// full path in normal form (a drive and "\", or a share's two names), its directory
// a prefix of it, no "/" left, and ".." never above its root.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string>

#include "names/names.h"
#include "common/services.h"
#include "platform/testvol/hosted_volume.h"

namespace kelvora {

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Str(const TextView& v) { return std::string(v.Chars, v.Length); }

// Drives C and D with their current directories, and one share.
void MakeVolume() {
  hostedvol::Reset();
  for (const char* dir : {"C:\\Games", "C:\\Games\\dls", "D:\\", "D:\\Old", "D:\\Old\\Dls",
                          "\\\\srv\\share", "\\\\srv\\share\\dls"})
    hostedvol::MakeDirectory(dir);
  hostedvol::SetDriveDirectory('D', "Old\\Dls");
}

}  // namespace

}  // namespace kelvora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvora;
  if (size == 0) return 0;
  static bool made = (MakeVolume(), true);
  (void)made;
  // The first byte chooses where the program runs.
  hostedvol::SetCurrentDirectory(data[0] & 1 ? "\\\\srv\\share\\Dls" : "C:\\Games");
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
