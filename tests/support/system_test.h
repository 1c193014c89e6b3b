// A fixture for tests of whole routines: every piece of shared state reset, drives made
// of fresh host folders, the shipped message texts at hand, and the robot ready.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/form.h"

namespace support {

// The two files of a backup set.
struct Satz {
  std::string kopf;   // ".W01"
  std::string daten;  // ".001"
};
// A set holding the given data files (table name, records), encoded as a save writes it.
Satz satz_bauen(const std::vector<std::pair<std::string, std::vector<std::string>>>& dateien);
// A block of a set data file packed with as many records as fit, each stored with the
// least length (three zero bytes): whatever the record length, it rebuilds 3276 empty
// records, so a few blocks of CHRONIK.DAT (15400 bytes a record) expand to gigabytes.
std::string block_leerer_saetze();
// The bytes of a file as one record of N bytes: the checked way to a record decoder. A
// file of another length fails the test and gives zeros.
template <std::size_t N>
std::array<std::uint8_t, N> satz_bytes(const std::string& datei) {
  std::array<std::uint8_t, N> satz{};
  if (datei.size() != N) {
    ADD_FAILURE() << datei.size() << " bytes, not a record of " << N;
    return satz;
  }
  std::copy(datei.begin(), datei.end(), satz.begin());
  return satz;
}
// A master record of the given data version, signals off.
std::string stamm_satz(std::string_view version);

// A message (infofrm) or question (fragefrm) of the program as the user sees it.
struct Dialog {
  std::string window;
  std::string caption;
  std::string text;  // Label1
  bool cancel_enabled;
};
// The name of the button the user clicks in answer to a dialog.
using Answer = std::function<std::string(const Dialog&)>;

// From now on the user answers every showing of `window` with the button `answer` names.
void answer_every(std::string window, Answer answer);
// Every message with OK; when `captions` is given, each message's caption is added to it.
void answer_every_message(std::vector<std::string>* captions = nullptr);
// Every question with the button named.
void answer_every_question(std::string button);
// The next message with OK; its text goes to `text`.
void answer_next_message(std::string& text);

// Puts every subsystem back as at process start (common state and texts, end picture,
// tables and viewer, backup, setup, the posix drives without faults, the virtual process,
// the headless toolkit and its robot), with the program end removing the screen tables as
// in setup.exe.
// The fixture calls it before and after each test; a test that runs several cases in a row
// calls it between them.
void reset_all();

class SystemTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;
  // Starts the next case of a table-driven test as a new test would start: fresh drives
  // and state, then the fixture's own preparation.
  void fresh() {
    SystemTest::TearDown();
    SetUp();
  }

  // Maps `letter` to a fresh, empty host folder; returns that folder.
  std::string drive(char letter);
  // Writes the shipped text file to \WWEIHERIXD\TDB on the drive.
  void install_texts(char letter);
  // The drive made current, its texts installed and the shared routines started.
  void start_on(char letter);
  // Writes a file of the given bytes (program path).
  void write_file(const std::string& path, const std::string& bytes);
  bool exists(const std::string& path);
  // The bytes of a file (program path), or "<missing>" when it cannot be opened.
  std::string read_file(const std::string& path);

  // A closing routine for ende_proc that counts how often it ran; reset for every test.
  static int closing_runs;
  static void count_closing() { ++closing_runs; }

  // The shipped text of a message, as the program would fetch it without parameter.
  static std::string text(char category, std::uint16_t number);

 private:
  std::string root_;
};

}  // namespace support
