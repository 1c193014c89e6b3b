// Every file operation of the setup's flows failed in turn, with every code it can give,
// and every flow stopped at each of its file operations and run again. The runs are
// judged by what must hold whatever went wrong, not by the words of a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "robustness/flows.h"
#include "text/cp1252.h"

namespace robustness {
namespace {

// Under the sanitizers every run costs several times as much: there the matrix and the
// interruptions take every sixth operation (all of them in the plain build).
// WX_ROBUSTNESS_EVERY=N takes every Nth instead, WX_ROBUSTNESS_EVERY=1 all of them.
int stride() {
  if (const char* n = std::getenv("WX_ROBUSTNESS_EVERY"); n && std::atoi(n) > 0) {
    return std::atoi(n);
  }
#if defined(__SANITIZE_ADDRESS__)
  return 6;
#else
  return 1;
#endif
}

// How often an operation of the kind of the one at position `upto` of the recording, on
// a path containing its path, came before and at that position: the count by which a
// fault finds it again.
int nth_of_kind(const std::vector<fault_drives::Operation>& ops, std::size_t upto) {
  int n = 0;
  for (std::size_t j = 0; j <= upto; ++j) {
    if (ops[j].op != ops[upto].op) continue;
    std::string p = ops[j].path;
    std::string g = ops[upto].path;
    for (char& c : p) c = cp1252::upper(c);
    for (char& c : g) c = cp1252::upper(c);
    if (p.find(g) != std::string::npos) ++n;
  }
  return n;
}

// "C/xxx", "D/xxx1": the drive probe's test file in the root of a drive.
bool probe_file(const std::string& k) {
  return k.size() >= 5 && k[1] == '/' && k.compare(2, 3, "xxx") == 0 &&
         k.find('/', 2) == std::string::npos;
}

std::string description(const Fault& f) {
  return std::string(kind_name(f.op)) + " #" + std::to_string(f.nth) + " of " +
         cp1252::to_utf8(f.path) + " failing with " + std::to_string(f.code);
}

class Robustness : public FlowTest {
 protected:
  // Runs the flow once without faults: its operations, its result, the drives before.
  struct BaseRun {
    std::vector<fault_drives::Operation> ops;
    Tree before;
    Tree result;
  };
  BaseRun base_run(Flow& a) {
    BaseRun g;
    support::reset_all();
    a.prepare(*this);
    g.before = snapshot(a.drives());
    const Outcome outcome = run_flow(a, std::nullopt, true);
    g.ops = fault_drives::recorded_operations();
    fault_drives::record_operations(false);
    g.result = snapshot(a.drives());
    EXPECT_TRUE(outcome.succeeded) << a.name() << ": " << testing::PrintToString(outcome.captions)
                                   << testing::PrintToString(outcome.boxes);
    EXPECT_EQ(a.check_result(*this, g.result), "") << a.name();
    EXPECT_TRUE(outcome.left_open.empty())
        << a.name() << ": " << testing::PrintToString(outcome.left_open);
    return g;
  }

  // After a run that did not succeed, a new start of the flow without faults completes
  // it: nothing was left behind that stands in its way or damages the data.
  Finding rerun(Flow& a, const Tree& expected, bool probe_stays = false) {
    new_process(a.drives());
    a.restart(*this);
    Outcome second;
    {
      // The second run starts on the drives as they are.
      struct Resumed : Flow {
        Flow& a;
        explicit Resumed(Flow& x) : a(x) {}
        std::string name() const override { return a.name(); }
        std::string drives() const override { return a.drives(); }
        void prepare(FlowTest& test) override {
          for (char letter : a.drives()) test.map_drive(letter);
          a.restart(test);
        }
        void restart(FlowTest& test) override { a.restart(test); }
        void start(FlowTest& test) override { a.start(test); }
        std::string success_number() const override { return a.success_number(); }
        Finding check_result(FlowTest& test, const Tree& n) override {
          return a.check_result(test, n);
        }
        Finding check_remains(FlowTest& test, const Tree& v, const Tree& n) override {
          return a.check_remains(test, v, n);
        }
      } resumed(a);
      second = run_flow(resumed, std::nullopt, false);
    }
    if (!second.robot_failure.empty()) return "the next run hangs: " + second.robot_failure;
    if (!second.succeeded) {
      return "the next run does not succeed: " + testing::PrintToString(second.captions) +
             testing::PrintToString(second.boxes);
    }
    Tree after_rerun = snapshot(a.drives());
    // A run killed between making and removing the drive probe's test file leaves it; the
    // next run cannot tell it from a file of the user's of that name, so it keeps it and
    // tries with another name.
    if (probe_stays) std::erase_if(after_rerun, [](const auto& e) { return probe_file(e.first); });
    if (after_rerun != expected) {
      return "the next run leaves another result: " +
             testing::PrintToString(support::differences(expected, after_rerun, 8));
    }
    return {};
  }

  // A fault that costs only the files `lost`: everything else of the result is there, and a
  // plain message box names the file the fault hit.
  static Finding complete_but(const Tree& result, const Tree& after, const Fault& f,
                              const std::vector<std::string>& lost, const Outcome& outcome) {
    const std::string name = f.path.substr(f.path.rfind('\\') + 1);
    if (std::none_of(outcome.boxes.begin(), outcome.boxes.end(),
                     [&](const std::string& b) { return b.find(name) != std::string::npos; })) {
      return "no message names " + cp1252::to_utf8(name);
    }
    return same_but(result, after, lost, "the rest of the result differs");
  }

  // `what` and the differences when the drives after a run are not the result, the files
  // `aside` left out of the comparison.
  static Finding same_but(const Tree& result, const Tree& after,
                          const std::vector<std::string>& aside, const std::string& what) {
    Tree expected = result;
    Tree actual = after;
    for (const auto& k : aside) {
      expected.erase(k);
      actual.erase(k);
    }
    if (actual == expected) return {};
    return what + ": " + testing::PrintToString(support::differences(expected, actual, 8));
  }

  // The invariants after one run with a fault; empty when they hold.
  Finding check(Flow& a, const BaseRun& g, const Fault& f, const Outcome& outcome,
                bool with_rerun) {
    if (!outcome.robot_failure.empty()) return "no way on for the user: " + outcome.robot_failure;
    if (!outcome.left_open.empty())
      return "files left open: " + testing::PrintToString(outcome.left_open);
    const Tree after = snapshot(a.drives());
    if (outcome.succeeded) {
      return same_but(g.result, after, may_be_missing(a, f),
                      "success reported, but the result differs");
    }
    if (outcome.captions.empty() && outcome.boxes.empty()) return "failed without a message";
    if (const auto lost = a.named_at_end(f); !lost.empty()) {
      if (Finding b = complete_but(g.result, after, f, lost, outcome); !b.empty()) return b;
    }
    if (Finding b = a.check_remains(*this, g.before, after); !b.empty()) return b;
    if (with_rerun) return rerun(a, g.result);
    return {};
  }

  void matrix(Flow& a, bool with_rerun) {
    const BaseRun g = base_run(a);
    ASSERT_FALSE(g.ops.empty());
    std::map<std::string, std::set<int>> codes;
    std::map<std::string, int> passed_over;
    int operations = 0, runs = 0, findings = 0, named = 0;
    for (std::size_t i = 0; i < g.ops.size(); i += static_cast<std::size_t>(stride())) {
      const auto& op = g.ops[i];
      const auto possible = possible_codes(op.op);
      if (possible.empty()) continue;
      ++operations;
      for (int code : possible) {
        const Fault f{op.op, op.path, nth_of_kind(g.ops, i), code};
        codes[kind_name(op.op)].insert(code);
        ++runs;
        const Outcome outcome = run_flow(a, f, false);
        std::string reason;
        if (robustness::passed_over(a, f, reason)) ++passed_over[reason];
        if (!a.named_at_end(f).empty()) ++named;
        const Finding b = check(a, g, f, outcome, with_rerun);
        if (!b.empty() && ++findings <= 12) {
          ADD_FAILURE() << a.name() << ", " << description(f) << ": " << b;
        }
      }
    }
    EXPECT_EQ(findings, 0) << a.name() << ": runs that broke an invariant";
    std::string line = a.name() + ": " + std::to_string(operations) + " of " +
                       std::to_string(g.ops.size()) + " operations" +
                       (stride() > 1 ? " (every " + std::to_string(stride()) + "th)" : "") +
                       " failed in " + std::to_string(runs) + " runs; codes";
    for (const auto& [kind, c] : codes) {
      line += " " + kind + ":";
      for (int x : c) line += " " + std::to_string(x);
      line += ";";
    }
    for (const auto& [reason, n] : passed_over) {
      line += " passed over " + std::to_string(n) + "x (" + reason + ");";
    }
    if (named > 0) line += " named at the end " + std::to_string(named) + "x;";
    std::printf("%s\n", line.c_str());
  }

  // Stops the flow at each of its file operations, then runs it again on the same drives.
  void interruptions(Flow& a) {
    const BaseRun g = base_run(a);
    ASSERT_FALSE(g.ops.empty());
    int findings = 0, stops = 0;
    for (int n = 1; n <= static_cast<int>(g.ops.size()); n += stride()) {
      ++stops;
      const Outcome first = run_to_stop(a, n);
      Finding b;
      if (!first.robot_failure.empty()) {
        b = "no way on for the user: " + first.robot_failure;
      } else if (!first.stopped) {
        b = "the run did not reach its stop";
      } else {
        b = rerun(a, g.result, true);
      }
      if (!b.empty() && ++findings <= 12) {
        const auto& op = g.ops[static_cast<std::size_t>(n - 1)];
        ADD_FAILURE() << a.name() << ", stopped at operation " << n << " (" << kind_name(op.op)
                      << " " << cp1252::to_utf8(op.path) << "): " << b;
      }
    }
    EXPECT_EQ(findings, 0) << a.name();
    std::printf("%s: stopped at %d of %zu operations, each run again to completion\n",
                a.name().c_str(), stops, g.ops.size());
  }

  // Cuts the power in the flow right after each of its file operations that changes what
  // the disk holds (support/power_cut.h), before its first and after its success; with
  // WX_POWER_CUT=all before every one of them. The drives then hold what a run that did
  // not succeed may leave, or what a success must leave, and the next run on the same
  // drives completes the flow.
  void power_cuts(Flow& a) {
    const BaseRun g = base_run(a);
    ASSERT_FALSE(g.ops.empty());
    const char* all = std::getenv("WX_POWER_CUT");
    const bool every = all && std::string(all) == "all";
    std::vector<int> cuts = {1};
    for (std::size_t i = 0; i + 1 < g.ops.size(); ++i) {
      const FileOp op = g.ops[i].op;
      if (every || op == FileOp::create || op == FileOp::flush || op == FileOp::flush_folder ||
          op == FileOp::rename) {
        cuts.push_back(static_cast<int>(i) + 2);
      }
    }
    cuts.push_back(0);
    int findings = 0;
    for (const int n : cuts) {
      const Outcome first = run_to_cut(a, n);
      const Tree after = snapshot(a.drives());
      Finding b;
      if (!first.robot_failure.empty()) {
        b = "no way on for the user: " + first.robot_failure;
      } else if (n > 0 && !first.stopped) {
        b = "the run did not reach its cut";
      } else if (n == 0 && !first.succeeded) {
        b = "the run did not succeed";
      } else if (n == 0) {
        b = a.check_durable(*this, after);
      } else {
        b = a.check_remains(*this, g.before, after);
      }
      if (b.empty()) b = rerun(a, g.result, true);
      if (!b.empty() && ++findings <= 12) {
        const std::string where =
            n == 0 ? std::string("after its success")
                   : "before operation " + std::to_string(n) + " (" +
                         kind_name(g.ops[static_cast<std::size_t>(n - 1)].op) + " " +
                         cp1252::to_utf8(g.ops[static_cast<std::size_t>(n - 1)].path) + ")";
        ADD_FAILURE() << a.name() << ", cut " << where << ": " << b;
      }
    }
    EXPECT_EQ(findings, 0) << a.name();
    std::printf("%s: the power cut %zu times in %zu operations, each run again to completion\n",
                a.name().c_str(), cuts.size(), g.ops.size());
  }
};

TEST_F(Robustness, EveryOperationOfTheInstallationFails) { matrix(*demo_installation(), true); }

TEST_F(Robustness, EveryOperationOfTheInstallationOver36Fails) {
  matrix(*installation_over_36(), true);
}

TEST_F(Robustness, EveryOperationOfASaveFails) { matrix(*save(), false); }

TEST_F(Robustness, EveryOperationOfARestoreFails) { matrix(*restore_from_two_sets(), true); }

TEST_F(Robustness, AnInstallationInterruptedAnywhereCompletesOnTheNextRun) {
  interruptions(*demo_installation());
}

TEST_F(Robustness, AConversionInterruptedAnywhereCompletesOnTheNextRun) {
  interruptions(*installation_over_36());
}

TEST_F(Robustness, ARestoreInterruptedAnywhereCompletesOnTheNextRun) {
  interruptions(*restore_from_two_sets());
}

TEST_F(Robustness, AnInstallationSurvivesAPowerCutAnywhere) { power_cuts(*demo_installation()); }

TEST_F(Robustness, AConversionSurvivesAPowerCutAnywhere) { power_cuts(*installation_over_36()); }

TEST_F(Robustness, ARestoreSurvivesAPowerCutAnywhere) { power_cuts(*restore_from_two_sets()); }

}  // namespace
}  // namespace robustness
