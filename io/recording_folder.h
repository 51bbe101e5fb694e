#pragma once

#include <string>
#include <vector>

namespace tamborel {

// The folder recordings are written into: the program's folder when the user may write
// there (as when it runs from its build tree), else the user's music folder, which is made
// when missing.
std::string chooseRecordingFolder(const std::string& programDir, const std::string& musicDir);

// A file the program writes is made under a hidden name beside it and renamed once
// complete: ".NAME.tmpPID-" and a unique ending, PID the process writing it. This is that
// name up to the ending, for `path`. A very long NAME is shortened, its extension kept.
std::string temporaryPrefix(const std::string& path);

// Removes from `folder` the temporary files a run of the program left behind when it was
// ended while writing them (killed, a power cut): names as temporaryPrefix makes them,
// NAME ending in one of `extensions` (".mid", any case), of a process that no longer
// runs. Returns how many were removed.
int removeStaleTemporaries(const std::string& folder, const std::vector<std::string>& extensions);

}  // namespace tamborel
