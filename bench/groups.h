/* What the floors share: the members of the directory's groups, found with a hash
 * of the base name, a to z folded, so that a floor grows with N, not N log N. One
 * pass over the directory lists them; a group of two or more is a prune's work.
 * Each floor program includes this once. */
#define _GNU_SOURCE /* O_PATH */
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

struct member {
  char* name;
  size_t base;     /* length up to the last dot */
  int32_t next;    /* next member of its group, -1 at the end */
  long long size;
  int fd;          /* bench/held.c: held from its comparison, -1 when not */
};

static struct member* members;
static size_t count, capacity;
static int32_t* slots; /* first member of a group, or -1 */
static int32_t* lasts;
static size_t mask;

static uint64_t hash(const char* s, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)s[i];
    if (c >= 'a' && c <= 'z') c -= 32;
    h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

static void grow_table(void);

static void add(const char* name, size_t base) {
  if (count == capacity) {
    capacity = capacity ? capacity * 2 : 4096;
    members = realloc(members, capacity * sizeof *members);
  }
  if ((count + 1) * 2 > mask + 1) grow_table();
  struct member* m = &members[count];
  m->name = strdup(name);
  m->base = base;
  m->next = -1;
  for (size_t at = hash(name, base) & mask;; at = (at + 1) & mask) {
    if (slots[at] < 0) {
      slots[at] = lasts[at] = (int32_t)count;
      break;
    }
    struct member* first = &members[slots[at]];
    if (first->base == base && strncasecmp(first->name, name, base) == 0) {
      members[lasts[at]].next = (int32_t)count;
      lasts[at] = (int32_t)count;
      break;
    }
  }
  ++count;
}

static void grow_table(void) {
  size_t size = mask ? (mask + 1) * 2 : 8192;
  free(slots);
  free(lasts);
  slots = malloc(size * sizeof *slots);
  lasts = malloc(size * sizeof *lasts);
  memset(slots, 0xFF, size * sizeof *slots);
  mask = size - 1;
  size_t old = count;
  count = 0;
  for (size_t i = 0; i < old; ++i) {
    struct member m = members[i];
    members[i].next = -1;
    for (size_t at = hash(m.name, m.base) & mask;; at = (at + 1) & mask) {
      if (slots[at] < 0) {
        slots[at] = lasts[at] = (int32_t)i;
        break;
      }
      struct member* first = &members[slots[at]];
      if (first->base == m.base && strncasecmp(first->name, m.name, m.base) == 0) {
        members[lasts[at]].next = (int32_t)i;
        lasts[at] = (int32_t)i;
        break;
      }
    }
    ++count;
  }
}

static int listed(const char* ext, int argc, char** argv) {
  for (int i = 2; i < argc; ++i)
    if (strcasecmp(ext, argv[i]) == 0) return 1;
  return 0;
}

static void say(const char* verb, const char* dir, const char* name, long long size) {
  char line[8192];
  int n = snprintf(line, sizeof line, "%s: %s/%s %lld bytes\r\n", verb, dir, name, size);
  if (write(1, line, (size_t)n) < 0) return;
}

/* Lists the members of the directory open as fd: regular files (the entry's type,
 * or a look where the file system gives none) whose extension is listed. */
static int list_members(int fd, int argc, char** argv) {
  DIR* d = fdopendir(dup(fd));
  if (!d) return -1;
  grow_table();
  struct dirent* e;
  while ((e = readdir(d))) {
    if (e->d_name[0] == '.') continue;
    const char* dot = strrchr(e->d_name, '.');
    if (!dot || !listed(dot, argc, argv)) continue;
    if (e->d_type != DT_REG) {
      struct stat st;
      if (e->d_type != DT_UNKNOWN || fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(st.st_mode))
        continue;
    }
    add(e->d_name, (size_t)(dot - e->d_name));
  }
  closedir(d);
  return 0;
}
