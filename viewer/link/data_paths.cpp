/*
 * Decides which outside paths the link accepts and where a capture goes. Both data file checks
 * rest on DataFileRefusal, whose empty text means accepted; only CheckDataFile shows the reason.
 * Capture names are vetted first, then numbered past existing pictures.
 */
#include "viewer/link/data_paths.h"

#include "controls/paths.h"
#include "platform/files.h"
#include "viewer/data/data_set_loader.h"

namespace volmira {

bool IsDataFile(const std::string& path) { return DataFileRefusal(path, 0).empty(); }

bool CheckDataFile(LinkHost& host, const std::string& path) {
  // Refused before the path becomes current: a failed open must not rename the open data.
  const std::string refusal = DataFileRefusal(path, host.LanguageJa());
  if (refusal.empty()) return true;
  host.ShowMessage(refusal);
  return false;
}

std::optional<std::string> FreeCapturePath(const std::string& folder, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
  const std::string base = JoinPath(folder, name);
  std::string path = base;
  // Each number is added to `base`, not to the last try: with scan.jpg and scan_1.jpg present, the
  // result ends in scan_2.
  for (int k = 1; platform::PathExists(path + ".jpg"); ++k) path = base + "_" + std::to_string(k);
  return path;
}

}  // namespace volmira
