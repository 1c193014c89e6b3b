/*
 * Simulates a power failure for a test by modelling what the disk would still hold in the watched
 * folders. begin scans them and puts its own tables in front of the file calls of the host and of
 * the drives; the wrappers pass each call on and note its effect in one shared Model. Bytes count
 * as on the disk once their file is forced, names once their folder is. cut puts the folders back
 * to that state, while end only takes the tables out again.
 */
#include "support/power_cut.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/drives/files_posix.h"
#include "platform/drives/native.h"
#include "platform/host/host_native.h"

namespace power_cut {

namespace fs = std::filesystem;
namespace host = platform::host;
namespace native = platform::native;

namespace {

// A file or folder as the disk holds it.
struct Node {
  bool folder = false;
  std::string bytes;                        // a file's, as last forced
  std::map<fs::path, std::size_t> entries;  // a folder's, as last forced: name to node
};

// Two views of one tree: `current` is what the program sees, the entries and bytes in `nodes` are
// what a cut leaves.
struct Model {
  bool on = false;
  std::vector<fs::path> roots;
  std::vector<std::size_t> root_nodes;
  // Only grows until end: a node dropped from `current` may still be named by a folder's forced
  // entries, so its index must stay valid.
  std::vector<Node> nodes;
  std::map<fs::path, std::size_t> current;     // every watched path there is now, to its node
  std::map<native::Handle, fs::path> handles;  // the drives' open files
  const host::native::HostFileSystem* host_below = nullptr;
  const native::FileSystem* drives_below = nullptr;
};

Model& m() {
  static Model& model = *new Model;
  return model;
}

// Paths as one spelling: absolute, without "." or "..", no separator at the end.
fs::path key(const fs::path& path) {
  fs::path k = fs::absolute(path).lexically_normal();
  // "x/y/" ends in an empty element even when normalised; uncut, it and "x/y" would be two keys.
  if (!k.has_filename() && k.has_parent_path() && k != k.root_path()) k = k.parent_path();
  return k;
}

// Compares whole path elements, so "a/bc" is not below "a/b"; a folder counts as below itself.
bool below(const fs::path& path, const fs::path& folder) {
  const auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end();
}

bool watched(const fs::path& path) {
  for (const fs::path& root : m().roots) {
    if (below(path, root)) return true;
  }
  return false;
}

std::string bytes_on_disk(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Growing the vector can move the nodes, so callers keep the index, not a reference, across this
// call.
std::size_t new_node(bool folder) {
  m().nodes.push_back(Node{folder, {}, {}});
  return m().nodes.size() - 1;
}

// Notes what is below the folder now as on the disk.
void scan(const fs::path& dir, std::size_t folder) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    // A link to a folder is not walked into, which could loop; it is noted as a file.
    const bool is_folder = e.is_directory() && !e.is_symlink();
    const std::size_t n = new_node(is_folder);
    m().current[key(e.path())] = n;
    m().nodes[folder].entries[e.path().filename()] = n;
    if (is_folder) {
      scan(e.path(), n);
    } else {
      m().nodes[n].bytes = bytes_on_disk(e.path());
    }
  }
}

// Takes the path and everything below it out of what there is now.
void drop(const fs::path& path) {
  // Paths sort element by element, so a folder and all below it are one run in the map: "a",
  // "a/b", then "a.txt". The folders' forced entries stay, so a cut brings the dropped paths back
  // until their folder is forced.
  auto it = m().current.lower_bound(path);
  while (it != m().current.end() && below(it->first, path)) it = m().current.erase(it);
}

// A path the run made (or the model had not seen, as a file another program wrote): its
// node, whose entry no folder on the disk holds yet.
std::size_t made(const fs::path& path, bool folder) {
  const auto it = m().current.find(path);
  if (it != m().current.end()) return it->second;
  return m().current[path] = new_node(folder);
}

void opened_for_writing(const fs::path& raw) {
  const fs::path path = key(raw);
  if (!watched(path)) return;
  const auto it = m().current.find(path);
  // Cut to length 0: what it held is gone from the disk as well.
  if (it != m().current.end()) {
    m().nodes[it->second].bytes.clear();
  } else {
    made(path, false);
  }
}

// Takes the file's whole contents at the moment of the force. Its name is a separate matter: a new
// file whose folder is not forced afterwards is gone after a cut.
void forced(const fs::path& raw) {
  const fs::path path = key(raw);
  if (watched(path)) m().nodes[made(path, false)].bytes = bytes_on_disk(path);
}

// Replaces the entries by the folder's present direct children, so new names, removals and renames
// take hold together. The children's bytes stay as last forced: a new file written but not forced
// comes back empty.
void folder_forced(const fs::path& raw) {
  const fs::path dir = key(raw);
  if (!watched(dir)) return;
  Node& folder = m().nodes[made(dir, true)];
  folder.entries.clear();
  for (const auto& [path, n] : m().current) {
    if (path.parent_path() == dir) folder.entries[path.filename()] = n;
  }
}

// Moves nodes to new keys and leaves the folders' entries alone. With a.tmp and a both on the
// disk, renaming a.tmp over a changes nothing for a cut until the folder is forced: both names
// come back. The subtree is collected first, as the drops erase it.
void renamed(const fs::path& raw_from, const fs::path& raw_to) {
  const fs::path from = key(raw_from), to = key(raw_to);
  std::map<fs::path, std::size_t> moved;
  for (auto it = m().current.lower_bound(from); it != m().current.end() && below(it->first, from);
       ++it) {
    // `from` relative to itself is ".", so the top path becomes `to` directly.
    moved[it->first == from ? to : to / it->first.lexically_relative(from)] = it->second;
  }
  drop(from);
  if (!watched(to)) return;
  drop(to);
  // A file from outside the watched folders is one whose bytes the model never saw forced.
  if (moved.empty()) moved[to] = new_node(false);
  m().current.insert(moved.begin(), moved.end());
}

void removed(const fs::path& raw) { drop(key(raw)); }

void folders_made(const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders) {
    if (watched(folder) && fs::is_directory(folder)) made(folder, true);
  }
}

// The folders of the path, itself included, that are not there yet.
std::vector<fs::path> missing_folders(const fs::path& raw) {
  std::vector<fs::path> missing;
  // Must run before the folders are created. Walks up to the first that exists, putting each
  // parent in front, so the outermost comes first.
  for (fs::path p = key(raw); !fs::exists(p) && p.has_relative_path(); p = p.parent_path()) {
    missing.insert(missing.begin(), p);
  }
  return missing;
}

// Writes the folder as the disk holds it.
void write_back(const fs::path& dir, const Node& folder, const std::vector<Node>& nodes) {
  // A folder whose name was forced but whose own entries never were comes back empty.
  for (const auto& [name, n] : folder.entries) {
    const Node& node = nodes[n];
    if (node.folder) {
      fs::create_directory(dir / name);
      write_back(dir / name, node, nodes);
    } else {
      std::ofstream(dir / name, std::ios::binary) << node.bytes;
    }
  }
}

// ---- the host files ----

const host::native::HostFileSystem& hb() { return *m().host_below; }

std::FILE* host_open_for_writing(const fs::path& path) {
  std::FILE* file = hb().open_for_writing(path);
  if (file) opened_for_writing(path);
  return file;
}

host::HostResult host_force(const fs::path& path) {
  host::HostResult error = hb().force_to_disk(path);
  if (!error) forced(path);
  return error;
}

host::HostResult host_force_folder(const fs::path& dir) {
  host::HostResult error = hb().force_folder_to_disk(dir);
  if (!error) folder_forced(dir);
  return error;
}

host::HostResult host_rename(const fs::path& from, const fs::path& to) {
  host::HostResult error = hb().rename(from, to);
  if (!error) renamed(from, to);
  return error;
}

host::HostResult host_remove(const fs::path& path) {
  host::HostResult error = hb().remove(path);
  if (!error) removed(path);
  return error;
}

host::HostResult host_remove_all(const fs::path& path) {
  host::HostResult error = hb().remove_all(path);
  if (!error) removed(path);
  return error;
}

host::HostResult host_create_folders(const fs::path& path) {
  const std::vector<fs::path> missing = missing_folders(path);
  host::HostResult error = hb().create_folders(path);
  // Noted after an error too, as some of the folders may exist by then; folders_made skips those
  // that do not.
  folders_made(missing);
  return error;
}

host::HostResult host_create_new_folder(const fs::path& path, bool& made_it) {
  host::HostResult error = hb().create_new_folder(path, made_it);
  if (!error && made_it) folders_made({key(path)});
  return error;
}

std::FILE* host_open_for_reading(const fs::path& p) { return hb().open_for_reading(p); }
bool host_read(std::FILE* f, std::span<std::uint8_t> b, std::size_t& c) {
  return hb().read(f, b, c);
}
bool host_write(std::FILE* f, std::span<const std::span<const std::uint8_t>> p) {
  return hb().write(f, p);
}
bool host_close(std::FILE* f) { return hb().close(f); }
host::HostResult host_list(const fs::path& d, std::vector<fs::directory_entry>& e) {
  return hb().list_folder(d, e);
}
host::Status host_status(const fs::path& p, host::Links l) { return hb().status_of(p, l); }

const host::native::HostFileSystem kHostTable{host_open_for_reading,
                                              host_open_for_writing,
                                              host_read,
                                              host_write,
                                              host_close,
                                              host_force,
                                              host_force_folder,
                                              host_rename,
                                              host_remove,
                                              host_remove_all,
                                              host_create_folders,
                                              host_create_new_folder,
                                              host_list,
                                              host_status};

// ---- the drives ----

const native::FileSystem& db() { return *m().drives_below; }

fs::path host_of(std::string_view path) { return platform::posix::host_path(path); }

int drive_open(std::string_view path, native::Access access, native::Disposition how,
               native::Handle& handle, std::string& full) {
  const int code = db().open_file(path, access, how, handle, full);
  if (code != 0) return code;
  m().handles[handle] = host_of(full);
  // Every way of opening but open_existing is taken to leave the file empty, so its forced bytes
  // are given up.
  if (how != native::Disposition::open_existing) opened_for_writing(m().handles[handle]);
  return 0;
}

int drive_flush(native::Handle handle) {
  const int code = db().flush_file(handle);
  if (code == 0) forced(m().handles[handle]);
  return code;
}

int drive_close(native::Handle handle) {
  m().handles.erase(handle);
  return db().close_file(handle);
}

bool drive_delete(std::string_view path) {
  const fs::path file = host_of(path);
  const bool ok = db().delete_file(path);
  if (ok) removed(file);
  return ok;
}

// Unlike host_rename, counts the target's folder as forced at once, so the new name survives a
// cut. A different source folder keeps the old name until it is forced, and a cut before that
// gives the file in both.
bool drive_rename(std::string_view from, std::string_view to) {
  const fs::path source = host_of(from);
  const bool ok = db().rename_file(from, to);
  if (ok) {
    const fs::path target = host_of(to);
    renamed(source, target);
    folder_forced(target.parent_path());
  }
  return ok;
}

bool drive_create_folder(std::string_view path) {
  const bool ok = db().create_folder(path);
  if (ok) folders_made({key(host_of(path))});
  return ok;
}

bool drive_flush_folder(std::string_view path) {
  const bool ok = db().flush_folder(path);
  if (ok) folder_forced(host_of(path));
  return ok;
}

// Starts from a copy of the table below, so calls not replaced here go straight there. Needs
// drives_below to be set.
native::FileSystem drive_table() {
  native::FileSystem t = db();
  t.open_file = drive_open;
  t.flush_file = drive_flush;
  t.close_file = drive_close;
  t.delete_file = drive_delete;
  t.rename_file = drive_rename;
  t.create_folder = drive_create_folder;
  t.flush_folder = drive_flush_folder;
  return t;
}

}  // namespace

// The folders must exist, as scan lists them. An earlier run has to end first: otherwise the
// tables found below would be this model's own, and the wrappers would call themselves without
// end.
void begin(const std::vector<fs::path>& folders) {
  end();
  Model& model = m();
  model.on = true;
  for (const fs::path& folder : folders) {
    const fs::path root = key(folder);
    const std::size_t n = new_node(true);
    model.roots.push_back(root);
    model.root_nodes.push_back(n);
    model.current[root] = n;
    scan(root, n);
  }
  model.host_below = &host::native::host_files();
  host::native::install_host_files(kHostTable);
  model.drives_below = &native::file_system();
  static native::FileSystem table;
  // Filled anew on each begin, as other drives may lie below by then.
  table = drive_table();
  native::install_file_system(table);
}

// Works on a copy, as end clears the model. Each root is made again if it was removed, then
// emptied and filled from its node.
void cut() {
  const Model model = m();
  end();
  for (std::size_t i = 0; i < model.roots.size(); ++i) {
    const fs::path& root = model.roots[i];
    fs::create_directories(root);
    for (const fs::directory_entry& e : fs::directory_iterator(root)) fs::remove_all(e.path());
    write_back(root, model.nodes[model.root_nodes[i]], model.nodes);
  }
}

// Does nothing when no run is on, so begin and cut can call it at any time. The tables go back
// before the model is cleared, since it holds the pointers to them.
void end() {
  Model& model = m();
  if (!model.on) return;
  host::native::install_host_files(*model.host_below);
  native::install_file_system(*model.drives_below);
  model = Model{};
}

}  // namespace power_cut
