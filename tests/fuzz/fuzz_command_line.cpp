// The command line, any bytes DOS could hand over: the extension list and the exit
// code must be what a plain reading of the rules gives.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/program.h"
#include "platform/testvol/test_volume.h"

namespace {

std::vector<std::string> Words(const std::string& tail) {
  std::vector<std::string> words;
  std::string word;
  for (unsigned char c : tail) {
    if (c <= 32) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// True when the letters of word, every other byte dropped and case ignored, hold
// DRYRUN or SAMECONTENT: a mistyped option.
bool HoldsOptionLetters(const std::string& word) {
  std::string letters;
  for (char c : word)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letters += static_cast<char>(c & ~0x20);
  return letters.find("DRYRUN") != std::string::npos || letters.find("SAMECONTENT") != std::string::npos;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string tail(reinterpret_cast<const char*>(data), size < 127 ? size : 127);
  kelvora::testvol::Reset();
  kelvora::testvol::AddFile("C:\\A.ZIP", 20);
  kelvora::testvol::AddFile("C:\\A.ARJ", 10);
  auto r = kelvora::testvol::Run(tail);

  // A word beginning with "-" is an option, and so is one beginning with "/" (the
  // DOS switch character) unless it is the specification and goes on past another
  // "/" or "\\", and one after the specification holding "/" anywhere; after "--"
  // the next word is the specification whatever it begins with. Any other word
  // whose letters hold an option's that changes the run is a mistyped option,
  // refused like an unknown one. The rest are operands: the specification, then
  // extensions and others.
  std::vector<std::string> operands;
  std::string firstUnknown;
  bool ended = false, unknown = false, help = false, version = false, preview = false;
  for (std::string& word : Words(tail)) {
    std::string upper = word;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c -= 32;
    bool couldBeSpec = operands.empty();
    bool path = couldBeSpec && word.find_first_of("/\\", 1) != std::string::npos;
    bool glued = !couldBeSpec && word.find('/') != std::string::npos;
    bool option = !(ended && couldBeSpec) &&
                  (word[0] == '-' || (word[0] == '/' && !path) || glued || HoldsOptionLetters(word));
    if (!option) {
      operands.push_back(word);
    } else if (upper == "--") {
      ended = true;
    } else if (upper == "--DRY-RUN" || upper == "/DRY-RUN") {
      preview = true;
    } else if (upper == "--HELP" || upper == "/HELP" || upper == "/?" || upper == "--?") {
      help = true;
    } else if (upper == "--VERSION" || upper == "/VERSION") {
      version = true;
    } else if (!unknown) {
      unknown = true;
      firstUnknown = word;
    }
  }
  // An extension: a dot and one to three bytes, the first and last of them no dot.
  std::string list;
  for (size_t i = 1; i < operands.size(); ++i) {
    const std::string& w = operands[i];
    if (w[0] == '.' && w.size() >= 2 && w.size() <= 4 && w[1] != '.' && w.back() != '.') list += w;
  }
  for (char& c : list)
    if (c >= 'a' && c <= 'z') c -= 32;
  if (unknown) {
    // The first unknown option is the one named; DEL shows as "?".
    for (char& c : firstUnknown)
      if (c == 127) c = '?';
    Check(r.ExitCode == 4 && r.Err == "kelvora: unknown option " + firstUnknown + "; nothing was changed\r\n");
    Check(kelvora::testvol::Removed().empty());
    return 0;
  }
  // The help wins over the version, wherever each stands.
  if (version && !help) {
    Check(r.ExitCode == 0 && r.Out.compare(0, 8, "kelvora ") == 0);
    Check(kelvora::testvol::Removed().empty());
    return 0;
  }
  Check(r.Out.compare(0, 2, "\r\n") == 0);
  if (help || operands.size() < 2) {
    Check(r.ExitCode == 0 && r.Out.find("Usage   :") != std::string::npos);
  } else if (list.empty()) {
    Check(r.ExitCode == 1 && r.Out.find("Error #1 - ") != std::string::npos);
  } else {
    Check(r.ExitCode == 0);
    std::string got(kelvora::ExtensionList.Chars, kelvora::ExtensionList.Length);
    Check(got == list + ".");
    // Only the one group there is may lose a member, and only its larger one.
    for (auto& gone : kelvora::testvol::Removed()) Check(gone == "C:\\A.ZIP" && !preview);
  }
  return 0;
}
