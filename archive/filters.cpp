// The filters 7z folders put after a coder: x86 branch conversion (BCJ), which
// turns the absolute call and jump targets the encoder wrote back into relative
// ones, and delta, which adds to each byte the one a fixed distance before it.
// Each is a sink between a decoder and the next sink.
//
// Leaves out: encoding; the other processors' branch filters (ARM, PowerPC, ...),
// and BCJ2 with its four streams. Assumes: the stream starts at offset 0, as 7z
// folders start it. A filter hands on exactly the bytes it takes, so its face's
// Limit is what the next sink has left.
#include "decode.h"

namespace kelvora::archive {

namespace {

// The byte above a call's 24-bit target is all zeros or all ones: a real address.
inline bool IsAddressTop(uint32_t b) { return b == 0 || b == 0xFF; }

// Converts what it can of buf[0, size) at stream offset now; returns how many
// bytes are final. An E8 (call) or E9 (jump) opcode needs the four bytes after it,
// so up to four bytes at the end wait for more. Mask remembers which of the last
// few bytes were opcodes left alone (bits 1 to 3) and whether the byte after one
// looked like an address top (bits 5 to 7): the encoder left a target alone when
// its bytes overlapped an opcode it had left alone, and undid the overlap so.
uint32_t ConvertX86(uint8_t* buf, uint32_t size, uint32_t now, uint32_t& lastOpcode, uint32_t& mask) {
  // Which overlaps still allow a conversion, and which byte of the target an
  // overlap falls on, by bits 1 to 3 of mask.
  static constexpr bool kAllowed[8] = {true, true, true, false, true, false, false, false};
  static constexpr uint32_t kOverlapByte[8] = {0, 1, 2, 2, 3, 3, 3, 3};
  if (size < 5) return 0;
  if (now - lastOpcode > 5) lastOpcode = now - 5;
  uint32_t i = 0;
  while (i + 5 <= size) {
    if ((buf[i] & 0xFE) != 0xE8) {
      ++i;
      continue;
    }
    uint32_t here = now + i;
    uint32_t gap = here - lastOpcode;
    lastOpcode = here;
    if (gap > 5) {
      mask = 0;
    } else {
      for (uint32_t k = 0; k < gap; ++k) mask = (mask & 0x77) << 1;
    }
    uint32_t top = buf[i + 4];
    // Bit 4 is always clear here (the shift moves in bit 3, which it cleared), so
    // bits 1 to 3 are all that index the tables.
    uint32_t history = (mask >> 1) & 7;
    if (!IsAddressTop(top) || (mask & 0xE0) != 0 || !kAllowed[history]) {
      mask |= 1;
      if (IsAddressTop(top)) mask |= 0x10;
      ++i;
      continue;
    }
    uint32_t value = static_cast<uint32_t>(buf[i + 1]) | static_cast<uint32_t>(buf[i + 2]) << 8 |
                     static_cast<uint32_t>(buf[i + 3]) << 16 | top << 24;
    uint32_t target;
    for (;;) {
      target = value - (here + 5);
      if (mask == 0) break;
      uint32_t shift = kOverlapByte[history] * 8;
      if (shift == 0 || !IsAddressTop((target >> (24 - shift)) & 0xFF)) break;
      value = target ^ ((1u << (32 - shift)) - 1);
    }
    buf[i + 1] = static_cast<uint8_t>(target);
    buf[i + 2] = static_cast<uint8_t>(target >> 8);
    buf[i + 3] = static_cast<uint8_t>(target >> 16);
    // The top byte repeats bit 24: targets are kept within 16 MiB either way.
    buf[i + 4] = static_cast<uint8_t>(0u - ((target >> 24) & 1));
    i += 5;
    mask = 0;
  }
  return i;
}

void HandOnBcj(BcjX86Filter& f, uint32_t count) {
  Emit(*f.Next, f.Buffer, count);
  for (uint32_t i = count; i < f.Held; ++i) f.Buffer[i - count] = f.Buffer[i];
  f.Held -= count;
  f.Position += count;
}

void TakeBcj(DecodedSink& sink, const uint8_t* bytes, uint32_t count) {
  BcjX86Filter& f = *static_cast<BcjX86Filter*>(sink.Context);
  while (count > 0) {
    uint32_t n = kFilterRun - f.Held;
    if (n > count) n = count;
    for (uint32_t i = 0; i < n; ++i) f.Buffer[f.Held + i] = bytes[i];
    f.Held += n;
    bytes += n;
    count -= n;
    uint32_t done = ConvertX86(f.Buffer, f.Held, f.Position, f.LastOpcode, f.Mask);
    HandOnBcj(f, done);
  }
}

void TakeDelta(DecodedSink& sink, const uint8_t* bytes, uint32_t count) {
  DeltaFilter& f = *static_cast<DeltaFilter*>(sink.Context);
  while (count > 0) {
    uint32_t n = count < kFilterRun ? count : kFilterRun;
    uint8_t at = f.At;
    const uint8_t distance = static_cast<uint8_t>(f.Distance);
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t b = static_cast<uint8_t>(bytes[i] + f.History[static_cast<uint8_t>(at - distance)]);
      f.History[at++] = b;
      f.Out[i] = b;
    }
    f.At = at;
    Emit(*f.Next, f.Out, n);
    bytes += n;
    count -= n;
  }
}

}  // namespace

void StartBcjX86(BcjX86Filter& filter, DecodedSink& next) {
  filter.Face.Take = TakeBcj;
  filter.Face.Context = &filter;
  filter.Face.Limit = next.Limit - next.Written;
  filter.Face.Written = 0;
  filter.Next = &next;
  filter.Position = 0;
  filter.LastOpcode = static_cast<uint32_t>(0) - 5;
  filter.Mask = 0;
  filter.Held = 0;
}

void FinishBcjX86(BcjX86Filter& filter) { HandOnBcj(filter, filter.Held); }

bool StartDelta(DeltaFilter& filter, DecodedSink& next, uint32_t distance) {
  if (distance < 1 || distance > 256) return false;
  filter.Face.Take = TakeDelta;
  filter.Face.Context = &filter;
  filter.Face.Limit = next.Limit - next.Written;
  filter.Face.Written = 0;
  filter.Next = &next;
  filter.Distance = distance;
  filter.At = 0;
  for (uint8_t& b : filter.History) b = 0;
  return true;
}

}  // namespace kelvora::archive
