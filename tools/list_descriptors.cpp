// A program that tests start in place of the programs the program starts: it writes the
// numbers of the descriptors it was started with into "<its first argument>.fds", one a line
// in ascending order (the descriptor it lists them with left out), and ends. Started with no
// argument, as the kept workbook reader is, it takes the name from the first request on its
// standard input instead (the path's length in digits, a line end, the path).
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The path of a workbook reader's request on standard input; empty when none came whole.
std::string requestedPath() {
  std::string length;
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
    length += static_cast<char>(c);
  const long size = std::atol(length.c_str());
  std::string path;
  for (long i = 0; i < size; ++i) {
    const int c = std::getchar();
    if (c == EOF) return {};
    path += static_cast<char>(c);
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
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
  const std::string name = argc >= 2 ? std::string(argv[1]) : requestedPath();
  if (name.empty()) return 2;
  FILE* out = std::fopen((name + ".fds").c_str(), "w");
  if (!out) return 1;
  for (const int fd : open) std::fprintf(out, "%d\n", fd);
  return std::fclose(out) == 0 ? 0 : 1;
}
