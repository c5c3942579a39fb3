// What the user-account queries read from a program's manifest.
#pragma once
#include <string>

namespace vorel {

// The attributes of a manifest's requestedExecutionLevel entry; both ""
// when it has none.
struct ManifestLevel {
    std::string level;
    std::string uiAccess;
};

// Reads them from a manifest's text (UTF-8 or ASCII markup).
ManifestLevel ParseManifest(const std::string &xml);

// Reads them from the manifest of a program file; false when the file
// cannot be loaded as a program.
bool ReadProgramManifest(const std::wstring &path, ManifestLevel &out);

// Whether starting a program whose manifest asks for `level` brings up an
// elevation prompt, for a process of the elevation type `type` (0 no
// user-account control, 1 default, 2 full, 3 limited) whose token is or is
// not `elevated`.
bool PromptsFor(const std::string &level, int type, bool elevated);

}  // namespace vorel
