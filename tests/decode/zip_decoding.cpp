#include "zip_decoding.h"

#include <string.h>

#include "archive/archive.h"
#include "tests/archive/memory_archive.h"

namespace kelvora::testing {

namespace {

void Collect(archive::DecodedSink& sink, const uint8_t* bytes, uint32_t count) {
  auto* out = static_cast<Bytes*>(sink.Context);
  out->insert(out->end(), bytes, bytes + count);
}

uint32_t Get16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) | (Get16(b, at + 2) << 16); }

}  // namespace

DecodeResult Decode(ZipMethod method, const Bytes& packed, uint64_t limit, uint16_t flags, uint64_t failAt) {
  SetMemoryArchive(packed, failAt);
  static archive::Input in;
  archive::StartInput(in, packed.size());
  static archive::PackedSource src;
  archive::StartPacked(src, in, 0, packed.size());
  DecodeResult r{archive::DecodeStatus::kDamaged, {}, 0};
  archive::DecodedSink sink{Collect, &r.Out, limit, 0};
  uint32_t need = 0;
  switch (method) {
    case ZipMethod::kDeflate: need = archive::InflateWorkspaceBytes(false); break;
    case ZipMethod::kDeflate64: need = archive::InflateWorkspaceBytes(true); break;
    case ZipMethod::kShrink: need = archive::UnshrinkWorkspaceBytes(); break;
    case ZipMethod::kImplode: need = archive::ExplodeWorkspaceBytes(); break;
  }
  std::vector<uint8_t> memory(need, 0xA5);
  archive::Workspace work{memory.data(), need};
  switch (method) {
    case ZipMethod::kDeflate: r.Status = archive::Inflate(src, sink, work, false); break;
    case ZipMethod::kDeflate64: r.Status = archive::Inflate(src, sink, work, true); break;
    case ZipMethod::kShrink: r.Status = archive::Unshrink(src, sink, work); break;
    case ZipMethod::kImplode: r.Status = archive::Explode(src, sink, work, flags); break;
  }
  r.PackedLeft = archive::PackedLeft(src);
  if (sink.Written != r.Out.size() || r.Out.size() > limit) r.Status = archive::DecodeStatus::kUnreadable;
  return r;
}

bool FirstZipEntry(const Bytes& zip, ZipEntry& entry) {
  // The central header of the first entry: after the local ones, found by its signature.
  for (size_t c = 0; c + 46 <= zip.size(); ++c) {
    if (Get32(zip, c) != 0x02014B50) continue;
    uint32_t local = Get32(zip, c + 42);
    if (local + 30 > zip.size() || Get32(zip, local) != 0x04034B50) return false;
    entry.Flags = static_cast<uint16_t>(Get16(zip, c + 8));
    entry.Method = static_cast<uint16_t>(Get16(zip, c + 10));
    entry.Crc = Get32(zip, c + 16);
    uint32_t packed = Get32(zip, c + 20);
    entry.Size = Get32(zip, c + 24);
    size_t data = local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
    if (data + packed > zip.size()) return false;
    entry.Packed.assign(zip.begin() + data, zip.begin() + data + packed);
    return true;
  }
  return false;
}

uint32_t CrcOf(const Bytes& bytes) {
  return archive::Crc32(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

Bytes MakeZip(const std::string& name, const ZipEntry& e) {
  Bytes z;
  auto header = [&](bool central) {
    Put32(z, central ? 0x02014B50 : 0x04034B50);
    if (central) Put16(z, 20);
    Put16(z, e.Method == 6 || e.Method == 1 ? 10 : 20);
    Put16(z, e.Flags);
    Put16(z, e.Method);
    Put16(z, 0);
    Put16(z, 0x21);
    Put32(z, e.Crc);
    Put32(z, static_cast<uint32_t>(e.Packed.size()));
    Put32(z, static_cast<uint32_t>(e.Size));
    Put16(z, static_cast<uint32_t>(name.size()));
    Put16(z, 0);
    if (central) {
      Put16(z, 0);
      Put16(z, 0);
      Put16(z, 0);
      Put32(z, 0);
      Put32(z, 0);
    }
    z.insert(z.end(), name.begin(), name.end());
  };
  header(false);
  z.insert(z.end(), e.Packed.begin(), e.Packed.end());
  uint32_t cd = static_cast<uint32_t>(z.size());
  header(true);
  uint32_t cdSize = static_cast<uint32_t>(z.size()) - cd;
  Put32(z, 0x06054B50);
  Put16(z, 0);
  Put16(z, 0);
  Put16(z, 1);
  Put16(z, 1);
  Put32(z, cdSize);
  Put32(z, cd);
  Put16(z, 0);
  return z;
}

namespace {
uint32_t Next(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}
}  // namespace

Bytes TextBytes(size_t n, uint32_t seed) {
  static const char* kWords[] = {"the ",   "archive ", "of ",  "old ",   "disks ",  "keeps ", "a ",
                                 "copy ",  "and ",     "DOS ", "files ", "which ",  "were ", "small,\n",
                                 "ZIP ",   "in ",      "1989 ", "lost ", "bytes ", "kept.\n"};
  Bytes b;
  uint32_t s = seed * 2654435761u + 7;
  while (b.size() < n) {
    const char* w = kWords[Next(s) % 20];
    b.insert(b.end(), w, w + strlen(w));
  }
  b.resize(n);
  return b;
}

Bytes RandomBytes(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t s = seed * 2246822519u + 3;
  for (auto& c : b) c = static_cast<uint8_t>(Next(s) >> 11);
  return b;
}

Bytes RunBytes(size_t n) {
  Bytes b;
  while (b.size() < n) b.insert(b.end(), 1 + b.size() % 300, static_cast<uint8_t>('a' + b.size() % 3));
  b.resize(n);
  return b;
}

Bytes MixedBytes(size_t n, uint32_t seed) {
  Bytes b;
  uint32_t part = 0;
  while (b.size() < n) {
    size_t len = 1000 + (part * 7919) % 20000;
    Bytes p = part % 3 == 0 ? TextBytes(len, seed + part) : part % 3 == 1 ? RandomBytes(len, seed + part)
                                                                            : RunBytes(len);
    b.insert(b.end(), p.begin(), p.end());
    ++part;
  }
  b.resize(n);
  return b;
}

}  // namespace kelvora::testing
