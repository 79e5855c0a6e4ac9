// 7z folders decoded whole and cut into their entries: archives made by 7zz with
// plain headers, whose folders a few lines of Python describe, each entry held
// against its file; and folders described by hand that lie.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archive/decode.h"
#include "tests/archive/fixtures.h"

namespace kelvora::testing {
namespace {

using archive::DecodeStatus;

// Writes one line per folder, coder, bind pair and entry (the entries of the folder
// before them, in order):
//   folder PACKED_AT PACKED_LENGTH / coder ID INS OUTS PROPS SIZE / bind IN OUT /
//   entry SIZE NAME
const char* kDescribeFolders = R"PY(
import sys
data = open(sys.argv[1], 'rb').read()
at = [32 + int.from_bytes(data[12:20], 'little')]
def byte():
    at[0] += 1
    return data[at[0] - 1]
def number():
    first = byte(); mask = 0x80; value = 0
    for i in range(8):
        if first & mask == 0:
            return value | ((first & (mask - 1)) << (8 * i))
        value |= byte() << (8 * i); mask >>= 1
    return value
def bits(n):
    out = []
    while len(out) < n:
        b = byte()
        out += [(b >> (7 - k)) & 1 for k in range(8)]
    return out[:n]
def digests(n):
    defined = [1] * n if byte() else bits(n)
    at[0] += 4 * sum(defined)
assert byte() == 0x01 and byte() == 0x04 and byte() == 0x06
pack_pos = number(); packs = number(); assert byte() == 0x09
pack_sizes = [number() for _ in range(packs)]
while True:
    t = byte()
    if t == 0: break
    if t == 0x0A: digests(packs)
assert byte() == 0x07 and byte() == 0x0B
folders = []
count = number()
assert byte() == 0  # folders inline, not external
for _ in range(count):
    coders = []
    for _ in range(number()):
        flags = byte(); cid = bytes(byte() for _ in range(flags & 15))
        ins, outs = (number(), number()) if flags & 0x10 else (1, 1)
        props = bytes(byte() for _ in range(number())) if flags & 0x20 else b''
        coders.append([cid, ins, outs, props, 0])
    total_out = sum(c[2] for c in coders); total_in = sum(c[1] for c in coders)
    binds = [(number(), number()) for _ in range(total_out - 1)]
    packed = total_in - len(binds)
    if packed > 1: [number() for _ in range(packed)]
    folders.append([coders, binds, packed, total_out])
assert byte() == 0x0C
for f in folders:
    sizes = [number() for _ in range(f[3])]
    k = 0
    for c in f[0]:
        c[4] = sizes[k]; k += c[2]
    f.append(sizes)
while True:
    t = byte()
    if t == 0: break
    if t == 0x0A: digests(len(folders))
streams = [1] * len(folders)
sub_sizes = None
if byte() == 0x08:
    t = byte()
    if t == 0x0D:
        streams = [number() for _ in folders]; t = byte()
    sub_sizes = []
    for f, n in zip(folders, streams):
        # The folder's output: the out stream no bind pair takes.
        taken = {b[1] for b in f[1]}
        main = [i for i in range(f[3]) if i not in taken][0]
        total = f[4][main]
        got = []
        if t == 0x09:
            got = [number() for _ in range(n - 1)] if n else []
        if n: got.append(total - sum(got))
        sub_sizes.append(got)
    if t == 0x09: t = byte()
    while t != 0:
        if t == 0x0A:
            digests(sum(1 for f, n in zip(folders, streams) for _ in range(n)))
        t = byte()
    assert byte() == 0
else:
    sub_sizes = [[f[4][0]] for f in folders]
assert byte() == 0x05
files = number()
empty = [0] * files
names = []
while True:
    t = byte()
    if t == 0: break
    size = number(); start = at[0]
    if t == 0x0E: empty = bits(files)
    if t == 0x11:
        assert byte() == 0
        raw = data[at[0]:start + size].decode('utf-16-le')
        names = raw.split('\0')[:files]
    at[0] = start + size
names = [n for n, e in zip(names, empty) if not e]
offset = 32 + pack_pos
k = 0
pack = 0
for f, sizes in zip(folders, sub_sizes):
    # A folder of several packed streams (BCJ2) is shown by its first.
    print('folder', offset, pack_sizes[pack])
    offset += sum(pack_sizes[pack:pack + f[2]])
    pack += f[2]
    for c in f[0]:
        print('coder', c[0].hex() or '-', c[1], c[2], c[3].hex() or '-', c[4])
    for b in f[1]:
        print('bind', b[0], b[1])
    for s in sizes:
        print('entry', s, names[k]); k += 1
)PY";

struct Collected {
  Bytes Out;
};
void TakeInto(archive::DecodedSink& sink, const uint8_t* bytes, uint32_t count) {
  Bytes& out = static_cast<Collected*>(sink.Context)->Out;
  out.insert(out.end(), bytes, bytes + count);
}

// The entries' sinks, handed out in order.
struct Entries {
  archive::FolderEntries Face;
  std::vector<archive::DecodedSink> Sinks;
  std::vector<Collected> Got;
  size_t Next = 0;
  explicit Entries(const std::vector<uint64_t>& sizes) : Sinks(sizes.size()), Got(sizes.size()) {
    Face.Next = [](archive::FolderEntries& f) -> archive::DecodedSink* {
      Entries& e = *static_cast<Entries*>(f.Context);
      return e.Next < e.Sinks.size() ? &e.Sinks[e.Next++] : nullptr;
    };
    Face.Context = this;
    for (size_t i = 0; i < sizes.size(); ++i) Sinks[i] = {TakeInto, &Got[i], sizes[i], 0};
  }
};

DecodeStatus DecodeFolder(const Bytes& member, const archive::SevenZipFolder& folder, Entries& entries) {
  SetMemoryArchive(member);
  auto in = std::make_unique<archive::Input>();
  archive::StartInput(*in, member.size());
  DecodeStatus status;
  uint32_t need = archive::SevenZipFolderWorkspaceBytes(folder, status);
  if (status != DecodeStatus::kDone) return status;
  std::vector<uint8_t> ws(need);
  return archive::DecodeSevenZipFolder(*in, folder, entries.Face,
                                       {ws.data(), static_cast<uint32_t>(ws.size())});
}

Bytes Hex(const std::string& text) {
  Bytes b;
  if (text == "-") return b;
  for (size_t i = 0; i + 1 < text.size(); i += 2) b.push_back(std::stoul(text.substr(i, 2), nullptr, 16));
  return b;
}

archive::FolderCoder CoderOf(const Bytes& id, uint32_t ins, uint32_t outs, const Bytes& props, uint64_t size) {
  archive::FolderCoder c{};
  c.IdLength = static_cast<uint8_t>(id.size());
  for (size_t i = 0; i < id.size() && i < sizeof c.Id; ++i) c.Id[i] = id[i];
  c.Inputs = static_cast<uint8_t>(ins);
  c.Outputs = static_cast<uint8_t>(outs);
  c.PropertiesLength = static_cast<uint8_t>(props.size() > 5 ? 6 : props.size());
  for (size_t i = 0; i < props.size() && i < 5; ++i) c.Properties[i] = props[i];
  c.UnpackSize = size;
  return c;
}

struct Described {
  archive::SevenZipFolder Folder{};
  std::vector<uint64_t> Sizes;
  std::vector<std::string> Names;
  bool TooMany = false;
};

// The folders of a 7z in FixtureDir(), as the script describes them.
std::vector<Described> Describe(const std::string& archive) {
  WriteFixtureFile("describe.py", kDescribeFolders);
  std::vector<Described> folders;
  if (RunIn("python3 describe.py " + archive + " > " + archive + ".folders") != 0) return folders;
  Bytes text = Fixture(archive + ".folders");
  std::istringstream lines(std::string(text.begin(), text.end()));
  std::string kind;
  while (lines >> kind) {
    if (kind == "folder") {
      folders.emplace_back();
      lines >> folders.back().Folder.PackedAt >> folders.back().Folder.PackedLength;
    } else if (kind == "coder") {
      std::string id, props;
      uint32_t ins, outs;
      uint64_t size;
      lines >> id >> ins >> outs >> props >> size;
      archive::SevenZipFolder& f = folders.back().Folder;
      if (f.Coders == archive::kFolderCoders) {
        folders.back().TooMany = true;
        continue;
      }
      f.Coder[f.Coders++] = CoderOf(Hex(id), ins, outs, Hex(props), size);
    } else if (kind == "bind") {
      archive::SevenZipFolder& f = folders.back().Folder;
      uint32_t in, out;
      lines >> in >> out;
      if (f.Binds < archive::kFolderCoders - 1) f.Bind[f.Binds++] = {in, out};
    } else {
      uint64_t size;
      std::string name;
      lines >> size;
      std::getline(lines, name);
      folders.back().Sizes.push_back(size);
      folders.back().Names.push_back(name.substr(1));
    }
  }
  for (Described& d : folders)
    if (d.TooMany) d.Folder.Coders = 0;
  return folders;
}

const char* kMakeFiles = R"PY(
import random, shutil
r = random.Random(11)
words = [bytes(r.choice(b'etaoinshrdlu') for _ in range(r.randint(2, 8))) for _ in range(300)]
open('f/a.txt', 'wb').write(b' '.join(r.choice(words) for _ in range(40000)))
open('f/b.bin', 'wb').write(r.randbytes(70000))
open('f/c.txt', 'wb').write(b'x')
open('f/d.txt', 'wb').write(b'')
open('f/e.exe', 'wb').write(open(shutil.which('ls'), 'rb').read())
samples = bytearray()
for i in range(30000): samples += (int(1000 * (i % 37)) & 0xFFFF).to_bytes(2, 'little') * 2
open('f/g.wav', 'wb').write(bytes(samples))
)PY";

class SevenZipFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    KELVORA_NEED_TOOLS("python3", "7zz");
    WriteFixtureFile("f/.keep", "");
    WriteFixtureFile("make_files.py", kMakeFiles);
    ASSERT_EQ(RunIn("rm -f f/.keep && python3 make_files.py"), 0);
  }
};

TEST_F(SevenZipFolders, EachEntryGetsItsFileBytes) {
  struct Case {
    const char* Options;
    DecodeStatus Want;
  } cases[] = {
      {"-m0=LZMA", DecodeStatus::kDone},
      {"-m0=LZMA -ms=off", DecodeStatus::kDone},
      {"-m0=LZMA:eos", DecodeStatus::kDone},  // the end marker after the folder's bytes
      {"-m0=LZMA2", DecodeStatus::kDone},
      {"-m0=LZMA2:d=64k -ms=off", DecodeStatus::kDone},
      {"-m0=Copy", DecodeStatus::kDone},
      {"-m0=BCJ -m1=LZMA2", DecodeStatus::kDone},
      {"-m0=BCJ -m1=LZMA", DecodeStatus::kDone},
      {"-m0=Delta:4 -m1=LZMA2", DecodeStatus::kDone},
      {"-m0=Delta:2 -m1=BCJ -m2=LZMA2", DecodeStatus::kDone},
      {"-m0=PPMd", DecodeStatus::kNotDecoded},
      {"-m0=BZip2", DecodeStatus::kNotDecoded},
      {"-mf=BCJ2", DecodeStatus::kNotDecoded},
  };
  int n = 0;
  for (const Case& k : cases) {
    std::string archive = "folders" + std::to_string(n++) + ".7z";
    ASSERT_EQ(RunIn(std::string("cd f && 7zz a -bd -y -mhc=off ") + k.Options + " ../" + archive + " ."), 0)
        << k.Options;
    Bytes member = Fixture(archive);
    std::vector<Described> folders = Describe(archive);
    ASSERT_FALSE(folders.empty()) << k.Options;
    size_t entries = 0;
    bool notDecoded = false;
    for (const Described& d : folders) {
      Entries got(d.Sizes);
      DecodeStatus status = DecodeFolder(member, d.Folder, got);
      if (status == DecodeStatus::kNotDecoded) notDecoded = true;
      if (k.Want != DecodeStatus::kDone) continue;
      ASSERT_EQ(status, DecodeStatus::kDone) << k.Options << " folder at " << d.Folder.PackedAt;
      for (size_t i = 0; i < d.Sizes.size(); ++i) {
        EXPECT_TRUE(got.Got[i].Out == Fixture("f/" + d.Names[i])) << k.Options << " " << d.Names[i];
        ++entries;
      }
    }
    if (k.Want == DecodeStatus::kDone) {
      EXPECT_EQ(entries, 5u) << k.Options;  // every file but the empty one
    } else {
      EXPECT_TRUE(notDecoded) << k.Options;
    }
  }
}

// One made folder, then each lie told about it.
TEST_F(SevenZipFolders, FoldersThatLieAreCaught) {
  ASSERT_EQ(RunIn("cd f && 7zz a -bd -y -mhc=off -m0=BCJ -m1=LZMA2 ../lie.7z a.txt b.bin"), 0);
  Bytes member = Fixture("lie.7z");
  std::vector<Described> folders = Describe("lie.7z");
  ASSERT_EQ(folders.size(), 1u);
  const Described good = folders[0];
  ASSERT_EQ(good.Folder.Coders, 2u);
  ASSERT_EQ(good.Sizes.size(), 2u);
  {
    Entries e(good.Sizes);
    ASSERT_EQ(DecodeFolder(member, good.Folder, e), DecodeStatus::kDone);
  }
  // Which coder is the decoder and which the filter.
  uint32_t decoder = good.Folder.Coder[0].IdLength == 1 ? 0 : 1;
  uint32_t filter = 1 - decoder;
  struct Case {
    const char* Name;
    void (*Lie)(Described& d, uint32_t decoder, uint32_t filter);
    DecodeStatus Want;
  } cases[] = {
      {"entries longer than the folder", [](Described& d, uint32_t, uint32_t) { d.Sizes[1] += 1; },
       DecodeStatus::kTooShort},
      {"entries shorter than the folder", [](Described& d, uint32_t, uint32_t) { d.Sizes[1] -= 1; },
       DecodeStatus::kTooLong},
      {"a missing entry", [](Described& d, uint32_t, uint32_t) { d.Sizes.pop_back(); },
       DecodeStatus::kTooLong},
      {"an entry more", [](Described& d, uint32_t, uint32_t) { d.Sizes.push_back(5); },
       DecodeStatus::kTooShort},
      {"empty entries in between", [](Described& d, uint32_t, uint32_t) { d.Sizes.insert(d.Sizes.begin() + 1, 0); d.Sizes.push_back(0); },
       DecodeStatus::kDone},
      {"folder size larger", [](Described& d, uint32_t dec, uint32_t fil) {
         d.Folder.Coder[dec].UnpackSize += 1;
         d.Folder.Coder[fil].UnpackSize += 1;
         d.Sizes[1] += 1;
       }, DecodeStatus::kTooShort},
      {"filter size not the decoder's", [](Described& d, uint32_t, uint32_t fil) { d.Folder.Coder[fil].UnpackSize += 1; },
       DecodeStatus::kDamaged},
      {"packed stream cut", [](Described& d, uint32_t, uint32_t) { d.Folder.PackedLength -= 10; },
       DecodeStatus::kTooShort},
      {"packed stream past the file", [](Described& d, uint32_t, uint32_t) { d.Folder.PackedLength += 1u << 20; },
       DecodeStatus::kTooLong},
      {"packed stream far past the file", [](Described& d, uint32_t, uint32_t) { d.Folder.PackedAt = ~0ull - 5; },
       DecodeStatus::kTooShort},
      {"a bind pair on itself", [](Described& d, uint32_t, uint32_t) { d.Folder.Bind[0] = {0, 0}; },
       DecodeStatus::kDamaged},
      {"a bind pair out of range", [](Described& d, uint32_t, uint32_t) { d.Folder.Bind[0].In = 7; },
       DecodeStatus::kDamaged},
      {"no bind pair", [](Described& d, uint32_t, uint32_t) { d.Folder.Binds = 0; },
       DecodeStatus::kDamaged},
      {"more coders than read", [](Described& d, uint32_t, uint32_t) { d.Folder.Coders = 0; },
       DecodeStatus::kNotDecoded},
      {"a coder of two streams", [](Described& d, uint32_t dec, uint32_t) { d.Folder.Coder[dec].Inputs = 2; },
       DecodeStatus::kNotDecoded},
      {"a method not known", [](Described& d, uint32_t dec, uint32_t) { d.Folder.Coder[dec].Id[0] = 0x7F; },
       DecodeStatus::kNotDecoded},
      {"the filter first", [](Described& d, uint32_t dec, uint32_t fil) {
         d.Folder.Bind[0] = {dec, fil};
       }, DecodeStatus::kNotDecoded},
      {"a dictionary byte out of range", [](Described& d, uint32_t dec, uint32_t) { d.Folder.Coder[dec].Properties[0] = 41; },
       DecodeStatus::kDamaged},
      {"properties of another length", [](Described& d, uint32_t dec, uint32_t) { d.Folder.Coder[dec].PropertiesLength = 6; },
       DecodeStatus::kNotDecoded},
      {"a window too large", [](Described& d, uint32_t dec, uint32_t fil) {
         d.Folder.Coder[dec].Properties[0] = 40;
         d.Folder.Coder[dec].UnpackSize = 1ull << 40;
         d.Folder.Coder[fil].UnpackSize = 1ull << 40;
       }, DecodeStatus::kWindowTooLarge},
  };
  for (const Case& k : cases) {
    Described d = good;
    k.Lie(d, decoder, filter);
    Entries e(d.Sizes);
    EXPECT_EQ(DecodeFolder(member, d.Folder, e), k.Want) << k.Name;
    for (size_t i = 0; i < e.Sinks.size(); ++i)
      EXPECT_LE(e.Got[i].Out.size(), d.Sizes[i]) << k.Name;
  }
}

}  // namespace
}  // namespace kelvora::testing
