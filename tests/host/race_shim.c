/* Preloaded into kelvora by the race tests: when the program looks at the file
 * named KELVORA_SHIM_NAME for the second time (the first look is the directory
 * read, the second the check just before the removal), the shim first changes the
 * world as KELVORA_SHIM_ACTION says:
 *   resize   the member is replaced by a file of another size
 *   symlink  the member is replaced by a link to KELVORA_SHIM_TARGET
 *   swapdir  the directory KELVORA_SHIM_DIR is moved aside and a link to
 *            KELVORA_SHIM_TARGET put in its place */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int looks;

static void change_the_world(void) {
  const char* action = getenv("KELVORA_SHIM_ACTION");
  const char* dir = getenv("KELVORA_SHIM_DIR");
  const char* name = getenv("KELVORA_SHIM_NAME");
  const char* target = getenv("KELVORA_SHIM_TARGET");
  char path[4096], moved[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  if (strcmp(action, "resize") == 0) {
    unlink(path);
    int fd = open(path, O_CREAT | O_WRONLY, 0644);
    if (fd >= 0 && ftruncate(fd, 12345) == 0) close(fd);
  } else if (strcmp(action, "symlink") == 0) {
    unlink(path);
    if (symlink(target, path) != 0) abort();
  } else if (strcmp(action, "swapdir") == 0) {
    snprintf(moved, sizeof moved, "%s.moved", dir);
    if (rename(dir, moved) != 0 || symlink(target, dir) != 0) abort();
  }
}

static void before_look(const char* path) {
  const char* name = getenv("KELVORA_SHIM_NAME");
  if (name && strcmp(path, name) == 0 && ++looks == 2) change_the_world();
}

int fstatat(int fd, const char* path, struct stat* st, int flags) {
  static int (*real)(int, const char*, struct stat*, int);
  if (!real) real = (int (*)(int, const char*, struct stat*, int))dlsym(RTLD_NEXT, "fstatat");
  before_look(path);
  return real(fd, path, st, flags);
}

int fstatat64(int fd, const char* path, struct stat64* st, int flags) {
  static int (*real)(int, const char*, struct stat64*, int);
  if (!real) real = (int (*)(int, const char*, struct stat64*, int))dlsym(RTLD_NEXT, "fstatat64");
  before_look(path);
  return real(fd, path, st, flags);
}
