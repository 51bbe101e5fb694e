#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/soundfont.h"
#include "model/signal.h"

namespace tamborel {

class App;
class ListControl;

// The SoundFont the built-in synthesizer plays, chosen under "Configurar > Sonido...", and
// the program lists of the three lines that go with it: while the built-in synthesizer is
// the device, they name the SoundFont's presets (the drum kits of its bank 128 on the
// percussion line, the melodic presets of bank 0 on the bass and chord lines), a number
// standing for each program it has no name for; with any other device, or a SoundFont
// that names nothing, they are the lists of start-up (the patch list and "0" to "127").
// Refilling a list leaves the text of its box alone, unless the box shows one of its
// entries: it then shows the new entry of the same number. The first filling, at start-up,
// leaves every box as start-up set it.
//
// Threads: the window thread only.
class SoundFonts {
  public:
    explicit SoundFonts(App& app);

    // The SoundFont chosen; empty while it is the default (the best one installed).
    const std::string& chosen() const { return chosen_; }
    // The file the synthesizer plays: the one chosen, else the default; empty when none is
    // installed.
    std::string inUse() const;

    // "Configurar > Sonido...": the installed SoundFonts by name, the one chosen before
    // and "Otro archivo..." for any other file.
    void Sonido_Click();
    // Chooses a SoundFont by its path. A file that is no SoundFont is refused with a message
    // and the one chosen before stays. Returns whether it was chosen.
    bool choose(const std::string& path);
    // The SoundFont of the settings or a session, without a word (empty: the default). One
    // that is not where it was is looked for by its file's name in the system's SoundFont
    // folders; one found nowhere, or no SoundFont after all, leaves the default. Returns
    // false then.
    bool use(const std::string& path);

    // Fills the three program lists for the device and the SoundFont of now.
    void showPrograms();

    // Raised after another SoundFont was taken.
    Signal<> Changed;

  private:
    void take(const std::string& path, std::vector<SoundFontPreset> presets);
    bool builtInPlays() const;
    void refill(ListControl& list, const std::vector<std::string>& items);

    App& app_;
    std::string chosen_;
    std::optional<std::vector<SoundFontPreset>> presets_;  // of inUse(), once read
    // The lists as start-up filled them.
    bool kept_ = false;
    bool following_ = false;
    // Line by line, in the order of the line windows.
    std::vector<std::vector<std::string>> startLists_;
};

}  // namespace tamborel
