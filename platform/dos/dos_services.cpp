// The platform services on MS-DOS, through interrupt 21h.
//
// Assumes: a .COM program (one segment, CS = DS = ES = SS), so a near pointer is a
// full address for DS:DX; DOS 3.1 or later for the "fail" answer to a critical
// error. One register-passing primitive makes every call and hands back the carry
// flag; each service is a short wrapper named for its DOS function.
// Leaves out: long file names, FAT32 sizes beyond what the 32-bit size holds,
// redirection of standard error (DOS offers none from COMMAND.COM; it goes to the
// console).
#include <stdint.h>

#include "cli/cli.h"
#include "platform/command_tail.h"
#include "platform/services.h"

extern "C" {
extern char DosTail[128];
extern uint16_t DosTailLength;
void DosBreakHandler();
void DosCriticalErrorHandler();
[[noreturn]] void DosMain();

// The compiler may call these for block copies of records.
void* memcpy(void* to, const void* from, __SIZE_TYPE__ n) {
  char* t = static_cast<char*>(to);
  const char* f = static_cast<const char*>(from);
  while (n--) *t++ = *f++;
  return to;
}
void* memmove(void* to, const void* from, __SIZE_TYPE__ n) {
  char* t = static_cast<char*>(to);
  const char* f = static_cast<const char*>(from);
  if (t < f) {
    while (n--) *t++ = *f++;
  } else {
    while (n--) t[n] = f[n];
  }
  return to;
}
void* memset(void* to, int c, __SIZE_TYPE__ n) {
  char* t = static_cast<char*>(to);
  while (n--) *t++ = static_cast<char>(c);
  return to;
}
}

namespace kelvora {

namespace {

constexpr Status kFileNotFound = 2;
constexpr Status kPathNotFound = 3;
constexpr Status kNoMoreFiles = 18;
constexpr Status kAccessDenied = 5;
constexpr Status kWriteFault = 29;

struct Registers {
  uint32_t ax, bx, cx, dx, si, di;
};

// Calls int 21h with r and gives the carry flag: set means failure, AX the code.
bool Int21(Registers& r) {
  uint8_t carry;
  asm volatile("int $0x21\n\tsetc %[carry]"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di),
                 [carry] "=qm"(carry)
               :
               : "memory", "cc");
  return carry != 0;
}

uint32_t Near(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)) & 0xFFFF; }

// What a DOS call returned: 0 or the error code in AX.
Status Outcome(bool failed, const Registers& r) {
  return failed ? static_cast<Status>(r.ax & 0xFFFF) : kOk;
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

// A name for DOS: cut to 79 characters, ended by a zero byte.
struct AsciizName {
  char Chars[80];
};
AsciizName AsciizOf(TextView text) {
  AsciizName z;
  uint16_t n = text.Length < 79 ? text.Length : 79;
  for (uint16_t i = 0; i < n; ++i) z.Chars[i] = text.Chars[i];
  z.Chars[n] = 0;
  return z;
}

void SetDiskTransferArea(void* dta) {  // 1Ah
  Registers r{0x1A00, 0, 0, Near(dta), 0, 0};
  Int21(r);
}

void SetInterruptVector(uint8_t number, void (*handler)()) {  // 25h
  Registers r{0x2500u | number, 0, 0, Near(reinterpret_cast<void*>(handler)), 0, 0};
  Int21(r);
}

// Copies what 4Eh/4Fh left in the record's own DTA into its fields.
Status FillRecord(bool failed, const Registers& r, FoundFile& record) {
  if (failed) return Outcome(failed, r);
  const DiskTransferArea& dta = *reinterpret_cast<const DiskTransferArea*>(record.State);
  record.Attr = dta.Attr;
  record.Time = static_cast<uint32_t>(dta.Date) << 16 | dta.Time;
  record.Size = dta.Size;
  Clear(record.Name);
  for (uint16_t i = 0; i < 13 && dta.Name[i]; ++i) AppendChar(record.Name, dta.Name[i]);
  return kOk;
}

Status WriteHandle(uint16_t handle, TextView text) {  // 40h
  Registers r{0x4000, handle, text.Length, Near(text.Chars), 0, 0};
  bool failed = Int21(r);
  if (failed) return Outcome(failed, r);
  // Fewer bytes than asked: the disk is full.
  return (r.ax & 0xFFFF) == text.Length ? kOk : kWriteFault;
}

}  // namespace

const Status kStatusNotAFile = kAccessDenied;
// Never reported: nothing here changes the copy kept.
const Status kStatusKeptCopyChanged = kAccessDenied;

Status FindFirstEntry(TextView pattern, uint8_t mask, FoundFile& record) {  // 4Eh
  AsciizName z = AsciizOf(pattern);
  SetDiskTransferArea(record.State);
  Registers r{0x4E00, 0, mask, Near(z.Chars), 0, 0};
  bool failed = Int21(r);
  return FillRecord(failed, r, record);
}

Status FindNextEntry(FoundFile& record) {  // 4Fh
  SetDiskTransferArea(record.State);
  Registers r{0x4F00, 0, 0, 0, 0, 0};
  bool failed = Int21(r);
  return FillRecord(failed, r, record);
}

void MarkSearchSettled(FoundFile&) {}

// FAT keeps names in upper case, and DOS matches a to z without regard to case.
bool IsSameName(TextView a, TextView b) { return EqualFolded(a, b); }

Status GetAttributes(TextView name, uint8_t& attributes) {  // 4300h
  AsciizName z = AsciizOf(name);
  Registers r{0x4300, 0, 0, Near(z.Chars), 0, 0};
  bool failed = Int21(r);
  if (!failed) attributes = static_cast<uint8_t>(r.cx);
  return Outcome(failed, r);
}

Status SetAttributes(TextView name, uint8_t attributes) {  // 4301h
  AsciizName z = AsciizOf(name);
  Registers r{0x4301, 0, attributes, Near(z.Chars), 0, 0};
  bool failed = Int21(r);
  return Outcome(failed, r);
}

Status RemoveFile(TextView name) {  // 41h
  AsciizName z = AsciizOf(name);
  Registers r{0x4100, 0, 0, Near(z.Chars), 0, 0};
  bool failed = Int21(r);
  return Outcome(failed, r);
}

// Nothing runs beside the program, so nothing can change the copy it keeps.
bool IsUnchanged(TextView) { return true; }

uint8_t CurrentDrive() {  // 19h
  Registers r{0x1900, 0, 0, 0, 0, 0};
  Int21(r);
  return static_cast<uint8_t>(r.ax);
}

Status CurrentDirectory(uint8_t drive, LineText& directory) {  // 47h
  char buffer[64];
  Registers r{0x4700, 0, 0, drive, Near(buffer), 0};
  bool failed = Int21(r);
  Clear(directory);
  if (!failed)
    for (uint16_t i = 0; i < 64 && buffer[i]; ++i) AppendChar(directory, buffer[i]);
  return Outcome(failed, r);
}

ArgumentIndex ArgumentCount() { return WordCountOf(TextView{DosTail, DosTailLength}); }

LineText ArgumentText(ArgumentIndex i) { return WordOf(TextView{DosTail, DosTailLength}, i); }

Status WriteText(TextView text) { return WriteHandle(1, text); }
Status WriteErrorText(TextView text) { return WriteHandle(2, text); }

void ExitWithCode(uint8_t code) {  // 4Ch; nothing is held back, so nothing to flush
  Registers r{0x4C00u | code, 0, 0, 0, 0, 0};
  Int21(r);
  __builtin_unreachable();
}

// 4Eh says "file not found" or "no more files" when nothing matched; anything else
// (path not found, invalid drive, a drive that failed) is about the directory.
bool IsDirectoryUnreadable(Status status) { return status != kFileNotFound && status != kNoMoreFiles; }

bool IsMissing(Status status) { return status == kFileNotFound || status == kPathNotFound; }

void AppendReason(LineText& line, Status status) {
  Append(line, "DOS error ");
  AppendDecimal(line, status);
}

}  // namespace kelvora

extern "C" void DosMain() {
  kelvora::SetInterruptVector(0x23, DosBreakHandler);
  kelvora::SetInterruptVector(0x24, DosCriticalErrorHandler);
  kelvora::KelvoraMain();
}
