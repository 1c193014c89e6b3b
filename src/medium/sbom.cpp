/*
 * Describes the files of a medium folder, or of a bundle or image opened as one, in a single JSON
 * text. Collecting comes first and fills a tree of Shipped records from the disk; only when that
 * left no error does Document turn the tree into text. A file that cannot be hashed is an error
 * and leaves the document empty, while a program with unreadable tables is a warning and goes in
 * as a plain file. The bom-refs given while collecting are the ones imports are matched against
 * later, so both must be built alike. Sorted folders, maps and sets keep the text independent of
 * the order the disk lists files in.
 */
#include "medium/sbom.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "formats/byte_span.h"
#include "formats/components.h"
#include "formats/pe_image.h"
#include "formats/pe_imports.h"
#include "formats/pe_resources.h"
#include "formats/sha256.h"
#include "medium/json.h"
#include "medium/open_medium.h"
#include "medium/utc_time.h"
#include "medium/utf8.h"
#include "platform/host/host_files.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

// A program's sections are read whole for its tables; a larger one is listed as a file.
constexpr std::uint64_t kMaxProgramBytes = 64 * 1024 * 1024;
// One buffer of this size serves the whole file, so memory use does not grow with the file.
constexpr std::size_t kHashPiece = 1024 * 1024;

// What the tables of a program say. An unset `components` means the program carries no list at
// all, which is not the same as a list that names no libraries.
struct Program {
  std::vector<std::string> dlls;
  std::optional<formats::Components> components;
};

// The tree is one level deep: a carried file has no carried files of its own. Document's
// constructor, product_of and the counts in make_sbom look no deeper than that.
struct Shipped {
  std::string name;  // below the medium, folders separated by "/"; the bundle's or image's own
  std::string ref;   // its bom-ref
  std::string sha256;
  std::optional<Program> program;
  std::vector<Shipped> carried;  // the files of a bundle or image
};

// Changes A to Z only and leaves every other byte alone, so a UTF-8 name stays valid and the
// result does not depend on the locale.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  });
  return text;
}

// The file's SHA-256, read in pieces; an empty text when it cannot be read to its end.
std::string sha256_of(const fs::path& path) {
  // The host calls return the error, if there was one: a true result means failure.
  host::InputFile file;
  if (file.open(path)) return {};
  formats::Sha256Hasher hasher;
  std::vector<std::uint8_t> piece(kHashPiece);
  // Starts at 1 only to enter the loop; each read then sets it, and 0 marks the end of the file.
  for (std::size_t count = 1; count != 0;) {
    if (file.read(piece, count)) return {};
    hasher.update(std::span(piece).first(count));
  }
  return formats::hex(hasher.finish());
}

// A Windows program's imports and list of components; nothing when the file is none.
std::optional<Program> program_of(const fs::path& path, const std::string& shown,
                                  Outcome& outcome) {
  std::string bytes = host::read_file_start(path, formats::kPeHeadersMax);
  // Anything without the "MZ" mark is an ordinary file and gets no warning.
  if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') return std::nullopt;
  // The headers are checked against the size of the whole file, not of the piece read so far.
  const formats::PeRead read =
      formats::read_pe_headers(formats::as_bytes(bytes), host::status_of(path).size);
  if (read.problem) {
    outcome.warning(shown + ": no sound Windows program: " + read.problem->text +
                    "; listed as a file");
    return std::nullopt;
  }
  const formats::PeHeaders& headers = *read.headers;
  // The limit applies to where the image ends, not to the file's size. A file of 500 MB whose
  // image ends at 3 MB is read up to 3 MB and still listed as a program; what follows the image
  // matters only for the digest.
  if (headers.image_end > bytes.size()) {
    if (headers.image_end > kMaxProgramBytes) {
      outcome.warning(shown + ": a program too large to read its tables; listed as a file");
      return std::nullopt;
    }
    bytes = host::read_file_start(path, headers.image_end);
  }
  Program program;
  // The first problem stops the steps after it. A missing resource is not a problem: `list` then
  // just stays unset.
  std::optional<formats::Problem> problem =
      formats::read_imports(headers, formats::as_bytes(bytes), program.dlls);
  std::optional<std::span<const std::uint8_t>> list;
  if (!problem) {
    problem = formats::find_resource(headers, formats::as_bytes(bytes), formats::kRtRcdata,
                                     formats::kComponentsResource, list);
  }
  // Set before reading, so that a list that turns out empty still counts as present.
  if (!problem && list) {
    program.components.emplace();
    problem = formats::read_components(*list, *program.components);
  }
  // One bad table drops the whole record, the imports already read included, so no half-described
  // program gets into the document.
  if (problem) {
    outcome.warning(shown + ": " + problem->text + "; listed as a file");
    return std::nullopt;
  }
  // Still a program with its imports; only its version and libraries are missing from the
  // document.
  if (!program.components) {
    outcome.warning(shown + ": lists none of its components (no resource " +
                    std::string(formats::kComponentsResource) + ")");
  }
  return program;
}

// One shipped file: its digest, and what it is made of when it is a program.
bool examine(const fs::path& path, const std::string& shown, Shipped& file, Outcome& outcome) {
  // The digest is required, the program's tables are not: only a failed digest makes this return
  // false and keeps the file out of the list.
  file.sha256 = sha256_of(path);
  if (file.sha256.empty()) {
    outcome.error(shown + ": " + host::unreadable_file(path));
    return false;
  }
  file.program = program_of(path, shown, outcome);
  return true;
}

// Every file below `folder`, in byte order of their names, folders before what they hold.
void collect(const fs::path& folder, const std::string& prefix, const std::string& ref_prefix,
             const OpenedMedium& opened, std::vector<Shipped>& files, Outcome& outcome) {
  std::vector<fs::directory_entry> entries;
  if (const host::HostResult e = host::list_folder(folder, entries)) {
    outcome.error(opened.shown(host::message(*e)));
    return;
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return host::utf8_of(a.path().filename()) < host::utf8_of(b.path().filename());
  });
  for (const fs::directory_entry& entry : entries) {
    const std::string name = prefix + host::utf8_of(entry.path().filename());
    const std::string shown = opened.shown(host::utf8_of(entry.path()));
    // Such a name could not stand in JSON text. The loop goes on after an error, so one run
    // reports all the entries that are wrong.
    if (!is_valid_utf8(name)) {
      outcome.error(shown + ": a name that is not UTF-8");
      continue;
    }
    const host::Kind kind = host::status_of(entry.path()).kind;
    if (kind == host::Kind::folder) {
      collect(entry.path(), name + "/", ref_prefix, opened, files, outcome);
    } else if (kind == host::Kind::file) {
      Shipped file{.name = name, .ref = ref_prefix + name};
      if (examine(entry.path(), shown, file, outcome)) files.push_back(std::move(file));
    } else {
      outcome.error(shown + ": not a plain file");
    }
  }
}

// Works out all dependencies in the constructor and writes the JSON in write(). It keeps a
// reference to the files, which must outlive it, and a single JsonWriter, so each Document is for
// one call of write().
class Document {
 public:
  explicit Document(const std::vector<Shipped>& files) : files_(files) {
    // A flat view of the tree; the pointers hold because the files are not changed while it is in
    // use.
    std::vector<const Shipped*> all;
    for (const Shipped& f : files) {
      all.push_back(&f);
      for (const Shipped& c : f.carried) all.push_back(&c);
    }
    std::map<std::string, std::string> refs;  // lower-case bom-ref -> bom-ref
    // Windows finds DLLs without regard to case, so refs are looked up in lower case. If two
    // differ in case only, the first one stays.
    for (const Shipped* f : all) refs.emplace(lower(f->ref), f->ref);
    // What each program needs beside itself: a DLL its folder carries, else one of
    // Windows, by lower-case name with the spelling first met.
    for (const Shipped* f : all) {
      if (!f->program) continue;
      // A ref is cut after its last "/" to get the program's folder: "file:data/p.exe" gives
      // "file:data/". A ref without one, such as "file:p.exe", gives "file:", the top of the
      // medium.
      const std::size_t slash = f->ref.rfind('/');
      const std::string folder = slash == std::string::npos ? "file:" : f->ref.substr(0, slash + 1);
      // Makes the entry even for a program that imports nothing, which then appears with an empty
      // dependsOn.
      std::set<std::string>& needs = needs_[f->ref];
      for (const std::string& dll : f->program->dlls) {
        if (const auto it = refs.find(lower(folder + dll)); it != refs.end()) {
          needs.insert(it->second);
        } else {
          // Lower case makes KERNEL32.dll and kernel32.dll one component. The same "dll:" ref is
          // built again in write(), and the two must stay equal.
          needs.insert("dll:" + lower(dll));
          dlls_.emplace(lower(dll), dll);
        }
      }
    }
  }

  // The keys come out in a fixed order, the files as collected and the DLLs sorted by lower-case
  // name.
  std::string write(const SbomOptions& options, const std::optional<formats::Component>& product) {
    json_.begin_object();
    json_.member("$schema", "http://cyclonedx.org/schema/bom-1.6.schema.json");
    json_.member("bomFormat", "CycloneDX");
    json_.member("specVersion", "1.6");
    json_.key("version");
    json_.number(1);
    metadata(options, product);
    json_.key("components");
    json_.begin_array();
    for (const Shipped& f : files_) component(f);
    for (const auto& [ref, name] : dlls_) {
      json_.begin_object();
      json_.member("type", "operating-system");
      json_.member("bom-ref", "dll:" + ref);
      json_.member("name", name);
      json_.member("description", "a DLL of Windows that a program imports");
      json_.end_object();
    }
    json_.end_array();
    dependencies();
    json_.end_object();
    return json_.finish();
  }

 private:
  void metadata(const SbomOptions& options, const std::optional<formats::Component>& product) {
    json_.key("metadata");
    json_.begin_object();
    // Without a given time no date is written at all; taking the clock instead would make each
    // run's document differ.
    if (options.timestamp) json_.member("timestamp", iso8601(utc_time(*options.timestamp)));
    if (!options.tool_name.empty()) {
      json_.key("tools");
      json_.begin_object();
      json_.key("components");
      json_.begin_array();
      json_.begin_object();
      json_.member("type", "application");
      json_.member("name", options.tool_name);
      if (!options.tool_version.empty()) json_.member("version", options.tool_version);
      json_.end_object();
      json_.end_array();
      json_.end_object();
    }
    json_.key("component");
    json_.begin_object();
    json_.member("type", "application");
    json_.member("bom-ref", "product");
    // When no program names the product, the fixed name stands in and the version is left out.
    json_.member("name", product ? product->name : std::string(formats::kProductName));
    if (product) json_.member("version", product->version);
    json_.end_object();
    json_.end_object();
  }

  // Calls itself for the carried files, which nests them inside the bundle or image that holds
  // them.
  void component(const Shipped& f) {
    json_.begin_object();
    json_.member("type", f.program ? "application" : "file");
    json_.member("bom-ref", f.ref);
    json_.member("name", f.name);
    if (f.program && f.program->components && f.program->components->product) {
      json_.member("version", f.program->components->product->version);
    }
    json_.key("hashes");
    json_.begin_array();
    json_.begin_object();
    json_.member("alg", "SHA-256");
    json_.member("content", f.sha256);
    json_.end_object();
    json_.end_array();
    const bool libraries =
        f.program && f.program->components && !f.program->components->libraries.empty();
    // Libraries and carried files share one array, and the key is written only when there is
    // something to put in it.
    if (libraries || !f.carried.empty()) {
      json_.key("components");
      json_.begin_array();
      if (libraries) {
        for (const formats::Component& library : f.program->components->libraries) {
          json_.begin_object();
          json_.member("type", "library");
          // The program's ref comes first because two programs may hold the same library, and a
          // bom-ref has to be unique in the document.
          json_.member("bom-ref", f.ref + "#" + library.name);
          json_.member("name", library.name);
          json_.member("version", library.version);
          if (!library.description.empty()) json_.member("description", library.description);
          json_.end_object();
        }
      }
      for (const Shipped& c : f.carried) component(c);
      json_.end_array();
    }
    json_.end_object();
  }

  // Covers the imports of programs only; libraries linked in show up as nested components instead.
  void dependencies() {
    json_.key("dependencies");
    json_.begin_array();
    for (const auto& [ref, needs] : needs_) {
      json_.begin_object();
      json_.member("ref", ref);
      json_.key("dependsOn");
      json_.begin_array();
      for (const std::string& need : needs) json_.string(need);
      json_.end_array();
      json_.end_object();
    }
    json_.end_array();
  }

  const std::vector<Shipped>& files_;
  std::map<std::string, std::set<std::string>> needs_;  // by the program's bom-ref
  std::map<std::string, std::string> dlls_;             // lower-case name -> as spelled
  JsonWriter json_;
};

// The product as setup.exe names it, else as the first program that names it.
std::optional<formats::Component> product_of(const std::vector<Shipped>& files) {
  std::optional<formats::Component> found;
  const auto look = [&](const Shipped& f) {
    if (!f.program || !f.program->components || !f.program->components->product) return;
    // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole name is taken.
    const std::string base = f.name.substr(f.name.rfind('/') + 1);
    if (!found || lower(base) == "setup.exe") found = f.program->components->product;
  };
  for (const Shipped& f : files) {
    // Carried files come before their container, so a bundle's own list counts only when no
    // program inside names a product, or when the bundle itself is called setup.exe.
    for (const Shipped& c : f.carried) look(c);
    look(f);
  }
  return found;
}

}  // namespace

Sbom make_sbom(const SbomOptions& options) {
  Sbom sbom;
  const std::string shown = host::utf8_of(options.target);
  OpenedMedium opened(options.target);
  if (opened.problem()) {
    sbom.problems.push_back(*opened.problem());
    return sbom;
  }
  if (!host::is_folder(opened.folder())) {
    sbom.error(shown + ": " + host::unreadable_folder(opened.folder()));
    return sbom;
  }
  std::vector<Shipped> files;
  // A folder's files stand at the top of the document; for a bundle or image there is one top
  // entry that carries them.
  if (opened.kind() == MediumKind::folder) {
    collect(opened.folder(), "", "file:", opened, files, sbom);
  } else {
    // The bundle or image itself is what is shipped; the medium's files are inside it.
    const std::string name = host::utf8_of(options.target.filename());
    Shipped container{.name = name, .ref = "file:" + name};
    if (!examine(options.target, shown, container, sbom)) return sbom;
    collect(opened.folder(), "", container.ref + "/", opened, container.carried, sbom);
    files.push_back(std::move(container));
  }
  // Everything needed has been read by now, so trouble in closing is only a warning.
  if (const host::HostResult rest = opened.close()) sbom.warning(host::message(*rest));
  if (!sbom.ok()) return sbom;
  for (const Shipped& f : files) {
    // One for the entry itself and one for each file in it: a bundle with 12 files counts as 13, a
    // file of a plain folder as 1.
    sbom.files += 1 + f.carried.size();
    sbom.programs +=
        (f.program ? 1 : 0) + std::count_if(f.carried.begin(), f.carried.end(),
                                            [](const Shipped& c) { return c.program.has_value(); });
  }
  const std::optional<formats::Component> product = product_of(files);
  if (!product) {
    sbom.warning(shown +
                 ": no program names the product's version (none carries its list "
                 "of components)");
  }
  sbom.document = Document(files).write(options, product);
  return sbom;
}

}  // namespace medium
