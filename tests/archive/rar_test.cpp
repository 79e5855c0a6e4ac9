// This format's reader on real archives and on hand-made and damaged ones. No free
// tool writes RAR, so the archives come from a small writer here, made from the
// published layouts of RAR 4 and RAR 5 blocks, and lsar, which reads RAR, lists them.
#include <gtest/gtest.h>

#include "fixtures.h"

namespace kelvora::testing {
namespace {

using archive::CheckKind;
using archive::Comparison;
using archive::Verdict;

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void Append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
uint32_t Crc32Of(const std::string& s) {
  return archive::Crc32(0, reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()));
}
Bytes Joined(const std::vector<Bytes>& parts) {
  Bytes b;
  for (const Bytes& p : parts) Append(b, p);
  return b;
}
std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// ---- RAR 4 ----

const Bytes kRar4Signature = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};

// HEAD_CRC HEAD_TYPE HEAD_FLAGS HEAD_SIZE and the rest of the header.
Bytes Rar4Block(uint8_t type, uint16_t flags, const Bytes& rest) {
  Bytes h = {type};
  Put16(h, flags);
  Put16(h, static_cast<uint32_t>(7 + rest.size()));
  Append(h, rest);
  Bytes b;
  Put16(b, archive::Crc32(0, h.data(), static_cast<uint32_t>(h.size())) & 0xFFFF);
  Append(b, h);
  return b;
}

struct Rar4File {
  std::string Name;  // the stored name bytes
  std::string Data;
  uint16_t Flags = 0;
  uint32_t Attributes = 0x20;
  uint8_t Type = 0x74;
  uint8_t Host = 2;  // Win32
  uint8_t Method = 0x30;  // stored
  int64_t Packed = -1;  // PACK_SIZE, and the data written, where less than the data's
};

Bytes Rar4FileBlock(const Rar4File& f) {
  Bytes rest;
  const std::string packed = f.Packed >= 0 ? f.Data.substr(0, f.Packed) : f.Data;
  Put32(rest, static_cast<uint32_t>(packed.size()));  // PACK_SIZE, the ADD_SIZE
  Put32(rest, static_cast<uint32_t>(f.Data.size()));
  rest.push_back(f.Host);
  Put32(rest, Crc32Of(f.Data));
  Put32(rest, 0x5A5A5A5A);
  rest.push_back(20);
  rest.push_back(f.Method);
  Put16(rest, static_cast<uint32_t>(f.Name.size()));
  Put32(rest, f.Attributes);
  Append(rest, f.Name);
  Bytes b = Rar4Block(f.Type, static_cast<uint16_t>(f.Flags | 0x8000), rest);
  Append(b, packed);
  return b;
}

Bytes Rar4Main(uint16_t flags = 0) { return Rar4Block(0x73, flags, Bytes(6, 0)); }
Bytes Rar4End(uint16_t flags = 0x4000) { return Rar4Block(0x7B, flags, {}); }

Bytes Rar4Archive(const std::vector<Rar4File>& files, uint16_t mainFlags = 0) {
  Bytes b = Joined({kRar4Signature, Rar4Main(mainFlags)});
  for (const Rar4File& f : files) Append(b, Rar4FileBlock(f));
  Append(b, Rar4End());
  return b;
}

// The Unicode part of a RAR 4 name, coded against the OEM part with every kind of
// step the format has: runs from the OEM name, single bytes, bytes under the high
// byte, and whole units.
std::string Rar4UnicodeName(const std::string& oem, const std::u16string& name) {
  uint8_t high = 0;
  for (char16_t u : name)
    if (u > 0xFF) {
      high = static_cast<uint8_t>(u >> 8);
      break;
    }
  Bytes out = {high};
  size_t i = 0;
  while (i < name.size()) {
    size_t flagsAt = out.size();
    out.push_back(0);
    for (int slot = 0; slot < 4 && i < name.size(); ++slot) {
      char16_t u = name[i];
      size_t run = 0;
      while (i + run < name.size() && i + run < oem.size() && run < 129 &&
             name[i + run] == static_cast<uint8_t>(oem[i + run]))
        ++run;
      int mode;
      if (run >= 2) {
        mode = 3;
        out.push_back(static_cast<uint8_t>(run - 2));
        i += run;
      } else {
        if (u < 0x100) {
          mode = 0;
          out.push_back(static_cast<uint8_t>(u));
        } else if ((u >> 8) == high) {
          mode = 1;
          out.push_back(static_cast<uint8_t>(u));
        } else {
          mode = 2;
          out.push_back(static_cast<uint8_t>(u));
          out.push_back(static_cast<uint8_t>(u >> 8));
        }
        ++i;
      }
      out[flagsAt] = static_cast<uint8_t>(out[flagsAt] | (mode << (6 - 2 * slot)));
    }
  }
  return oem + std::string(1, '\0') + AsString(out);
}

const std::string kUnicodeUtf8 = "dir/Gr\xC3\xBC\xC3\x9F" "e_\xE6\x97\xA5\xE6\x9C\xAC.txt";

std::vector<Rar4File> Rar4Files() {
  Rar4File a{"a.txt", "hello world\n"};
  Rar4File dir{"dir", "", 0xE0, 0x10};
  Rar4File inDir{"dir\\B.TXT", "second file contents\n"};
  Rar4File empty{"empty.dat", ""};
  Rar4File unicode{Rar4UnicodeName("dir\\Gr??e_??.txt", u"dir\\Gr\u00FC\u00DFe_\u65E5\u672C.txt"),
                   "unicode\n", 0x200};
  Rar4File utf8{"utf8-\xC3\xA4.txt", "flagged, no NUL: UTF-8\n", 0x200};
  return {a, dir, inDir, empty, unicode, utf8};
}

// ---- RAR 5 ----

const Bytes kRar5Signature = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};

Bytes Vint(uint64_t v) {
  Bytes b;
  do {
    uint8_t byte = v & 0x7F;
    v >>= 7;
    b.push_back(static_cast<uint8_t>(byte | (v ? 0x80 : 0)));
  } while (v);
  return b;
}

// CRC32 and size before the rest of a header.
Bytes Rar5Raw(const Bytes& body) {
  Bytes covered = Joined({Vint(body.size()), body});
  Bytes b;
  Put32(b, archive::Crc32(0, covered.data(), static_cast<uint32_t>(covered.size())));
  Append(b, covered);
  return b;
}

// CRC32, size, type, flags, [extra size], [data size], fields, extra area.
Bytes Rar5Header(uint64_t type, uint64_t flags, const Bytes& fields, const Bytes& extra = {},
                 uint64_t dataSize = 0) {
  if (!extra.empty()) flags |= 0x01;
  Bytes body = Joined({Vint(type), Vint(flags)});
  if (flags & 0x01) Append(body, Vint(extra.size()));
  if (flags & 0x02) Append(body, Vint(dataSize));
  Append(body, fields);
  Append(body, extra);
  return Rar5Raw(body);
}

struct Rar5File {
  std::string Name;
  std::string Data;
  uint64_t FileFlags = 0x06;  // mtime and CRC32
  uint64_t HeaderFlags = 0x02;
  Bytes Extra;
  uint64_t Type = 2;
  uint64_t Attributes = 0x20;
  uint64_t Host = 1;         // Unix
  uint64_t Compression = 0;  // stored
  int64_t Packed = -1;       // the data area, where less than the data
};

Bytes Rar5FileHeader(const Rar5File& f) {
  Bytes fields = Joined({Vint(f.FileFlags), Vint(f.Data.size()), Vint(f.Attributes)});
  if (f.FileFlags & 0x02) Put32(fields, 0x6B2A36CF);
  if (f.FileFlags & 0x04) Put32(fields, Crc32Of(f.Data));
  Append(fields, Joined({Vint(f.Compression), Vint(f.Host), Vint(f.Name.size())}));
  Append(fields, f.Name);
  const std::string packed = f.Packed >= 0 ? f.Data.substr(0, f.Packed) : f.Data;
  Bytes b = Rar5Header(f.Type, f.HeaderFlags, fields, f.Extra, packed.size());
  Append(b, packed);
  return b;
}

Bytes Rar5Main(uint64_t archiveFlags = 0) { return Rar5Header(1, 0, Vint(archiveFlags)); }
Bytes Rar5End(uint64_t endFlags = 0) { return Rar5Header(5, 0x04, Vint(endFlags)); }

Bytes Rar5Archive(const std::vector<Rar5File>& files, uint64_t archiveFlags = 0) {
  Bytes b = Joined({kRar5Signature, Rar5Main(archiveFlags)});
  for (const Rar5File& f : files) Append(b, Rar5FileHeader(f));
  Append(b, Rar5End());
  return b;
}

// An extra record: size, type, data.
Bytes Record(uint64_t type, const Bytes& data) {
  Bytes body = Joined({Vint(type), data});
  return Joined({Vint(body.size()), body});
}

std::vector<Rar5File> Rar5Files() {
  Rar5File a{"a.txt", "hello world\n"};
  Rar5File dir{"dir", "", 0x03};
  Rar5File inDir{"dir/B.TXT", "second file contents\n"};
  inDir.Extra = Record(3, Joined({Vint(0x02), Bytes{0xCF, 0x36, 0x2A, 0x6B}}));  // a Unix mtime
  Rar5File empty{"empty.dat", ""};
  Rar5File utf8{kUnicodeUtf8, "unicode\n"};
  Rar5File comment{"CMT", "an archive comment", 0x00, 0x02};
  comment.Type = 3;  // a service header, its data skipped
  return {a, dir, inDir, empty, comment, utf8};
}

// ---- the readers against lsar ----

TEST(Rar, ListsWhatLsarListsOfWrittenArchives) {
  KELVORA_NEED_TOOLS("lsar", "python3");
  // One archive to a directory: lsar takes a RAR 4 and a RAR 5 side by side for volumes.
  WriteFixtureFile("rar4/multi.rar", AsString(Rar4Archive(Rar4Files())));
  WriteFixtureFile("rar5/multi.rar", AsString(Rar5Archive(Rar5Files())));
  struct Written {
    const char* Name;
    size_t Files;  // a directory and a service header are no files
  } written[] = {{"rar4/multi.rar", 5}, {"rar5/multi.rar", 4}};
  for (const Written& w : written) {
    const char* name = w.Name;
    bool ok = false;
    std::vector<EntryFacts> lsar = LsarEntries(name, ok);
    ASSERT_TRUE(ok) << name;
    ASSERT_EQ(lsar.size(), w.Files) << name;
    archive::Listing mine = ListingOfFixture(name);
    EXPECT_EQ(mine.State, Verdict::kIntact) << name;
    EXPECT_EQ(mine.Entries, w.Files) << name;
    EXPECT_EQ(archive::CompareListings(mine, ListingOfEntries(lsar, CheckKind::kCrc32)),
              Comparison::kSame)
        << name;
  }
}

TEST(Rar, Rar4UnicodeNamesAreDecoded) {
  archive::Listing l = ListingOf(Rar4Archive({Rar4Files()[4]}));
  EXPECT_EQ(l.State, Verdict::kIntact);
  EXPECT_EQ(archive::CompareListings(
                l, ListingOfEntries({{kUnicodeUtf8, 8, Crc32Of("unicode\n")}}, CheckKind::kCrc32)),
            Comparison::kSame);
  // A run with a correction adds it to each OEM byte under the high byte.
  Rar4File corrected{std::string("ab") + '\0' + std::string("\x04\xC0\x80\x01", 4), "x", 0x200};
  l = ListingOf(Rar4Archive({corrected}));
  EXPECT_EQ(l.State, Verdict::kIntact);
  EXPECT_EQ(archive::CompareListings(
                l, ListingOfEntries({{"\xD1\xA2\xD1\xA3", 1, Crc32Of("x")}}, CheckKind::kCrc32)),
            Comparison::kSame);  // U+0462 U+0463: 'a'+1 and 'b'+1 under 0x04
}

// ---- damaged, hostile and unread ----

struct Case {
  std::string What;
  Bytes Data;
  Verdict Want;
};

void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(ListingOf(c.Data).State, c.Want) << c.What;
}

// Cuts, a flipped header byte and appended bytes, on a good archive.
std::vector<Case> Damaged(const std::string& what, const Bytes& good, size_t headerByte) {
  Bytes flipped = good;
  flipped[headerByte] ^= 0x01;
  Bytes appended = good;
  appended.push_back(0);
  return {
      {what + " cut in the end", Bytes(good.begin(), good.end() - 1), Verdict::kTruncated},
      {what + " cut before the end", Bytes(good.begin(), good.end() - 7), Verdict::kTruncated},
      {what + " cut in the middle", Bytes(good.begin(), good.begin() + good.size() / 2), Verdict::kTruncated},
      {what + " cut in the main header", Bytes(good.begin(), good.begin() + 12), Verdict::kTruncated},
      {what + " cut after the signature", Bytes(good.begin(), good.begin() + 8), Verdict::kTruncated},
      {what + " header byte flipped", flipped, Verdict::kDamaged},
      {what + " a byte appended", appended, Verdict::kTrailingData},
  };
}

TEST(Rar, Rar4DamagedHostileAndUnreadAreNotIntact) {
  Bytes good = Rar4Archive(Rar4Files());
  std::vector<Case> cases = Damaged("RAR 4", good, 7 + 13 + 7 + 20);  // in the first file header
  Rar4File a{"a.txt", "hello world\n"};
  auto withFile = [&](uint16_t flags) {
    Rar4File f = a;
    f.Flags = flags;
    return Rar4Archive({f});
  };
  Bytes zeroSize = Joined({kRar4Signature, Rar4Main(), Bytes{0, 0, 0x75, 0, 0, 0, 0}, Rar4End()});
  Bytes pastEnd = Joined({kRar4Signature, Rar4Main(), Rar4Block(0x7A, 0, Bytes(2000, 0))});
  pastEnd.resize(pastEnd.size() - 1000);
  Bytes hugeAdd = Rar4Archive({a});
  hugeAdd[7 + 13 + 7] = 0xF0;  // PACK_SIZE
  hugeAdd[7 + 13 + 10] = 0xFF;
  Bytes hugeAddChecked = Joined({kRar4Signature, Rar4Main(),
                                 Rar4Block(0x77, 0x8000, Bytes{0xF0, 0xFF, 0xFF, 0xFF}), Rar4End()});
  Rar4File longName = a;
  Bytes nameTooLong = Rar4FileBlock(longName);
  nameTooLong[2 + 24] = 0xFF;  // NAME_SIZE past HEAD_SIZE, then the CRC made right
  uint32_t crc = archive::Crc32(0, nameTooLong.data() + 2, 32 + 5 - 2);
  nameTooLong[0] = static_cast<uint8_t>(crc);
  nameTooLong[1] = static_cast<uint8_t>(crc >> 8);
  Bytes nameCase = Joined({kRar4Signature, Rar4Main(), nameTooLong, Rar4End()});
  // HIGH_PACK_SIZE and PACK_SIZE that bring the next block round to this one again.
  auto largeFile = [](uint64_t packed) {
    Bytes rest;
    Put32(rest, static_cast<uint32_t>(packed));
    Put32(rest, 5);
    rest.push_back(2);
    Put32(rest, 0);
    Put32(rest, 0x5A5A5A5A);
    rest.push_back(20);
    rest.push_back(0x33);  // packed, so that only the sizes' sum is at fault
    Put16(rest, 1);
    Put32(rest, 0x20);
    Put32(rest, static_cast<uint32_t>(packed >> 32));
    Put32(rest, 0);
    rest.push_back('a');
    return Rar4Block(0x74, 0x8000 | 0x100, rest);
  };
  const uint64_t fileBlockSize = 7 + 25 + 8 + 1;
  Bytes wrapsToItself = Joined({kRar4Signature, Rar4Main(), largeFile(0 - fileBlockSize), Rar4End()});
  Bytes wrapsBack = Joined({kRar4Signature, Rar4Main(), largeFile(0 - fileBlockSize - 20), Rar4End()});
  Rar4File sub{"CMT", "comment", 0, 0x20, 0x7A};
  // A RAR 2 main header with its comment inside, the CRC over the first 13 bytes only.
  Bytes oldComment = Rar4Block(0x73, 0x02, Joined({Bytes(6, 0), Bytes{1, 2, 3, 4, 5}}));
  uint32_t oldCrc = archive::Crc32(0, oldComment.data() + 2, 11);
  oldComment[0] = static_cast<uint8_t>(oldCrc);
  oldComment[1] = static_cast<uint8_t>(oldCrc >> 8);
  std::vector<Case> more = {
      {"a service block is skipped", Rar4Archive({sub, a}), Verdict::kIntact},
      {"a comment inside the main header",
       Joined({kRar4Signature, oldComment, Rar4FileBlock(a), Rar4End()}), Verdict::kFormatNotRead},
      {"encrypted file", withFile(0x04), Verdict::kEncrypted},
      {"encrypted headers", Rar4Archive({a}, 0x80), Verdict::kEncrypted},
      {"volume archive", Rar4Archive({a}, 0x01 | 0x100), Verdict::kMultiVolume},
      {"file continued in the next volume", withFile(0x02), Verdict::kMultiVolume},
      {"file continued from a volume", withFile(0x01), Verdict::kMultiVolume},
      {"end block of a volume not the last",
       Joined({kRar4Signature, Rar4Main(), Rar4FileBlock(a), Rar4End(0x4001)}), Verdict::kMultiVolume},
      {"no end block", Joined({kRar4Signature, Rar4Main(), Rar4FileBlock(a)}), Verdict::kTruncated},
      {"a zero-size header", zeroSize, Verdict::kDamaged},
      {"a header past the end", pastEnd, Verdict::kTruncated},
      {"a huge ADD_SIZE, header CRC broken", hugeAdd, Verdict::kDamaged},
      {"a huge ADD_SIZE", hugeAddChecked, Verdict::kTruncated},
      {"a 64-bit pack size that wraps to the same block", wrapsToItself, Verdict::kTruncated},
      {"a 64-bit pack size that wraps to the main header", wrapsBack, Verdict::kTruncated},
      {"a name past its header", nameCase, Verdict::kDamaged},
      {"a block type not known", Joined({kRar4Signature, Rar4Main(), Rar4Block(0x70, 0, {}), Rar4End()}),
       Verdict::kFormatNotRead},
      {"no main header first", Joined({kRar4Signature, Rar4FileBlock(a), Rar4End()}), Verdict::kDamaged},
      {"the signature alone", kRar4Signature, Verdict::kTruncated},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  ExpectAll(cases);
}

// A directory is what the format's flags mark as one, or the attributes of the
// entry's host (the MS-DOS directory attribute, a Unix mode of S_IFDIR); one that
// declares data is a file to some extractors. A stored entry's sizes are one, and
// nothing unpacks from no bytes.
TEST(Rar, DirectoriesAndSizesThatContradictTheirHeaderAreDamage) {
  auto rar4 = [](auto change) {
    Rar4File f{"def", ""};
    change(f);
    return Rar4Archive({Rar4File{"a.txt", "hello world\n"}, f});
  };
  auto rar5 = [](auto change) {
    Rar5File f{"def", ""};
    change(f);
    return Rar5Archive({Rar5File{"a.txt", "hello world\n"}, f});
  };
  struct Case {
    const char* What;
    Bytes Data;
    Verdict Want;
    uint64_t Entries;
  } cases[] = {
      {"RAR 4 directory flags", rar4([](Rar4File& f) { f.Flags = 0xE0; }), Verdict::kIntact, 1},
      {"RAR 4 Win32 directory attribute", rar4([](Rar4File& f) { f.Attributes = 0x10; }), Verdict::kIntact, 1},
      {"RAR 4 MS-DOS directory attribute", rar4([](Rar4File& f) { f.Attributes = 0x10, f.Host = 0; }),
       Verdict::kIntact, 1},
      {"RAR 4 Unix mode of S_IFDIR", rar4([](Rar4File& f) { f.Attributes = 040755, f.Host = 3; }),
       Verdict::kIntact, 1},
      {"RAR 4 empty file", rar4([](Rar4File&) {}), Verdict::kIntact, 2},
      {"RAR 4 Unix mode of a file", rar4([](Rar4File& f) { f.Attributes = 0100644, f.Host = 3; }),
       Verdict::kIntact, 2},
      {"RAR 4 directory flags with data", rar4([](Rar4File& f) { f.Flags = 0xE0, f.Data = "data"; }),
       Verdict::kDamaged, 0},
      {"RAR 4 directory attribute with data", rar4([](Rar4File& f) { f.Attributes = 0x10, f.Data = "data"; }),
       Verdict::kDamaged, 0},
      {"RAR 4 stored, 3 packed for 5", rar4([](Rar4File& f) { f.Data = "hello", f.Packed = 3; }),
       Verdict::kDamaged, 0},
      {"RAR 4 packed, 3 for 5", rar4([](Rar4File& f) { f.Data = "hello", f.Packed = 3, f.Method = 0x33; }),
       Verdict::kIntact, 2},
      {"RAR 4 packed, 5 from none", rar4([](Rar4File& f) { f.Data = "hello", f.Packed = 0, f.Method = 0x33; }),
       Verdict::kDamaged, 0},
      {"RAR 5 directory flag", rar5([](Rar5File& f) { f.FileFlags = 0x03; }), Verdict::kIntact, 1},
      {"RAR 5 Unix mode of S_IFDIR", rar5([](Rar5File& f) { f.Attributes = 040755; }), Verdict::kIntact, 1},
      {"RAR 5 Windows directory attribute", rar5([](Rar5File& f) { f.Attributes = 0x10, f.Host = 0; }),
       Verdict::kIntact, 1},
      {"RAR 5 empty file", rar5([](Rar5File&) {}), Verdict::kIntact, 2},
      {"RAR 5 0x10 in a Unix mode", rar5([](Rar5File& f) { f.Attributes = 0100610; }), Verdict::kIntact, 2},
      {"RAR 5 directory flag with data", rar5([](Rar5File& f) { f.FileFlags = 0x07, f.Data = "data"; }),
       Verdict::kDamaged, 0},
      {"RAR 5 directory attribute with data", rar5([](Rar5File& f) { f.Attributes = 040755, f.Data = "data"; }),
       Verdict::kDamaged, 0},
      {"RAR 5 stored, 3 packed for 5", rar5([](Rar5File& f) { f.Data = "hello", f.Packed = 3; }),
       Verdict::kDamaged, 0},
      {"RAR 5 packed, 3 for 5", rar5([](Rar5File& f) { f.Data = "hello", f.Packed = 3, f.Compression = 3 << 7; }),
       Verdict::kIntact, 2},
      {"RAR 5 packed, 5 from none",
       rar5([](Rar5File& f) { f.Data = "hello", f.Packed = 0, f.Compression = 3 << 7; }), Verdict::kDamaged, 0},
  };
  for (const Case& c : cases) {
    archive::Listing l = ListingOf(c.Data);
    EXPECT_EQ(l.State, c.Want) << c.What;
    if (c.Want == Verdict::kIntact) EXPECT_EQ(l.Entries, c.Entries) << c.What;
  }
}

// A main header whose ADD_SIZE puts the next block 4 GB past a 40-byte file: the
// next header lies outside the file, which is a cut archive, not a failed read.
TEST(Rar, ABlockPastTheEndIsACutNotAFailedRead) {
  Bytes b = Joined({kRar4Signature, Rar4Block(0x73, 0x8000, Bytes{0xF0, 0xFF, 0xFF, 0xFF, 0, 0})});
  b.resize(40, 0);
  EXPECT_EQ(ListingOf(b).State, Verdict::kTruncated);
}

// Past 4 GiB a RAR 4 file header carries HIGH_PACK_SIZE, then HIGH_UNP_SIZE: the
// listed size takes the second, and the packed data the first.
TEST(Rar, Rar4HighSizesAreTakenFromTheirOwnFields) {
  const std::string data(44, 'd');
  auto large = [&](uint32_t highPacked, uint32_t highUnpacked) {
    Bytes rest;
    Put32(rest, 44);  // PACK_SIZE
    Put32(rest, 44);  // UNP_SIZE
    rest.push_back(2);
    Put32(rest, Crc32Of(data));
    Put32(rest, 0x5A5A5A5A);
    rest.push_back(29);
    rest.push_back(0x33);  // packed: its sizes need not agree
    Put16(rest, 5);
    Put32(rest, 0x20);
    Put32(rest, highPacked);
    Put32(rest, highUnpacked);
    Append(rest, std::string("a.txt"));
    Bytes block = Rar4Block(0x74, 0x8000 | 0x100, rest);
    Append(block, data);
    return Joined({kRar4Signature, Rar4Main(), block, Rar4End()});
  };
  const uint64_t huge = (uint64_t{1} << 32) + 44;
  archive::Listing l = ListingOf(large(0, 1));
  EXPECT_EQ(l.State, Verdict::kIntact);
  EXPECT_EQ(archive::CompareListings(l, ListingOfEntries({{"a.txt", huge, Crc32Of(data)}}, CheckKind::kCrc32)),
            Comparison::kSame);
  // A packed size past 4 GiB lies past this file's end.
  EXPECT_EQ(ListingOf(large(1, 0)).State, Verdict::kTruncated);
}

TEST(Rar, Rar5DamagedHostileAndUnreadAreNotIntact) {
  Bytes good = Rar5Archive(Rar5Files());
  std::vector<Case> cases = Damaged("RAR 5", good, 8 + 8 + 9);  // in the first file header
  Rar5File a{"a.txt", "hello world\n"};
  auto with = [&](auto change) {
    Rar5File f = a;
    change(f);
    return Rar5Archive({f});
  };
  auto afterMain = [&](const Bytes& rest) { return Joined({kRar5Signature, Rar5Main(), rest}); };
  // Header sizes: eleven bytes of vint; ten whose last sets more than the top bit;
  // a claimed gigabyte; a size past the end; zero.
  Bytes elevenBytes = afterMain(Joined({Bytes{0, 0, 0, 0}, Bytes(10, 0x80), Bytes{0x01}}));
  // 5 in ten bytes, the last of which would wrap to nothing: a good end header if
  // the overflow went unseen.
  Bytes wrapped = Joined({Bytes{0x85}, Bytes(8, 0x80), Bytes{0x02}, Bytes{5, 4, 0, 0, 0}});
  Bytes overflow = afterMain(Bytes{});
  Put32(overflow, archive::Crc32(0, wrapped.data(), static_cast<uint32_t>(wrapped.size())));
  Append(overflow, wrapped);
  Bytes gigabyte = afterMain(Joined({Bytes{0, 0, 0, 0}, Vint(1u << 30), Bytes(64, 0)}));
  Bytes pastEnd = afterMain(Joined({Bytes{0, 0, 0, 0}, Vint(1000), Bytes(64, 0)}));
  Bytes zero = afterMain(Joined({Bytes{0, 0, 0, 0}, Bytes{0}, Rar5End()}));
  // A data size past the end, with its header CRC right.
  Bytes hugeData = afterMain(Rar5Header(2, 0x02, Joined({Vint(0x04), Vint(5), Vint(0x20),
                                                          Bytes{1, 2, 3, 4}, Vint(0), Vint(1),
                                                          Vint(1), Bytes{'a'}}),
                                        {}, 0xFFFFFFFFFFFFULL));
  // The extra area claims more than the header holds.
  Bytes extraTooLong = afterMain(Joined({Rar5Raw(Joined({Vint(2), Vint(0x01), Vint(500), Vint(0)})), Rar5End()}));
  // A name longer than its header.
  Bytes nameTooLong = afterMain(Joined({Rar5Header(2, 0x02, Joined({Vint(0x04), Vint(0), Vint(0),
                                                                     Bytes{0, 0, 0, 0}, Vint(0),
                                                                     Vint(0), Vint(200), Bytes{'a'}})),
                                        Rar5End()}));
  std::vector<Case> more = {
      {"file without CRC32", with([](Rar5File& f) { f.FileFlags = 0x02; }), Verdict::kNoCheck},
      {"encrypted file",
       with([](Rar5File& f) { f.Extra = Record(1, Bytes(34, 0)); }), Verdict::kEncrypted},
      {"encrypted archive",
       Joined({kRar5Signature, Rar5Header(4, 0, Joined({Vint(0), Vint(0), Bytes(17, 0)})), Bytes(40, 0)}),
       Verdict::kEncrypted},
      {"volume archive", Rar5Archive({a}, 0x01), Verdict::kMultiVolume},
      {"file continued in the next volume", with([](Rar5File& f) { f.HeaderFlags = 0x12; }),
       Verdict::kMultiVolume},
      {"file continued from a volume", with([](Rar5File& f) { f.HeaderFlags = 0x0A; }), Verdict::kMultiVolume},
      {"end of a volume not the last", afterMain(Joined({Rar5FileHeader(a), Rar5End(0x01)})),
       Verdict::kMultiVolume},
      {"unknown size", with([](Rar5File& f) { f.FileFlags = 0x0E; }), Verdict::kFormatNotRead},
      {"an unknown header to skip", afterMain(Joined({Rar5Header(9, 0x04, {}), Rar5End()})), Verdict::kIntact},
      {"an unknown header not to skip", afterMain(Joined({Rar5Header(9, 0, {}), Rar5End()})),
       Verdict::kFormatNotRead},
      {"no end header", afterMain(Rar5FileHeader(a)), Verdict::kTruncated},
      {"no main header first", Joined({kRar5Signature, Rar5FileHeader(a), Rar5End()}), Verdict::kDamaged},
      {"a header size of eleven bytes", elevenBytes, Verdict::kDamaged},
      {"a header size past 64 bits", overflow, Verdict::kDamaged},
      {"a header size of a gigabyte", gigabyte, Verdict::kDamaged},
      {"a header past the end", pastEnd, Verdict::kTruncated},
      {"a zero-size header", zero, Verdict::kDamaged},
      {"a data area past the end", hugeData, Verdict::kTruncated},
      {"an extra area larger than its header", extraTooLong, Verdict::kDamaged},
      {"a name past its header", nameTooLong, Verdict::kDamaged},
      {"the signature alone", kRar5Signature, Verdict::kTruncated},
      {"a RAR of another version", Bytes{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x02, 0x00},
       Verdict::kFormatNotRead},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  ExpectAll(cases);
}

// Stored data is proven like any other: a stored file decodes to itself, and
// bytes other than the header's CRC says are seen. RAR's own methods are never
// taken on the strength of their headers, in either version.
TEST(RarProof, StoredDataIsProvenAndCompressedDataIsNamed) {
  Rar4File a4{"a.txt", "hello world\n"};
  Rar5File a5{"a.txt", "hello world\n"};
  archive::Listing four = ProvenListingOf(Rar4Archive({a4}));
  archive::Listing five = ProvenListingOf(Rar5Archive({a5}));
  ASSERT_TRUE(archive::IsIntact(four));
  ASSERT_TRUE(archive::IsIntact(five));
  EXPECT_EQ(archive::CompareListings(four, five), archive::Comparison::kSame);

  Bytes forged = Rar4Archive({a4});
  forged[forged.size() - 10] ^= 0x20;  // inside the data, before the end block
  EXPECT_TRUE(archive::IsIntact(ListingOf(forged)));
  EXPECT_EQ(ProvenListingOf(forged).State, Verdict::kFailsCheck);

  Rar4File packed4 = a4;
  packed4.Method = 0x33;
  Rar5File packed5 = a5;
  packed5.Compression = 3 << 7;
  for (const Bytes& b : {Rar4Archive({packed4}), Rar5Archive({packed5})}) {
    archive::Listing l = ProvenListingOf(b);
    EXPECT_EQ(l.State, Verdict::kMethodNotDecoded);
    LineText reason;
    archive::AppendReasonOf(reason, l);
    EXPECT_EQ(std::string(reason.Chars, reason.Length), "a method not decoded (RAR)");
  }
}

}  // namespace
}  // namespace kelvora::testing
