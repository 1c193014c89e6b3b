// The setup's whole flows as the fault matrix and the interruption tests run them again
// and again: each prepares its drives from nothing, runs with the robot giving every
// dialog its default answer (but giving up where a restore finds no set), and judges the
// result by invariants, never by the words of a message.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/fault_drives.h"
#include "support/system_test.h"
#include "support/tree.h"

namespace robustness {

using fault_drives::FileOp;

// Every file of the drives: "D/WWEIHERIXD/TEICH/STAMM.DAT" (host names, drive letter
// first) to its bytes; a folder maps to "/".
using support::Tree;

// What a run showed and how it ended.
struct Outcome {
  std::vector<std::string> captions;   // captions of the program's own messages and questions
  std::vector<std::string> boxes;      // plain message boxes
  bool succeeded = false;              // a success message of the flow was shown
  bool stopped = false;                // the run was stopped as by a kill
  std::string robot_failure;           // the robot found no way on (a hang)
  std::vector<std::string> left_open;  // files still open when the run was over
};

// The one failed operation of a run of the matrix.
struct Fault {
  FileOp op;
  std::string path;  // as recorded
  int nth = 0;       // the how-manieth operation of its kind on a path containing `path`
  int code = 0;
};

class Flow;

// A fixture that owns the drives (host folders below a fresh temporary folder).
class FlowTest : public support::SystemTest {
 public:
  void SetUp() override;
  void TearDown() override;
  // Maps the drive onto its host folder (made when missing); returns that folder.
  std::string map_drive(char letter);
  // Maps the drives anew onto empty host folders.
  void empty_drives(const std::string& letters);
  // As after the end of the process: every piece of state reset, the drives mapped again
  // onto the host folders as they are.
  void new_process(const std::string& letters);
  // The whole content of the mapped drives.
  Tree snapshot(const std::string& letters);
  // The built demo medium (made once per test process), copied into the folder.
  void copy_demo_medium(const std::string& host_folder);
  // Runs `flow` with the fault `fault` (or none), recording its operations when asked,
  // stopped at its file operation `stop_at` (0: not stopped).
  Outcome run_flow(Flow& flow, const std::optional<Fault>& fault, bool record, int stop_at = 0);
  // Runs `flow` to its nth file operation, where it stops as if the process were killed.
  Outcome run_to_stop(Flow& flow, int nth);
  // Runs `flow` to its nth file operation (0: to its end) with the model of the disk
  // watching its drives (support/power_cut.h), and then cuts the power.
  Outcome run_to_cut(Flow& flow, int nth);

 private:
  bool watched_ = false;
  // Thousands of runs create and remove their files: in memory where the host has room.
  std::string root_;
};

// The text of a failure of an invariant, or empty.
using Finding = std::string;

class Flow {
 public:
  virtual ~Flow() = default;
  virtual std::string name() const = 0;
  // The drives it uses.
  virtual std::string drives() const = 0;
  // Puts the drives into the state before the flow.
  virtual void prepare(FlowTest& test) = 0;
  // What a process that starts the flow again does before it: the current folder.
  virtual void restart(FlowTest& test) = 0;
  // Runs the flow itself.
  virtual void start(FlowTest& test) = 0;
  // The caption ending of the success message: "(32)", "(9410)", "(9415)".
  virtual std::string success_number() const = 0;
  // The result of a run without faults as it must be; checked against the sources.
  virtual Finding check_result(FlowTest& test, const Tree& after) = 0;
  // What a run that did not succeed must leave: nothing lost, nothing touched outside
  // its folders, no master file beside an incomplete restore.
  virtual Finding check_remains(FlowTest& test, const Tree& before, const Tree& after) = 0;
  // What a loss of power right after the run's success must leave before any other run:
  // nothing to check where the next run of the flow makes it good, as the next setup run
  // makes an installation good.
  virtual Finding check_durable(FlowTest& test, const Tree& after) {
    (void)test;
    (void)after;
    return {};
  }
  // True when the fault is one the flow passes over on purpose; `reason` says why.
  virtual bool passed_over(const Fault& f, std::string& reason) const {
    (void)f;
    (void)reason;
    return false;
  }
  // Files of the result that such a passed-over fault may leave missing.
  virtual std::vector<std::string> may_be_missing(const Fault& f) const {
    (void)f;
    return {};
  }
  // The files of the result that a fault costs without stopping the flow: the run does
  // everything else, ends without its success message and names them in a plain message
  // box. Empty for a fault that stops the flow.
  virtual std::vector<std::string> named_at_end(const Fault& f) const {
    (void)f;
    return {};
  }
};

// The flows: the demo installation onto an empty drive D (with the restore of set 0),
// the installation over data of version 3.6 (with the conversion), a save, and a restore
// from a folder of two sets.
std::unique_ptr<Flow> demo_installation();
std::unique_ptr<Flow> installation_over_36();
std::unique_ptr<Flow> save();
std::unique_ptr<Flow> restore_from_two_sets();

// Whether the flow passes over the fault on purpose (with its reason), and which files of
// its result such a fault may leave missing or different.
bool passed_over(const Flow& a, const Fault& f, std::string& reason);
std::vector<std::string> may_be_missing(const Flow& a, const Fault& f);

// The codes an operation of this kind can really give; none for kinds the matrix leaves.
std::vector<int> possible_codes(FileOp op);
const char* kind_name(FileOp op);

}  // namespace robustness
