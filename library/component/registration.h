// The registration record: which library serves the classes, written to the user's data folder
// ($XDG_DATA_HOME/QuilloCDManager/registration, ~/.local/share by default).
#pragma once

#include <string>

namespace quillo {

// Where the record lives; empty when neither XDG_DATA_HOME nor HOME is set.
std::string registrationPath();

// Writes (or rewrites) the record naming `libraryPath`. False when it cannot be written.
bool writeRegistration(const std::string& libraryPath);

// Removes the record; removing one that is not there succeeds.
bool removeRegistration();

// The library path that the record names for `classIdentity`; empty when there is none.
std::string registeredLibrary(const std::string& classIdentity);

}  // namespace quillo
