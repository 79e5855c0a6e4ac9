// The listing digest against an exact comparison of two small listings: equal
// digests exactly when the multisets of (folded path, size, check) are equal.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "archive/archive.h"

namespace {

using Entry = std::tuple<std::string, uint64_t, uint32_t>;

std::string Folded(const std::string& path) {
  std::string s;
  for (char c : path) s += c == '\\' ? '/' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  for (;;) {
    if (s.rfind("/", 0) == 0) s.erase(0, 1);
    else if (s.rfind("./", 0) == 0) s.erase(0, 2);
    else break;
  }
  return s;
}

// Entries from bytes: each a length byte, a path, a size byte and a check byte.
std::vector<Entry> EntriesOf(const uint8_t*& p, const uint8_t* end, size_t count) {
  std::vector<Entry> out;
  for (size_t i = 0; i < count && end - p >= 3; ++i) {
    size_t wanted = *p++ % 8;
    size_t n = std::min<size_t>(wanted, static_cast<size_t>(end - p) - 2);
    std::string path(reinterpret_cast<const char*>(p), n);
    p += n;
    uint64_t size = *p++ % 3;
    uint32_t check = *p++ % 3;
    out.emplace_back(path, size, size == 0 ? 0 : check);
  }
  return out;
}

kelvora::archive::Listing ListingOf(const std::vector<Entry>& entries) {
  using namespace kelvora::archive;
  Listing l;
  StartListing(l, DigestKey{{0x1234, 0x5678}});
  for (const Entry& e : entries) {
    BeginEntry(l);
    const std::string& path = std::get<0>(e);
    // In pieces of one byte and of the rest, as a reader hands a long path over.
    size_t first = path.empty() ? 0 : 1;
    AddPathBytes(l, reinterpret_cast<const uint8_t*>(path.data()), static_cast<uint32_t>(first));
    AddPathBytes(l, reinterpret_cast<const uint8_t*>(path.data()) + first,
                 static_cast<uint32_t>(path.size() - first));
    EndEntry(l, std::get<1>(e), std::get<2>(e), CheckKind::kCrc32);
  }
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t* p = data + 2;
  const uint8_t* end = data + size;
  std::vector<Entry> a = EntriesOf(p, end, data[0] % 6);
  std::vector<Entry> b = EntriesOf(p, end, data[1] % 6);
  bool same = kelvora::archive::CompareListings(ListingOf(a), ListingOf(b)) ==
              kelvora::archive::Comparison::kSame;
  for (Entry& e : a) std::get<0>(e) = Folded(std::get<0>(e));
  for (Entry& e : b) std::get<0>(e) = Folded(std::get<0>(e));
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  if (same != (a == b)) __builtin_trap();
  return 0;
}
