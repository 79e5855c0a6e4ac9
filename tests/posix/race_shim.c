/* Preloaded into kelvora by the race tests: when the program looks at the file
 * named KELVORA_SHIM_NAME for the second time (the first look, an open or a stat,
 * is its comparison, the second the check just before the removal), or for the
 * time given by KELVORA_SHIM_LOOK, the shim first changes the world as
 * KELVORA_SHIM_ACTION says (a name of "*" stands for whatever file is looked at):
 *   resize      the file is replaced by a file of another size
 *   symlink     the file is replaced by a link to KELVORA_SHIM_TARGET
 *   renamesame  another file of the same size is renamed over it (a new inode)
 *   recreate    the file is removed and made again with the same size (the
 *               system may give the new file the old inode number)
 *   rewrite     the file is written in place, same inode and size, new bytes
 *   rewritetimes  the same, and its access and modification times put back as
 *               they were (touch -r, rsync -t --inplace): only the change time moves
 *   remove      the file is removed
 *   moveaway    the file is renamed out of the directory (to NAME.away beside it),
 *               once the clock has ticked past its change time
 *   fifo        the file is replaced by a fifo that nobody writes to
 *   swapdir     the directory KELVORA_SHIM_DIR is moved aside and a link to
 *               KELVORA_SHIM_TARGET put in its place
 * Besides:
 *   KELVORA_SHIM_FROZEN=1   every time a stat gives is 0, as on a file system whose
 *                           clock did not tick between the files' changes
 *   KELVORA_SHIM_REFUSE=N   the removal of N fails (EPERM)
 *   KELVORA_SHIM_FULL=1     every write to standard output fails (ENOSPC)
 *   KELVORA_SHIM_NORANDOM=1 the system gives no random value (getrandom fails)
 *   KELVORA_SHIM_LOOKS=F    each look at a file by its name appends a line to F
 * A look at a file through a descriptor opened by its name counts as a look at
 * that name, save the first, which reads the facts of the open itself. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int looks;

static void make_sized(const char* path, off_t size) {
  int fd = open(path, O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0 || ftruncate(fd, size) != 0) abort();
  close(fd);
}

/* Writes new bytes over the start of path until its change time differs from
 * what it was: the clock behind file times may tick coarsely. */
static void rewrite_in_place(const char* path) {
  struct stat before, after;
  if (stat(path, &before) != 0) abort();
  for (;;) {
    int fd = open(path, O_WRONLY);
    if (fd < 0 || pwrite(fd, "rewritten", before.st_size < 9 ? before.st_size : 9, 0) < 0) abort();
    close(fd);
    if (stat(path, &after) != 0) abort();
    if (after.st_ctim.tv_sec != before.st_ctim.tv_sec ||
        after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
      return;
    struct timespec pause = {0, 2000000};
    nanosleep(&pause, NULL);
  }
}

/* Rewrites path in place and puts its access and modification times back. */
static void rewrite_keeping_times(const char* path) {
  struct stat before;
  if (stat(path, &before) != 0) abort();
  rewrite_in_place(path);
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  if (utimensat(AT_FDCWD, path, times, 0) != 0) abort();
}

/* Waits until a file made now gets another change time than path has: the clock
 * behind file times may tick coarsely. */
static void wait_past_change_time(const char* path) {
  struct stat st, probe;
  char made[4200];
  snprintf(made, sizeof made, "%s.tick", path);
  if (stat(path, &st) != 0) abort();
  for (;;) {
    make_sized(made, 0);
    if (stat(made, &probe) != 0 || unlink(made) != 0) abort();
    if (probe.st_ctim.tv_sec != st.st_ctim.tv_sec || probe.st_ctim.tv_nsec != st.st_ctim.tv_nsec) return;
    struct timespec pause = {0, 2000000};
    nanosleep(&pause, NULL);
  }
}

static void change_the_world(const char* name) {
  const char* action = getenv("KELVORA_SHIM_ACTION");
  const char* dir = getenv("KELVORA_SHIM_DIR");
  const char* target = getenv("KELVORA_SHIM_TARGET");
  char path[4096], moved[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  struct stat st;
  if (strcmp(action, "resize") == 0) {
    unlink(path);
    make_sized(path, 12345);
  } else if (strcmp(action, "renamesame") == 0) {
    snprintf(moved, sizeof moved, "%s.new", path);
    if (stat(path, &st) != 0) abort();
    make_sized(moved, st.st_size);
    if (rename(moved, path) != 0) abort();
  } else if (strcmp(action, "recreate") == 0) {
    if (stat(path, &st) != 0 || unlink(path) != 0) abort();
    make_sized(path, st.st_size);
  } else if (strcmp(action, "rewrite") == 0) {
    rewrite_in_place(path);
  } else if (strcmp(action, "rewritetimes") == 0) {
    rewrite_keeping_times(path);
  } else if (strcmp(action, "remove") == 0) {
    if (unlink(path) != 0) abort();
  } else if (strcmp(action, "moveaway") == 0) {
    snprintf(moved, sizeof moved, "%s/../%s.away", dir, name);
    wait_past_change_time(path);
    if (rename(path, moved) != 0) abort();
  } else if (strcmp(action, "fifo") == 0) {
    if (unlink(path) != 0 || mkfifo(path, 0644) != 0) abort();
  } else if (strcmp(action, "symlink") == 0) {
    unlink(path);
    if (symlink(target, path) != 0) abort();
  } else if (strcmp(action, "swapdir") == 0) {
    snprintf(moved, sizeof moved, "%s.moved", dir);
    if (rename(dir, moved) != 0 || symlink(target, dir) != 0) abort();
  }
}

static void before_look(const char* path) {
  if (path[0] == '\0' || strcmp(path, ".") == 0) return; /* a descriptor, or the directory */
  const char* count = getenv("KELVORA_SHIM_LOOKS");
  if (count) {
    int fd = open(count, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0) {
      dprintf(fd, "%s\n", path);
      close(fd);
    }
  }
  const char* name = getenv("KELVORA_SHIM_NAME");
  const char* look = getenv("KELVORA_SHIM_LOOK");
  if (name && (strcmp(path, name) == 0 || strcmp(name, "*") == 0) &&
      ++looks == (look ? atoi(look) : 2))
    change_the_world(path);
}

/* The names that descriptors were opened by, and whether each has been looked
 * through once already. */
enum { kTracked = 1024 };
static char* opened_as[kTracked];
static int looked_through[kTracked];

static void track(int fd, const char* path) {
  if (fd < 0 || fd >= kTracked) return;
  free(opened_as[fd]);
  opened_as[fd] = strdup(path);
  looked_through[fd] = 0;
}

static void before_look_through(int fd, const char* path, int flags) {
  if (path && path[0] != '\0') return;
  if (!(flags & AT_EMPTY_PATH) || fd < 0 || fd >= kTracked || !opened_as[fd]) return;
  if (looked_through[fd]++ == 0) return;
  before_look(opened_as[fd]);
}

int close(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "close");
  if (fd >= 0 && fd < kTracked) {
    free(opened_as[fd]);
    opened_as[fd] = NULL;
  }
  return real(fd);
}

static void freeze(struct statx* st) {
  if (!getenv("KELVORA_SHIM_FROZEN")) return;
  struct statx_timestamp zero = {0};
  st->stx_atime = st->stx_btime = st->stx_ctime = st->stx_mtime = zero;
}

static void freeze_stat(struct stat* st) {
  if (!getenv("KELVORA_SHIM_FROZEN")) return;
  struct timespec zero = {0, 0};
  st->st_atim = st->st_mtim = st->st_ctim = zero;
}

int openat(int fd, const char* path, int flags, ...) {
  static int (*real)(int, const char*, int, ...);
  if (!real) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  if (fd == AT_FDCWD) return real(fd, path, flags, mode);
  before_look(path);
  int opened = real(fd, path, flags, mode);
  track(opened, path);
  return opened;
}

int openat64(int fd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  return openat(fd, path, flags, mode);
}

ssize_t write(int fd, const void* text, size_t length) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (fd == 1 && getenv("KELVORA_SHIM_FULL")) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, text, length);
}

ssize_t getrandom(void* into, size_t length, unsigned flags) {
  static ssize_t (*real)(void*, size_t, unsigned);
  if (!real) real = (ssize_t (*)(void*, size_t, unsigned))dlsym(RTLD_NEXT, "getrandom");
  if (getenv("KELVORA_SHIM_NORANDOM")) {
    errno = ENOSYS;
    return -1;
  }
  return real(into, length, flags);
}

int fstatat(int fd, const char* path, struct stat* st, int flags) {
  static int (*real)(int, const char*, struct stat*, int);
  if (!real) real = (int (*)(int, const char*, struct stat*, int))dlsym(RTLD_NEXT, "fstatat");
  before_look(path);
  before_look_through(fd, path, flags);
  int r = real(fd, path, st, flags);
  freeze_stat(st);
  return r;
}

int statx(int fd, const char* path, int flags, unsigned mask, struct statx* st) {
  static int (*real)(int, const char*, int, unsigned, struct statx*);
  if (!real) real = (int (*)(int, const char*, int, unsigned, struct statx*))dlsym(RTLD_NEXT, "statx");
  before_look(path);
  before_look_through(fd, path, flags);
  int r = real(fd, path, flags, mask, st);
  freeze(st);
  return r;
}

int fstatat64(int fd, const char* path, struct stat64* st, int flags) {
  static int (*real)(int, const char*, struct stat64*, int);
  if (!real) real = (int (*)(int, const char*, struct stat64*, int))dlsym(RTLD_NEXT, "fstatat64");
  before_look(path);
  return real(fd, path, st, flags);
}

/* With KELVORA_SHIM_REPORT (the file standard output goes to) set, each removal
 * first checks that the report already holds the file's "Erasing" line, and says
 * on standard error when it does not. */
static void check_announced(const char* path) {
  const char* report = getenv("KELVORA_SHIM_REPORT");
  if (!report) return;
  static char text[1 << 20];
  int fd = open(report, O_RDONLY);
  ssize_t n = fd < 0 ? -1 : read(fd, text, sizeof text - 1);
  if (fd >= 0) close(fd);
  text[n < 0 ? 0 : n] = '\0';
  char line[4200];
  snprintf(line, sizeof line, "Erasing: %s/%s ", getenv("KELVORA_SHIM_DIR"), path);
  if (!strstr(text, line)) dprintf(2, "shim: %s removed before its line\n", path);
}

int unlinkat(int fd, const char* path, int flags) {
  static int (*real)(int, const char*, int);
  if (!real) real = (int (*)(int, const char*, int))dlsym(RTLD_NEXT, "unlinkat");
  check_announced(path);
  const char* refuse = getenv("KELVORA_SHIM_REFUSE");
  if (refuse && strcmp(path, refuse) == 0) {
    errno = EPERM;
    return -1;
  }
  return real(fd, path, flags);
}
