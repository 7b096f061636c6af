/* The macro player's stand-in for the benchmarks: its first act is to tell the monotonic time
   it started at, in nanoseconds, as one datagram to the socket named by
   VENDOLIN_BENCH_STARTED; then it ends. */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

int main(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  const int64_t ns = (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
  const char* path = getenv("VENDOLIN_BENCH_STARTED");
  if (!path) return 1;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 1;
  struct sockaddr_un to;
  memset(&to, 0, sizeof to);
  to.sun_family = AF_UNIX;
  strncpy(to.sun_path, path, sizeof to.sun_path - 1);
  const ssize_t sent = sendto(fd, &ns, sizeof ns, 0, (struct sockaddr*)&to, sizeof to);
  close(fd);
  return sent == (ssize_t)sizeof ns ? 0 : 1;
}
