// The platform services on POSIX (Linux): what differs from every other hosted
// system. The searches, the snapshot they are answered from, and the attribute and
// removal services on top of it are the hosted module's (platform/hosted/); this
// file lists the directory into it, tells files apart, removes them behind a fence,
// and does output, break, arguments and the current directory.
//
// Assumes: one thread; the run reads one directory, the one its specification
// names, and that directory is read once.
//
// Leaves out: attributes. Only regular files are listed (never through a link)
// whose names neither begin with "." nor hold "*" or "?"; they all count as
// ordinary archive files, and setting attributes changes nothing. Permission bits
// do not protect a file from erasure: on POSIX that is the directory's business.
//
// Removal is the one change this program makes, and it is fenced: relative to the
// directory opened when it was listed, never through a link, and only of a name
// that still is the very file (device, inode, size, change and birth time) that
// was compared, held open from its comparison to its removal so that no new file
// can be given its inode number meanwhile. The file standard output or error
// writes to, and a file mounted over an entry, take no part at all.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/break.h"
#include "platform/hosted/hosted.h"
#include "platform/posix/posix_platform.h"
#include "common/services.h"

namespace kelvora {

namespace {

// Set around each write: a break that finds the run blocked on its output (a pipe
// nobody reads, a terminal stopped with Ctrl-S) ends it there and then.
volatile sig_atomic_t Writing = 0;
int ArgCount = 0;
char** ArgValues = nullptr;
int DirFd = -1;  // the directory listed, open while its snapshot lives
int OpenedFd = -1;  // a member open for reading its archive headers
// Where the listed directory lives: a member on another mount is a file mounted
// over its entry, not the directory's own.
struct DirMount {
  uint64_t Device = 0;
  uint64_t MountId = 0;  // 0 where the system does not give one
} ListedMount;

// The report's own files: a member that standard output or standard error writes
// to is never erased, whatever its name and size say.
struct OwnOutput {
  bool IsFile;
  dev_t Device;
  ino_t Inode;
};
OwnOutput OwnOutputs[2];
// Standard output that is not a terminal is held back until a kept copy is checked
// or a file removed, text goes to standard error, or the run ends, and then sent
// in one write: a group's closing lines go with the next erasure's line, one write
// per erasure instead of two, and still every "Erasing" line is out before its
// file goes. A terminal gets each line as it is written.
struct HeldOutput {
  bool Holds = false;
  Status Failure = kOk;  // once a write has failed, nothing more is written
  size_t Length = 0;
  char Text[8192];
};
HeldOutput Held;

void NoteBreak(int) {
  hosted::BreakRequested = true;
  if (Writing) _exit(255);
}

Status ErrnoStatus() { return errno > 0 && errno < 0xF000 ? static_cast<Status>(errno) : EIO; }

// Hidden by the host's convention, or a name that every search would take for a pattern.
// Its length and its wildcards from the C library's strlen and memchr, which read
// many bytes at a time: a large listing asks this of every name.
bool IsListable(const char* name) {
  if (name[0] == '.') return false;
  size_t n = strlen(name);
  return !memchr(name, '*', n) && !memchr(name, '?', n);
}

// Seconds and nanoseconds in one word: exact for every time before the year 2514.
uint64_t TimeWord(const struct statx_timestamp& t) {
  return (static_cast<uint64_t>(t.tv_sec) << 30) | t.tv_nsec;
}
uint64_t TimeWord(const struct timespec& t) {
  return (static_cast<uint64_t>(t.tv_sec) << 30) | static_cast<uint64_t>(t.tv_nsec);
}

// A file is told from every other by device and inode, and, since a removed inode
// number is soon given to a new file, by its change time and (where the file
// system keeps one) its birth time: a file made or written in its place differs.
hosted::FileFacts FactsOf(const struct statx& st) {
  hosted::FileFacts facts{};
  facts.Size = static_cast<FileSize>(st.stx_size);
  facts.Identity[0] = makedev(st.stx_dev_major, st.stx_dev_minor);
  facts.Identity[1] = st.stx_ino;
  facts.Identity[2] = TimeWord(st.stx_ctime);
  facts.Identity[3] = (st.stx_mask & STATX_BTIME) ? TimeWord(st.stx_btime) : 0;
  facts.Names = (st.stx_mask & STATX_NLINK) ? st.stx_nlink : 0;
  return facts;
}

constexpr unsigned kFactsMask = STATX_TYPE | STATX_SIZE | STATX_INO | STATX_CTIME | STATX_BTIME | STATX_NLINK;

// The entry itself, never what a link names.
Status StatLeaf(const char* leaf, struct statx& st) {
  if (statx(DirFd, leaf, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kFactsMask, &st) != 0)
    return ErrnoStatus();
  return kOk;
}

bool IsOwnOutput(uint64_t device, uint64_t inode) {
  for (const OwnOutput& o : OwnOutputs)
    if (o.IsFile && o.Device == device && o.Inode == inode) return true;
  return false;
}

bool IsOwnOutput(const struct statx& st) {
  return IsOwnOutput(makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino);
}

// A regular file of the directory's own mount, and not the report's own file: the
// only files that take part. A file bind-mounted over an entry is the root of its
// own mount and hides the directory's file; the report's file would be kept for
// others, though it is no copy of anything.
bool TakesPart(const struct statx& st) {
  if (!S_ISREG(st.stx_mode) || IsOwnOutput(st)) return false;
  if ((st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT))
    return false;
  if (ListedMount.MountId != 0 && (st.stx_mask & STATX_MNT_ID) && st.stx_mnt_id != ListedMount.MountId)
    return false;
  return makedev(st.stx_dev_major, st.stx_dev_minor) == ListedMount.Device;
}

// Held by a path descriptor: it keeps the file, and so its inode number, while it
// asks nothing of the file itself. No read access is needed (a file the user may
// not read may still be erased: the directory decides, and the headers are read
// through a descriptor of their own), a fifo or a device put in its place is never
// opened, and a link is held as the link, never followed: the look at what is
// held then tells it is no longer a file.
Status OpenLeaf(const char* leaf, int& fd) {
  fd = openat(DirFd, leaf, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  return fd >= 0 ? kOk : ErrnoStatus();
}

}  // namespace

namespace hosted {

Status ListDirectory(const std::string& dir) {
  // The directory is opened once, following links as the user named it; every later
  // step is relative to this descriptor, so a path swapped meanwhile changes nothing.
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrnoStatus();
  int listFd = dup(fd);
  DIR* listing = listFd < 0 ? nullptr : fdopendir(listFd);
  if (!listing) {
    Status s = ErrnoStatus();
    if (listFd >= 0) close(listFd);
    close(fd);
    return s;
  }
  // A directory that may be read but not searched lists names whose files cannot
  // be reached: "." is looked up in it only where it may be searched.
  struct statx self;
  if (statx(fd, ".", AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &self) != 0) {
    Status s = ErrnoStatus();
    closedir(listing);
    close(fd);
    return s;
  }
  ListedMount.Device = makedev(self.stx_dev_major, self.stx_dev_minor);
  ListedMount.MountId = (self.stx_mask & STATX_MNT_ID) ? self.stx_mnt_id : 0;
  DirFd = fd;
  uint32_t seen = 0;
  while (dirent* d = readdir(listing)) {
    // A listing of a large directory is one service call that takes a while: a
    // break is looked for every 1024 entries here, where the front does not reach.
    if ((++seen & 0x3FF) == 0) hosted::CheckBreak();
    if (!IsListable(d->d_name)) continue;
    // The report's own file is known by its number without a look of its own.
    if (IsOwnOutput(ListedMount.Device, d->d_ino)) continue;
    // The entry's type decides; its size and identity are read only when a
    // comparison opens the file, so that what is checked before its removal is
    // what was compared. Where the file system does not give the type, a look
    // tells it.
    if (d->d_type == DT_REG) {
      ListEntry(d->d_name, nullptr);
    } else if (d->d_type == DT_UNKNOWN) {
      struct statx st;
      if (StatLeaf(d->d_name, st) != kOk || !S_ISREG(st.stx_mode)) continue;
      ListEntry(d->d_name, nullptr);
    }
  }
  closedir(listing);
  return kOk;
}

void CloseDirectory() {
  if (DirFd >= 0) close(DirFd);
  DirFd = -1;
}

Status HoldFile(std::string_view leaf, FileFacts& facts, HeldFile& held) {
  std::string leafText(leaf);
  int fd;
  if (Status status = OpenLeaf(leafText.c_str(), fd)) return status;
  struct statx st;
  Status status = kOk;
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, kFactsMask | STATX_MNT_ID, &st) != 0) {
    status = ErrnoStatus();
  } else if (!TakesPart(st)) {
    status = kStatusChanged;
  }
  if (status != kOk) {
    close(fd);
    return status;
  }
  facts = FactsOf(st);
  held = fd;
  return kOk;
}

Status OpenIfUnchanged(std::string_view leaf, const FileFacts& expected, FileSize& size) {
  CloseOpened();
  std::string leafText(leaf);
  // Non-blocking, so that a file swapped for a fifo or a device cannot stall the
  // open; only a regular file with the facts compared is read.
  int fd = openat(DirFd, leafText.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ErrnoStatus();
  struct statx st;
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT,
            STATX_TYPE | STATX_SIZE | STATX_INO | STATX_CTIME | STATX_BTIME, &st) != 0) {
    Status status = ErrnoStatus();
    close(fd);
    return status;
  }
  if (!S_ISREG(st.stx_mode) || !IsStillTheFile(FactsOf(st), expected)) {
    close(fd);
    return kStatusChanged;
  }
  OpenedFd = fd;
  size = static_cast<FileSize>(st.stx_size);
  return kOk;
}

Status ReadOpened(uint64_t offset, uint8_t* into, uint32_t count, uint32_t& got) {
  got = 0;
  if (OpenedFd < 0) return EBADF;
  while (got < count) {
    ssize_t n = pread(OpenedFd, into + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) {
        CheckBreak();  // the break that interrupted the read ends the run before it goes on
        continue;
      }
      return ErrnoStatus();
    }
    if (n == 0) break;
    got += static_cast<uint32_t>(n);
  }
  return kOk;
}

void CloseOpened() {
  if (OpenedFd >= 0) close(OpenedFd);
  OpenedFd = -1;
}

void ReleaseFile(HeldFile held) {
  if (held != kNotHeld) close(static_cast<int>(held));
}

// What a name is now, against the facts of the file compared. While that file is
// held its inode number cannot pass to another file, so a name with its device and
// inode is the held file itself, whose birth time cannot have moved: a plain
// fstatat, the cheaper look, tells what the name is and whether the file was
// written meanwhile (size and change time). A file not held is looked at with
// every fact, its birth time included, since its number may have passed on.
Status LookAtName(const char* leaf, HeldFile held, const FileFacts& expected, uint64_t& device,
                  uint64_t& inode) {
  if (held != kNotHeld) {
    struct stat st;
    if (fstatat(DirFd, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) return ErrnoStatus();
    device = st.st_dev;
    inode = st.st_ino;
    if (!S_ISREG(st.st_mode) || static_cast<FileSize>(st.st_size) != expected.Size ||
        device != expected.Identity[0] || inode != expected.Identity[1] ||
        TimeWord(st.st_ctim) != expected.Identity[2])
      return kStatusChanged;
    return kOk;
  }
  struct statx st;
  if (Status status = StatLeaf(leaf, st)) return status;
  device = makedev(st.stx_dev_major, st.stx_dev_minor);
  inode = st.stx_ino;
  if (!S_ISREG(st.stx_mode) || !IsStillTheFile(FactsOf(st), expected)) return kStatusChanged;
  return kOk;
}

// The copy kept, looked at through what holds it: still linked, still a regular
// file, its size and change time as compared. Whatever moves its name sets its
// change time (its removal, another file renamed over it, a rename of it, a new
// link), and a file whose only name went is unlinked, whatever the clock says; so
// while every fact is as compared its name is still this file, and the path walk of
// a look by name is saved. Only a rename or a second name within one tick of a
// coarse clock could pass unseen, and the file is then still linked: nothing of it
// is lost.
bool HeldIsUnchanged(HeldFile held, const FileFacts& expected) {
  struct stat st;
  if (fstatat(static_cast<int>(held), "", &st, AT_EMPTY_PATH) != 0) return false;
  return st.st_nlink > 0 && S_ISREG(st.st_mode) && static_cast<FileSize>(st.st_size) == expected.Size &&
         st.st_dev == expected.Identity[0] && st.st_ino == expected.Identity[1] &&
         TimeWord(st.st_ctim) == expected.Identity[2];
}

Status CheckUnchanged(std::string_view leaf, HeldFile held, const FileFacts& expected) {
  if (held != kNotHeld && HeldIsUnchanged(held, expected)) return kOk;
  // Something moved: the name tells whether the file is gone or was changed.
  std::string leafText(leaf);
  uint64_t device, inode;
  return LookAtName(leafText.c_str(), held, expected, device, inode);
}

Status RemoveIfUnchanged(std::string_view leaf, HeldFile held, const FileFacts& expected) {
  std::string leafText(leaf);
  uint64_t device = 0, inode = 0;
  Status status = LookAtName(leafText.c_str(), held, expected, device, inode);
  if ((status == kOk || status == kStatusChanged) && IsOwnOutput(device, inode)) status = hosted::kStatusOwnOutput;
  // Closed once checked, before its name goes: a file still open when its last
  // name goes is kept as an orphan until the close, a journal write each way on
  // ext4. From here to the removal the name is as unguarded as it would be anyway.
  ReleaseFile(held);
  if (status != kOk) return status;
  if (unlinkat(DirFd, leafText.c_str(), 0) != 0) return ErrnoStatus();
  return kOk;
}

// Device and inode alone: a second name shares every fact of the file.
bool AreOneFile(const FileFacts& a, const FileFacts& b) {
  return a.Identity[0] == b.Identity[0] && a.Identity[1] == b.Identity[1];
}

Status AttributesOfUnlisted(std::string_view full, uint8_t& attributes) {
  struct stat st;
  if (stat(std::string(full).c_str(), &st) != 0) return ErrnoStatus();
  attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  return kOk;
}

void AppendFolded(std::string& out, std::string_view name) {
  size_t at = out.size();
  out.append(name);
  for (size_t i = at; i < out.size(); ++i)
    out[i] = UpperCaseOf(out[i]);
}

}  // namespace hosted

namespace posix {

void StartUp(int argc, char** argv) {
  ArgCount = argc;
  ArgValues = argv;
  struct sigaction sa {};
  sa.sa_handler = NoteBreak;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  // A reader that has gone is a failed write, not the end of the run.
  signal(SIGPIPE, SIG_IGN);
  Held.Holds = !isatty(STDOUT_FILENO);
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st;
    OwnOutput& o = OwnOutputs[fd - STDOUT_FILENO];
    o.IsFile = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    o.Device = o.IsFile ? st.st_dev : 0;
    o.Inode = o.IsFile ? st.st_ino : 0;
  }
}

}  // namespace posix

const Status kStatusReachesOtherEntry = EISDIR;

Status DrawRandomKey(uint64_t key[2]) {
  size_t got = 0;
  while (got < 2 * sizeof(uint64_t)) {
    ssize_t n = getrandom(reinterpret_cast<char*>(key) + got, 2 * sizeof(uint64_t) - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return ErrnoStatus();
    got += static_cast<size_t>(n);
  }
  return kOk;
}

uint8_t hosted::behind::CurrentDrive() { return 0; }

Status hosted::behind::CurrentDirectory(uint8_t, LineText& directory) {
  std::string cwd(4096, '\0');
  // Deeper than a path can say, the buffer is "too small".
  if (!getcwd(cwd.data(), cwd.size())) return errno == ERANGE ? ENAMETOOLONG : ErrnoStatus();
  cwd.resize(strlen(cwd.c_str()));
  // Linux marks a directory outside the process's root with "(unreachable)".
  if (cwd.empty() || cwd[0] != '/') return ENOENT;
  Clear(directory);
  Append(directory, TextView{cwd.data() + 1, static_cast<uint16_t>(cwd.size() - 1)});
  return directory.Cut ? ENAMETOOLONG : kOk;
}

ArgumentIndex ArgumentCount() { return static_cast<ArgumentIndex>(ArgCount > 0 ? ArgCount - 1 : 0); }

LineText ArgumentText(ArgumentIndex i) {
  LineText text;
  if (i >= 1 && i < static_cast<ArgumentIndex>(ArgCount)) {
    const char* arg = ArgValues[i];
    size_t n = strlen(arg);
    // Longer than any text here: kept cut, and the cut remembered.
    Append(text, TextView{arg, static_cast<uint16_t>(n > 0xFFFF ? 0xFFFF : n)});
    if (n > 0xFFFF) text.Cut = true;
  }
  return text;
}

namespace {

Status WriteAll(int fd, const char* text, size_t length) {
  size_t done = 0;
  while (done < length) {
    Writing = 1;
    ssize_t n = write(fd, text + done, length - done);
    Writing = 0;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? ErrnoStatus() : EIO;
    done += static_cast<size_t>(n);
  }
  return kOk;
}

Status SendHeld() {
  if (Held.Failure != kOk || Held.Length == 0) return Held.Failure;
  Held.Failure = WriteAll(STDOUT_FILENO, Held.Text, Held.Length);
  Held.Length = 0;
  return Held.Failure;
}

}  // namespace

void hosted::SendHeldOutput() { SendHeld(); }

Status hosted::behind::WriteText(TextView text) {
  if (!Held.Holds) return WriteAll(STDOUT_FILENO, text.Chars, text.Length);
  if (Held.Length + text.Length > sizeof Held.Text) {
    if (Status status = SendHeld()) return status;
  }
  if (Held.Failure != kOk) return Held.Failure;
  if (text.Length > sizeof Held.Text) return Held.Failure = WriteAll(STDOUT_FILENO, text.Chars, text.Length);
  memcpy(Held.Text + Held.Length, text.Chars, text.Length);
  Held.Length += text.Length;
  return kOk;
}

Status hosted::behind::WriteErrorText(TextView text) {
  return WriteAll(STDERR_FILENO, text.Chars, text.Length);
}

void hosted::behind::ShowProgress(TextView text) {
  static const bool terminal = isatty(STDERR_FILENO) == 1;
  if (!terminal) return;
  SendHeld();  // the report's lines before the line rewritten over them
  // Back to the line's start, the text, and the rest of the old line cleared.
  std::string line = "\r";
  line.append(text.Chars, text.Length);
  line += "\033[K";
  WriteAll(STDERR_FILENO, line.data(), line.size());
}

uint64_t ElapsedMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

void hosted::behind::ExitWithCode(uint8_t code) { _exit(code); }

bool IsMissing(Status status) { return status == ENOENT || status == ENOTDIR; }

void AppendReason(LineText& line, Status status) {
  if (!hosted::AppendHostedReason(line, status)) Append(line, strerror(status));
}

}  // namespace kelvora
