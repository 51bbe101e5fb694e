/*
 * Falls back to musicDir unless programDir can be written or musicDir is empty.
 */
#include "platform/recording_folder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tamborel {

std::string chooseRecordingFolder(const std::string& programDir, const std::string& musicDir) {
    if (::access(programDir.c_str(), W_OK | X_OK) == 0 || musicDir.empty()) return programDir;
    // With an error code, a failed creation does not throw.
    std::error_code e;
    std::filesystem::create_directories(musicDir, e);
    return musicDir;
}

}  // namespace tamborel
