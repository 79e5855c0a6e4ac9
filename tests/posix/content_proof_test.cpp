// --same-content proves contents, end to end: copies whose headers tell the truth
// but whose data does not (a forged CRC, junk under genuine headers, a bomb, a
// flipped bit) never win, an LZH and a ZIP of the same files are one class, a
// method not decoded is named, and hostile layouts of the data get a clear verdict.
// Archives come from the real archivers, altered here byte by byte where the story
// needs it; every case runs as a preview first, which must say what the run does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "run_binary.h"
#include "tests/report_lines.h"

namespace kelvora {
namespace {

using testing::Erasing;
using testing::Keeping;
using testing::Outcome;
using testing::RunKelvora;
using testing::RunOptions;
using Names = std::set<std::string>;
using Bytes = std::string;

// 7z archives as 7-Zip writes them (packed headers, solid folders) are proven once
// their folders are decoded for the proof; until then their cases say why they wait.
constexpr bool kSevenZipProves = true;
constexpr const char* kSevenZipWaits = "7z proof not yet wired";

// ---- checks and small writers, independent of the program's own ----

uint32_t Crc32(const Bytes& b) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char ch : b) {
    c ^= ch;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

uint32_t Crc16(const Bytes& b) {
  uint32_t c = 0;
  for (unsigned char ch : b) {
    c ^= ch;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xA001u & (0u - (c & 1)));
  }
  return c & 0xFFFF;
}

// Sets the bytes [at, at + width) of data, width = bits / 8, so that check(data)
// is want: a CRC is affine in the data, so each bit of those bytes flips a fixed
// set of the check's bits, and the system is solved over GF(2).
void ForgeCheck(Bytes& data, size_t at, int bits, uint32_t want, uint32_t (*check)(const Bytes&)) {
  for (int i = 0; i < bits / 8; ++i) data[at + i] = 0;
  uint32_t base = check(data);
  std::vector<uint32_t> column(bits);
  for (int b = 0; b < bits; ++b) {
    Bytes d = data;
    d[at + b / 8] = static_cast<char>(d[at + b / 8] ^ (1 << (b % 8)));
    column[b] = check(d) ^ base;
  }
  // Rows: one per check bit, the unknowns' coefficients and the right side.
  std::vector<uint64_t> row(bits);
  for (int r = 0; r < bits; ++r) {
    uint64_t v = ((want ^ base) >> r & 1) ? (1ull << bits) : 0;
    for (int b = 0; b < bits; ++b) v |= static_cast<uint64_t>(column[b] >> r & 1) << b;
    row[r] = v;
  }
  for (int c = 0; c < bits; ++c) {
    int p = c;
    while (p < bits && !(row[p] >> c & 1)) ++p;
    ASSERT_LT(p, bits) << "the check's bits do not span the bytes chosen";
    std::swap(row[c], row[p]);
    for (int r = 0; r < bits; ++r)
      if (r != c && (row[r] >> c & 1)) row[r] ^= row[c];
  }
  for (int b = 0; b < bits; ++b)
    if (row[b] >> bits & 1) data[at + b / 8] = static_cast<char>(data[at + b / 8] ^ (1 << (b % 8)));
  ASSERT_EQ(check(data), want);
}

void Put16(Bytes& b, uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8 & 0xFF);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
uint32_t Le16(const Bytes& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
uint32_t Le32(const Bytes& b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }
void Set32(Bytes& b, size_t at, uint32_t v) {
  Bytes w;
  Put32(w, v);
  b.replace(at, 4, w);
}

// One entry of a ZIP written here: its headers say what the story needs, whatever
// its data holds.
struct ZipEntry {
  std::string Name;
  uint16_t Method;
  uint32_t Crc;
  uint64_t Size;
  Bytes Packed;
  uint32_t LocalAt = 0xFFFFFFFF;  // where the central header points; its own local header if not given
  Bytes CentralExtra = "";
  bool Zip64 = false;  // sizes saturated, and given in a Zip64 extra field
  Bytes Descriptor = "";  // after the data, with flag 3 set; the local header's fields are then 0
};

Bytes Zip64Extra(const ZipEntry& e) {
  if (!e.Zip64) return "";
  Bytes x;
  Put16(x, 1);
  Put16(x, 16);
  Put32(x, static_cast<uint32_t>(e.Size));
  Put32(x, static_cast<uint32_t>(e.Size >> 32));
  Put32(x, static_cast<uint32_t>(e.Packed.size()));
  Put32(x, 0);
  return x;
}

// The fields a local and a central header share, from the version needed on.
void PutCommon(Bytes& b, const ZipEntry& e, const Bytes& extra, bool local = false) {
  bool zeros = local && !e.Descriptor.empty();
  Put16(b, e.Zip64 ? 45 : 20);
  Put16(b, e.Descriptor.empty() ? 0 : 8);
  Put16(b, e.Method);
  Put32(b, 0x21);  // time and date
  Put32(b, zeros ? 0 : e.Crc);
  Put32(b, zeros ? 0 : e.Zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(e.Packed.size()));
  Put32(b, zeros ? 0 : e.Zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(e.Size));
  Put16(b, static_cast<uint32_t>(e.Name.size()));
  Put16(b, static_cast<uint32_t>(extra.size()));
}

Bytes LocalHeader(const ZipEntry& e) {
  Bytes b = "PK\3\4";
  PutCommon(b, e, Zip64Extra(e), /*local=*/true);
  return b + e.Name + Zip64Extra(e);
}

// Local headers and data in order, then the directory and the end record. An entry
// whose local header lies elsewhere (LocalAt given: inside another entry's data, or
// another entry's own) writes none of its own.
Bytes Zip(const std::vector<ZipEntry>& entries, const Bytes& comment = "") {
  Bytes b, central;
  for (const ZipEntry& e : entries) {
    uint32_t at = e.LocalAt;
    if (at == 0xFFFFFFFF) {
      at = static_cast<uint32_t>(b.size());
      b += LocalHeader(e) + e.Packed + e.Descriptor;
    }
    Bytes extra = Zip64Extra(e) + e.CentralExtra;
    central += "PK\1\2";
    Put16(central, 20);
    PutCommon(central, e, extra);
    Put16(central, 0);  // comment length
    Put32(central, 0);  // disk, internal attributes
    Put32(central, 0x20);
    Put32(central, at);
    central += e.Name + extra;
  }
  uint32_t cdAt = static_cast<uint32_t>(b.size());
  b += central;
  b += "PK\5\6";
  Put32(b, 0);
  Put16(b, static_cast<uint32_t>(entries.size()));
  Put16(b, static_cast<uint32_t>(entries.size()));
  Put32(b, static_cast<uint32_t>(central.size()));
  Put32(b, cdAt);
  Put16(b, static_cast<uint32_t>(comment.size()));
  return b + comment;
}

// Info-ZIP's Unicode Path extra field, standing for the header's name hdrName.
Bytes UnicodePath(const std::string& name, const std::string& hdrName) {
  Bytes d = "\1";
  Put32(d, Crc32(hdrName));
  d += name;
  Bytes x;
  Put16(x, 0x7075);
  Put16(x, static_cast<uint32_t>(d.size()));
  return x + d;
}

// A RAR 4 block: HEAD_CRC (the low half of the CRC-32 of the rest), type, flags,
// size, the rest.
Bytes Rar4Block(uint8_t type, uint16_t flags, const Bytes& rest) {
  Bytes h(1, static_cast<char>(type));
  Put16(h, flags);
  Put16(h, static_cast<uint32_t>(7 + rest.size()));
  h += rest;
  Bytes b;
  Put16(b, Crc32(h) & 0xFFFF);
  return b + h;
}

struct RarEntry {
  std::string Name;
  uint8_t Method;  // 0x30 stored, 0x31 to 0x35 RAR's own
  uint32_t Crc;
  uint32_t Size;
  Bytes Packed;
};

Bytes Rar4(const std::vector<RarEntry>& entries) {
  Bytes b("Rar!\x1A\x07\x00", 7);
  b += Rar4Block(0x73, 0, Bytes(6, '\0'));
  for (const RarEntry& e : entries) {
    Bytes rest;
    Put32(rest, static_cast<uint32_t>(e.Packed.size()));
    Put32(rest, e.Size);
    rest += '\2';  // Win32
    Put32(rest, e.Crc);
    Put32(rest, 0x5A5A5A5A);
    rest += static_cast<char>(29);
    rest += static_cast<char>(e.Method);
    Put16(rest, static_cast<uint32_t>(e.Name.size()));
    Put32(rest, 0x20);
    rest += e.Name;
    b += Rar4Block(0x74, 0x8000, rest) + e.Packed;
  }
  return b + Rar4Block(0x7B, 0x4000, "");
}

// Where an entry's packed data lies in an archive the real archivers made: ZIP by
// its local headers, ARJ and LZH by their header chains.
struct Range {
  size_t At = 0, Length = 0;
  size_t Header = 0;  // where the entry's header starts
};

Range FindEntryData(const Bytes& a, const std::string& name) {
  if (a.compare(0, 4, "PK\3\4") == 0) {
    for (size_t at = 0; a.compare(at, 4, "PK\3\4") == 0;) {
      size_t data = at + 30 + Le16(a, at + 26) + Le16(a, at + 28);
      Range r{data, Le32(a, at + 18), at};
      if (a.compare(at + 30, Le16(a, at + 26), name) == 0) return r;
      at = data + r.Length;
    }
  } else if (a.size() > 2 && static_cast<unsigned char>(a[0]) == 0x60) {
    for (size_t at = 0, main = 1; Le16(a, at + 2) != 0; main = 0) {
      size_t basic = at + 4, size = Le16(a, at + 2);
      size_t after = basic + size + 4;
      while (Le16(a, after) != 0) after += 2 + Le16(a, after) + 4;
      after += 2;
      Range r{after, main ? 0 : Le32(a, basic + 12), at};
      if (!main && a.compare(basic + static_cast<unsigned char>(a[basic]), name.size() + 1,
                             name.c_str(), name.size() + 1) == 0)
        return r;
      at = after + r.Length;
    }
  } else {
    for (size_t at = 0; a[at] != 0;) {
      int level = a[at + 20];
      size_t packed = Le32(a, at + 7);
      std::string entryName;
      Range r;
      r.Header = at;
      if (level == 2) {
        size_t p = at + 26;
        for (size_t size = Le16(a, at + 24); size != 0; p += size, size = Le16(a, p - 2))
          if (a[p] == 1) entryName = a.substr(p + 1, size - 3);
        r.At = at + Le16(a, at);
        r.Length = packed;
      } else {
        entryName = a.substr(at + 22, static_cast<unsigned char>(a[at + 21]));
        size_t p = at + 2 + static_cast<unsigned char>(a[at]);
        if (level == 1)
          for (size_t size = Le16(a, p - 2); size != 0; p += size, size = Le16(a, p - 2)) {}
        r.At = p;
        r.Length = packed - (p - (at + 2 + static_cast<unsigned char>(a[at])));
      }
      if (entryName == name) return r;
      at = r.At + r.Length;
    }
  }
  ADD_FAILURE() << name << " not found";
  return Range{};
}

std::string Grouped(off_t n) {
  std::string s = std::to_string(n);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

class ContentProof : public ::testing::Test {
 public:
  void SetUp() override {
    for (const char* tool : {"zip", "arj", "lha", "python3"}) {
      if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) {
        if (std::getenv("KELVORA_REQUIRE_ARCHIVERS")) FAIL() << tool << " is required";
        GTEST_SKIP() << tool << " missing";
      }
    }
    char templ[] = "/tmp/kelvora-proof-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    dir_ = root_ + "/dls";
    // Two versions of one item's files, and a ten-byte one, outside the directory.
    ASSERT_EQ(Sh("mkdir dls v1 v2 v10 && cd v1 && seq 1 3000 > GAME.EXE && echo readme > README.TXT"
                 " && cd ../v2 && seq 1 6000 > GAME.EXE && echo readme > README.TXT"
                 " && cd ../v10 && printf 'GAME DATA\\n' > GAME.EXE"),
              0);
  }
  void TearDown() override {
    if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
  }
  int Sh(const std::string& command) {
    return std::system(("cd '" + root_ + "' && { " + command + "; } >/dev/null 2>&1").c_str());
  }
  // An archive of a version's files by a real archiver, moved into dls as name.
  // how: "zip -9", "zip -0 -X", "arj -m1", "lha", "lha ao7", "7zz -mx9" and the like.
  void Archive(const std::string& name, const std::string& how, const std::string& version = "v1",
               const std::string& files = "GAME.EXE README.TXT") {
    std::string tool = how.substr(0, how.find(' '));
    std::string options = how.size() > tool.size() ? how.substr(tool.size() + 1) : "";
    std::string made;
    if (tool == "zip") {
      made = "zip -q " + options + " x.zip " + files + " && mv x.zip ";
    } else if (tool == "arj") {
      made = "arj a -y " + options + " x.arj " + files + " && mv x.arj ";
    } else if (tool == "lha") {
      made = "lha " + (options.empty() ? std::string("a") : options) + " x.lzh " + files + " && mv x.lzh ";
    } else {
      made = "7zz a -bd -y " + options + " x.7z " + files + " && mv x.7z ";
    }
    ASSERT_EQ(Sh("cd " + version + " && rm -f x.zip x.arj x.lzh x.7z && " + made + "'" + dir_ + "/" + name + "'"),
              0)
        << name << " by " << how;
  }
  Bytes Read(const std::string& name) { return testing::Slurp(dir_ + "/" + name); }
  void Write(const std::string& name, const Bytes& b) {
    FILE* f = fopen((dir_ + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(b.data(), 1, b.size(), f), b.size());
    fclose(f);
  }
  Bytes Source(const std::string& version, const std::string& file) {
    return testing::Slurp(root_ + "/" + version + "/" + file);
  }
  off_t SizeOf(const std::string& name) {
    struct stat st;
    return stat((dir_ + "/" + name).c_str(), &st) == 0 ? st.st_size : -1;
  }
  Outcome Run(std::vector<std::string> args) {
    RunOptions o;
    o.Cwd = root_;
    return RunKelvora(args, o);
  }

  // What a case expects: the member erased and the copy kept for it (none when
  // Erased is empty), and standard error, with % for the directory.
  struct Expected {
    std::string Erased, Kept, Err;
    bool ErrIsPrefix = false;  // Err is the line up to its reason, which may be any
  };
  // Runs the preview and then the run on dls; both say exactly what is expected,
  // the preview changes nothing, and the run leaves all but the member erased.
  void Expect(const Expected& e) {
    static const std::vector<std::string> extensions = {".zip", ".arj", ".lzh", ".rar", ".7z",
                                                        ".z0",  ".z9",  ".a0",  ".a1",  ".lh"};
    Names before = testing::NamesIn(dir_);
    std::map<std::string, off_t> sizes;
    for (const std::string& n : before) sizes[n] = SizeOf(n);
    std::string out = "\r\n";
    if (!e.Erased.empty())
      out += Erasing(dir_ + "/" + e.Erased, Grouped(sizes[e.Erased])) +
             Keeping(dir_ + "/" + e.Kept, Grouped(sizes[e.Kept]));
    std::string err = e.Err;
    for (size_t at; (at = err.find('%')) != std::string::npos;) err.replace(at, 1, dir_);
    std::vector<std::string> args = {"dls", "--same-content"};
    args.insert(args.end(), extensions.begin(), extensions.end());
    std::vector<std::string> previewArgs = args;
    previewArgs.push_back("--dry-run");
    Outcome p = Run(previewArgs);
    EXPECT_EQ(testing::NamesIn(dir_), before) << "the preview changed the directory";
    for (const std::string& n : before) EXPECT_EQ(SizeOf(n), sizes[n]) << n;
    Outcome r = Run(args);
    EXPECT_EQ(r.Out, out);
    if (e.ErrIsPrefix) {
      EXPECT_EQ(r.Err.substr(0, err.size()), err);
      EXPECT_EQ(r.Err.substr(r.Err.size() < 3 ? 0 : r.Err.size() - 3), ")\r\n");
      EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
    } else {
      EXPECT_EQ(r.Err, err);
    }
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(p.Out, r.Out) << "the preview says other than the run";
    EXPECT_EQ(p.Err, r.Err) << "the preview says other than the run";
    EXPECT_EQ(p.Code, r.Code);
    Names left = before;
    left.erase(e.Erased);
    EXPECT_EQ(testing::NamesIn(dir_), left);
  }
  // The archiver's own tester agrees that the member is damaged.
  void ExpectTesterRefuses(const std::string& command) {
    EXPECT_NE(Sh("cd dls && " + command), 0) << command << " accepts what the case damaged";
  }

  std::string root_, dir_;
};

struct Case {
  std::string Name;
  std::function<void(ContentProof&)> Make;
  ContentProof::Expected Want;
  const char* Skip = nullptr;  // why the case waits, where it does
};

void RunCases(ContentProof& t, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Skip) {
      std::cout << "[ waiting  ] " << c.Name << ": " << c.Skip << "\n";
      continue;
    }
    ASSERT_EQ(t.Sh("rm -f dls/*"), 0);
    c.Make(t);
    if (::testing::Test::HasFatalFailure()) return;
    t.Expect(c.Want);
  }
}

// A copy whose entries have the genuine sizes and CRC-32s but other bytes, four of
// them chosen so that the CRC holds: every header check passes, and only the bytes
// themselves tell the forged copy from the genuine one.
TEST_F(ContentProof, AForgedCrcNeverWins) {
  // The genuine bytes with their start overwritten and four bytes at the end of
  // the change chosen to keep the CRC.
  auto forged = [](const Bytes& genuine) {
    Bytes f = genuine;
    f.replace(0, 16, "FORGED CONTENTS!");
    ForgeCheck(f, 16, 32, Crc32(genuine), Crc32);
    return f;
  };
  std::vector<Case> cases = {
      {"a stored ARJ, its data altered in place",
       [&](ContentProof& t) {
         t.Archive("NEWGAME.ZIP", "zip -0");
         t.Archive("NEWGAME.ARJ", "arj -m0");
         Bytes a = t.Read("NEWGAME.ARJ");
         Range r = FindEntryData(a, "GAME.EXE");
         Bytes genuine = t.Source("v1", "GAME.EXE");
         ASSERT_EQ(a.substr(r.At, r.Length), genuine);
         // Stored data has no check of its own but the entry's CRC, which holds.
         a.replace(r.At, r.Length, forged(genuine));
         t.Write("NEWGAME.ARJ", a);
         ASSERT_LT(t.SizeOf("NEWGAME.ARJ"), t.SizeOf("NEWGAME.ZIP"));
       },
       {"", "", "kelvora: kept %/NEWGAME.ZIP: its contents differ from %/NEWGAME.ARJ\r\n"}},
      {"a stored ZIP, its data altered in place",
       [&](ContentProof& t) {
         t.Archive("NEWGAME.Z0", "zip -0");  // extra fields make it the larger
         t.Archive("NEWGAME.ZIP", "zip -0 -X");
         Bytes a = t.Read("NEWGAME.ZIP");
         Range r = FindEntryData(a, "GAME.EXE");
         a.replace(r.At, r.Length, forged(t.Source("v1", "GAME.EXE")));
         t.Write("NEWGAME.ZIP", a);
         ASSERT_EQ(t.Sh("cd dls && unzip -tq NEWGAME.ZIP"), 0) << "unzip sees the forged CRC hold";
         ASSERT_LT(t.SizeOf("NEWGAME.ZIP"), t.SizeOf("NEWGAME.Z0"));
       },
       {"", "", "kelvora: kept %/NEWGAME.Z0: its contents differ from %/NEWGAME.ZIP\r\n"}},
      // The outside test's story: a small ARJ made by arj itself of the forged bytes,
      // mostly zeros, packs to a fraction of the genuine ZIP.
      {"a packed ARJ of forged bytes",
       [&](ContentProof& t) {
         t.Archive("NEWGAME.ZIP", "zip -9 -X");
         Bytes genuine = t.Source("v1", "GAME.EXE");
         Bytes f(genuine.size(), '\0');
         ForgeCheck(f, f.size() - 4, 32, Crc32(genuine), Crc32);
         ASSERT_EQ(t.Sh("mkdir -p forged && cp v1/README.TXT forged/"), 0);
         FILE* out = fopen((t.root_ + "/forged/GAME.EXE").c_str(), "wb");
         ASSERT_NE(out, nullptr);
         fwrite(f.data(), 1, f.size(), out);
         fclose(out);
         t.Archive("NEWGAME.ARJ", "arj -m1", "forged");
         ASSERT_LT(t.SizeOf("NEWGAME.ARJ") * 10, t.SizeOf("NEWGAME.ZIP"));
       },
       {"", "", "kelvora: kept %/NEWGAME.ZIP: its contents differ from %/NEWGAME.ARJ\r\n"}},
      // An LZH carries a CRC-16: two bytes are enough to forge it.
      {"a packed LZH of forged bytes",
       [&](ContentProof& t) {
         t.Archive("NEWGAME.ZIP", "zip -9 -X");
         Bytes genuine = t.Source("v1", "GAME.EXE");
         Bytes f(genuine.size(), '\0');
         ForgeCheck(f, f.size() - 2, 16, Crc16(genuine), Crc16);
         ASSERT_EQ(t.Sh("mkdir -p forged16 && cp v1/README.TXT forged16/"), 0);
         FILE* out = fopen((t.root_ + "/forged16/GAME.EXE").c_str(), "wb");
         ASSERT_NE(out, nullptr);
         fwrite(f.data(), 1, f.size(), out);
         fclose(out);
         t.Archive("NEWGAME.LZH", "lha", "forged16");
         ASSERT_LT(t.SizeOf("NEWGAME.LZH"), t.SizeOf("NEWGAME.ZIP"));
       },
       {"", "", "kelvora: kept %/NEWGAME.ZIP: its contents differ from %/NEWGAME.LZH\r\n"}},
      // Beside the forged copy, two genuine ones are still a class: the larger goes
      // for the smaller, and the forged one, which size alone would erase, stays.
      {"a forged ARJ beside a genuine ZIP and LZH",
       [&](ContentProof& t) {
         t.Archive("NEWGAME.ZIP", "zip -0 -X");
         t.Archive("NEWGAME.LZH", "lha");
         t.Archive("NEWGAME.ARJ", "arj -m0");
         Bytes a = t.Read("NEWGAME.ARJ");
         Range r = FindEntryData(a, "GAME.EXE");
         a.replace(r.At, r.Length, forged(t.Source("v1", "GAME.EXE")));
         t.Write("NEWGAME.ARJ", a);
         ASSERT_LT(t.SizeOf("NEWGAME.LZH"), t.SizeOf("NEWGAME.ARJ"));
       },
       {"NEWGAME.ZIP", "NEWGAME.LZH", "kelvora: kept %/NEWGAME.ARJ: its contents differ from %/NEWGAME.LZH\r\n"}},
  };
  RunCases(*this, cases);
}

// Copies whose headers are the genuine ones but whose data is not what they say:
// junk under them, a bomb, one flipped bit inside the packed data. Each stays and
// keeps the genuine copy, and the archiver's own tester agrees it is damaged.
TEST_F(ContentProof, DataThatBreaksItsHeadersIsNotIntact) {
  auto flip = [](ContentProof& t, const std::string& name) {
    Bytes a = t.Read(name);
    Range r = FindEntryData(a, "GAME.EXE");
    ASSERT_GT(r.Length, 100u);
    a[r.At + r.Length / 2] = static_cast<char>(a[r.At + r.Length / 2] ^ 0x10);
    t.Write(name, a);
  };
  std::vector<Case> cases = {
      // 124 bytes: the genuine headers of a ten-byte stored GAME.EXE, over junk.
      {"genuine headers over ten bytes of junk",
       [](ContentProof& t) {
         t.Archive("NEWGAME.Z0", "zip -0", "v10", "GAME.EXE");
         t.Archive("NEWGAME.ZIP", "zip -0 -X", "v10", "GAME.EXE");
         Bytes a = t.Read("NEWGAME.ZIP");
         ASSERT_EQ(a.size(), 124u);
         Range r = FindEntryData(a, "GAME.EXE");
         a.replace(r.At, r.Length, "JUNKJUNKJU");
         t.Write("NEWGAME.ZIP", a);
         t.ExpectTesterRefuses("unzip -tq NEWGAME.ZIP");
       },
       {"", "", "kelvora: kept %/NEWGAME.Z0: %/NEWGAME.ZIP is not an intact archive (its data fails its check)\r\n"}},
      // A deflate stream of 262,150 bytes whose headers declare the ten genuine
      // ones, their CRC and their size; its first ten bytes are those very bytes.
      {"a deflate entry declaring 10 bytes that inflates to 262,150",
       [](ContentProof& t) {
         t.Archive("NEWGAME.Z0", "zip -0", "v10", "GAME.EXE");
         ASSERT_EQ(t.Sh("python3 -c \"import zlib, sys; c = zlib.compressobj(9, zlib.DEFLATED, -15); "
                        "sys.stdout.buffer.write(c.compress(b'GAME DATA\\n' + bytes(262140)) + c.flush())\""
                        " > bomb.raw"),
                   0);
         Bytes genuine = t.Source("v10", "GAME.EXE");
         Bytes bomb = testing::Slurp(t.root_ + "/bomb.raw");
         t.Write("NEWGAME.ZIP", Zip({{"GAME.EXE", 8, Crc32(genuine), 10, bomb}}));
         ASSERT_LT(t.SizeOf("NEWGAME.ZIP"), t.SizeOf("NEWGAME.Z0") + 400) << "the case wants a small bomb";
         // The genuine copy carries a comment, so that the bomb is the smaller.
         ASSERT_EQ(t.Sh("cd dls && python3 -c \"import sys; sys.stdout.write('c' * 1000)\" | zip -q -z NEWGAME.Z0"), 0);
         ASSERT_LT(t.SizeOf("NEWGAME.ZIP"), t.SizeOf("NEWGAME.Z0"));
         t.ExpectTesterRefuses("unzip -tq NEWGAME.ZIP");
       },
       {"", "", "kelvora: kept %/NEWGAME.Z0: %/NEWGAME.ZIP is not an intact archive (its data is longer than it says)\r\n"}},
      // The same headers over a stream that ends early.
      {"a deflate entry declaring more than it inflates to",
       [](ContentProof& t) {
         t.Archive("NEWGAME.Z0", "zip -0", "v1", "GAME.EXE");
         Bytes genuine = t.Source("v1", "GAME.EXE");
         ASSERT_EQ(t.Sh("python3 -c \"import zlib, sys; c = zlib.compressobj(9, zlib.DEFLATED, -15); "
                        "sys.stdout.buffer.write(c.compress(open('v1/GAME.EXE', 'rb').read()[:-1]) + c.flush())\""
                        " > short.raw"),
                   0);
         t.Write("NEWGAME.ZIP", Zip({{"GAME.EXE", 8, Crc32(genuine), static_cast<uint32_t>(genuine.size()),
                                      testing::Slurp(t.root_ + "/short.raw")}}));
         ASSERT_LT(t.SizeOf("NEWGAME.ZIP"), t.SizeOf("NEWGAME.Z0"));
         t.ExpectTesterRefuses("unzip -tq NEWGAME.ZIP");
       },
       {"", "", "kelvora: kept %/NEWGAME.Z0: %/NEWGAME.ZIP is not an intact archive (its data is shorter than it says)\r\n"}},
  };
  RunCases(*this, cases);

  // One bit flipped in the middle of GAME.EXE's packed data, for each packer: how
  // the decoder meets it depends on the bit, but it is always a fault of the data,
  // and an archiver's tester sees it too (lsar for LZH: jlha's "lha t" passes it).
  const struct {
    const char* How;
    const char* Name;
    const char* Tester;
  } packers[] = {{"zip -9 -X", "NEWGAME.ZIP", "unzip -tq"}, {"zip -1 -X", "NEWGAME.ZIP", "unzip -tq"},
                 {"arj -m1", "NEWGAME.ARJ", "arj t"},       {"arj -m4", "NEWGAME.ARJ", "arj t"},
                 {"lha", "NEWGAME.LZH", "lsar -t"},         {"lha ao6", "NEWGAME.LZH", "lsar -t"},
                 {"lha ao7", "NEWGAME.LZH", "lsar -t"}};
  for (const auto& p : packers) {
    SCOPED_TRACE(p.How);
    ASSERT_EQ(Sh("rm -f dls/*"), 0);
    Archive("NEWGAME.Z0", "zip -0");
    Archive(p.Name, p.How);
    flip(*this, p.Name);
    if (HasFatalFailure()) return;
    ASSERT_LT(SizeOf(p.Name), SizeOf("NEWGAME.Z0"));
    ExpectTesterRefuses(std::string(p.Tester) + " " + p.Name);
    Outcome preview = Run({"dls", ".zip", ".z0", ".arj", ".lzh", "--same-content", "--dry-run"});
    Outcome r = Run({"dls", ".zip", ".z0", ".arj", ".lzh", "--same-content"});
    std::string head = "kelvora: kept " + dir_ + "/NEWGAME.Z0: " + dir_ + "/" + p.Name + " is not an intact archive (";
    bool dataFault = r.Err == head + "its data fails its check)\r\n" ||
                     r.Err == head + "its data is longer than it says)\r\n" ||
                     r.Err == head + "its data is shorter than it says)\r\n";
    EXPECT_TRUE(dataFault) << r.Err;
    EXPECT_EQ(r.Out, "\r\n");
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(testing::NamesIn(dir_), (Names{"NEWGAME.Z0", p.Name}));
    EXPECT_EQ(preview.Out, r.Out);
    EXPECT_EQ(preview.Err, r.Err);
  }
}

// What the decoded bytes prove counts, not the kind of check a format stores: the
// same files as an LZH (CRC-16) and a ZIP or an ARJ (CRC-32) are one class, by
// every method the archivers here write; the larger copy goes.
TEST_F(ContentProof, TheSameFilesInAnyFormatAreOneClass) {
  const struct {
    const char* Smaller;  // name and packer of the copy kept
    const char* SmallerHow;
    const char* Larger;
    const char* LargerHow;
  } pairs[] = {
      {"NEWGAME.LZH", "lha", "NEWGAME.ZIP", "zip -0 -X"},
      {"NEWGAME.LZH", "lha ao6", "NEWGAME.ZIP", "zip -0 -X"},
      {"NEWGAME.LZH", "lha ao7", "NEWGAME.ARJ", "arj -m0"},
      {"NEWGAME.LZH", "lha a0", "NEWGAME.ZIP", "zip -0 -X"},
      {"NEWGAME.LZH", "lha a1", "NEWGAME.ZIP", "zip -0 -X"},
      {"NEWGAME.ZIP", "zip -9 -X", "NEWGAME.LZH", "lha az"},  // -lh0-, stored
      {"NEWGAME.ARJ", "arj -m1", "NEWGAME.LZH", "lha az"},
      {"NEWGAME.ARJ", "arj -m4", "NEWGAME.ZIP", "zip -0 -X"},
      {"NEWGAME.ARJ", "arj -m3", "NEWGAME.ZIP", "zip -0 -X"},
  };
  std::vector<Case> cases;
  for (const auto& p : pairs) {
    std::string name = std::string(p.SmallerHow) + " beside " + p.LargerHow;
    cases.push_back({name,
                     [p](ContentProof& t) {
                       t.Archive(p.Smaller, p.SmallerHow);
                       t.Archive(p.Larger, p.LargerHow);
                       ASSERT_LT(t.SizeOf(p.Smaller), t.SizeOf(p.Larger));
                     },
                     {p.Larger, p.Smaller, ""}});
  }
  RunCases(*this, cases);
}

// Methods no decoder here reads prove nothing: such a member is never erased and
// never kept for another, named with the method, whichever copy is the smaller.
TEST_F(ContentProof, AMethodNotDecodedIsNamed) {
  auto rar = [](ContentProof& t, size_t packed) {
    Bytes game = t.Source("v1", "GAME.EXE"), readme = t.Source("v1", "README.TXT");
    t.Write("NEWGAME.RAR", Rar4({{"GAME.EXE", 0x33, Crc32(game), static_cast<uint32_t>(game.size()),
                                  Bytes(packed, 'p')},
                                 {"README.TXT", 0x30, Crc32(readme), static_cast<uint32_t>(readme.size()), readme}}));
  };
  std::vector<Case> cases = {
      {"a compressed RAR, the smaller",
       [&](ContentProof& t) {
         t.Archive("NEWGAME.ZIP", "zip -9 -X");
         rar(t, 100);
         ASSERT_LT(t.SizeOf("NEWGAME.RAR"), t.SizeOf("NEWGAME.ZIP"));
       },
       {"", "", "kelvora: kept %/NEWGAME.ZIP: %/NEWGAME.RAR is not an intact archive (a method not decoded (RAR))\r\n"}},
      {"a compressed RAR, the larger",
       [&](ContentProof& t) {
         t.Archive("NEWGAME.ZIP", "zip -9 -X");
         rar(t, 20000);
         ASSERT_GT(t.SizeOf("NEWGAME.RAR"), t.SizeOf("NEWGAME.ZIP"));
       },
       {"", "", "kelvora: kept %/NEWGAME.RAR: it is not an intact archive (a method not decoded (RAR))\r\n"}},
      // A stored RAR is decoded: it is one class with the ZIP.
      {"a stored RAR",
       [&](ContentProof& t) {
         t.Archive("NEWGAME.ZIP", "zip -0");
         Bytes game = t.Source("v1", "GAME.EXE"), readme = t.Source("v1", "README.TXT");
         t.Write("NEWGAME.RAR",
                 Rar4({{"GAME.EXE", 0x30, Crc32(game), static_cast<uint32_t>(game.size()), game},
                       {"README.TXT", 0x30, Crc32(readme), static_cast<uint32_t>(readme.size()), readme}}));
         ASSERT_LT(t.SizeOf("NEWGAME.RAR"), t.SizeOf("NEWGAME.ZIP"));
       },
       {"NEWGAME.ZIP", "NEWGAME.RAR", ""}},
      {"a ZIP packed by bzip2",
       [](ContentProof& t) {
         t.Archive("NEWGAME.Z0", "zip -0");
         t.Archive("NEWGAME.ZIP", "zip -X -Z bzip2");
         ASSERT_LT(t.SizeOf("NEWGAME.ZIP"), t.SizeOf("NEWGAME.Z0"));
       },
       {"", "", "kelvora: kept %/NEWGAME.Z0: %/NEWGAME.ZIP is not an intact archive (a method not decoded (bzip2))\r\n"}},
  };
  RunCases(*this, cases);
}

// 7z as 7-Zip writes it by default, its header packed and its files in one solid
// folder, read and proven like the others.
TEST_F(ContentProof, SevenZipAsSevenZipWritesIt) {
  if (!kSevenZipProves) GTEST_SKIP() << kSevenZipWaits;
  if (std::system("command -v 7zz >/dev/null 2>&1") != 0) GTEST_SKIP() << "7zz missing";
  auto packedHeader = [](ContentProof& t, const std::string& name) {
    Bytes a = t.Read(name);
    ASSERT_GT(a.size(), 32u);
    uint64_t next = Le32(a, 12) | static_cast<uint64_t>(Le32(a, 16)) << 32;
    ASSERT_LT(32 + next, a.size());
    ASSERT_EQ(a[32 + next], '\x17') << "7zz wrote its header plain; the case wants it packed";
  };
  std::vector<Case> cases = {
      {"a solid 7z with its header packed, the smaller",
       [&](ContentProof& t) {
         t.Archive("NEWGAME.ZIP", "zip -0 -X");
         t.Archive("NEWGAME.7Z", "7zz -mx9 -ms=on");
         packedHeader(t, "NEWGAME.7Z");
         ASSERT_LT(t.SizeOf("NEWGAME.7Z"), t.SizeOf("NEWGAME.ZIP"));
       },
       {"NEWGAME.ZIP", "NEWGAME.7Z", ""}},
      {"a 7z of LZMA behind BCJ, beside an LZH",
       [&](ContentProof& t) {
         t.Archive("NEWGAME.7Z", "7zz -m0=BCJ -m1=LZMA");
         t.Archive("NEWGAME.LZH", "lha az");
         ASSERT_LT(t.SizeOf("NEWGAME.7Z"), t.SizeOf("NEWGAME.LZH"));
       },
       {"NEWGAME.LZH", "NEWGAME.7Z", ""}},
      {"a solid 7z with a flipped bit",
       [&](ContentProof& t) {
         t.Archive("NEWGAME.ZIP", "zip -0 -X");
         t.Archive("NEWGAME.7Z", "7zz -m0=LZMA2 -mhc=off");
         Bytes a = t.Read("NEWGAME.7Z");
         a[32 + 200] = static_cast<char>(a[32 + 200] ^ 0x10);  // inside the packed stream
         t.Write("NEWGAME.7Z", a);
         t.ExpectTesterRefuses("7zz t NEWGAME.7Z");
       },
       {"", "", "kelvora: kept %/NEWGAME.ZIP: %/NEWGAME.7Z is not an intact archive (its data fails its check)\r\n"}},
      {"an older version as a 7z, smaller",
       [&](ContentProof& t) {
         t.Archive("NEWGAME.7Z", "7zz", "v1");
         t.Archive("NEWGAME.ZIP", "zip -9 -X", "v2");
       },
       {"", "", "kelvora: kept %/NEWGAME.ZIP: its contents differ from %/NEWGAME.7Z\r\n"}},
  };
  RunCases(*this, cases);
}

// Hostile layouts of the data, each beside a copy that lists the same files: the
// hostile copy, the smaller, must never be the one kept for the other.
//
// Entries whose data share bytes are what Debian's unzip refuses as "overlapped
// components (possible zip bomb)", and what a reader of local headers in order
// (a streaming extractor) takes for fewer files; the ZIP reader refuses them.
constexpr bool kOverlapsRefused = true;
constexpr const char* kOverlapsWait = "overlapping ZIP entries are not yet refused";
// A deflate stream that ends before its packed range does leaves bytes no
// extractor reads, where an entry of the next may lie; ARJ and LZH data with
// bytes left over is "longer than it says", deflate data not yet.
constexpr bool kDeflateLeftoversRefused = true;
constexpr const char* kDeflateLeftoversWait = "deflate data with packed bytes left over is not yet refused";
// A data descriptor is the local header's CRC and sizes written after the data: a
// reader of local headers in order takes them from there, so where they are not
// the central directory's, two readers find two archives.
constexpr bool kDescriptorsChecked = true;
constexpr const char* kDescriptorsWait = "a data descriptor is not yet compared with the central directory";

TEST_F(ContentProof, HostileLayoutsOfTheData) {
  Bytes a;
  for (int i = 0; i < 10; ++i) a += "hello world, this is file A\n";
  const Bytes b = "file B\n";
  auto deflated = [](ContentProof& t, const std::string& python) {
    EXPECT_EQ(t.Sh("python3 -c \"import zlib, sys; c = zlib.compressobj(9, zlib.DEFLATED, -15); "
                   "sys.stdout.buffer.write(c.compress(" + python + ") + c.flush())\" > raw"),
              0);
    return testing::Slurp(t.root_ + "/raw");
  };
  // The hostile copy as NEWGAME.ZIP, and the genuine one, larger, as NEWGAME.Z0.
  auto beside = [](ContentProof& t, const Bytes& hostile, const Bytes& genuine) {
    t.Write("NEWGAME.ZIP", hostile);
    t.Write("NEWGAME.Z0", genuine);
    ASSERT_LT(t.SizeOf("NEWGAME.ZIP"), t.SizeOf("NEWGAME.Z0"));
  };
  // The same bytes twice, the second larger by a comment: both are decoded.
  auto twice = [](ContentProof& t, const std::vector<ZipEntry>& entries) {
    t.Write("NEWGAME.ZIP", Zip(entries));
    t.Write("NEWGAME.Z0", Zip(entries, "a comment"));
  };
  const std::string keptForHostile = "kelvora: kept %/NEWGAME.Z0: %/NEWGAME.ZIP is not an intact archive (";
  auto because = [&](const std::string& reason) { return keptForHostile + reason + ")\r\n"; };
  ContentProof::Expected refused{"", "", keptForHostile, true};

  // ARJ and LZH archives of GAME.EXE by their archivers, one header field altered
  // and the header's check made good again, beside a stored ZIP of the same file.
  auto arj = [](ContentProof& t, const std::function<void(Bytes&, size_t basic, Range)>& alter) {
    t.Archive("NEWGAME.Z0", "zip -0 -X", "v1", "GAME.EXE");
    t.Archive("NEWGAME.ARJ", "arj -m1", "v1", "GAME.EXE");
    Bytes x = t.Read("NEWGAME.ARJ");
    Range r = FindEntryData(x, "GAME.EXE");
    size_t basic = r.Header + 4, size = Le16(x, r.Header + 2);
    alter(x, basic, r);
    Set32(x, basic + size, Crc32(x.substr(basic, size)));
    t.Write("NEWGAME.ARJ", x);
  };
  auto lzh = [](ContentProof& t, const std::function<void(Bytes&, Range)>& alter) {
    t.Archive("NEWGAME.Z0", "zip -0 -X", "v1", "GAME.EXE");
    t.Archive("NEWGAME.LZH", "lha a0", "v1", "GAME.EXE");  // level 0: a sum over its header
    Bytes x = t.Read("NEWGAME.LZH");
    Range r = FindEntryData(x, "GAME.EXE");
    alter(x, r);
    uint8_t sum = 0;
    for (size_t i = 0; i < static_cast<unsigned char>(x[r.Header]); ++i) sum = static_cast<uint8_t>(sum + x[r.Header + 2 + i]);
    x[r.Header + 1] = static_cast<char>(sum);
    t.Write("NEWGAME.LZH", x);
  };
  auto arjMethod = [&](uint8_t m) {
    return [&, m](ContentProof& t) { arj(t, [m](Bytes& x, size_t basic, Range) { x[basic + 5] = static_cast<char>(m); }); };
  };
  auto lzhMethod = [&](const char* m) {
    return [&, m](ContentProof& t) { lzh(t, [m](Bytes& x, Range r) { x.replace(r.Header + 2, 5, m); }); };
  };
  const std::string arjKept = "kelvora: kept %/NEWGAME.Z0: %/NEWGAME.ARJ is not an intact archive (";
  const std::string lzhKept = "kelvora: kept %/NEWGAME.Z0: %/NEWGAME.LZH is not an intact archive (";

  std::vector<Case> cases = {
      // B's local header and data are A's stored data too: two files from the
      // bytes of one.
      {"a local header inside another entry's data",
       [&](ContentProof& t) {
         Bytes inner = LocalHeader({"B.TXT", 0, Crc32(b), b.size(), b}) + b;
         ZipEntry outer{"A.TXT", 0, Crc32(inner), inner.size(), inner};
         ZipEntry shared{"B.TXT", 0, Crc32(b), b.size(), b, static_cast<uint32_t>(30 + outer.Name.size())};
         beside(t, Zip({outer, shared}), Zip({outer, {"B.TXT", 0, Crc32(b), b.size(), b}}));
         t.ExpectTesterRefuses("unzip -tq NEWGAME.ZIP");
       },
       refused, kOverlapsRefused ? nullptr : kOverlapsWait},
      // Two central headers for one local header, named apart by their Unicode Paths.
      {"two entries of one local header",
       [&](ContentProof& t) {
         ZipEntry one{"X.TXT", 0, Crc32(b), b.size(), b};
         one.CentralExtra = UnicodePath("A.TXT", "X.TXT");
         ZipEntry two = one;
         two.CentralExtra = UnicodePath("B.TXT", "X.TXT");
         two.LocalAt = 0;
         beside(t, Zip({one, two}), Zip({{"A.TXT", 0, Crc32(b), b.size(), b}, {"B.TXT", 0, Crc32(b), b.size(), b}}));
         t.ExpectTesterRefuses("unzip -tq NEWGAME.ZIP");
       },
       refused, kOverlapsRefused ? nullptr : kOverlapsWait},
      // A's packed range runs on past the end of its deflate stream, over B's local
      // header and data: a reader that skips A's packed size never sees B.
      {"a packed range that runs past the next header",
       [&](ContentProof& t) {
         Bytes d = deflated(t, "b'hello world, this is file A\\n' * 10");
         ZipEntry bEntry{"B.TXT", 0, Crc32(b), b.size(), b};
         ZipEntry outer{"A.TXT", 8, Crc32(a), a.size(), d + LocalHeader(bEntry) + b};
         bEntry.LocalAt = static_cast<uint32_t>(30 + outer.Name.size() + d.size());
         beside(t, Zip({outer, bEntry}), Zip({{"A.TXT", 0, Crc32(a), a.size(), a}, {"B.TXT", 0, Crc32(b), b.size(), b}}));
       },
       refused, kOverlapsRefused ? nullptr : kOverlapsWait},
      {"junk after a deflate stream, inside its packed range",
       [&](ContentProof& t) {
         Bytes d = deflated(t, "b'hello world, this is file A\\n' * 10");
         twice(t, {{"A.TXT", 8, Crc32(a), a.size(), d + Bytes(200, 'J')}});
       },
       {"", "", because("its data is longer than it says")},
       kDeflateLeftoversRefused ? nullptr : kDeflateLeftoversWait},
      {"a data descriptor that contradicts the central directory",
       [&](ContentProof& t) {
         ZipEntry e{"A.TXT", 8, Crc32(a), a.size(), deflated(t, "b'hello world, this is file A\\n' * 10")};
         e.Descriptor = "PK\7\x08";
         Put32(e.Descriptor, 0xDEADBEEF);
         Put32(e.Descriptor, 1);
         Put32(e.Descriptor, 2);
         beside(t, Zip({e}), Zip({{"A.TXT", 0, Crc32(a), a.size(), a}}));
       },
       refused, kDescriptorsChecked ? nullptr : kDescriptorsWait},
      // A sound descriptor is what zip writes to a pipe: one class with the copy.
      {"a data descriptor that agrees",
       [&](ContentProof& t) {
         ZipEntry e{"A.TXT", 8, Crc32(a), a.size(), deflated(t, "b'hello world, this is file A\\n' * 10")};
         e.Descriptor = "PK\7\x08";
         Put32(e.Descriptor, Crc32(a));
         Put32(e.Descriptor, static_cast<uint32_t>(e.Packed.size()));
         Put32(e.Descriptor, static_cast<uint32_t>(a.size()));
         beside(t, Zip({e}), Zip({{"A.TXT", 0, Crc32(a), a.size(), a}}));
       },
       {"NEWGAME.Z0", "NEWGAME.ZIP", ""}},
      // Sizes near 2^64 and 2^32 (Zip64) over a stream of ten bytes: the decoder
      // stops where its data does, having made no more than it found.
      {"a size of 2^64 - 1 over ten bytes",
       [&](ContentProof& t) {
         ZipEntry e{"A.TXT", 8, Crc32("0123456789"), UINT64_MAX, deflated(t, "b'0123456789'")};
         e.Zip64 = true;
         twice(t, {e});
       },
       {"", "", because("its data is shorter than it says")}},
      {"a size of 2^32 + 10 over ten bytes",
       [&](ContentProof& t) {
         ZipEntry e{"A.TXT", 8, Crc32("0123456789"), (1ull << 32) + 10, deflated(t, "b'0123456789'")};
         e.Zip64 = true;
         twice(t, {e});
       },
       {"", "", because("its data is shorter than it says")}},
      // ZIP's LZMA with a dictionary of 4 GiB for an entry that may need as much.
      {"an LZMA window of 4 GiB for a size of 2^32 - 2",
       [&](ContentProof& t) {
         Bytes lzma = "\x09\x14";  // the LZMA SDK's version
         Put16(lzma, 5);
         lzma += "\x5D";
         Put32(lzma, 0xFFFFFFFF);
         lzma += Bytes(20, '\0');
         twice(t, {{"A.TXT", 14, Crc32("0123456789"), 0xFFFFFFFEull, lzma}});
       },
       {"", "", because("a window too large to check")}},
      // Data from no bytes at all, and no data from many.
      {"a zero-length deflate range declaring ten bytes",
       [&](ContentProof& t) { twice(t, {{"A.TXT", 8, Crc32("0123456789"), 10, ""}}); },
       {"", "", because("a damaged header")}},
      {"an entry declaring no bytes over a stream of a thousand",
       [&](ContentProof& t) { twice(t, {{"A.TXT", 8, 0, 0, deflated(t, "b'x' * 1000")}}); },
       {"", "", because("its data is longer than it says")}},
      {"an ARJ entry of no packed bytes declaring data",
       [&](ContentProof& t) {
         arj(t, [](Bytes& x, size_t basic, Range r) {
           x.erase(r.At, r.Length);
           Set32(x, basic + 12, 0);
         });
       },
       {"", "", arjKept + "a damaged header)\r\n"}},
      {"an LZH entry of no packed bytes declaring data",
       [&](ContentProof& t) {
         lzh(t, [](Bytes& x, Range r) {
           x.erase(r.At, r.Length);
           Set32(x, r.Header + 7, 0);
         });
       },
       {"", "", lzhKept + "a damaged header)\r\n"}},
      // Method bytes out of range: nothing is made of data nobody can decode.
      {"ARJ method 5", arjMethod(5), {"", "", arjKept + "a format not read)\r\n"}},
      {"ARJ method 255", arjMethod(255), {"", "", arjKept + "a format not read)\r\n"}},
      {"LZH -lh2-", lzhMethod("-lh2-"), {"", "", lzhKept + "a method not decoded (-lh2-))\r\n"}},
      {"LZH -lh3-", lzhMethod("-lh3-"), {"", "", lzhKept + "a method not decoded (-lh3-))\r\n"}},
      {"LZH -lh8-", lzhMethod("-lh8-"), {"", "", lzhKept + "a format not read)\r\n"}},
      {"LZH -lh\xff-", lzhMethod("-lh\xff-"), {"", "", lzhKept + "a format not read)\r\n"}},
      // An ARJ entry whose packed size runs into the end marker and past the file.
      {"an ARJ packed size past the file",
       [&](ContentProof& t) { arj(t, [](Bytes& x, size_t basic, Range r) { Set32(x, basic + 12, static_cast<uint32_t>(r.Length + 4)); }); },
       {"", "", arjKept + "truncated)\r\n"}},
      // An ARJ entry whose packed size stops short: the rest of its data is read as
      // the next header, which fails its check.
      {"an ARJ packed size short of its data",
       [&](ContentProof& t) { arj(t, [](Bytes& x, size_t basic, Range r) { Set32(x, basic + 12, static_cast<uint32_t>(r.Length - 1)); }); },
       {"", "", arjKept + "a damaged header)\r\n"}},
  };
  RunCases(*this, cases);
}

// Two listings of other shapes are told apart by the headers alone, and say so as
// "its contents differ from" once the check kinds need not agree; the comparison
// of headers still answers "other checks than" for an LZH beside a ZIP.
constexpr bool kOtherShapesDiffer = true;
constexpr const char* kOtherShapesWait = "an LZH of other sizes than a ZIP is still \"other checks than\"";

// The stories size alone gets wrong still end as they did: a download that broke
// off, an older version smaller than the newer.
TEST_F(ContentProof, TheEarlierStoriesStillHold) {
  std::vector<Case> cases = {
      {"a download that broke off is the smallest",
       [](ContentProof& t) {
         t.Archive("NEWGAME.ZIP", "zip -9 -X");
         t.Archive("NEWGAME.ARJ", "arj -m1");
         ASSERT_EQ(t.Sh("truncate -s 1000 dls/NEWGAME.ARJ"), 0);
       },
       {"", "", "kelvora: kept %/NEWGAME.ZIP: %/NEWGAME.ARJ is not an intact archive (truncated)\r\n"}},
      {"an LZH cut inside its data",
       [](ContentProof& t) {
         t.Archive("NEWGAME.ZIP", "zip -9 -X");
         t.Archive("NEWGAME.LZH", "lha");
         ASSERT_EQ(t.Sh("truncate -s 2000 dls/NEWGAME.LZH"), 0);
       },
       {"", "", "kelvora: kept %/NEWGAME.ZIP: %/NEWGAME.LZH is not an intact archive (truncated)\r\n"}},
      {"an older version is smaller",
       [](ContentProof& t) {
         t.Archive("NEWGAME.ZIP", "zip -9 -X", "v2");
         t.Archive("NEWGAME.ARJ", "arj -m1", "v1");
         ASSERT_LT(t.SizeOf("NEWGAME.ARJ"), t.SizeOf("NEWGAME.ZIP"));
       },
       {"", "", "kelvora: kept %/NEWGAME.ZIP: its contents differ from %/NEWGAME.ARJ\r\n"}},
      // Data is decoded only where an erasure is at stake: a damaged copy of other
      // sizes than every other copy is erased for nothing, so it is not decoded, and
      // what the headers say stands.
      {"a flipped bit in a copy of other contents",
       [](ContentProof& t) {
         t.Archive("NEWGAME.ZIP", "zip -9 -X", "v2");
         t.Archive("NEWGAME.ARJ", "arj -m1", "v1");
         Bytes a = t.Read("NEWGAME.ARJ");
         Range r = FindEntryData(a, "GAME.EXE");
         a[r.At + r.Length / 2] = static_cast<char>(a[r.At + r.Length / 2] ^ 0x10);
         t.Write("NEWGAME.ARJ", a);
         ASSERT_LT(t.SizeOf("NEWGAME.ARJ"), t.SizeOf("NEWGAME.ZIP"));
       },
       {"", "", "kelvora: kept %/NEWGAME.ZIP: its contents differ from %/NEWGAME.ARJ\r\n"}},
      // Listings of other paths or sizes differ whatever checks their formats
      // store; "other checks than" would send the user after a difference that
      // decoding no longer makes.
      {"an LZH of an older version, smaller than the ZIP",
       [](ContentProof& t) {
         t.Archive("NEWGAME.ZIP", "zip -9 -X", "v2");
         t.Archive("NEWGAME.LZH", "lha", "v1");
         ASSERT_LT(t.SizeOf("NEWGAME.LZH"), t.SizeOf("NEWGAME.ZIP"));
       },
       {"", "", "kelvora: kept %/NEWGAME.ZIP: its contents differ from %/NEWGAME.LZH\r\n"},
       kOtherShapesDiffer ? nullptr : kOtherShapesWait},
      // One shape, other bytes: the same paths and sizes, one digit changed.
      {"the same sizes, one byte other",
       [](ContentProof& t) {
         ASSERT_EQ(t.Sh("mkdir v1b && cp v1/* v1b/ && sed -i 's/^1234$/1243/' v1b/GAME.EXE"), 0);
         t.Archive("NEWGAME.ZIP", "zip -0 -X", "v1");
         t.Archive("NEWGAME.LZH", "lha", "v1b");
         ASSERT_EQ(t.Source("v1", "GAME.EXE").size(), t.Source("v1b", "GAME.EXE").size());
       },
       {"", "", "kelvora: kept %/NEWGAME.ZIP: its contents differ from %/NEWGAME.LZH\r\n"}},
  };
  RunCases(*this, cases);
}

}  // namespace
}  // namespace kelvora
