#pragma once

#include <optional>
#include <string>
#include <vector>

// What the program reads of a SoundFont file (.sf2, and .sf3 with its compressed samples)
// without loading it into the synthesizer: that it is one, and the names of its presets.
// Only the file's chunk headers and its preset table are read; the samples are skipped.
namespace tamborel {

struct SoundFontPreset {
    int bank = 0;
    int program = 0;
    std::string name;
    bool operator==(const SoundFontPreset&) const = default;
};

// The bank of the drum kits; the melodic presets are on bank 0.
constexpr int kDrumKitBank = 128;

// The presets of a SoundFont, in the file's order. Nothing when the file is no SoundFont
// or cannot be read; `problem` then says why, as a phrase ("no es un SoundFont", ...).
std::optional<std::vector<SoundFontPreset>> readSoundFontPresets(const std::string& path,
                                                                 std::string& problem);

// The 128 entries of a program list from the presets of one bank: "25 TR-808" where a
// preset of that number has a name, the bare number otherwise.
std::vector<std::string> programList(const std::vector<SoundFontPreset>& presets, int bank);

// A SoundFont the system has installed, offered by its name.
struct InstalledSoundFont {
    std::string name;  // "FluidR3_GM"
    std::string path;
};
// Those of the known General MIDI SoundFonts that are installed, the usual ones first.
std::vector<InstalledSoundFont> installedSoundFonts();
// The folders those live in; a session's SoundFont missing where it was is looked for there
// by its file's name.
const std::vector<std::string>& soundFontFolders();
// Where a SoundFont named by a path is on this machine: the path itself when it is a
// file, else a file of the same name in one of those folders; empty when neither.
std::string findSoundFont(const std::string& path);

// The SoundFont a session names, as this machine can play it: `path` is the file found
// (empty when there is none, or it is no SoundFont; the default one then plays) and `note`
// what the musician is told then, a phrase ("no se encontro el SoundFont ..."); both empty
// for a session that names none.
struct SessionSoundFont {
    std::string path;
    std::string note;
};
SessionSoundFont sessionSoundFont(const std::string& named);

}  // namespace tamborel
