// Every file operation of a weiherix-medium run failed in turn. Each flow runs once with
// the fault library preloaded (fault_interposer.cpp), which records its operations on the
// run's folder; then it runs again for every recorded operation and every error that
// operation can really give, with just that one operation failing. After each run:
//   - the tool ended by itself (no crash, no hang) with exit 0 or 1, and 1 with a message;
//   - exit 0 only with the complete, correct result: the folder equals the one of the
//     run without faults, and the result checks out with the tool's own verify;
//   - exit 1 leaves the whole run folder (inputs, DATADIR, OUTDIR, TARGET) as before;
//   - nothing was changed outside the run folder, and every file was closed at the end.
// The errors stand for the Windows codes the setup knows: 2 ENOENT, 3 ENOTDIR, 5 EACCES,
// 32 EBUSY, 19 EROFS, 21 EIO, 100 a short read, 101 a short write or ENOSPC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/medium.h"
#include "platform/host/host_files.h"
#include "support/pe_program.h"
#include "support/tool_process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The errors an operation of each kind can give, as errno values, with the Windows code
// each stands for; "short" is a short read or write.
struct Fault {
  std::string code;  // WX_FAULT_CODE
  std::string windows;
};
const std::map<std::string, std::vector<Fault>> kFaults = {
    {"open",
     {{std::to_string(ENOENT), "2"},
      {std::to_string(ENOTDIR), "3"},
      {std::to_string(EACCES), "5"},
      {std::to_string(EBUSY), "32"}}},
    {"create",
     {{std::to_string(ENOTDIR), "3"},
      {std::to_string(EACCES), "5"},
      {std::to_string(EROFS), "19"},
      {std::to_string(EIO), "21"},
      {std::to_string(ENOSPC), "101"}}},
    {"read", {{"short", "100"}, {std::to_string(EIO), "21"}}},
    {"write", {{"short", "101"}, {std::to_string(ENOSPC), "101"}, {std::to_string(EIO), "21"}}},
    // A close reports what a delayed write could not do; the file is closed all the same.
    {"close", {{std::to_string(EIO), "21"}, {std::to_string(ENOSPC), "101"}}},
    {"rename", {{std::to_string(EACCES), "5"}, {std::to_string(EBUSY), "32"}}},
    {"delete", {{std::to_string(EACCES), "5"}, {std::to_string(EBUSY), "32"}}},
};

struct Operation {
  long number = 0;
  std::string kind, path;
};

struct Outcome {
  int exit_code = -1;  // -1: killed by a signal, -2: did not end in time
  int signal = 0;      // the signal that ended it
  std::string out, err;
  std::vector<Operation> operations;
  std::vector<std::string> outside, open_at_exit;
};

fs::path Scratch() {
  static const fs::path dir =
      fs::temp_directory_path() / ("wx_fault_matrix_" + std::to_string(getpid()));
  return dir;
}

// Runs the tool with the fault library, `at` failing with `code` (at 0: none), killed
// before operation `kill_at` (0: never) by `kill_signal`.
Outcome RunTool(const std::vector<std::string>& args, const fs::path& root, long at,
                const std::string& code, long kill_at = 0, int kill_signal = SIGKILL) {
  const fs::path log = Scratch() / "log", out = Scratch() / "stdout", err = Scratch() / "stderr";
  fs::remove(log);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!entry.starts_with("LD_PRELOAD=") && !entry.starts_with("WX_FAULT_")) {
      env_strings.push_back(entry);
    }
  }
  env_strings.push_back(std::string("LD_PRELOAD=") + WX_FAULT_LIBRARY);
  env_strings.push_back("WX_FAULT_ROOT=" + root.string());
  env_strings.push_back("WX_FAULT_LOG=" + log.string());
  env_strings.push_back("WX_FAULT_AT=" + std::to_string(at));
  env_strings.push_back("WX_FAULT_CODE=" + code);
  env_strings.push_back("WX_FAULT_KILL_AT=" + std::to_string(kill_at));
  env_strings.push_back("WX_FAULT_KILL_SIGNAL=" + std::to_string(kill_signal));
  std::vector<char*> envp, argv;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings = {WX_MEDIUM_EXE};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  for (std::string& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  Outcome outcome;
  const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return outcome;
  }
  // Waits for the end of the process with a generous bound: a run takes milliseconds; one
  // that is still going after a minute hangs.
  const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  pollfd ended{process, POLLIN, 0};
  const bool in_time = process < 0 || poll(&ended, 1, 60'000) == 1;
  if (process >= 0) close(process);
  if (!in_time) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.exit_code = !in_time ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.out = platform::host::read_whole_file(out).value_or("");
  outcome.err = platform::host::read_whole_file(err).value_or("");
  std::istringstream lines(platform::host::read_whole_file(log).value_or(""));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    std::string rest;
    std::getline(fields, rest);
    if (tag == "op") {
      Operation op;
      std::istringstream parts(rest);
      parts >> op.number >> op.kind;
      std::getline(parts, op.path);
      outcome.operations.push_back(op);
    } else if (tag == "outside") {
      outcome.outside.push_back(rest);
    } else if (tag == "open-at-exit") {
      outcome.open_at_exit.push_back(rest);
    }
  }
  return outcome;
}

// A folder a run makes for its own work: "~wx-..." inside the target.
bool OwnFolder(const fs::path& path) {
  for (const fs::path& part : path) {
    if (part.string().starts_with("~wx-")) return true;
  }
  return false;
}

// Passed over, with the reason: after every file took its place, a working folder that
// cannot be removed stays behind. The result is complete, and a warning names the folder.
bool OnlyWorkingFolderLeft(const std::vector<std::string>& diff, const std::string& err) {
  for (const std::string& line : diff) {
    if (!line.starts_with("+") || !OwnFolder(line.substr(1))) return false;
  }
  return err.find("cannot remove the working folder") != std::string::npos;
}

// Passed over, with the reason: what a run made in its own working folders and holds
// cannot be missing or be no folder when it is opened again; such a failure would mean
// another program removed it, and what is left behind would be that program's doing.
bool Impossible(const Operation& op, const Fault& fault) {
  return op.kind == "open" && OwnFolder(fs::path(op.path)) &&
         (fault.code == std::to_string(ENOENT) || fault.code == std::to_string(ENOTDIR));
}

struct Flow {
  std::string name;
  std::vector<std::string> inputs;  // folders of the fixture the run needs
  std::function<std::vector<std::string>(const fs::path& root)> args;
  // The result of a run that ended with 0 checks out (the tool's own verify, say).
  std::function<void(const fs::path& root)> verify;
};

class FaultMatrix : public testing::Test {
 protected:
  // The fixture every flow takes its folders from, made once: the demo's sources, the
  // demo medium built from them, and old contents in the folders that runs write into.
  static void SetUpTestSuite() {
    fs::remove_all(Scratch());
    const fs::path t = Scratch() / "template";
    const fs::path demo = fs::path(WX_SOURCE_DIR) / "data/demo";
    fs::create_directories(t);
    fs::copy(demo, t / "quelle", fs::copy_options::recursive);
    fs::copy(fs::path(WX_SOURCE_DIR) / "data/texte.tsv", t / "quelle/texte.tsv");
    ASSERT_EQ(Plain({"medium", "build", (t / "quelle").string(), (t / "medium").string()}), 0);
    fs::copy(demo / "daten", t / "daten", fs::copy_options::recursive);
    // The folders written into hold old files, some of which the run replaces.
    WriteFile(t / "ziel/WWEIHERIXD/WEIHERIX.INI", "alt");
    WriteFile(t / "ziel/notiz.txt", "bleibt");
    WriteFile(t / "teich/STAMM.DAT", "alt");
    WriteFile(t / "teich/notiz.txt", "bleibt");
    fs::copy(t / "medium", t / "sicher", fs::copy_options::recursive);
    // The sources of a release with a setup.exe and a launcher of their own, and an old
    // release from another setup.exe in the folder a release writes into.
    fs::copy(t / "quelle", t / "relquelle", fs::copy_options::recursive);
    WriteFile(t / "relquelle/launcher.exe", Program(1024));
    WriteFile(t / "relquelle/setup.exe", Program(2048));
    WriteFile(t / "relout/notiz.txt", "bleibt");
    ASSERT_EQ(Plain({"medium", "release", (t / "relquelle").string(), (t / "relout").string()}), 0);
    WriteFile(t / "relquelle/setup.exe", Program(4096));
    for (const char* name : {"w_eiherX.000", "w_eiherX.dat"}) fs::remove(t / "sicher" / name);
    WriteFile(t / "out/w_eiherX.000", "alt");
    WriteFile(t / "out/notiz.txt", "bleibt");
    // Set 1 of the demo's data, and a data folder with an older state of every data file
    // (KALK.DAT as "kalk.dat") and a file of the user's.
    ASSERT_EQ(
        Plain({"backup", "save", "--number", "1", (t / "daten").string(), (t / "sets").string()}),
        0);
    for (const fs::directory_entry& e : fs::directory_iterator(demo / "daten")) {
      const std::string name = e.path().filename().string();
      WriteFile(t / "alt" / (name == "KALK.DAT" ? "kalk.dat" : name), "old " + name);
    }
    WriteFile(t / "alt/notiz.txt", "the user's own");
    // A later state of the demo's data, with other block counts than set 1: more records
    // of ARBEIT.DAT, and CHRONIK.DAT grown by WX_KILL_MB megabytes (for runs by hand).
    fs::copy(demo / "daten", t / "neudaten", fs::copy_options::recursive);
    std::ofstream(t / "neudaten/ARBEIT.DAT", std::ios::binary | std::ios::app)
        << std::string(41 * 900, 'a');
    const char* megabytes = std::getenv("WX_KILL_MB");
    const long chronik = (megabytes ? std::atol(megabytes) : 0) * 1024 * 1024 / 15400;
    std::ofstream grown(t / "neudaten/CHRONIK.DAT", std::ios::binary | std::ios::app);
    for (long r = 0; r < chronik; ++r) grown << std::string(15400, static_cast<char>('0' + r % 64));
    grown.close();
    ASSERT_EQ(Plain({"backup", "save", "--number", "1", (t / "neudaten").string(),
                     (t / "neusets").string()}),
              0);
    // A small archive: message texts, a file of one full block and one byte, which replaces
    // an older one in the target, and an empty file.
    WriteFile(t / "klein/text.txt", std::string(94, 't'));
    WriteFile(t / "klein/x.dll", std::string(16385, 'x'));
    WriteFile(t / "klein/leer.txt", "");
    WriteFile(t / "klein/archiv.lst", std::string(formats::kTextDatei) +
                                          "\ttext.txt\n\\WWEIHERIXD\\DLL\\x.dll\tx.dll\n"
                                          "\\WWEIHERIXD\\PROT\\leer.txt\tleer.txt\n");
    ASSERT_EQ(
        Plain({"archive", "pack", (t / "klein/archiv.lst").string(), (t / "kleinmedium").string()}),
        0);
    WriteFile(t / "kleinziel/WWEIHERIXD/DLL/x.dll", "alt");
    WriteFile(t / "kleinziel/meins.txt", "meins");
  }
  static void TearDownTestSuite() { fs::remove_all(Scratch()); }

  static std::string Program(std::size_t size) { return support::pe_program({.size = size}); }

  static void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // The tool without the fault library.
  static int Plain(const std::vector<std::string>& args) {
    std::string command = WX_MEDIUM_EXE;
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A fresh run folder with the flow's inputs.
  static fs::path Fresh(const Flow& flow) {
    const fs::path root = Scratch() / "run";
    fs::remove_all(root);
    fs::create_directories(root);
    for (const std::string& input : flow.inputs) {
      fs::copy(Scratch() / "template" / input, root / input, fs::copy_options::recursive);
    }
    return root;
  }

  // Records the flow, then fails each operation with each of its errors in turn.
  void RunMatrix(const Flow& flow) {
    const fs::path root = Fresh(flow);
    const auto before = support::snapshot(root);
    const Outcome clean = RunTool(flow.args(root), root, 0, "");
    ASSERT_EQ(clean.exit_code, 0) << flow.name << ": " << clean.err;
    ASSERT_FALSE(clean.operations.empty()) << flow.name << ": no operation recorded";
    EXPECT_TRUE(clean.outside.empty()) << flow.name << ": " << clean.outside.front();
    EXPECT_TRUE(clean.open_at_exit.empty()) << flow.name << ": " << clean.open_at_exit.front();
    flow.verify(root);
    const auto reference = support::snapshot(root);

    std::set<std::string> codes;
    std::size_t failed = 0, runs = 0, ended_ok = 0, failing_runs = 0;
    for (const Operation& op : clean.operations) {
      ++failed;
      for (const Fault& fault : kFaults.at(op.kind)) {
        if (Impossible(op, fault)) continue;
        codes.insert(fault.windows);
        ++runs;
        const std::string what = flow.name + ": operation " + std::to_string(op.number) + " (" +
                                 op.kind + " " + op.path + ") failing with " + fault.code;
        const fs::path run_root = Fresh(flow);
        const Outcome o = RunTool(flow.args(run_root), run_root, op.number, fault.code);
        ASSERT_NE(o.exit_code, -2) << what << ": did not end within a minute";
        EXPECT_TRUE(o.exit_code == 0 || o.exit_code == 1)
            << what << ": exit " << o.exit_code << "\n"
            << o.err;
        EXPECT_TRUE(o.outside.empty()) << what << ": changed " << o.outside.front();
        EXPECT_TRUE(o.open_at_exit.empty()) << what << ": left open " << o.open_at_exit.front();
        if (o.exit_code != 0 && o.exit_code != 1) {
          // A crash: its folders are whatever it left.
        } else if (o.exit_code == 0) {
          ++ended_ok;
          const std::vector<std::string> diff =
              support::differences(reference, support::snapshot(run_root));
          if (!OnlyWorkingFolderLeft(diff, o.err)) {
            EXPECT_EQ(diff, std::vector<std::string>{}) << what << ": exit 0 with another result\n"
                                                        << o.err;
          }
          flow.verify(run_root);
        } else {
          EXPECT_FALSE(o.err.empty()) << what << ": exit 1 without a message";
          const std::vector<std::string> diff =
              support::differences(before, support::snapshot(run_root));
          EXPECT_EQ(diff, std::vector<std::string>{}) << what << ": exit 1 changed the folders\n"
                                                      << o.err;
        }
        // Enough failures to see a pattern; the rest would repeat it.
        if (HasFailure() && ++failing_runs == 20) return;
      }
    }
    std::string used;
    for (const std::string& c : codes) used += (used.empty() ? "" : ",") + c;
    std::cout << "fault matrix: " << flow.name << ": " << failed << " operations failed in " << runs
              << " runs (" << ended_ok << " ended with the complete result), codes " << used
              << "\n";
  }
};

TEST_F(FaultMatrix, ArchiveExtract) {
  RunMatrix({"archive extract",
             {"medium", "ziel"},
             [](const fs::path& r) {
               return std::vector<std::string>{"archive", "extract", (r / "medium").string(),
                                               (r / "ziel").string()};
             },
             [](const fs::path& r) {
               // Every entry as its source in the demo, the user's own file kept.
               const fs::path demo = fs::path(WX_SOURCE_DIR) / "data/demo/programm";
               EXPECT_EQ(platform::host::read_whole_file(r / "ziel/WWEIHERIXD/WEIHERIX.INI"),
                         platform::host::read_whole_file(demo / "WEIHERIX.INI"));
               EXPECT_EQ(platform::host::read_whole_file(r / "ziel/WWEIHERIXD/BILDER/karpfen.bmp"),
                         platform::host::read_whole_file(demo / "BILDER/karpfen.bmp"));
               EXPECT_EQ(platform::host::read_whole_file(r / "ziel/notiz.txt"), "bleibt");
             }});
}

TEST_F(FaultMatrix, BackupSave) {
  RunMatrix(
      {"backup save",
       {"daten", "sicher"},
       [](const fs::path& r) {
         return std::vector<std::string>{"backup",
                                         "save",
                                         "--counter",
                                         (r / "sicher/ss.dat").string(),
                                         (r / "daten").string(),
                                         (r / "sicher").string()};
       },
       [](const fs::path& r) {
         // The new set checks out and decodes to its source.
         EXPECT_EQ(Plain({"backup", "verify", (r / "sicher").string(), "1"}), 0);
         const fs::path back = Scratch() / "zurueck";
         fs::remove_all(back);
         ASSERT_EQ(Plain({"backup", "restore", (r / "sicher").string(), "1", back.string()}), 0);
         EXPECT_EQ(support::snapshot(back), support::snapshot(r / "daten"));
       }});
}

TEST_F(FaultMatrix, BackupRestore) {
  RunMatrix({"backup restore",
             {"medium", "teich", "daten"},
             [](const fs::path& r) {
               return std::vector<std::string>{"backup", "restore", (r / "medium").string(), "0",
                                               (r / "teich").string()};
             },
             [](const fs::path& r) {
               // Every file of the set in place (the clean run's bytes are the reference),
               // the user's own file kept, no working folder left.
               EXPECT_EQ(platform::host::read_whole_file(r / "teich/STAMM.DAT"),
                         platform::host::read_whole_file(r / "daten/STAMM.DAT"));
               EXPECT_EQ(platform::host::read_whole_file(r / "teich/notiz.txt"), "bleibt");
             }});
}

TEST_F(FaultMatrix, MediumBuild) {
  RunMatrix({"medium build",
             {"quelle", "out"},
             [](const fs::path& r) {
               return std::vector<std::string>{"medium", "build", (r / "quelle").string(),
                                               (r / "out").string()};
             },
             [](const fs::path& r) {
               EXPECT_EQ(Plain({"medium", "verify", (r / "out").string()}), 0);
               EXPECT_EQ(platform::host::read_whole_file(r / "out/notiz.txt"), "bleibt");
             }});
}

}  // namespace

namespace {

// The faults the matrix found, each pinned to the operation it hit: the first operation
// of the kind on a path ending as given.
struct Regression {
  const char* what;
  Flow flow;
  const char* kind;
  const char* path_end;
  const char* code;
  int exit_code;
  const char* message;  // a part of the tool's message
  // Changes the fixture's folders before both runs; nothing by default.
  std::function<void(const fs::path& root)> prepare = [](const fs::path&) {};
};

std::function<std::vector<std::string>(const fs::path&)> Args(std::vector<std::string> args,
                                                              std::vector<std::string> folders) {
  return [args, folders](const fs::path& r) {
    std::vector<std::string> out = args;
    for (const std::string& f : folders) out.push_back((r / f).string());
    return out;
  };
}

const auto kNothing = [](const fs::path&) {};

TEST_F(FaultMatrix, FoundFaultsStayMended) {
  const std::string eio = std::to_string(EIO), eacces = std::to_string(EACCES);
  const Regression cases[] = {
      {"a failed read of the catalog is a message, no crash",
       {"list", {"medium"}, Args({"archive", "list"}, {"medium"}), kNothing},
       "read",
       "/w_eiherX.000",
       eio.c_str(),
       1,
       "w_eiherX.000: cannot be read to its end"},
      {"a source that ends early is not packed as a shorter file",
       {"build", {"quelle", "out"}, Args({"medium", "build"}, {"quelle", "out"}), kNothing},
       "read",
       "/karpfen.bmp",
       "short",
       1,
       "karpfen.bmp: cannot read",
       // Larger than half a read of the tool's buffer, so that the short read cuts it.
       [](const fs::path& r) {
         std::ofstream(r / "quelle/programm/BILDER/karpfen.bmp", std::ios::app)
             << std::string(1200 * 1024, 'k');
       }},
      {"a counter that cannot be advanced takes its set back",
       {"save",
        {"daten", "sicher"},
        Args({"backup", "save", "--counter"}, {"sicher/ss.dat", "daten", "sicher"}),
        kNothing},
       "create",
       "/ss.dat.tmp",
       eacces.c_str(),
       1,
       "TEI00001 is removed again"},
      {"a medium file that cannot take its place brings the old medium back",
       {"build", {"quelle", "out"}, Args({"medium", "build"}, {"quelle", "out"}), kNothing},
       "rename",
       "neu/w_eiherX.dat",
       eacces.c_str(),
       1,
       "cannot put in place"},
      {"a working folder that cannot be removed is named",
       {"extract", {"medium", "ziel"}, Args({"archive", "extract"}, {"medium", "ziel"}), kNothing},
       "delete",
       "/~wx-extract.0",
       eacces.c_str(),
       0,
       "cannot remove the working folder"},
  };
  for (const Regression& c : cases) {
    const fs::path root = Fresh(c.flow);
    c.prepare(root);
    const auto before = support::snapshot(root);
    const Outcome clean = RunTool(c.flow.args(root), root, 0, "");
    ASSERT_EQ(clean.exit_code, 0) << c.what << ": " << clean.err;
    long at = 0;
    for (const Operation& op : clean.operations) {
      if (op.kind == c.kind && op.path.ends_with(c.path_end) && at == 0) at = op.number;
    }
    ASSERT_NE(at, 0) << c.what << ": no " << c.kind << " of *" << c.path_end;
    const fs::path run_root = Fresh(c.flow);
    c.prepare(run_root);
    const Outcome o = RunTool(c.flow.args(run_root), run_root, at, c.code);
    EXPECT_EQ(o.exit_code, c.exit_code) << c.what << "\n" << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.what << "\n" << o.err;
    if (c.exit_code == 1) {
      EXPECT_EQ(support::differences(before, support::snapshot(run_root)),
                std::vector<std::string>{})
          << c.what;
    }
  }
}

// A change of many files that a failed rename stops half-way is undone whole: the
// folders are byte for byte as before, the message names the file, and the same run
// without the fault then completes.
TEST_F(FaultMatrix, AFailedRenameUndoesTheWholeChange) {
  const auto run = [](const std::string& name) { return (Scratch() / "run" / name).string(); };
  // Into `folder`, which is one of the inputs when it holds old files.
  const auto restore_into = [](const std::string& folder, std::vector<std::string> inputs) {
    return Flow{"restore", std::move(inputs),
                [folder](const fs::path& r) {
                  return std::vector<std::string>{"backup", "restore", (r / "sets").string(), "1",
                                                  (r / folder).string()};
                },
                [folder](const fs::path& r) {
                  EXPECT_EQ(
                      platform::host::read_whole_file(r / folder / "STAMM.DAT"),
                      platform::host::read_whole_file(Scratch() / "template/daten/STAMM.DAT"));
                }};
  };
  const Flow extract = {
      "extract",
      {"kleinmedium", "kleinziel"},
      Args({"archive", "extract"}, {"kleinmedium", "kleinziel"}),
      [](const fs::path& r) {
        EXPECT_EQ(platform::host::read_whole_file(r / "kleinziel/WWEIHERIXD/DLL/x.dll"),
                  std::string(16385, 'x'));
        EXPECT_EQ(platform::host::read_whole_file(r / "kleinziel/meins.txt"), "meins");
      }};
  // A restore renames the record of its moves into place, moves the 24 old files aside,
  // the master data file first, then puts the 24 new ones in place, the master data file
  // last; an extraction likewise records its moves, moves its one old file aside and puts
  // its three new ones in place.
  const struct {
    const char* what;
    Flow flow;
    int nth;  // the rename that fails, counted from 1
    std::string message;
  } cases[] = {
      {"the old master file cannot be moved aside", restore_into("alt", {"sets", "alt"}), 1 + 1,
       "TEI00001: " + run("alt/STAMM.DAT") + ": cannot move aside (Permission denied)"},
      {"the third new file cannot be put in place", restore_into("alt", {"sets", "alt"}),
       1 + 24 + 3,
       "TEI00001: " + run("alt/WASDAT.IX1") + ": cannot put in place (Permission denied)"},
      {"the master file cannot be put in place", restore_into("alt", {"sets", "alt"}), 1 + 24 + 24,
       "TEI00001: " + run("alt/STAMM.DAT") + ": cannot put in place (Permission denied)"},
      {"a restore into a folder it made takes the folder away", restore_into("neu", {"sets"}),
       1 + 3, "cannot put in place (Permission denied)"},
      {"the old file cannot be moved aside", extract, 1 + 1,
       run("kleinziel/WWEIHERIXD/DLL/x.dll") + ": cannot move aside (Permission denied)"},
      {"the last file cannot be put in place", extract, 1 + 1 + 3,
       run("kleinziel/WWEIHERIXD/PROT/leer.txt") + ": cannot put in place (Permission denied)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path root = Fresh(c.flow);
    const auto before = support::snapshot(root);
    const Outcome clean = RunTool(c.flow.args(root), root, 0, "");
    ASSERT_EQ(clean.exit_code, 0) << clean.err;
    long at = 0;
    int renames = 0;
    for (const Operation& op : clean.operations) {
      if (op.kind == "rename" && ++renames == c.nth) at = op.number;
    }
    ASSERT_NE(at, 0) << "only " << renames << " renames";

    const fs::path run_root = Fresh(c.flow);
    const Outcome o = RunTool(c.flow.args(run_root), run_root, at, std::to_string(EACCES));
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_NE(o.err.find(c.message + "\n"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(support::differences(before, support::snapshot(run_root)),
              std::vector<std::string>{});
    ASSERT_EQ(RunTool(c.flow.args(run_root), run_root, 0, "").exit_code, 0);
    c.flow.verify(run_root);
  }
}

}  // namespace

namespace {

// Killed at a random moment, or at one of its renames, each flow is followed by the next
// run, which must make good what the killed one left:
//   - backup save over set 1: right after the kill, set 1 checks out and restores to the
//     old data or to the new; the next save completes, and no file of its own is left;
//   - backup restore: the next restore into the data folder (of a set that is not there)
//     or save from it leaves exactly the old files or exactly the set's, and no working
//     folder;
//   - medium build: the next build leaves the new medium, the other files of the output
//     folder and nothing of its own.
// Each flow is killed before every one of its renames and removals, the moments between
// which what a reader sees changes, and before WX_KILL_RUNS (4) operations drawn at random; the
// seed is printed and can be given as WX_KILL_SEED. scripts/kill-tool runs many of them.
TEST_F(FaultMatrix, KilledRunsAreMadeGoodByTheNextRun) {
  const char* seed_text = std::getenv("WX_KILL_SEED");
  const unsigned seed = seed_text ? static_cast<unsigned>(std::atol(seed_text))
                                  : static_cast<unsigned>(std::random_device{}());
  const char* runs_text = std::getenv("WX_KILL_RUNS");
  const int random_runs = runs_text ? std::atoi(runs_text) : 4;
  std::mt19937 random(seed);
  const auto read = [](const fs::path& p) { return platform::host::read_whole_file(p); };
  // What a run leaves of its own below `dir`, which must be nothing once the next run is
  // done.
  const auto own_files = [](const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (OwnFolder(e.path()) || name.starts_with("~wx-")) found.push_back(e.path().string());
    }
    return found;
  };
  const auto restored = [&](const fs::path& sets) {
    const fs::path back = Scratch() / "zurueck";
    fs::remove_all(back);
    EXPECT_EQ(Plain({"backup", "restore", sets.string(), "1", back.string()}), 0);
    return support::snapshot(back);
  };
  struct KillFlow {
    Flow flow;
    // Checks the folders right after the kill; `old` and `reference` are the run folder's
    // snapshots before a run and after a clean one.
    std::function<void(const fs::path&, const support::Tree& old, const support::Tree& reference)>
        after_kill;
    // The next run and what it must leave.
    std::function<void(const fs::path&, const support::Tree& old, const support::Tree& reference,
                       int turn)>
        next_run;
    // Of the renames and removals, those it is killed before; all when not given.
    std::function<bool(const fs::path& root, const Operation&)> moment = nullptr;
  };
  const KillFlow flows[] = {
      {{"backup save",
        {"neudaten", "sets"},
        Args({"backup", "save", "--number", "1"}, {"neudaten", "sets"}),
        kNothing},
       [&](const fs::path& r, const support::Tree&, const support::Tree&) {
         EXPECT_EQ(Plain({"backup", "verify", (r / "sets").string(), "1"}), 0);
         const support::Tree back = restored(r / "sets");
         EXPECT_TRUE(back == support::snapshot(Scratch() / "template/daten") ||
                     back == support::snapshot(r / "neudaten"))
             << "set 1 is neither the old nor the new";
       },
       [&](const fs::path& r, const support::Tree&, const support::Tree&, int) {
         EXPECT_EQ(
             RunTool(Args({"backup", "save", "--number", "1"}, {"neudaten", "sets"})(r), r, 0, "")
                 .exit_code,
             0);
         EXPECT_EQ(own_files(r), std::vector<std::string>{});
         EXPECT_EQ(restored(r / "sets"), support::snapshot(r / "neudaten"));
       }},
      {{"backup restore",
        {"neusets", "alt"},
        [](const fs::path& r) {
          return std::vector<std::string>{"backup", "restore", (r / "neusets").string(), "1",
                                          (r / "alt").string()};
        },
        kNothing},
       [](const fs::path&, const support::Tree&, const support::Tree&) {},
       [&](const fs::path& r, const support::Tree& old, const support::Tree& reference, int turn) {
         // A restore of a set that is not there, or a save from the folder.
         const std::vector<std::string> next =
             turn % 2 == 0 ? std::vector<std::string>{"backup", "restore", (r / "neusets").string(),
                                                      "77", (r / "alt").string()}
                           : std::vector<std::string>{"backup",
                                                      "save",
                                                      "--number",
                                                      "2",
                                                      (r / "alt").string(),
                                                      (r / "neusets").string()};
         RunTool(next, r, 0, "");
         support::Tree now, was, set;
         support::add_tree(now, r / "alt");
         for (const auto& [tree, into] : {std::pair{&old, &was}, std::pair{&reference, &set}}) {
           for (const auto& [name, bytes] : *tree) {
             if (name.starts_with("alt/")) (*into)[name.substr(4)] = bytes;
           }
         }
         EXPECT_TRUE(now == was || now == set)
             << "a mix: " << testing::PrintToString(support::differences(was, now));
       }},
      {{"medium build", {"quelle", "out"}, Args({"medium", "build"}, {"quelle", "out"}), kNothing},
       [](const fs::path&, const support::Tree&, const support::Tree&) {},
       [&](const fs::path& r, const support::Tree&, const support::Tree&, int) {
         EXPECT_EQ(
             RunTool({"medium", "build", (r / "quelle").string(), (r / "out").string()}, r, 0, "")
                 .exit_code,
             0);
         EXPECT_EQ(Plain({"medium", "verify", (r / "out").string()}), 0);
         EXPECT_EQ(read(r / "out/notiz.txt"), "bleibt");
         EXPECT_EQ(own_files(r), std::vector<std::string>{});
       }},
      // A release into a folder with an old one: the next run (a release that fails at its
      // bundle, after its recovery, or a whole one) leaves the old release or the new one,
      // each whole: every file as its SHA256SUMS lists it, the setup.exe of one of them.
      {{"medium release",
        {"relquelle", "relout"},
        Args({"medium", "release"}, {"relquelle", "relout"}),
        kNothing},
       [](const fs::path&, const support::Tree&, const support::Tree&) {},
       [&](const fs::path& r, const support::Tree& old, const support::Tree& reference, int turn) {
         std::vector<std::string> next = {"medium", "release", (r / "relquelle").string(),
                                          (r / "relout").string()};
         if (turn % 2 == 0)
           next.insert(next.begin() + 2, {"--launcher", (r / "relout/notiz.txt").string()});
         EXPECT_EQ(RunTool(next, r, 0, "").exit_code, turn % 2 == 0 ? 1 : 0);
         EXPECT_EQ(std::system(("cd '" + (r / "relout").string() +
                                "' && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1")
                                   .c_str()),
                   0)
             << "a mix of two releases";
         const std::optional<std::string> setup = read(r / "relout/medium/setup.exe");
         const std::string setup_name = "relout/medium/setup.exe";
         EXPECT_TRUE(setup == old.at(setup_name) || setup == reference.at(setup_name));
         if (turn % 2 == 1) {
           EXPECT_EQ(setup, reference.at(setup_name));
         }
         EXPECT_EQ(read(r / "relout/notiz.txt"), "bleibt");
         EXPECT_EQ(own_files(r), std::vector<std::string>{});
       },
       // The moments of the placing, from the record on: the parts' moves and the working
       // folder's. A kill before leaves a working folder without a record, as the random
       // moments do, and the build of the medium in it is killed in the flow above.
       [](const fs::path& r, const Operation& op) {
         const fs::path path = op.path.substr(op.path.find_first_not_of(' '));
         const fs::path in_out = path.lexically_relative(r / "relout");
         const std::string name = path.filename().string();
         const auto depth = std::distance(in_out.begin(), in_out.end());
         const bool placed = depth == 3 && path.parent_path().filename() == "neu" &&
                             name.find(".~wx-") == std::string::npos && !name.ends_with(".tmp");
         return !in_out.empty() && *in_out.begin() != ".." && (depth <= 2 || placed);
       }},
  };
  for (const KillFlow& k : flows) {
    const fs::path root = Fresh(k.flow);
    const std::vector<std::string> args = k.flow.args(root);
    const support::Tree old = support::snapshot(root);
    const Outcome clean = RunTool(args, root, 0, "");
    ASSERT_EQ(clean.exit_code, 0) << k.flow.name << ": " << clean.err;
    const support::Tree reference = support::snapshot(root);
    std::vector<long> moments;
    for (const Operation& op : clean.operations) {
      if ((op.kind == "rename" || op.kind == "delete") && (!k.moment || k.moment(root, op))) {
        moments.push_back(op.number);
      }
    }
    std::uniform_int_distribution<long> any(1, static_cast<long>(clean.operations.size()));
    for (int i = 0; i < random_runs; ++i) moments.push_back(any(random));
    int turn = 0;
    for (const long at : moments) {
      SCOPED_TRACE(k.flow.name + ": killed before operation " + std::to_string(at) + " (seed " +
                   std::to_string(seed) + ")");
      const fs::path run_root = Fresh(k.flow);
      const Outcome killed = RunTool(args, run_root, 0, "", at);
      ASSERT_EQ(killed.exit_code, -1) << "not killed\n" << killed.err;
      k.after_kill(run_root, old, reference);
      k.next_run(run_root, old, reference, turn++);
      if (HasFailure()) return;
    }
    std::cout << "kill test: " << k.flow.name << ": killed " << moments.size() << " times of "
              << clean.operations.size() << " operations, seed " << seed << "\n";
  }
}

}  // namespace

// A stop at any moment of a check of a bundle ends the run by that very signal and leaves
// nothing in the temporary folder: neither the folder the bundle is unpacked into nor its
// lock. A kill (SIGKILL) leaves them, and the next check of a bundle removes them.
TEST_F(FaultMatrix, StoppedChecksLeaveNoScratchFolder) {
  const fs::path root = Scratch() / "stop", temp = root / "tmp";
  fs::remove_all(root);
  fs::create_directories(temp);
  fs::copy(Scratch() / "template/medium", root / "medium", fs::copy_options::recursive);
  WriteFile(root / "medium/setup.exe", support::pe_program({.tail = "setup"}));
  WriteFile(root / "launcher.exe", support::pe_program({.tail = "launcher"}));
  ASSERT_EQ(Plain({"medium", "bundle", "--launcher", (root / "launcher.exe").string(),
                   (root / "medium").string(), (root / "demo.exe").string()}),
            0);
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string before = tmpdir ? tmpdir : "";
  setenv("TMPDIR", temp.c_str(), 1);
  const auto left = [&temp] {
    std::string names;
    for (const fs::directory_entry& e : fs::directory_iterator(temp)) {
      names += " " + e.path().filename().string();
    }
    return names;
  };
  const std::vector<std::string> verify = {"medium", "verify", (root / "demo.exe").string()};
  const Outcome clean = RunTool(verify, temp, 0, "");
  ASSERT_EQ(clean.exit_code, 0) << clean.err;
  ASSERT_FALSE(clean.operations.empty());
  EXPECT_EQ(left(), "");
  for (const Operation& op : clean.operations) {
    for (const int stop : {SIGINT, SIGTERM}) {
      const std::string what = "signal " + std::to_string(stop) + " before operation " +
                               std::to_string(op.number) + " (" + op.kind + " " + op.path + ")";
      const Outcome o = RunTool(verify, temp, 0, "", op.number, stop);
      EXPECT_EQ(o.signal, stop) << what << ": exit " << o.exit_code << "\n" << o.err;
      EXPECT_EQ(left(), "") << what;
      for (const fs::directory_entry& e : fs::directory_iterator(temp)) fs::remove_all(e.path());
    }
  }
  const long middle = clean.operations[clean.operations.size() / 2].number;
  EXPECT_EQ(RunTool(verify, temp, 0, "", middle, SIGKILL).signal, SIGKILL);
  EXPECT_NE(left(), "") << "a kill leaves the folder";
  EXPECT_EQ(Plain(verify), 0);
  EXPECT_EQ(left(), "") << "the next run removes it";
  if (tmpdir) {
    setenv("TMPDIR", before.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}
