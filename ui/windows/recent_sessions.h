#pragma once

#include <string>
#include <vector>

// The sessions opened or saved lately, newest first, kept in a settings file of their own so
// that the list outlives the run (and a crash): each change is written at once.
namespace tamborel {

class RecentSessions {
  public:
    static constexpr int kMax = 8;

    // No file: the list lives for the run alone.
    RecentSessions() = default;
    // Reads the list kept in that settings file (none when missing or unreadable).
    explicit RecentSessions(std::string settingsPath);

    const std::vector<std::string>& paths() const { return paths_; }
    // A session opened or saved: it goes first, once, by its absolute path; the oldest past
    // kMax leave the list.
    void add(const std::string& path);
    // A session that is no longer there.
    void remove(const std::string& path);

  private:
    void save() const;
    std::string file_;
    std::vector<std::string> paths_;
};

}  // namespace tamborel
