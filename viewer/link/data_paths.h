// Paths the link's commands take from outside: data files to open and capture names.
#pragma once

#include <optional>
#include <string>

#include "viewer/link/link_host.h"

namespace volmira {

// A data file the loader can open: a regular file with the extension raw, kdz, zvol or dcm.
bool IsDataFile(const std::string& path);
// True for a data file; otherwise the message says why and nothing changes.
bool CheckDataFile(LinkHost& host, const std::string& path);

// `folder`/`name`, numbered _1, _2, ... while a ".jpg" of that path exists, without the
// extension. Nothing for a name that is not a plain file name (empty, ".", "..", a "/").
std::optional<std::string> FreeCapturePath(const std::string& folder, const std::string& name);

}  // namespace volmira
