// Every operation of the tool that changes files for good, cut by a loss of power
// (support/power_cut.h) before each of its file operations and after its success, then
// made good by the run that the README names for it. Afterwards the test's folder holds
// the old state or the new one, byte for byte and with nothing else in it; the new one when
// the run had said it succeeded; and the line of the run that made it good says what it
// did: "completed" for the new state, "rolled back" for the old one, no line where it
// changed nothing.
//
// What the disk holds at a cut changes only with a force or with an open that empties a
// file, so cuts right after those (and before the first operation) meet every state a cut
// can leave; that is the sample these tests cut at. WX_POWER_CUT=all cuts before every
// operation (scripts/power-cut).
#include "support/power_cut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "medium/bundle_writer.h"
#include "medium/image_writer.h"
#include "medium/iso_image.h"
#include "platform/host/host_process.h"
#include "support/fault_host_files.h"
#include "support/medium_files.h"
#include "support/pe_program.h"
#include "support/tree.h"

namespace {

using fault_host_files::Op;

// The file operations at which a run is cut: their numbers as the fault wrapper counts them
// (from 1), and 0 for the cut after the run's success.
std::vector<int> cuts(const std::vector<fault_host_files::Operation>& ops) {
  const char* all = std::getenv("WX_POWER_CUT");
  const bool every = all && std::string(all) == "all";
  std::vector<int> at = {1};
  for (std::size_t i = 0; i + 1 < ops.size(); ++i) {
    const Op op = ops[i].op;
    if (every || op == Op::force || op == Op::force_folder || op == Op::open_write) {
      at.push_back(static_cast<int>(i) + 2);
    }
  }
  at.push_back(0);
  return at;
}

// One operation that changes files for good, and the next run of its kind, which makes good
// what a cut of it left and is then refused (by its input or by a fault where its own work
// begins), so that the folders afterwards are what the making good left.
struct Durable {
  std::string what;
  std::function<void()> arrange;  // the folders before the run: the old state
  std::function<medium::Outcome()> run;
  std::function<medium::Outcome()> next;  // nothing: there is nothing to make good
  std::string refused;                    // a part of the one problem the next run ends with
  // What of a file the comparison leaves out: of an image, the dates that make it differ
  // from run to run.
  std::function<void(support::Tree&)> alike = [](support::Tree&) {};
};

class PowerCut : public MediumFiles {
 protected:
  PowerCut() {
    fault_host_files::install();
    fault_host_files::forces_reach_the_disk(false);
  }
  ~PowerCut() override {
    power_cut::end();
    fault_host_files::uninstall();
  }

  support::Tree Everything(const Durable& d) const {
    support::Tree tree = support::snapshot(Host(""));
    d.alike(tree);
    return tree;
  }

  // What a line of a run that made good an interrupted one says it did.
  static std::string Says(const std::string& line) {
    for (const char* done : {" completed", " rolled back"}) {
      if (line.find(": interrupted ") != std::string::npos &&
          line.find(done) != std::string::npos) {
        return done;
      }
    }
    return "?";
  }

  // The next save, from other data, refused where it would begin to write its own set.
  medium::Outcome NextSave(std::optional<std::uint32_t> number) {
    fault_host_files::inject_fault(Op::open_write, "~wx-save.", 1, EIO);
    return SaveInto("sets", number, "daten2");
  }

  // Makes the folder the old state that `d` arranges, whatever a run left in it.
  void Arrange(const Durable& d) {
    for (const auto& e : fs::directory_iterator(Host(""))) fs::remove_all(e.path());
    MakeSource();
    fs::create_directories(Host("leer"));
    WriteData("daten2", 3);
    d.arrange();
  }

  struct States {
    const support::Tree &old_state, &new_state, &after_cut;
  };

  // What is wrong with the folder after a run cut at some point (whether it had succeeded
  // by then) and after the next one, or empty.
  std::string Judge(const Durable& d, const States& s, bool succeeded,
                    const std::optional<medium::Outcome>& next) const {
    std::vector<std::string> lines;
    if (next) {
      // A build that is refused says so once more.
      const bool refused =
          !next->problems.empty() && next->problems[0].text.find(d.refused) != std::string::npos &&
          std::all_of(next->problems.begin() + 1, next->problems.end(),
                      [](const medium::Problem& p) { return p.text == "no medium written"; });
      if (!refused) return "the next run says " + support::problem_text(*next);
      lines = next->done;
    }
    const support::Tree after = Everything(d);
    const bool is_old = after == s.old_state, is_new = after == s.new_state;
    if (!is_old && !is_new) {
      return "neither the old state nor the new one: " +
             testing::PrintToString(
                 support::differences(succeeded ? s.new_state : s.old_state, after, 6));
    }
    if (succeeded && !is_new) return "success reported, but the old state is left";
    if (lines.size() > 1) return "more than one line: " + testing::PrintToString(lines);
    if (lines.empty() && after != s.after_cut) {
      return "the next run changed the folders and said nothing";
    }
    if (!lines.empty() && Says(lines[0]) != (is_new ? " completed" : " rolled back")) {
      return "the next run says \"" + lines[0] + "\" and leaves the " + (is_new ? "new" : "old") +
             " state";
    }
    return {};
  }

  void Check(const Durable& d) {
    Arrange(d);
    const support::Tree old_state = Everything(d);
    fault_host_files::record_operations(true);
    const medium::Outcome clean = d.run();
    fault_host_files::record_operations(false);
    ASSERT_TRUE(clean.ok()) << d.what << ": " << support::problem_text(clean);
    const std::vector<fault_host_files::Operation> ops = fault_host_files::recorded_operations();
    const support::Tree new_state = Everything(d);
    ASSERT_NE(new_state, old_state) << d.what;
    int findings = 0;
    for (const int at : cuts(ops)) {
      Arrange(d);
      power_cut::begin({At("")});
      fault_host_files::stop_at_operation(at);
      const medium::Outcome cut_run = d.run();
      const bool succeeded = !fault_host_files::stopped() && cut_run.ok();
      fault_host_files::clear();
      power_cut::cut();
      const support::Tree after_cut = Everything(d);
      std::optional<medium::Outcome> next;
      if (d.next) next = d.next();
      fault_host_files::clear();
      const std::string finding = Judge(d, {old_state, new_state, after_cut}, succeeded, next);
      if (!finding.empty() && ++findings <= 8) {
        const std::string where = at == 0 ? std::string("after its success")
                                          : "before operation " + std::to_string(at) + " (" +
                                                ops[static_cast<std::size_t>(at) - 1].path + ")";
        ADD_FAILURE() << d.what << ", cut " << where << ": " << finding;
      }
    }
    EXPECT_EQ(findings, 0) << d.what;
    std::printf("%s: cut %zu times in %zu operations\n", d.what.c_str(), cuts(ops).size(),
                ops.size());
  }

  medium::Outcome SaveInto(const std::string& sets, std::optional<std::uint32_t> number,
                           const std::string& data = "daten") {
    return medium::save_set(
        {number, number ? fs::path() : At("zaehler/ss.dat"), At(data), At(sets)});
  }

  // The data files a save takes and a restore brings back, with more than a master record.
  void WriteData(const std::string& folder, int seed) {
    WriteDaten(folder, std::string(formats::kDatenVersion));
    for (const formats::Tdateiinfo& info : formats::datei_tabelle) {
      if (info.name != "ARBEIT.DAT" && info.name != "FISCH.DAT") continue;
      std::string bytes(std::size_t{info.satzlaenge} * (info.name == "FISCH.DAT" ? 3 : 300), '\0');
      for (std::size_t i = 0; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(seed + i % 7);
      Write(folder + "/" + std::string(info.name), bytes);
    }
  }

  void WriteCounter(std::uint16_t zaehler) {
    formats::Tsichstand stand;
    stand.zaehler = zaehler;
    std::array<std::uint8_t, formats::kSichstandGroesse> bytes;
    stand.encode(bytes);
    Write("zaehler/ss.dat", std::string(bytes.begin(), bytes.end()));
  }

  // Set 1 of other data in "sets", beside a file of the user's.
  void WriteOldSet() {
    WriteData("alte-daten", 5);
    ASSERT_TRUE(SaveInto("sets", 1, "alte-daten").ok());
    Write("sets/notiz.txt", "bleibt");
  }

  const std::string kRefused = "~wx-save.";
};

TEST_F(PowerCut, ASaveOverASet) {
  Check({"backup save over set 1",
         [&] {
           WriteData("daten", 1);
           WriteOldSet();
         },
         [&] { return SaveInto("sets", 1); }, [&] { return NextSave(7); }, kRefused});
}

TEST_F(PowerCut, ASaveIntoAnEmptyFolder) {
  Check({"backup save into an empty folder",
         [&] {
           WriteData("daten", 1);
           fs::create_directories(Host("sets"));
         },
         [&] { return SaveInto("sets", 1); }, [&] { return NextSave(7); }, kRefused});
}

// The counter names set 1, which is there from an earlier round; the next save with the
// counter must find it where a whole save would have left it.
TEST_F(PowerCut, ASaveWithTheCounter) {
  Check({"backup save --counter",
         [&] {
           WriteData("daten", 1);
           WriteOldSet();
           WriteCounter(0);
         },
         [&] { return SaveInto("sets", std::nullopt); }, [&] { return NextSave(std::nullopt); },
         kRefused});
}

TEST_F(PowerCut, ARestoreOverData) {
  Check({"backup restore over data",
         [&] {
           WriteData("daten", 1);
           ASSERT_TRUE(SaveInto("sets", 1).ok());
           WriteData("ziel", 8);
           Write("ziel/notiz.txt", "bleibt");
         },
         [&] {
           return medium::restore_set({At("sets"), 1, At("ziel")});
         },
         [&] {
           return medium::restore_set({At("sets"), 77, At("ziel")});
         },
         "TEI00077: no such set"});
}

TEST_F(PowerCut, ABuildOverAMedium) {
  Check({"medium build over a medium",
         [&] {
           Write("quelle/programm/lies.txt", "Eine ältere Fassung.\n");
           ASSERT_EQ(Build(), 0) << err_.str();
           Write("medium/notiz.txt", "bleibt");
           MakeSource();
         },
         [&] {
           return medium::build_medium({At("quelle"), std::nullopt, At("medium")});
         },
         [&] {
           return medium::build_medium({At("leer"), std::nullopt, At("medium")});
         },
         "archiv.lst: no such file"});
}

// A medium with its own setup.exe and launcher.exe, and an older file of the name the
// bundle or the image gets.
class PowerCutOutput : public PowerCut {
 protected:
  void Medium(const std::string& out) {
    ASSERT_EQ(Build(), 0) << err_.str();
    for (const char* name : {"medium/setup.exe", "medium/launcher.exe"}) {
      Write(name, support::pe_program());
    }
    Write(out, "an older file");
    Write("ausgabe/notiz.txt", "bleibt");
  }
};

TEST_F(PowerCutOutput, ABundle) {
  Check({"medium bundle", [&] { Medium("ausgabe/demo.exe"); },
         [&] {
           return medium::write_bundle({At("medium"), At("ausgabe/demo.exe")});
         },
         nullptr, ""});
}

TEST_F(PowerCutOutput, AnImage) {
  if (!platform::host::find_program(medium::kXorriso)) {
    GTEST_SKIP() << "xorriso is not installed (scripts/bootstrap installs it)";
  }
  Check({"medium iso", [&] { Medium("ausgabe/demo.iso"); },
         [&] {
           return medium::write_image({At("medium"), At("ausgabe/demo.iso")});
         },
         nullptr, "",
         [&](support::Tree& tree) {
           if (medium::is_iso_image(At("ausgabe/demo.iso"))) tree["ausgabe/demo.iso"] = "an image";
         }});
}

}  // namespace
