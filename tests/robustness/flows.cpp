#include "robustness/flows.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "backup/datensicher.h"
#include "common/programm.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "formats/byte_span.h"
#include "formats/medium.h"
#include "formats/set_check.h"
#include "formats/sicherung.h"
#include "formats/stamm.h"
#include "formats/umsetzung.h"
#include "installer/setupunit.h"
#include "medium/medium_build.h"
#include "medium/texts.h"
#include "platform/drives/files.h"
#include "platform/drives/files_posix.h"
#include "platform/process_virtual.h"
#include "support/outcome_text.h"
#include "support/power_cut.h"
#include "text/cp1252.h"
#include "ui/headless/headless.h"
#include "ui/headless/robot.h"

namespace robustness {

namespace fs = std::filesystem;
namespace robot = ui::robot;

namespace {

const std::string kSource = WX_SOURCE_DIR;

std::string read_host_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void write_host_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The demo medium, built once by the tool as a medium builder would. Never destroyed: the
// handler that removes it at the end of the process still needs its name.
const fs::path& demo_medium() {
  static const fs::path& folder = *new fs::path([] {
    char pattern[] = "/tmp/wx-demo-medium-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    const medium::MediumBuilt built = medium::build_medium(
        {kSource + "/data/demo", fs::path(kSource + "/data/texte.tsv"), root / "medium"});
    EXPECT_TRUE(built.ok()) << support::problem_text(built);
    std::atexit([] { fs::remove_all(demo_medium().parent_path()); });
    return root / "medium";
  }());
  return folder;
}

// The message text file compiled from the text source.
std::string message_texts() {
  const auto source =
      medium::parse_text_source(read_host_file(kSource + "/data/texte.tsv"), "texte.tsv");
  return medium::encode_text_file(source.records);
}

// The 24 data files of the demo's initial set, by name.
std::map<std::string, std::string> demo_data() {
  std::map<std::string, std::string> data;
  for (const auto& e : fs::directory_iterator(kSource + "/data/demo/daten")) {
    data[e.path().filename().string()] = read_host_file(e.path());
  }
  return data;
}

// The working files of the screen tables ("D/WWEIHERIXD/bbb1"): the program's end removes
// them, and the save and restore flows here end before it. The unpacker's own tests see
// that an installation leaves none.
bool screen_table_file(const std::string& key) {
  constexpr std::string_view kFolder = "/WWEIHERIXD/bbb";
  if (key.size() <= 1 + kFolder.size() || key.compare(1, kFolder.size(), kFolder) != 0) {
    return false;
  }
  const std::string rest = key.substr(1 + kFolder.size());
  return rest.find_first_not_of("0123456789") == std::string::npos;
}

bool below(const std::string& key, std::string_view folder) {
  return key.starts_with(folder) && (key.size() == folder.size() || key[folder.size()] == '/');
}

// The entries of an image outside the given folders ("D/WWEIHERIXD").
Tree outside(const Tree& a, const std::vector<std::string>& folder) {
  Tree rest;
  for (const auto& [k, v] : a) {
    bool within = false;
    for (const auto& o : folder) within = within || below(k, o);
    if (!within) rest.emplace(k, v);
  }
  return rest;
}

Tree inside(const Tree& a, std::string_view folder) {
  Tree within;
  for (const auto& [k, v] : a) {
    if (below(k, folder) && k != folder) within.emplace(k, v);
  }
  return within;
}

Finding compare(const char* what, const Tree& expected, const Tree& actual) {
  if (expected == actual) return {};
  std::string b = std::string(what) + ":";
  for (const auto& d : support::differences(expected, actual, 4)) b += " " + d + ";";
  return b;
}

// The answers of a user who takes every dialog's default; the setup's drive is D.
int* dialog_count = nullptr;
Outcome* current_run = nullptr;

void count_dialog() {
  if (dialog_count && ++*dialog_count > 200) {
    // A flow that asks the same again and again never ends for a user either.
    throw robot::Failure("more than 200 dialogs");
  }
}

// Only where a restore finds no set at all does the user give up instead (message 9910,
// the same question again and again otherwise).
void answer_with_defaults() {
  for (const char* window : {"infofrm", "fragefrm"}) {
    robot::always(window, [](ui::Form& f) {
      count_dialog();
      if (current_run) current_run->captions.push_back(f.caption());
      const bool kein_satz = f.name() == "infofrm" && f.caption().ends_with("(9910)");
      robot::press(f, kein_satz ? ui::keys::kEscape : ui::keys::kReturn);
    });
  }
  robot::always("btabfrm", [](ui::Form& f) {
    count_dialog();
    robot::press(f, ui::keys::kReturn);
  });
  robot::always("setupfrm", [](ui::Form& f) {
    robot::replace_text(f, "Edit1", "D");
    robot::click(f, "k_ok");
  });
  for (const char* window : {"setupzeiglwsfrm", "inputzeiglwsfrm"}) {
    robot::always(window, [](ui::Form& f) {
      count_dialog();
      robot::select(f, "RadioGroup1", 0);
      robot::click(f, "button_ok");
    });
  }
  robot::always("datensicherlwfrm", [](ui::Form& f) {
    count_dialog();
    robot::press(f, ui::keys::kEscape);
  });
}

// What a flow may change: the folders below, on their drives; everything else of the
// drives must stay as it was.
Finding only_in(const Tree& before, const Tree& after, const std::vector<std::string>& folder) {
  return compare("changed outside its folders", outside(before, folder), outside(after, folder));
}

std::string master_key(char letter) {
  return std::string(1, letter) + "/WWEIHERIXD/TEICH/STAMM.DAT";
}

// The data folder of drive `letter` as an image of its own ("NAME" -> bytes).
std::map<std::string, std::string> data_folder(const Tree& a, char letter) {
  std::map<std::string, std::string> d;
  const std::string folder = std::string(1, letter) + "/WWEIHERIXD/TEICH";
  for (const auto& [k, v] : inside(a, folder)) d[k.substr(folder.size() + 1)] = v;
  return d;
}

// A master data file only beside a complete restore.
Finding master_only_beside_complete(const Tree& after, char letter,
                                    const std::map<std::string, std::string>& set_files) {
  if (!after.contains(master_key(letter))) return {};
  const auto data = data_folder(after, letter);
  for (const auto& [name, bytes] : set_files) {
    const auto it = data.find(name);
    if (it == data.end() || it->second != bytes) {
      return "STAMM.DAT beside an incomplete restore (" + name + ")";
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------
// The installation from the demo medium, from M: onto D:.
class DemoInstallation : public Flow {
 public:
  std::string name() const override { return "installation"; }
  std::string drives() const override { return "CDM"; }
  void prepare(FlowTest& test) override {
    test.empty_drives(drives());
    test.copy_demo_medium(platform::posix::host_path("M:\\"));
    restart(test);
  }
  void restart(FlowTest&) override { ASSERT_TRUE(platform::change_directory("M:\\")); }
  void start(FlowTest&) override { weiherix::setup_ausfuehren(); }
  std::string success_number() const override { return "(32)"; }

  Finding check_result(FlowTest&, const Tree& a) override {
    Tree expected;
    // The archive's files, as the list of the demo names them.
    std::ifstream list(kSource + "/data/demo/archiv.lst");
    for (std::string line; std::getline(list, line);) {
      if (line.empty() || line[0] == '#') continue;
      const auto tab = line.find('\t');
      std::string target = "D" + line.substr(0, tab);
      std::replace(target.begin(), target.end(), '\\', '/');
      const std::string source = line.substr(tab + 1);
      expected[target] =
          source == "text.txt" ? message_texts() : read_host_file(kSource + "/data/demo/" + source);
    }
    for (const auto& e : fs::directory_iterator(kSource + "/data/demo/dokumente")) {
      if (e.path().extension() != ".pdf") continue;
      expected["D/WWEIHERIXD/" + e.path().filename().string()] = read_host_file(e.path());
    }
    for (const char* extension : {".W01", ".001"}) {
      const std::string set_file = "TEI00000" + std::string(extension);
      expected["C/WSICH-WEIHERIXD/" + set_file] = read_host_file(demo_medium() / set_file);
    }
    for (const auto& [name, bytes] : expected_data())
      expected["D/WWEIHERIXD/TEICH/" + name] = bytes;
    for (const auto& [k, v] : expected) {
      const auto it = a.find(k);
      if (it == a.end()) return k + " is missing";
      if (it->second != v) return k + " differs from its source";
    }
    return {};
  }

  Finding check_remains(FlowTest&, const Tree& before, const Tree& after) override {
    if (Finding b = only_in(before, after, {"D/WWEIHERIXD", "C/WSICH-WEIHERIXD"}); !b.empty()) {
      return b;
    }
    if (Finding b = check_data(before, after); !b.empty()) return b;
    return {};
  }

  // A document, on the medium or in the program folder, costs the run nothing but itself:
  // the data are restored all the same, and the run names it at its end.
  std::vector<std::string> named_at_end(const Fault& f) const override {
    for (const std::string& d : formats::dokumente()) {
      for (const std::string& pfad : {"M:\\" + d, "D:\\WWEIHERIXD\\" + d}) {
        if (cp1252::equal_ignoring_case(f.path, pfad))
          return {"D/WWEIHERIXD/" + cp1252::to_utf8(d)};
      }
    }
    return {};
  }

  bool passed_over(const Fault& f, std::string& reason) const override {
    if (f.path == "D:\\WWEIHERIXD\\ss.dat") {
      reason =
          "the set counter the restore makes when there is none: the restored data do "
          "not need it, and the next save makes it again";
      return true;
    }
    return false;
  }
  std::vector<std::string> may_be_missing(const Fault& f) const override {
    std::string reason;
    if (!passed_over(f, reason)) return {};
    const std::string name = f.path.substr(f.path.rfind('\\') + 1);
    return {"D/WWEIHERIXD/" + cp1252::to_utf8(name)};
  }

 protected:
  // The data folder after a complete run.
  virtual std::map<std::string, std::string> expected_data() const { return demo_data(); }
  // No master data file beside a half restore.
  virtual Finding check_data(const Tree&, const Tree& after) const {
    return master_only_beside_complete(after, 'D', demo_data());
  }
};

// The installation over data of version 3.6 on D:, which the setup converts.
class InstallationOver36 : public DemoInstallation {
 public:
  std::string name() const override { return "installation over 3.6"; }
  void prepare(FlowTest& test) override {
    DemoInstallation::prepare(test);
    const std::string pond_folder = platform::posix::host_path("D:\\") + "/WWEIHERIXD/TEICH";
    fs::create_directories(pond_folder);
    for (const auto& [name, bytes] : old_data()) write_host_file(pond_folder + "/" + name, bytes);
  }

 protected:
  // Pond records whose code bytes cover the ends of the range; the other bytes differ
  // from record to record.
  static constexpr std::uint8_t kCodes[] = {0, 1, 2, 3, 200, 255};
  static std::string ponds(bool converted) {
    std::string all;
    const std::string demo = demo_data().at("TEICHDAT.DAT");
    for (std::size_t k = 0; k < std::size(kCodes); ++k) {
      std::string record =
          demo.substr((k % 3) * formats::kTeichSatzLaenge, formats::kTeichSatzLaenge);
      record[1] = static_cast<char>('a' + k);
      const std::uint8_t code = kCodes[k];
      // Each code above 1 is lowered by one, once.
      record[0] = static_cast<char>(converted && code > 1 ? code - 1 : code);
      all += record;
    }
    return all;
  }
  static std::string master_record(std::string_view version) {
    std::string s = demo_data().at("STAMM.DAT");
    s[formats::StammSatz::kVersion] = static_cast<char>(version.size());
    s.replace(formats::StammSatz::kVersion + 1, version.size(), version);
    return s;
  }
  static std::map<std::string, std::string> old_data() {
    auto d = demo_data();
    d["STAMM.DAT"] = master_record("3.6");
    d["TEICHDAT.DAT"] = ponds(false);
    return d;
  }
  bool passed_over(const Fault& f, std::string& reason) const override {
    if (f.op == FileOp::remove && f.path.ends_with("\\teichdat.umj")) {
      reason =
          "the journal of a finished conversion that cannot be removed: the data are "
          "complete, and the next start removes it";
      return true;
    }
    return DemoInstallation::passed_over(f, reason);
  }
  std::vector<std::string> may_be_missing(const Fault& f) const override {
    if (f.op == FileOp::remove && f.path.ends_with("\\teichdat.umj")) {
      return {"D/WWEIHERIXD/TEICH/teichdat.umj"};
    }
    return DemoInstallation::may_be_missing(f);
  }
  // Over data that are there, the initial set is not needed: one that cannot be placed
  // costs nothing but the set, and the data are converted all the same.
  std::vector<std::string> named_at_end(const Fault& f) const override {
    const std::string name = formats::satz_name(0);
    if (f.path.starts_with("M:\\" + name) ||
        f.path.starts_with("C:" + std::string(formats::sich_ordner) + "\\" + name)) {
      return {"C/WSICH-WEIHERIXD/" + name + ".W01", "C/WSICH-WEIHERIXD/" + name + ".001"};
    }
    return DemoInstallation::named_at_end(f);
  }

 protected:
  std::map<std::string, std::string> expected_data() const override {
    auto d = demo_data();
    d["STAMM.DAT"] = master_record("3.7");
    d["TEICHDAT.DAT"] = ponds(true);
    return d;
  }
  // The data converted, whatever comes; a journal whose removal the cut took back is
  // removed by the next run without converting again.
  Finding check_durable(FlowTest&, const Tree& after) override {
    auto data = data_folder(after, 'D');
    data.erase("teichdat.umj");
    return data == expected_data() ? Finding() : "the converted data are not there";
  }
  // Nothing of the data lost; the files the conversion does not touch unchanged. Whether
  // the ponds are lowered exactly once shows the run after it.
  Finding check_data(const Tree& before, const Tree& after) const override {
    const auto old_files = data_folder(before, 'D');
    const auto new_files = data_folder(after, 'D');
    for (const auto& [name, bytes] : old_files) {
      const auto it = new_files.find(name);
      if (it == new_files.end()) return "data file lost: " + name;
      if (name != "TEICHDAT.DAT" && name != "STAMM.DAT" && it->second != bytes) {
        return "data file changed: " + name;
      }
    }
    return {};
  }
};

// ---------------------------------------------------------------------------------------
// A save of the data on C: to drive D:.
class Save : public Flow {
 public:
  std::string name() const override { return "save"; }
  std::string drives() const override { return "CD"; }
  void prepare(FlowTest& test) override {
    test.empty_drives(drives());
    test.start_on('C');
    write_data(demo_data());
  }
  void restart(FlowTest&) override {
    ASSERT_TRUE(platform::change_directory("C:\\"));
    weiherix::oeffnungsmodus = 0;
    weiherix::programm_start(weiherix::leer_proc);
  }
  void start(FlowTest&) override { weiherix::datensicherung(2300, true, false, 'D'); }
  std::string success_number() const override { return "(9410)"; }

  Finding check_result(FlowTest&, const Tree& a) override {
    if (Finding b = check_set(a, "TEI00001", demo_data()); !b.empty()) return b;
    const auto it = a.find("C/WWEIHERIXD/ss.dat");
    if (it == a.end() || it->second.size() != formats::kSichstandGroesse) return "no ss.dat";
    const auto counter =
        formats::Tsichstand::decode(support::satz_bytes<formats::kSichstandGroesse>(it->second));
    if (counter.zaehler != 1) return "the counter is " + std::to_string(counter.zaehler);
    return {};
  }

  Finding check_remains(FlowTest&, const Tree& before, const Tree& after) override {
    if (Finding b = only_in(before, after, {"D/WSICH-WEIHERIXD", "C/WWEIHERIXD/ss.dat"});
        !b.empty()) {
      return b;
    }
    for (const auto& [k, v] : inside(after, "D/WSICH-WEIHERIXD")) {
      if (!before.contains(k)) return "a part of the failed set is left: " + k;
    }
    return {};
  }

 protected:
  static void write_data(const std::map<std::string, std::string>& data) {
    const std::string pond_folder = platform::posix::host_path("C:\\") + "/WWEIHERIXD/TEICH";
    fs::create_directories(pond_folder);
    for (const auto& [name, bytes] : data) write_host_file(pond_folder + "/" + name, bytes);
  }

  // The set `set_name` on D: decodes to the data files `source`.
  static Finding check_set(const Tree& a, const std::string& set_name,
                           const std::map<std::string, std::string>& source) {
    const auto header = a.find("D/WSICH-WEIHERIXD/" + set_name + ".W01");
    const auto data = a.find("D/WSICH-WEIHERIXD/" + set_name + ".001");
    if (header == a.end() || data == a.end()) return "set " + set_name + " is missing";
    struct Collector : formats::SetReceiver {
      std::map<std::string, std::string> files;
      std::string* current = nullptr;
      bool begin_file(const formats::Tsichdatei& e) override {
        const std::string path(e.pfad.view());
        current = &files[path.substr(path.rfind('\\') + 1)];
        return true;
      }
      bool record(std::span<const std::uint8_t> s) override {
        current->append(s.begin(), s.end());
        return true;
      }
      bool end_file() override { return true; }
    } collector;
    std::size_t consumed = 0;
    const std::string& bytes = data->second;
    const auto blocks = [&](std::span<std::uint8_t, formats::block_groesse> block) {
      if (consumed + block.size() > bytes.size()) return false;
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(consumed), block.size(),
                  block.begin());
      consumed += block.size();
      return true;
    };
    const auto check =
        formats::check_set(formats::as_bytes(header->second), bytes.size(), blocks, &collector);
    if (!check.ok()) return "set " + set_name + " does not decode";
    if (collector.files != source) return "set " + set_name + " does not decode to its source";
    return {};
  }
};

// A restore from D:, whose backup folder holds two sets; the newer is proposed and taken.
class RestoreFromTwoSets : public Save {
 public:
  std::string name() const override { return "restore"; }
  void prepare(FlowTest& test) override {
    Save::prepare(test);
    answer_with_defaults();
    write_data(variant(1));
    weiherix::datensicherung(2300, true, false, 'D');
    write_data(variant(2));
    weiherix::datensicherung(2300, true, false, 'D');
    // Set 1 is the older one.
    const auto old_files = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const char* extension : {".W01", ".001"}) {
      fs::last_write_time(
          platform::posix::host_path(std::string("D:\\WSICH-WEIHERIXD\\TEI00001") + extension),
          old_files);
    }
    // What the user has now, and what the restore replaces.
    write_data(variant(3));
    ui::robot::reset();
  }
  void start(FlowTest&) override { weiherix::datensicherung(2300, false, false, 'D'); }
  std::string success_number() const override { return "(9415)"; }

  Finding check_result(FlowTest&, const Tree& a) override {
    if (Finding b = check_set(a, "TEI00002", variant(2)); !b.empty()) return b;
    if (data_folder(a, 'C') != variant(2)) return "the data folder is not set 2";
    return {};
  }

  Finding check_remains(FlowTest&, const Tree& before, const Tree& after) override {
    if (Finding b = only_in(before, after, {"C/WWEIHERIXD/TEICH", "C/WWEIHERIXD/ss.dat"});
        !b.empty()) {
      return b;
    }
    // The user's data untouched (the restore never began), or the set complete.
    if (data_folder(after, 'C') == data_folder(before, 'C')) return {};
    return master_only_beside_complete(after, 'C', variant(2));
  }

  // Nothing repeats a restore the user has been told is done.
  Finding check_durable(FlowTest&, const Tree& after) override {
    return data_folder(after, 'C') == variant(2) ? Finding() : "the restored data are not there";
  }

  bool passed_over(const Fault& f, std::string& reason) const override {
    if (f.path == "C:\\WWEIHERIXD\\ss.dat" && (f.op == FileOp::open || f.op == FileOp::read)) {
      reason = "a set counter that cannot be read is made anew once message 9407 has asked";
      return true;
    }
    return false;
  }
  std::vector<std::string> may_be_missing(const Fault& f) const override {
    std::string reason;
    if (passed_over(f, reason)) return {"C/WWEIHERIXD/ss.dat"};
    return {};
  }

 private:
  // The data files in three states: every variant changes the fish and the ponds.
  static std::map<std::string, std::string> variant(int n) {
    auto d = demo_data();
    std::string& fish = d.at("FISCH.DAT");
    for (std::size_t i = 1; i < fish.size(); i += 7) fish[i] = static_cast<char>('0' + n);
    std::string& ponds = d.at("TEICHDAT.DAT");
    ponds[5] = static_cast<char>('A' + n);
    ponds += std::string(formats::kTeichSatzLaenge * static_cast<std::size_t>(n - 1), 'p');
    return d;
  }
};

}  // namespace

std::unique_ptr<Flow> demo_installation() { return std::make_unique<DemoInstallation>(); }
std::unique_ptr<Flow> installation_over_36() { return std::make_unique<InstallationOver36>(); }
std::unique_ptr<Flow> save() { return std::make_unique<Save>(); }
std::unique_ptr<Flow> restore_from_two_sets() { return std::make_unique<RestoreFromTwoSets>(); }

void FlowTest::SetUp() {
  SystemTest::SetUp();
  char pattern[] = "/dev/shm/wx-robust-XXXXXX";
  char fallback[] = "/tmp/wx-robust-XXXXXX";
  const char* w = fs::is_directory("/dev/shm") ? ::mkdtemp(pattern) : nullptr;
  if (!w) w = ::mkdtemp(fallback);
  ASSERT_NE(w, nullptr);
  root_ = w;
}

void FlowTest::TearDown() {
  SystemTest::TearDown();
  if (!root_.empty()) fs::remove_all(root_);
}

std::string FlowTest::map_drive(char letter) {
  const std::string host = root_ + "/" + std::string(1, letter);
  fs::create_directories(host);
  platform::posix::map_drive(letter, host);
  return host;
}

void FlowTest::empty_drives(const std::string& letters) {
  for (char letter : letters) fs::remove_all(map_drive(letter));
  for (char letter : letters) map_drive(letter);
}

void FlowTest::new_process(const std::string& letters) {
  support::reset_all();
  for (char letter : letters) map_drive(letter);
}

Tree FlowTest::snapshot(const std::string& letters) {
  Tree tree;
  for (char letter : letters) {
    support::add_tree(tree, platform::posix::host_path(std::string(1, letter) + ":\\"),
                      std::string(1, letter) + "/");
  }
  std::erase_if(tree, [](const auto& entry) { return screen_table_file(entry.first); });
  return tree;
}

void FlowTest::copy_demo_medium(const std::string& host_folder) {
  fs::copy(demo_medium(), host_folder, fs::copy_options::recursive);
}

Outcome FlowTest::run_flow(Flow& flow, const std::optional<Fault>& fault, bool record,
                           int stop_at) {
  support::reset_all();
  Outcome outcome;
  int dialogs = 0;
  dialog_count = &dialogs;
  current_run = nullptr;
  flow.prepare(*this);
  ui::headless::reset();
  answer_with_defaults();
  current_run = &outcome;
  dialogs = 0;
  if (watched_) {
    std::vector<fs::path> folders;
    for (char letter : flow.drives()) {
      folders.push_back(platform::posix::host_path(std::string(1, letter) + ":\\"));
    }
    power_cut::begin(folders);
  }
  if (fault) fault_drives::inject_fault(fault->op, fault->path, fault->nth, fault->code);
  if (record) fault_drives::record_operations(true);
  fault_drives::stop_at_operation(stop_at);
  try {
    flow.start(*this);
  } catch (const platform::virtual_process::ProcessEnded&) {
  } catch (const fault_drives::Stopped&) {
    outcome.stopped = true;
  } catch (const robot::Failure& f) {
    outcome.robot_failure = f.what();
  }
  current_run = nullptr;
  dialog_count = nullptr;
  fault_drives::stop_at_operation(0);
  fault_drives::clear_faults();
  for (const auto& b : ui::headless::message_boxes()) outcome.boxes.push_back(b.text);
  for (const auto& t : outcome.captions) {
    if (t.ends_with(flow.success_number())) outcome.succeeded = true;
  }
  // The message text file stays open for lookups while the program runs; the end of
  // the process closes it. Every other file must be closed when the run is over.
  // A fatal I/O error ends the process at once (its master record notes it), and the
  // system closes what it held.
  const bool fatal = weiherix::stamm_satz.fehler_art() == 2;
  for (const auto& host_file : fault_drives::open_host_files()) {
    if (!fatal && !host_file.ends_with("/WWEIHERIXD/TDB/text.txt"))
      outcome.left_open.push_back(host_file);
  }
  return outcome;
}

Outcome FlowTest::run_to_stop(Flow& flow, int nth) {
  return run_flow(flow, std::nullopt, false, nth);
}

Outcome FlowTest::run_to_cut(Flow& flow, int nth) {
  watched_ = true;
  const Outcome outcome = run_flow(flow, std::nullopt, false, nth);
  watched_ = false;
  power_cut::cut();
  return outcome;
}

bool passed_over(const Flow& a, const Fault& f, std::string& reason) {
  // "X:\xxx", "X:\xxx1", ...: the empty file by which a drive is tried for writing.
  const auto name = f.path.substr(f.path.find('\\') + 1);
  if (f.op == FileOp::remove && name.starts_with("xxx") && name.find('\\') == std::string::npos) {
    reason = "the drive probe's own empty test file, when its removal fails";
    return true;
  }
  return a.passed_over(f, reason);
}

std::vector<std::string> may_be_missing(const Flow& a, const Fault& f) {
  std::string reason;
  if (!passed_over(a, f, reason)) return {};
  auto names = a.may_be_missing(f);
  if (f.op == FileOp::remove && f.path.size() > 3 && f.path.substr(1, 5) == ":\\xxx") {
    names.push_back(std::string(1, f.path[0]) + "/" + f.path.substr(3));
  }
  return names;
}

std::vector<int> possible_codes(FileOp op) {
  switch (op) {
    case FileOp::open:
      return {2, 3, 5, 32};
    case FileOp::create:
      return {3, 5, 19, 21};
    case FileOp::read:
      return {100, 21};
    case FileOp::write:
      return {101, 19, 21};
    case FileOp::close:
    case FileOp::rename:
    case FileOp::remove:
      return {5, 32};
    default:
      return {};
  }
}

const char* kind_name(FileOp op) {
  switch (op) {
    case FileOp::open:
      return "open";
    case FileOp::create:
      return "create";
    case FileOp::read:
      return "read";
    case FileOp::write:
      return "write";
    case FileOp::seek:
      return "seek";
    case FileOp::close:
      return "close";
    case FileOp::search:
      return "search";
    case FileOp::change_dir:
      return "change_dir";
    case FileOp::create_folder:
      return "create_folder";
    case FileOp::remove:
      return "remove";
    case FileOp::exists:
      return "exists";
    case FileOp::free_bytes:
      return "free_bytes";
    case FileOp::current_dir:
      return "current_dir";
    case FileOp::rename:
      return "rename";
    case FileOp::flush:
      return "flush";
    case FileOp::flush_folder:
      return "flush_folder";
  }
  return "?";
}

}  // namespace robustness
