/* The C peer of the signal-server client, as one written for speed would be: it connects to
   the server at 127.0.0.1:PORT and, for each arrival that holds a position's end word, starts
   PROGRAM with its arguments through posix_spawn, without waiting for it (ended children are
   collected after each start). It ends when the server closes the connection.

   usage: spawnclient PORT PROGRAM [ARGUMENT...] */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: spawnclient PORT PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in to;
  memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons((uint16_t)atoi(argv[1]));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, (struct sockaddr*)&to, sizeof to) != 0) {
    perror("connect");
    return 1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  char buffer[4097];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer - 1);
    if (n <= 0) break;
    buffer[n] = '\0';
    if (strstr(buffer, "LONG") || strstr(buffer, "SHORT") || strstr(buffer, "FLAT")) {
      pid_t pid;
      if (posix_spawn(&pid, argv[2], NULL, NULL, argv + 2, environ) != 0) perror("posix_spawn");
    }
    while (waitpid(-1, NULL, WNOHANG) > 0) {
    }
  }
  close(fd);
  return 0;
}
