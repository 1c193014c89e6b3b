// A model of what a loss of power leaves on the disk, for the tests of every run that
// must survive one: a table of the host files (platform/host/host_native.h) and one of the
// posix drives (platform/drives/native.h), each wrapping the table installed before it
// (the fault wrappers, whose stops end a run where it is cut), that note every write,
// force and change of names the run makes below the watched folders. At a cut, every
// watched folder is made what the disk would hold: the model of LevelDB's
// FaultInjectionTestEnv (DropUnsyncedFileData, RemoveFilesCreatedAfterLastDirSync), made
// stricter.
//
// What the model assumes:
//   - A file holds the bytes it held when it was last forced; a file made or cut to
//     length 0 by an open for writing holds nothing until it is forced (the drives: until
//     it is flushed), and a write in place is lost until then as well.
//   - A folder holds the entries it held when it was last forced, or when the model began:
//     an entry made or renamed into it since is gone, and so is its file, unless another
//     forced folder names it too; an entry renamed out of it or removed since is back,
//     with the bytes its file last had on the disk.
//   - So a rename whose target folder was not forced is undone where its source folder was
//     not forced either (the file is back under its old name), and the file is lost under
//     both names where only the source folder was. Where only the target folder was forced,
//     the file is there under both names.
//   - A rename of the drives (platform::rename_file) forces its target folder, as its
//     contract says; a flush of a file of the drives forces that file.
// Not modelled: a write torn within a forced length, a rename lost under both names while
// neither folder was forced (file systems that write each folder on its own, FAT, may do
// that), and anything outside the watched folders, which a cut leaves as it is.
#pragma once

#include <filesystem>
#include <vector>

namespace power_cut {

// From now on the model watches these host folders (each taken as on the disk as it is),
// through tables installed above the ones installed now.
void begin(const std::vector<std::filesystem::path>& folders);
// The loss of power: every watched folder becomes what the model says the disk holds, and
// the model ends.
void cut();
// Ends the model without a cut, the files as they are.
void end();

}  // namespace power_cut
