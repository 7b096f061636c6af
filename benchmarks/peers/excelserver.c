/* The C peer of the Excel position server, as one written for speed would be: it listens on
   PORT (0: a free one, printed as "port N" on its standard output), greets each client with
   "Connessione OK", and watches FOLDER: each time the workbook "vendolin.xls" there is written
   or renamed into place, it reads it with FreeXL (in its own process) and, when the position
   cell R4C4 of the first sheet changed, sends every client the line
   "01 A dd/mm/yyyy H.MM.SS Posizione attuale (P) P WORD" (WORD: LONG, SHORT or FLAT for 1, -1
   and 0). What clients send is read and dropped; a client that leaves is forgotten.

   usage: excelserver PORT FOLDER */
#define _GNU_SOURCE
#include <freexl.h>
#include <time.h>

#include "peerserver.h"

static double last_position = -1e300;

/* The position cell of the workbook; 0 when it could not be read. */
static int read_position(const char* path, double* position) {
  const void* handle = NULL;
  int ok = 0;
  FreeXL_CellValue value;
  if (freexl_open(path, &handle) == FREEXL_OK && freexl_select_active_worksheet(handle, 0) ==
                                                     FREEXL_OK &&
      freexl_get_cell_value(handle, 3, 3, &value) == FREEXL_OK) {
    if (value.type == FREEXL_CELL_INT) {
      *position = value.value.int_value;
      ok = 1;
    } else if (value.type == FREEXL_CELL_DOUBLE) {
      *position = value.value.double_value;
      ok = 1;
    }
  }
  if (handle) freexl_close(handle);
  return ok;
}

static void workbook_saved(const char* folder) {
  char path[4096];
  snprintf(path, sizeof path, "%s/vendolin.xls", folder);
  double position = 0;
  if (!read_position(path, &position) || position == last_position) return;
  last_position = position;
  const time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);
  const char* word = position == 1 ? "LONG" : position == -1 ? "SHORT" : position == 0 ? "FLAT" : "";
  char message[128];
  const int length = snprintf(message, sizeof message,
                              "01 A %02d/%02d/%04d %d.%02d.%02d Posizione attuale (%g) %g %s",
                              local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour,
                              local.tm_min, local.tm_sec, position, position, word);
  send_to_all(message, length);
}

static void file_changed(const char* folder, const char* name) {
  if (strcmp(name, "vendolin.xls") == 0) workbook_saved(folder);
}

int main(int argc, char** argv) {
  /* The position the workbook holds at the start is the one to move from. */
  return serve(argc, argv, "excelserver PORT FOLDER", file_changed, workbook_saved);
}
