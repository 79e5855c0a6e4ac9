// SipHash-2-4 with its 128-bit output: the one keyed hash of the listings and of
// the decoded contents, so that nobody without the run's key can make two
// different things hash alike.
// Leaves out: the 64-bit variant. Assumes: messages of any length, fed a word at a
// time by the caller, who keeps the tail.
#pragma once
#include <stdint.h>

namespace kelvora::archive::sip {

inline uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void Round(uint64_t v[4]) {
  v[0] += v[1];
  v[1] = Rotl(v[1], 13);
  v[1] ^= v[0];
  v[0] = Rotl(v[0], 32);
  v[2] += v[3];
  v[3] = Rotl(v[3], 16);
  v[3] ^= v[2];
  v[0] += v[3];
  v[3] = Rotl(v[3], 21);
  v[3] ^= v[0];
  v[2] += v[1];
  v[1] = Rotl(v[1], 17);
  v[1] ^= v[2];
  v[2] = Rotl(v[2], 32);
}

// The state for a 128-bit digest under key.
inline void Start(uint64_t v[4], const uint64_t key[2]) {
  v[0] = key[0] ^ 0x736f6d6570736575ULL;
  v[1] = key[1] ^ 0x646f72616e646f6dULL ^ 0xee;
  v[2] = key[0] ^ 0x6c7967656e657261ULL;
  v[3] = key[1] ^ 0x7465646279746573ULL;
}

inline void MixWord(uint64_t v[4], uint64_t m) {
  v[3] ^= m;
  Round(v);
  Round(v);
  v[0] ^= m;
}

// Ends the message: tail holds its last length % 8 bytes, the first lowest.
inline void Finish(uint64_t v[4], uint64_t tail, uint64_t length, uint64_t out[2]) {
  MixWord(v, tail | ((length & 0xFF) << 56));
  v[2] ^= 0xee;
  for (int i = 0; i < 4; ++i) Round(v);
  out[0] = v[0] ^ v[1] ^ v[2] ^ v[3];
  v[1] ^= 0xdd;
  for (int i = 0; i < 4; ++i) Round(v);
  out[1] = v[0] ^ v[1] ^ v[2] ^ v[3];
}

}  // namespace kelvora::archive::sip
