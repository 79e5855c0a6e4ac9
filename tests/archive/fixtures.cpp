#include "fixtures.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace kelvora::testing {

namespace {

std::string MadeDir;

void RemoveMadeDir() {
  if (!MadeDir.empty()) (void)!system(("rm -rf '" + MadeDir + "'").c_str());
}

std::string Capture(const std::string& command, int& status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  status = pclose(p);
  return out;
}

}  // namespace

std::string FixtureDir() {
  if (MadeDir.empty()) {
    char pattern[] = "/tmp/kelvora-archives-XXXXXX";
    MadeDir = mkdtemp(pattern);
    atexit(RemoveMadeDir);
  }
  return MadeDir;
}

int RunIn(const std::string& command) {
  return system(("cd '" + FixtureDir() + "' && { " + command + "; } >/dev/null 2>&1").c_str());
}

void WriteFixtureFile(const std::string& relative, const std::string& content) {
  std::string path = FixtureDir() + "/" + relative;
  RunIn("mkdir -p \"$(dirname '" + relative + "')\"");
  std::ofstream(path, std::ios::binary) << content;
}

bool HaveTools(const std::vector<std::string>& tools) {
  for (const std::string& t : tools) {
    if (system(("command -v '" + t + "' >/dev/null 2>&1").c_str()) == 0) continue;
    if (getenv("KELVORA_REQUIRE_ARCHIVERS")) ADD_FAILURE() << t << " is required and missing";
    return false;
  }
  return true;
}

std::vector<EntryFacts> LsarEntries(const std::string& relative, bool& ok) {
  // lsar's JSON turned into lines of path, size and check by Python's own parser.
  static const char* kScript =
      "import json,sys\n"
      "d=json.load(sys.stdin)\n"
      "if 'lsarError' in d: sys.exit(3)\n"
      "for e in d['lsarContents']:\n"
      "  if e.get('XADIsDirectory'): continue\n"
      "  c=[v for k,v in e.items() if k.endswith('CRC32') or k.endswith('CRC16')]\n"
      "  print('%s\\t%d\\t%d' % (e['XADFileName'], e.get('XADFileSize',0), (c[0] if c else 0) & 0xFFFFFFFF))\n";
  std::string script = FixtureDir() + "/.lsar.py";
  std::ofstream(script) << kScript;
  int status = 0;
  std::string out = Capture("cd '" + FixtureDir() + "' && lsar -j '" + relative +
                                "' 2>/dev/null | python3 '" + script + "'",
                            status);
  ok = status == 0;
  std::vector<EntryFacts> entries;
  std::istringstream lines(out);
  std::string line;
  while (ok && std::getline(lines, line)) {
    size_t a = line.find('\t'), b = line.rfind('\t');
    entries.push_back({line.substr(0, a), std::stoull(line.substr(a + 1, b - a - 1)),
                       static_cast<uint32_t>(std::stoul(line.substr(b + 1)))});
  }
  return entries;
}

archive::Listing ListingOfFixture(const std::string& relative) {
  return ListingOf(ReadWholeFile(FixtureDir() + "/" + relative));
}

}  // namespace kelvora::testing
