// How programs name discs for the library they load: QUILLO_CD_DRIVES, and the programs' own
// DISC arguments, which travel apart from it. Nothing here touches a device, so every program
// can link it.
#pragma once

#include <string>
#include <vector>

namespace quillo::platform {

// Programs' disc arguments as they travel to the drive list: one path a line, '%' and line
// breaks escaped, so that any path (one holding ':' too) arrives as it was given.
std::string encodeDiscArguments(const std::vector<std::string>& paths);
std::vector<std::string> decodeDiscArguments(const std::string& encoded);

// The environment variable that names virtual drives.
inline constexpr const char* kVirtualDrivesVariable = "QUILLO_CD_DRIVES";
// The environment variable through which a program hands its disc arguments to the library
// that it loads (encodeDiscArguments).
inline constexpr const char* kDiscArgumentsVariable = "QUILLO_DISC_ARGUMENTS";

// Puts `paths` before the virtual drives already named: before earlier disc arguments and
// before QUILLO_CD_DRIVES.
void prependVirtualDrives(const std::vector<std::string>& paths);

}  // namespace quillo::platform
