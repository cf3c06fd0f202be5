// Listing folders, deleting matching files, the guarded deletion of a folder tree and the
// folder picker.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "controls/text_format.h"

namespace volmira {

// Names in `folder` matching `pattern`, in directory order: files only; with an empty
// pattern the sub-folders other than "." and "..". Returns 0 and lists nothing when `names`
// already holds an array, or when nothing matched (then `names` stays empty).
int ListFolderFiles(const std::string& folder, std::optional<LineArray>& names,
                    const std::string& pattern);
// Deletes every matching entry as a file; the number of entries found, deleted or not.
int DeleteFilesInFolder(const std::string& folder, const std::string& pattern);

// Deletes a folder tree permanently, unless it is protected: "/", a top-level folder, the
// home folder, the program's folder, the folders of SetGuardedFolders, any folder holding one
// of these, and any path reached through a symbolic link. A protected folder is refused with
// the message "このフォルダ[%s]は削除できません". False when nothing was there, it was
// refused or the deletion failed.
bool DeleteFolderGuarded(const std::string& path);
bool IsGuardedFolder(const std::string& path);
// The program's protected folders (its data folder and the folders of its setting); they
// add to the fixed ones above.
void SetGuardedFolders(const std::vector<std::string>& folders);
std::vector<std::string> GuardedFolders();
// The folders of a setting's text: paths separated by ";", blanks around them dropped.
std::vector<std::string> SplitFolderList(const std::string& text);

// The folder picker. Root: "computer" or "desktop" (the whole tree), "parent" (the initial
// folder's parent), "drive" (the file system root), any other text a folder. True and the
// chosen folder in `folder` when one was chosen; on cancel `folder` stays.
bool BrowseForFolder(std::string& folder, int newFolderButton, const std::string& root,
                     const std::string& prompt, const std::string& caption);

}  // namespace volmira
