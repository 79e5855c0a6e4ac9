/* The bare system calls the pruning job needs, with nothing else: one read of the
 * directory, one fstatat per entry, one unlinkat per file of the given suffix. */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* suffix = argc > 2 ? argv[2] : NULL;
  size_t suffixLength = suffix ? strlen(suffix) : 0;
  int fd = open(argv[1], O_RDONLY | O_DIRECTORY);
  DIR* d = fdopendir(dup(fd));
  if (fd < 0 || !d) return 1;
  char (*doomed)[256] = NULL;
  size_t count = 0, capacity = 0;
  struct dirent* e;
  while ((e = readdir(d))) {
    struct stat st;
    if (e->d_name[0] == '.' || fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    size_t n = strlen(e->d_name);
    if (suffix && n > suffixLength && strcmp(e->d_name + n - suffixLength, suffix) == 0) {
      if (count == capacity) {
        capacity = capacity ? capacity * 2 : 1024;
        doomed = realloc(doomed, capacity * sizeof *doomed);
      }
      strcpy(doomed[count++], e->d_name);
    }
  }
  closedir(d);
  for (size_t i = 0; i < count; ++i) unlinkat(fd, doomed[i], 0);
  printf("%zu\n", count);
  return 0;
}
