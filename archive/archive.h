// What an archive holds, as its own headers say, and whether it is intact: the
// readers of each format (zip.cpp, arj.cpp, lzh.cpp, rar.cpp, sevenzip.cpp) and the
// listing they fill (listing.cpp). Nothing is unpacked; only headers are read.
//
// Every archive is hostile input. A reader asks for bytes only through ReadAt, which
// refuses any byte outside the file, and takes its fields through a Cursor, which
// names each where it is read and fails for good at the first that does not fit;
// Within is the one bound check. It moves forward through a chain of headers, or
// through a directory whose end it checked first, so it always makes progress; and
// it keeps no more than the entry at hand, whatever count the file claims. Each
// reader's walk returns a Verdict; ReadListing alone makes a failed read
// "unreadable". What it cannot show intact is not intact.
//
// Freestanding, like the rest of the core: no heap, no exceptions.
#pragma once
#include <stdint.h>

#include "common/records.h"

namespace kelvora::archive {

// Why a member is not intact, or that it is. The texts are ReasonText's.
enum class Verdict : uint8_t {
  kIntact,
  kFormatNotRead,  // no format below, or a form of one that the reader does not read
  kTruncated,      // a header, an entry's data or the end lies past the end of the file
  kDamaged,        // a header fails its check, or its fields contradict each other
  kEncrypted,      // an entry or the headers are encrypted
  kMultiVolume,    // the archive, or an entry, is part of a multi-volume set
  kNoCheck,        // an entry without a stored check of its content
  kTrailingData,   // bytes follow the archive's end that the format does not allow
  kArchiveBefore,  // the bytes before the archive are an archive themselves
  kPathTwice,      // two entries whose paths fold to one
  kTooManyEntries, // more entries than the check for a path held twice has room for
  // Found only where contents are proven, by decoding the entries' data:
  kFailsCheck,        // an entry's data does not decode, or fails its stored check
  kLongerThanSays,    // an entry's data decodes to more than its size
  kShorterThanSays,   // an entry's data decodes to less than its size
  kMethodNotDecoded,  // an entry packed by a method no decoder here reads (Listing::Method)
  kWindowTooLarge,    // an entry's method asks for more memory than a check may take
  kUnreadable,     // the file could not be read
};

// The check an archive stores for each entry's content. Two listings compare only
// when their entries carry the same kind.
enum class CheckKind : uint8_t { kNone, kCrc32, kCrc16 };

// The key of the listing digest, drawn once a run, so that nobody who crafts two
// archives knows it.
struct DigestKey {
  uint64_t Words[2];
};

// One archive's listing in fixed room: a keyed digest of the multiset of its
// entries (path, size, check), their count and the kind of check. Two listings
// are equal exactly when their digests, counts and kinds are, but for a chance
// below 2^-64 that holds even for archives made to collide by someone without the key.
struct Listing {
  DigestKey Key;
  uint64_t Sum[2];     // the entries' digests added up: the order of entries counts for nothing
  uint64_t ShapeSum[2];  // the same of their paths and sizes alone
  uint64_t Entries;
  CheckKind Check;
  Verdict State;       // kIntact until a reader finds otherwise
  // The entry being added.
  uint64_t PathState[4];  // the running hash of its folded path
  uint64_t PathTail;      // bytes not yet mixed in, the first in the lowest byte
  uint64_t PathLength;    // bytes mixed in or waiting
  uint8_t Leading;        // 0: still at the path's start; 1: a "." held there; 2: past it
  uint8_t Last;           // the last byte mixed in
  // Where contents are proven (StartProvingListing), each entry's data is decoded
  // and the digest of its decoded bytes stands in its digest for its stored check.
  bool ProvesContents;
  bool EntryDecoded;       // the entry at hand has its data's digest
  uint64_t EntryData[2];
  uint8_t MethodLength;    // the method not decoded, as its format names it
  char Method[12];
};

// ---- listing.cpp ----

void StartListing(Listing& listing, const DigestKey& key);
// As StartListing, for a listing whose entries' data are decoded and proven
// (content.h's NoteEntryData, called by each reader for each entry).
void StartProvingListing(Listing& listing, const DigestKey& key);
// An entry's path is handed over in pieces of any size (a path may be longer than
// any buffer); "\" and "/" are one, a to z are A to Z, and leading "./" and "/" are
// dropped, so that "./Docs\A.TXT" and "docs/a.txt" are one path.
void BeginEntry(Listing& listing);
void AddPathBytes(Listing& listing, const uint8_t* bytes, uint32_t count);
// Ends the entry. A directory is no entry: a reader never begins one for it, and
// an entry whose path is empty or ends in a separator, which names no file,
// makes the listing damaged. An empty file's check counts as 0 whatever the
// archive stored, since some formats store none for it.
//
// Two entries whose paths fold to one make the listing not intact: an extractor
// makes one file of them, whichever it takes last. Each path's digest is held in
// a table of fixed size, for the listing started last: one listing is filled at a
// time. A listing of more entries than the table holds is not intact either.
void EndEntry(Listing& listing, uint64_t size, uint32_t check, CheckKind kind);
inline constexpr uint32_t kMaxCheckedEntries = 65536;
// An entry the archive marks as a directory, by its name, its type or its
// attributes, as its host marks them: no entry of the listing. One that declares
// data as well (a size, a packed size or a check not zero) is a file to some
// extractors and a directory to others, and makes the listing damaged.
void TakeDirectory(Listing& listing, uint64_t size, uint64_t packed, uint32_t check);
// Sizes of one entry that contradict each other make the listing damaged: a stored
// entry whose packed size is not its size, or data unpacked from no bytes at all.
void CheckSizes(Listing& listing, uint64_t size, uint64_t packed, bool stored);
// Marks the listing not intact; the first reason found stands.
void Refuse(Listing& listing, Verdict why);
bool IsIntact(const Listing& listing);

// True when a and b list the same paths with the same sizes, whatever their checks:
// archives worth decoding to learn whether they hold the same bytes.
bool HaveOneShape(const Listing& a, const Listing& b);

// How two listings compare: the same content, or why not.
enum class Comparison : uint8_t { kSame, kContentsDiffer, kOtherChecks };
// Both must be intact. Two listings that prove contents compare whatever checks
// their formats store: their digests are of the decoded bytes.
Comparison CompareListings(const Listing& a, const Listing& b);

// The words of a reason, as "kept ...: X is not an intact archive (TEXT)" shows them.
TextView ReasonText(Verdict why);
// The reason a listing is not intact, as ReasonText gives it, with the method's
// name where it is one not decoded: "a method not decoded (PPMd)".
void AppendReasonOf(LineText& line, const Listing& listing);
TextView ComparisonText(Comparison c);

// ---- reading ----

// A window on the member being read, through the platform's ReadArchiveBytes; it
// holds one block, so that small header reads cost no call each. It reads ahead of
// what is asked only up to a budget: past it, the headers of a large archive cost
// what they hold, since the packed data between them is never wanted.
inline constexpr uint16_t kBlockBytes = 4096;
inline constexpr uint32_t kReadAheadBudget = 32768;
struct Input {
  uint64_t Size;       // the member's length
  uint64_t BytesRead;  // what the system was asked for, for the bench
  bool Failed;         // a read failed: the member is unreadable
  uint32_t AheadLeft;  // bytes still to be read beyond what readers ask for
  uint64_t BlockAt;
  uint16_t BlockLength;
  const uint8_t* Memory;  // where set, the bytes themselves, and nothing is read
  uint8_t Block[kBlockBytes];
};

void StartInput(Input& in, uint64_t size);
// An input on bytes already in memory (a header that was itself packed): ReadAt
// copies from them, under the same bound, and never asks the system.
void StartMemoryInput(Input& in, const uint8_t* bytes, uint64_t size);
// Copies count bytes from offset; false when any of them lies outside the file
// (offset + count past Size, without wrapping) or the read failed.
bool ReadAt(Input& in, uint64_t offset, void* into, uint32_t count);

// ---- the reading idiom every reader shares (input.cpp) ----

// True when length bytes from at lie before end, without wrapping: the one bound
// check, room left against room needed, never a sum that could wrap.
inline bool Within(uint64_t at, uint64_t length, uint64_t end) { return at <= end && length <= end - at; }

// A cursor over [At, End) of the member. Each Take reads the field at At and moves
// past it, so that a reader names each field where it reads it. A field that does
// not lie before End fails the cursor with Overrun (what running out means there:
// past the file's end a cut, past a header's own end damage), and one whose read
// fails with kTruncated, since ReadListing alone makes a failed read "unreadable".
// The failure is sticky: every later Take yields 0 and moves nothing, so a reader
// takes the fields it needs and checks once.
struct Cursor {
  Input* In;
  uint64_t At;
  uint64_t End;
  Verdict Overrun;
  Verdict Failure;  // kIntact while every field was read
};
inline Cursor CursorAt(Input& in, uint64_t at, uint64_t end, Verdict overrun) {
  return Cursor{&in, at, end, overrun, Verdict::kIntact};
}
inline bool Ok(const Cursor& c) { return c.Failure == Verdict::kIntact; }
inline uint64_t Left(const Cursor& c) { return Ok(c) && c.At <= c.End ? c.End - c.At : 0; }
// Fails the cursor, the first reason standing.
void FailCursor(Cursor& c, Verdict why);
bool TakeBytes(Cursor& c, void* into, uint32_t count);
uint8_t Take8(Cursor& c);
uint16_t Take16(Cursor& c);
uint32_t Take32(Cursor& c);
uint64_t Take64(Cursor& c);
// RAR 5's number: seven bits a byte, the lowest first, a set high bit for more; at
// most ten bytes, the tenth adding only the top bit. A longer one is damage.
uint64_t TakeVint(Cursor& c);
void Skip(Cursor& c, uint64_t count);

// The one path feeder: count bytes from the cursor to the entry's path, in pieces,
// the format's separator given as "/" (0 where it has none of its own); last is
// the last byte handed over.
void FeedPath(Cursor& c, uint64_t count, Listing& listing, uint8_t separator, uint8_t& last);
// One code point to the path as UTF-8; a surrogate, alone, as its three bytes (such
// a path matches no name of another archive, and a copy is kept).
void FeedCodePoint(Listing& listing, uint32_t u);

// Reads the member as whatever format its bytes say, not its extension, and fills
// listing (started by the caller); the verdict is listing.State afterwards.
void ReadListing(Input& in, Listing& listing);

// ---- one reader per format; each returns false when the bytes are not its format
// (nothing added to listing), true when it read them, intact or not ----
bool ReadZip(Input& in, Listing& listing);
bool ReadArj(Input& in, Listing& listing);
bool ReadLzh(Input& in, Listing& listing);
bool ReadRar(Input& in, Listing& listing);  // 1.5 to 4.x and 5
bool ReadSevenZip(Input& in, Listing& listing);

// ---- checks the formats share (crc.cpp) ----
uint32_t Crc32(uint32_t crc, const uint8_t* bytes, uint32_t count);  // start and end with 0
uint16_t Crc16(uint16_t crc, const uint8_t* bytes, uint32_t count);  // CRC-16/ARC, start with 0
// The same over count bytes of the member from offset, read in pieces, going on from
// crc; false when any of them lies outside the file. A header may be longer than any
// buffer a reader keeps.
bool Crc32At(Input& in, uint64_t offset, uint64_t count, uint32_t& crc);
bool Crc16At(Input& in, uint64_t offset, uint64_t count, uint16_t& crc);

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

}  // namespace kelvora::archive
