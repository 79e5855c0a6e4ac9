/* The least a prune must ask of the kernel, with nothing else: one pass over the
 * directory, one fstatat per file that is compared (a member of a group of two or
 * more), and per erased file one written line, one fstatat (the check that it is
 * still the file compared) and one unlinkat. Groups are found with a hash of the
 * base name, a to z folded, so that the floor grows with N, not N log N.
 *
 *   least DIR .ext ...   (the extensions as kelvora takes them) */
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

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int fd = open(argv[1], O_RDONLY | O_DIRECTORY);
  DIR* d = fd < 0 ? NULL : fdopendir(dup(fd));
  if (!d) return 1;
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
  for (size_t at = 0; at <= mask; ++at) {
    int32_t first = slots[at];
    if (first < 0 || members[first].next < 0) continue;
    /* A group of two or more: each member compared once, the first least kept. */
    struct stat st;
    int32_t kept = -1;
    long long keptSize = 0;
    for (int32_t i = first; i >= 0; i = members[i].next) {
      if (fstatat(fd, members[i].name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      members[i].size = st.st_size;
      if (kept < 0 || st.st_size < keptSize) {
        kept = i;
        keptSize = st.st_size;
      }
    }
    for (int32_t i = first; i >= 0; i = members[i].next) {
      if (i == kept) continue;
      say("Erasing", argv[1], members[i].name, members[i].size);
      if (fstatat(fd, members[i].name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        unlinkat(fd, members[i].name, 0);
    }
  }
  return 0;
}
