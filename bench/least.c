/* The least a prune must ask of the kernel, with nothing else: one pass over the
 * directory, one fstatat per file that is compared (a member of a group of two or
 * more), and per erased file one written line, one fstatat (the check that it is
 * still the file compared) and one unlinkat. Groups are found as
 * bench/groups.h finds them.
 *
 *   least DIR .ext ...   (the extensions as kelvora takes them) */
#include "groups.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int fd = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (fd < 0 || list_members(fd, argc, argv) != 0) return 1;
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
