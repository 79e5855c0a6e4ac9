/* The least a prune must ask of the kernel when it holds each compared file open
 * from its comparison to its erasure, so that no new file can be given its inode
 * number while it is checked: one pass over the directory; per file compared (a
 * member of a group of two or more) an open without following a link, an fstat of
 * the file held, and its close; per erased file one written line, one fstatat of
 * the name (the check that it is still the file compared) and one unlinkat. A
 * member is let go of once checked, just before its name goes (a file still open
 * when its last name goes costs ext4 an orphan), and the copy kept once its group
 * is done. The open is a path descriptor: it holds the file and asks for nothing
 * more, no read access, no open of a fifo or a device standing in its place.
 * Groups are found as bench/groups.h finds them.
 *
 *   held DIR .ext ...   (the extensions as kelvora takes them) */
#include "groups.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int fd = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (fd < 0 || list_members(fd, argc, argv) != 0) return 1;
  for (size_t at = 0; at <= mask; ++at) {
    int32_t first = slots[at];
    if (first < 0 || members[first].next < 0) continue;
    /* A group of two or more: each member held and compared once, the first least
     * kept. */
    struct stat st;
    int32_t kept = -1;
    long long keptSize = 0;
    for (int32_t i = first; i >= 0; i = members[i].next) {
      struct member* m = &members[i];
      m->fd = openat(fd, m->name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (m->fd < 0) continue;
      if (fstat(m->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(m->fd);
        m->fd = -1;
        continue;
      }
      m->size = st.st_size;
      if (kept < 0 || st.st_size < keptSize) {
        kept = i;
        keptSize = st.st_size;
      }
    }
    for (int32_t i = first; i >= 0; i = members[i].next) {
      struct member* m = &members[i];
      if (i == kept || m->fd < 0) continue;
      say("Erasing", argv[1], m->name, m->size);
      int still = fstatat(fd, m->name, &st, AT_SYMLINK_NOFOLLOW) == 0;
      close(m->fd);
      if (still) unlinkat(fd, m->name, 0);
    }
    if (kept >= 0) close(members[kept].fd);
  }
  return 0;
}
