// One whole installation from a medium folder with the program's own code: the posix
// drives stand in for Windows, the headless toolkit for the screen, and the robot presses
// OK and answers the closing messages. The setup's fixed pauses cost no real time here,
// since the tick count is virtual. Prints the seconds and the peak memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "common/zustand.h"
#include "installer/setupunit.h"
#include "platform/drives/files.h"
#include "platform/drives/files_posix.h"
#include "platform/process_virtual.h"
#include "ui/headless/robot.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s MEDIUM_FOLDER DRIVE_D_FOLDER DRIVE_C_FOLDER\n",
                 argv[0]);
    return 2;
  }
  // The end of the setup's process then comes back here as ProcessEnded.
  platform::virtual_process::reset();
  platform::posix::map_drive('M', argv[1]);
  platform::posix::map_drive('D', argv[2]);
  platform::posix::map_drive('C', argv[3]);
  platform::change_directory("M:\\");

  namespace robot = ui::robot;
  robot::when("setupfrm", [](ui::Form& f) {
    robot::replace_text(f, "Edit1", "D");
    robot::click(f, "k_ok");
  });
  robot::always("infofrm", [](ui::Form& f) { robot::click(f, "button_ok"); });

  const auto start = std::chrono::steady_clock::now();
  int exit_code = 1;
  try {
    weiherix::setup_ausfuehren();
  } catch (const platform::virtual_process::ProcessEnded& e) {
    exit_code = e.exit_code;
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const bool installed = exit_code == 0 && weiherix::lauf_ok;
  std::printf("seconds %.3f\npeak_kib %ld\ninstalled %s\n", seconds.count(), usage.ru_maxrss,
              installed ? "yes" : "no");
  return installed ? 0 : 1;
}
