// The platform services on MS-DOS, through interrupt 21h.
//
// Assumes: a .COM program (one segment, CS = DS = ES = SS), so a near pointer is a
// full address for DS:DX; DOS 3.1 or later for the "fail" answer to a critical
// error; the direction flag clear (the start-up clears it, and DOS keeps it).
// Each service is a short wrapper named for its DOS function; the calls themselves
// are in dos_calls.S, 16-bit code that hands the registers over and brings back the
// carry flag as a status. Names go to DOS through one zero-terminated buffer there,
// shared: nothing is re-entered (the break handler ends the program, and the
// critical-error handler makes no call). What needs no call (how names compare,
// which errors mean "not there", the reasons) is in dos_rules.cpp, which the test
// volume links too.
// Leaves out: long file names, FAT32 sizes beyond what the 32-bit size holds,
// redirection of standard error (DOS offers none from COMMAND.COM; it goes to the
// console).
#include <stdint.h>

#include "cli/cli.h"
#include "platform/dos/command_tail.h"
#include "platform/dos/dos_rules.h"
#include "common/services.h"

extern "C" {
// The calls themselves, in dos_calls.S: each hands its registers to int 21h and
// brings back kOk, or the error code DOS left in AX with the carry set.
//
// A call with a name in DS:DX, cut to kPathRoom and ended by a zero byte; CX:AX in one
// argument, since a fourth would go on the stack.
[[gnu::regparm(3)]] kelvora::Status DosNameCall(uint32_t cxAx, const char* name, uint16_t length);
// Puts a name where DosFind hands it to 4Eh, and gives cxAx back as it came, for
// the call that follows.
[[gnu::regparm(3)]] uint32_t DosPutName(uint32_t cxAx, const char* name, uint16_t length);
// 4Eh or 4Fh for the search held in record, its name then moved into place.
[[gnu::regparm(3)]] kelvora::Status DosFind(uint32_t cxAx, kelvora::FoundFile* record);
// 4Eh, its status then taken as the program takes a search's first step: a group
// search that DOS could not take, or whose base is only an alias, is refused there.
[[gnu::regparm(3)]] kelvora::Status DosFindFirst(uint32_t cxAx, kelvora::FoundFile* record);
[[gnu::regparm(3)]] kelvora::Status DosWrite(uint16_t handle, const char* text, uint16_t length);
[[gnu::regparm(3)]] kelvora::Status DosCurrentDirectory(uint16_t drive, char* into);
[[gnu::regparm(3)]] uint8_t DosCurrentDrive();
[[gnu::regparm(3), noreturn]] void DosExit(uint8_t code);
// CX as DOS left it after the latest DosNameCall: the attributes, after 4300h.
extern uint16_t DosCx;

// The command tail as DOS left it in the PSP (start.S).
extern const char DosTail[127];
extern const uint8_t DosTailLength;

// The compiler may call these for block copies of records.
void* memcpy(void* to, const void* from, __SIZE_TYPE__ n) {
  void* t = to;
  asm volatile("rep movsb" : "+D"(t), "+S"(from), "+c"(n) : : "memory");
  return to;
}
void* memmove(void* to, const void* from, __SIZE_TYPE__ n) {
  if (to <= from || n == 0) return memcpy(to, from, n);
  char* t = static_cast<char*>(to) + n - 1;
  const char* f = static_cast<const char*>(from) + n - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(t), "+S"(f), "+c"(n) : : "memory");
  return to;
}
void* memset(void* to, int c, __SIZE_TYPE__ n) {
  void* t = to;
  asm volatile("rep stosb" : "+D"(t), "+c"(n) : "a"(c) : "memory");
  return to;
}
}

namespace kelvora {

using namespace dos;

namespace {

static_assert(kPathRoom == 79, "the cut DosPutName makes");

[[gnu::always_inline]] inline Status NameCall(uint16_t ax, TextView name, uint16_t cx = 0) {
  return DosNameCall(static_cast<uint32_t>(cx) << 16 | ax, name.Chars, name.Length);
}

// The length of a zero-terminated text DOS wrote into a buffer of size bytes.
uint16_t LengthOf(const char* text, uint16_t size) {
  uint16_t n = 0;
  while (n < size && text[n]) ++n;
  return n;
}

// The disk transfer area of 4Eh/4Fh is laid over the record, 21 bytes before Attr:
// DOS then writes the attribute, the time and date (low word, high word: the packed
// Time) and the size straight into the record's fields, and keeps its own search
// state inside State. Only the name needs moving: DOS writes it, ASCIIZ, where Name
// begins, and DosFind moves it into Name's characters.
constexpr uint16_t kDtaAt = __builtin_offsetof(FoundFile, Attr) - 21;
static_assert(kDtaAt == 22, "where DosFind lays the DTA");
static_assert(__builtin_offsetof(FoundFile, Time) == kDtaAt + 22, "DOS time and date");
static_assert(__builtin_offsetof(FoundFile, Size) == kDtaAt + 26, "DOS file size");
static_assert(__builtin_offsetof(FoundFile, Name) == kDtaAt + 30, "DOS name");
static_assert(kDtaAt + 43 <= sizeof(FoundFile), "the whole DTA inside the record");
static_assert(kDtaAt + 21 <= sizeof(FoundFile::State), "DOS's search state inside State");
static_assert(__builtin_offsetof(FoundName, Room) == 2 && __builtin_offsetof(FoundName, Cut) == 3 &&
                  __builtin_offsetof(FoundName, Chars) == 4 && sizeof(FoundName::Chars) == 12,
              "the text record DosFind fills");

}  // namespace

// A group search DOS cannot take, or one of an alias base, fails at this first step
// (DosFirstStep in dos_calls.S says when), so that its group is left whole and named.
Status FindFirstEntry(TextView pattern, uint8_t mask, FoundFile& record) {  // 4Eh
  return DosFindFirst(DosPutName(static_cast<uint32_t>(mask) << 16 | 0x4E00, pattern.Chars, pattern.Length),
                      &record);
}

Status FindNextEntry(FoundFile& record) {  // 4Fh
  return DosFind(0x4F00, &record);
}

void HintSearchSettled(FoundFile&) {}

// A group search is answered by DOS itself, with every file of the name.
void HintMemberExtensions(TextView) {}

Status GetAttributes(TextView name, uint8_t& attributes, FileRef) {  // 4300h
  Status status = NameCall(0x4300, name);
  if (status == kOk) attributes = static_cast<uint8_t>(DosCx);
  return status;
}

Status SetAttributes(TextView name, uint8_t attributes) {  // 4301h
  return NameCall(0x4301, name, attributes);
}

Status RemoveFile(TextView name, FileRef) { return NameCall(0x4100, name); }  // 41h

// Nothing runs beside the program, so nothing can change the copy it keeps.
bool IsUnchanged(TextView, FileRef) { return true; }

uint8_t CurrentDrive() {  // 19h
  return DosCurrentDrive();
}

Status CurrentDirectory(uint8_t drive, LineText& directory) {  // 47h
  // DOS writes at most 64 bytes, its zero included: the text's own room holds them.
  static_assert(sizeof directory.Chars >= 64);
  Status status = DosCurrentDirectory(drive, directory.Chars);
  directory.Length = status == kOk ? LengthOf(directory.Chars, 64) : 0;
  return status;
}

ArgumentIndex ArgumentCount() { return WordCountOf(TextView{DosTail, DosTailLength}); }

LineText ArgumentText(ArgumentIndex i) { return WordOf(TextView{DosTail, DosTailLength}, i); }

Status WriteText(TextView text) { return DosWrite(1, text.Chars, text.Length); }
Status WriteErrorText(TextView text) { return DosWrite(2, text.Chars, text.Length); }

void ExitWithCode(uint8_t code) {  // 4Ch; nothing is held back, so nothing to flush
  DosExit(code);
}

void AppendReason(LineText& line, Status status) { AppendDosError(line, status); }

}  // namespace kelvora

