#pragma once

#include <string>

namespace tamborel {

// The folder recordings are written into: the program's folder when the user may write
// there (as when it runs from its build tree), else the user's music folder, which is made
// when missing.
std::string chooseRecordingFolder(const std::string& programDir, const std::string& musicDir);

}  // namespace tamborel
