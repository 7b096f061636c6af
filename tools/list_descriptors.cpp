// A program that tests start in place of the programs the program starts: it writes the
// numbers of the descriptors it was started with into "<its first argument>.fds", one a line
// in ascending order (the descriptor it lists them with left out), and ends.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  DIR* listing = opendir("/proc/self/fd");
  if (!listing) return 1;
  const int own = dirfd(listing);
  std::vector<int> open;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) open.push_back(fd);
  }
  closedir(listing);
  std::sort(open.begin(), open.end());
  FILE* out = std::fopen((std::string(argv[1]) + ".fds").c_str(), "w");
  if (!out) return 1;
  for (const int fd : open) std::fprintf(out, "%d\n", fd);
  return std::fclose(out) == 0 ? 0 : 1;
}
