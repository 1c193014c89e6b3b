// Times one whole installation from a medium folder into a target folder with the
// program's own code: the posix drives stand in for Windows, the headless toolkit for the
// screen, and the robot presses OK. The fixed pauses of the unpacker cost no real time
// here, since the tick count is virtual. Prints the seconds and the peak memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "common/zustand.h"
#include "installer/setupunit.h"
#include "platform/files.h"
#include "platform/files_posix.h"
#include "platform/process_test.h"
#include "ui/headless/robot.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MEDIUM_FOLDER TARGET_FOLDER\n", argv[0]);
    return 2;
  }
  // The program's end becomes an exception with its exit code, so the time can be taken.
  platform::test::reset();
  platform::posix::map_drive('M', argv[1]);
  platform::posix::map_drive('D', argv[2]);
  platform::posix::map_drive('C', argv[2]);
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
  } catch (const platform::test::ProcessEnded& e) {
    exit_code = e.exit_code;
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("seconds %.3f\npeak_kib %ld\ninstalled %s\n", seconds.count(), usage.ru_maxrss,
              exit_code == 0 && weiherix::lauf_ok ? "yes" : "no");
  return exit_code == 0 && weiherix::lauf_ok ? 0 : 1;
}
