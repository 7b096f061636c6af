/* The C peer of the signal servers' fan-out, as a plain epoll server written for speed would
   be: it listens on PORT (0: a free one, printed as "port N" on its standard output), greets
   each client with "Connessione OK", and watches FOLDER: each signal file "tsN.txt" written
   there is read and deleted, and the code message "NN CODE H.MM.SS" (N with two digits, the
   file's first two characters, the time of day) goes to every client in the order they came.
   What clients send is read and dropped; a client that leaves is forgotten.

   usage: fanoutserver PORT FOLDER */
#define _GNU_SOURCE
#include <fcntl.h>
#include <time.h>

#include "peerserver.h"

static void signal_file(const char* folder, const char* name) {
  int number = 0;
  if (sscanf(name, "ts%d.txt", &number) != 1 || number < 1 || number > 50) return;
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", folder, name);
  char code[3] = {0};
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t n = read(fd, code, 2);
  close(fd);
  if (n < 2) return;
  unlink(path);
  const time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);
  char message[64];
  const int length = snprintf(message, sizeof message, "%02d %s %d.%02d.%02d", number, code,
                              local.tm_hour, local.tm_min, local.tm_sec);
  send_to_all(message, length);
}

int main(int argc, char** argv) {
  return serve(argc, argv, "fanoutserver PORT FOLDER", signal_file, NULL);
}
