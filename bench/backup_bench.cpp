// Times a save or a restore of the program's own backup run: the posix drives stand in
// for Windows (C: holds \WWEIHERIXD\TEICH, D: the backup folder), the headless toolkit for
// the screen, and the robot answers the closing message. Prints the seconds and the peak
// memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "backup/datensicher.h"
#include "common/zustand.h"
#include "platform/drives/files.h"
#include "platform/drives/files_posix.h"
#include "ui/headless/robot.h"

int main(int argc, char** argv) {
  const bool save = argc == 4 && std::strcmp(argv[1], "save") == 0;
  const bool restore = argc == 4 && std::strcmp(argv[1], "restore") == 0;
  if (!save && !restore) {
    std::fprintf(stderr, "usage: %s save|restore APPLICATION_DRIVE_FOLDER BACKUP_DRIVE_FOLDER\n",
                 argv[0]);
    return 2;
  }
  platform::posix::map_drive('C', argv[2]);
  platform::posix::map_drive('D', argv[3]);
  platform::change_directory("C:\\");
  weiherix::stamm_fehlt = true;  // a restore without counter file goes on without asking
  ui::robot::always("infofrm", [](ui::Form& f) { ui::robot::click(f, "button_ok"); });

  const auto start = std::chrono::steady_clock::now();
  weiherix::datensicherung(2300, save, false, 'D');
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("seconds %.3f\npeak_kib %ld\ncompleted %s\n", seconds.count(), usage.ru_maxrss,
              weiherix::lauf_ok ? "yes" : "no");
  return weiherix::lauf_ok ? 0 : 1;
}
