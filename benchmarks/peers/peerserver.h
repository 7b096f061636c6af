/* What the C peers of the signal servers share, as a plain server written for speed: it
   listens on PORT (0: a free one, printed as "port N" on its standard output), greets each
   client with "Connessione OK", watches FOLDER with inotify and hands each file written or
   renamed into it to the peer's handler, which sends its message to every client in the order
   they came. What clients send is read and dropped; a client that leaves is forgotten. */
#ifndef VENDOLIN_PEER_SERVER_H
#define VENDOLIN_PEER_SERVER_H

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#define MAX_CLIENTS 65536

static int clients[MAX_CLIENTS];
static int client_count;
static int server_epoll = -1;

static void drop(int fd) {
  epoll_ctl(server_epoll, EPOLL_CTL_DEL, fd, NULL);
  close(fd);
  for (int i = 0; i < client_count; ++i) {
    if (clients[i] == fd) {
      memmove(clients + i, clients + i + 1, sizeof(int) * (size_t)(client_count - i - 1));
      --client_count;
      return;
    }
  }
}

static void send_to_all(const char* message, int length) {
  for (int i = 0; i < client_count; ++i) {
    if (send(clients[i], message, (size_t)length, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
        errno != EAGAIN) {
      drop(clients[i]);
      --i;
    }
  }
}

/* `file_changed` gets each file of FOLDER written or renamed into place; `started`, when
   given, runs once before the port is told. */
static int serve(int argc, char** argv, const char* usage,
                 void (*file_changed)(const char* folder, const char* name),
                 void (*started)(const char* folder)) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s\n", usage);
    return 2;
  }
  const int listener = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int one = 1, zero = 0;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
  struct sockaddr_in6 any;
  memset(&any, 0, sizeof any);
  any.sin6_family = AF_INET6;
  any.sin6_addr = in6addr_any;
  any.sin6_port = htons((uint16_t)atoi(argv[1]));
  socklen_t size = sizeof any;
  if (bind(listener, (struct sockaddr*)&any, sizeof any) != 0 || listen(listener, 1024) != 0 ||
      getsockname(listener, (struct sockaddr*)&any, &size) != 0) {
    perror("listen");
    return 1;
  }
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, argv[2], IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    perror("inotify");
    return 1;
  }
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  server_epoll = epoll;
  struct epoll_event ev = {.events = EPOLLIN, .data.fd = listener};
  epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &ev);
  ev.data.fd = watch;
  epoll_ctl(epoll, EPOLL_CTL_ADD, watch, &ev);
  if (started) started(argv[2]);
  printf("port %d\n", ntohs(any.sin6_port));
  fflush(stdout);

  struct epoll_event events[256];
  for (;;) {
    const int n = epoll_wait(epoll, events, 256, -1);
    if (n < 0 && errno != EINTR) return 1;
    for (int e = 0; e < n; ++e) {
      const int fd = events[e].data.fd;
      if (fd == listener) {
        for (;;) {
          const int client = accept4(listener, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (client < 0) break;
          if (client_count == MAX_CLIENTS) {
            close(client);
            continue;
          }
          setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          struct epoll_event cev = {.events = EPOLLIN | EPOLLRDHUP, .data.fd = client};
          epoll_ctl(epoll, EPOLL_CTL_ADD, client, &cev);
          clients[client_count++] = client;
          send(client, "Connessione OK", 14, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
      } else if (fd == watch) {
        char buffer[8192] __attribute__((aligned(__alignof__(struct inotify_event))));
        const ssize_t got = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
          const struct inotify_event* event = (const struct inotify_event*)(buffer + at);
          if (event->len > 0) file_changed(argv[2], event->name);
          at += (ssize_t)(sizeof(struct inotify_event) + event->len);
        }
      } else {
        char scratch[4096];
        const ssize_t got = read(fd, scratch, sizeof scratch);
        if (got == 0 || (got < 0 && errno != EAGAIN)) drop(fd);
      }
    }
  }
}

#endif
