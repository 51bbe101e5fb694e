#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tamborel {

// The 128 programs of the General MIDI sound set, "0 Acoustic Grand Piano" to
// "127 Gunshot": what the program lists hold when no patch list can be read.
const std::vector<std::string>& generalMidiPrograms();

// Reads a text file line by line, each line whole and unchanged but for its line end
// (LF or CR LF). An empty line is an empty entry; a last line without a line end counts.
// Nothing when the file is missing, is not a regular file or cannot be read to its end.
std::optional<std::vector<std::string>> readLines(const std::string& path);

// The absolute path of one of the program's data files: beside the executable (in
// programDir) first, then in the installed data folder dataDir (none when empty). Nothing
// when neither holds a regular file of that name.
std::optional<std::string> findDataFile(const std::string& programDir, const std::string& dataDir,
                                        const std::string& name);

// The installed data folder of a program whose executable lies in programDir: the program's
// data folder relative to its executable (../share/tamborel in an installed tree), so that
// an installed tree still finds its data when it is moved elsewhere.
std::string installedDataDir(const std::string& programDir);

// Where a data file belongs beside the executable, as an absolute path (to name it in a
// message when it is not there).
std::string besideProgram(const std::string& programDir, const std::string& name);

}  // namespace tamborel
