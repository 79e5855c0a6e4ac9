// The platform services on MS-DOS, through interrupt 21h.
//
// Assumes: a .COM program (one segment, CS = DS = ES = SS), so a near pointer is a
// full address for DS:DX; DOS 3.1 or later for the "fail" answer to a critical
// error; the direction flag clear (the start-up clears it, and DOS keeps it).
// One register record, shared by every call in turn, and one primitive that hands
// back the carry flag as a status; each service is a short wrapper named for its
// DOS function. Names go to DOS through one zero-terminated buffer, likewise shared:
// nothing here is re-entered (the break handler ends the program, and the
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
#include "platform/services.h"

extern "C" {
extern char DosTail[128];
extern uint16_t DosTailLength;
[[noreturn]] void DosMain();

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

// What a call gives DOS and what DOS gives back: real mode's 16-bit registers.
struct Registers {
  uint16_t ax, bx, cx, dx, si;
};
constinit Registers R{};
constinit char NameBuffer[kPathRoom + 1] = {};

uint16_t Near(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// Calls int 21h with R: kOk, or the error code DOS left in AX with the carry set.
Status Int21() {
  bool carry;
  asm volatile("int $0x21"
               : "+a"(R.ax), "+b"(R.bx), "+c"(R.cx), "+d"(R.dx), "+S"(R.si), "=@ccc"(carry)
               :
               : "memory");
  return carry ? R.ax : kOk;
}

Status Call(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
  R = Registers{ax, 0, cx, dx, 0};
  return Int21();
}

// A call that names a file in DS:DX, cut to what DOS takes and ended by a zero byte.
Status NameCall(uint16_t ax, TextView name, uint16_t cx = 0) {
  uint16_t n = PathLengthOf(name);
  __builtin_memcpy(NameBuffer, name.Chars, n);
  NameBuffer[n] = 0;
  return Call(ax, cx, Near(NameBuffer));
}

// The length of a zero-terminated text DOS wrote into a buffer of size bytes.
uint16_t LengthOf(const char* text, uint16_t size) {
  uint16_t n = 0;
  while (n < size && text[n]) ++n;
  return n;
}

// The disk transfer area as function 4Eh fills it.
struct __attribute__((packed)) DiskTransferArea {
  uint8_t Reserved[21];  // DOS's own search state
  uint8_t Attr;
  uint16_t Time;
  uint16_t Date;
  uint32_t Size;
  char Name[13];  // ASCIIZ, 8.3
};
static_assert(sizeof(DiskTransferArea) == 43, "the find record of function 4Eh");
static_assert(sizeof(DiskTransferArea) <= sizeof(FoundFile::State), "a DTA in each record");

void SetDiskTransferArea(void* dta) { Call(0x1A00, 0, Near(dta)); }

// Copies what 4Eh/4Fh left in the record's own DTA into its fields.
Status FillRecord(Status status, FoundFile& record) {
  if (status != kOk) return status;
  const DiskTransferArea& dta = *reinterpret_cast<const DiskTransferArea*>(record.State);
  record.Attr = dta.Attr;
  record.Time = static_cast<uint32_t>(dta.Date) << 16 | dta.Time;
  record.Size = dta.Size;
  Assign(record.Name, TextView{dta.Name, LengthOf(dta.Name, sizeof dta.Name)});
  return kOk;
}

Status WriteHandle(uint16_t handle, TextView text) {  // 40h
  R = Registers{0x4000, handle, text.Length, Near(text.Chars), 0};
  if (Status status = Int21()) return status;
  // Fewer bytes than asked: the disk is full.
  return R.ax == text.Length ? kOk : kWriteFault;
}

}  // namespace

// Never reported: nothing here changes the copy kept.
const Status kStatusKeptCopyChanged = kAccessDenied;

Status FindFirstEntry(TextView pattern, uint8_t mask, FoundFile& record) {  // 4Eh
  SetDiskTransferArea(record.State);
  return FillRecord(NameCall(0x4E00, pattern, mask), record);
}

Status FindNextEntry(FoundFile& record) {  // 4Fh
  SetDiskTransferArea(record.State);
  return FillRecord(Call(0x4F00), record);
}

void MarkSearchSettled(FoundFile&) {}

// A group search is answered by DOS itself, with every file of the name.
void NoteMemberExtensions(TextView) {}

Status GetAttributes(TextView name, uint8_t& attributes) {  // 4300h
  Status status = NameCall(0x4300, name);
  if (status == kOk) attributes = static_cast<uint8_t>(R.cx);
  return status;
}

Status SetAttributes(TextView name, uint8_t attributes) {  // 4301h
  return NameCall(0x4301, name, attributes);
}

Status RemoveFile(TextView name) { return NameCall(0x4100, name); }  // 41h

// Nothing runs beside the program, so nothing can change the copy it keeps.
bool IsUnchanged(TextView) { return true; }

uint8_t CurrentDrive() {  // 19h
  Call(0x1900);
  return static_cast<uint8_t>(R.ax);
}

Status CurrentDirectory(uint8_t drive, LineText& directory) {  // 47h
  // DOS writes at most 64 bytes, its zero included: the text's own room holds them.
  static_assert(sizeof directory.Chars >= 64);
  R = Registers{0x4700, 0, 0, drive, Near(directory.Chars)};
  Status status = Int21();
  directory.Length = status == kOk ? LengthOf(directory.Chars, 64) : 0;
  return status;
}

ArgumentIndex ArgumentCount() { return WordCountOf(TextView{DosTail, DosTailLength}); }

LineText ArgumentText(ArgumentIndex i) { return WordOf(TextView{DosTail, DosTailLength}, i); }

Status WriteText(TextView text) { return WriteHandle(1, text); }
Status WriteErrorText(TextView text) { return WriteHandle(2, text); }

void ExitWithCode(uint8_t code) {  // 4Ch; nothing is held back, so nothing to flush
  Call(static_cast<uint16_t>(0x4C00 | code));
  __builtin_unreachable();
}

void AppendReason(LineText& line, Status status) { AppendDosError(line, status); }

}  // namespace kelvora

// The start-up has set the break and critical-error handlers already.
extern "C" void DosMain() { kelvora::KelvoraMain(); }
