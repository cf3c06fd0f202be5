#pragma once
// The data browser's commands on one data item, without a window: which files and slot
// folders belong to a data set, renaming them, deleting them, and the memo line of its
// settings file.
//
// A file belongs to the data set <name> of its folder when its name is <name>, a dot and an
// extension without a further dot (any case), or one of the compound side-file extensions
// (".seg<N>.csv"); "scan.2.raw" belongs to "scan.2", not to "scan". Slot folders are
// <name>.#00 to <name>.#30. Names are compared exactly.

#include <functional>
#include <string>
#include <vector>

namespace volmira {

// The extension part of `entry` when it belongs to the data set `name`, else empty.
std::string SideExtensionOf(const std::string& entry, const std::string& name);

struct DataItemFiles {
  std::vector<std::string> files;        // names of the files, in folder order
  std::vector<std::string> slotFolders;  // names of the slot folders present
};
DataItemFiles ListDataItemFiles(const std::string& folder, const std::string& name);
// Some file or slot folder of the folder belongs to the name.
bool DataNameInUse(const std::string& folder, const std::string& name);

// The item's MetaImage header whatever the case of its extension (x.mhd, x.MHD); <base>.mhd
// when there is none.
std::string FindHeaderFile(const std::string& dataPath);

// The refusal of a new data name: empty when it may be used.
std::string RefusedNameMessage(const std::string& name, bool japanese);

struct RenameResult {
  bool renamed = false;       // something was moved
  std::string message;        // a refusal or the failures, for the user; empty when none
  std::string newPath;        // the data file's new path
};
// Renames every file and slot folder of <folder>/<oldName> to newName (extensions in lower
// case). Refused, with nothing moved, when the name is not allowed or any target is taken.
RenameResult RenameDataItem(const std::string& dataPath, const std::string& newName,
                            bool japanese);

struct DeletePlan {
  bool onlyClickedFile = false;   // both .raw and .kdz exist: the clicked file alone
  std::vector<std::string> files; // names to delete
  std::vector<std::string> slotFolders;
  std::string confirmation;       // the text of the OK/Cancel question
};
DeletePlan PlanDataItemDeletion(const std::string& dataPath, bool japanese);
// Carries the plan out (slot folders through the guarded folder deletion); the names that
// could not be deleted.
std::vector<std::string> DeleteDataItem(const std::string& dataPath, const DeletePlan& plan);

// The memo of the item: the rest of the first "Description = " line of <base>.ini.
std::string ReadMemo(const std::string& dataPath);
// Sets the memo line of <base>.ini, keeping every other line. A missing file is created
// holding only the description line unless `writeOpenSettings` (the open data set) writes
// the view settings first. False when the file could not be written.
bool WriteMemo(const std::string& dataPath, const std::string& text,
               const std::function<void()>& writeOpenSettings);

}  // namespace volmira
