// Private-profile (ini) files with the semantics the system's code expects:
//   - a missing key gives the default; a key present with an empty value gives "";
//   - sections and keys are compared without regard to ASCII case;
//   - the file is created on the first write; every write rewrites the whole file through a
//     temporary and a rename, so another process never reads half a file;
//   - writers hold an exclusive lock on the file over read-modify-write, so two processes
//     writing keys of the same file never lose each other's keys;
//   - lines are written with CR LF; LF alone is read too; other lines are kept as they are.
// Values are UTF-8. Numbers are formatted by the callers (LC_NUMERIC stays "C").
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& file);
// Decimal integer from the start of the value; a value without digits gives 0.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& file);
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file);
bool DeletePrivateProfileKey(const std::string& section, const std::string& key,
                             const std::string& file);
bool DeletePrivateProfileSection(const std::string& section, const std::string& file);
// The section names, in file order.
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file);

// The program's own settings file (the application profile), chosen at start-up.
void SetApplicationProfile(const std::string& file);
std::string ApplicationProfile();
std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue);
bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value);
// Told when a write of the application profile fails where the file system refused it (a full
// disk, a read-only folder, something else in the file's place), with the file and errno;
// not for a key or value a profile cannot hold. An empty function stops the telling.
using ProfileWriteFailure = std::function<void(const std::string& file, int error)>;
void SetApplicationProfileWriteFailure(ProfileWriteFailure handler);

}  // namespace platform
