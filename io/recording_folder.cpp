#include "io/recording_folder.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tamborel {

std::string chooseRecordingFolder(const std::string& programDir, const std::string& musicDir) {
    if (::access(programDir.c_str(), W_OK | X_OK) == 0 || musicDir.empty()) return programDir;
    std::error_code e;
    std::filesystem::create_directories(musicDir, e);
    return musicDir;
}

namespace {

constexpr size_t kMaxBase = 200;

bool endsWithNoCase(const std::string& s, const std::string& end) {
    return s.size() >= end.size() &&
           std::equal(end.begin(), end.end(), s.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

bool allOf(const std::string& s, int (*is)(int)) {
    return !s.empty() && std::all_of(s.begin(), s.end(),
                                     [is](char c) { return is(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string temporaryPrefix(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.size() > kMaxBase) {
        const size_t dot = base.rfind('.');
        const std::string ext =
            dot != std::string::npos && base.size() - dot < kMaxBase / 2 ? base.substr(dot) : "";
        base = base.substr(0, kMaxBase - ext.size()) + ext;
    }
    return folder + "." + base + ".tmp" + std::to_string(::getpid()) + "-";
}

int removeStaleTemporaries(const std::string& folder, const std::vector<std::string>& extensions) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    int removed = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 2 || name[0] != '.') continue;
        const size_t tmp = name.rfind(".tmp");
        if (tmp == std::string::npos || tmp == 0) continue;
        const std::string stem = name.substr(1, tmp - 1);
        if (std::none_of(extensions.begin(), extensions.end(),
                         [&](const std::string& e) { return endsWithNoCase(stem, e); }))
            continue;
        const std::string tail = name.substr(tmp + 4);
        const size_t dash = tail.find('-');
        if (dash == std::string::npos || dash > 9 || !allOf(tail.substr(0, dash), ::isdigit) ||
            !allOf(tail.substr(dash + 1), ::isalnum))
            continue;
        const long pid = std::strtol(tail.substr(0, dash).c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid()) continue;
        // The process that wrote it still runs (or runs under another user): it is not ours
        // to remove.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = prefix + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace tamborel
