// Feeds each file of the corpus directories given to a fuzz target's entry, without
// libFuzzer, so that the saved inputs are checked in every test run. A failed
// check aborts; the input it failed on is named first.
#include <dirent.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

char Current[4096];

void NameTheInput(int) {
  const char text[] = "failed on input: ";
  (void)!write(2, text, sizeof text - 1);
  (void)!write(2, Current, strlen(Current));
  (void)!write(2, "\n", 1);
  signal(SIGABRT, SIG_DFL);
  raise(SIGABRT);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGABRT, NameTheInput);
  size_t inputs = 0;
  for (int a = 1; a < argc; ++a) {
    DIR* dir = opendir(argv[a]);
    if (!dir) {
      std::fprintf(stderr, "cannot read %s\n", argv[a]);
      return 1;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      std::string path = std::string(argv[a]) + "/" + name;
      std::snprintf(Current, sizeof Current, "%s", path.c_str());
      std::ifstream in(path, std::ios::binary);
      std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(data.data(), data.size());
      ++inputs;
    }
  }
  // An empty corpus would pass without checking anything.
  if (inputs == 0) {
    std::fprintf(stderr, "no inputs\n");
    return 1;
  }
  std::printf("%zu inputs\n", inputs);
  return 0;
}
