// Judges a folder as the program judges its data root before any window (DrivePaths::
// dataRootFault: the folders above it, the folder itself and its turns folder, none another
// user's or one that others may write in, a group's right to write counting as the user's own
// only while the user alone is of that group; the folder made when missing, for the user
// alone). demo/prepare lays the demo's data root out only in a folder the program will take.
//
//   data_root_check DIR   prints why the program refuses DIR and ends with 1; ends with 0,
//                         printing nothing, when the program takes it
#include <QString>

#include <cstdio>
#include <optional>

#include "common/drivepaths.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: data_root_check DIR\n", stderr);
    return 2;
  }
  const std::optional<QString> fault =
      vendolin::DrivePaths::dataRootFault(QString::fromLocal8Bit(argv[1]));
  if (!fault) return 0;
  std::printf("%s\n", fault->toLocal8Bit().constData());
  return 1;
}
