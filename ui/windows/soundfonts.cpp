#include "ui/windows/soundfonts.h"

#include <algorithm>
#include <filesystem>

#include "platform/builtin_synth.h"
#include "ui/windows/app.h"
#include "ui/windows/mdiform.h"

namespace tamborel {

namespace {

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string sameFile(const std::string& path) {
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

}  // namespace

SoundFonts::SoundFonts(App& app) : app_(app) {}

std::string SoundFonts::inUse() const {
    return chosen_.empty() ? BuiltInSynth::bestSoundFont() : chosen_;
}

void SoundFonts::Sonido_Click() {
    const std::string best = BuiltInSynth::bestSoundFont();
    std::vector<std::string> names, paths;
    for (const InstalledSoundFont& f : installedSoundFonts()) {
        names.push_back(f.name + (sameFile(f.path) == sameFile(best) ? " (predeterminado)" : ""));
        paths.push_back(f.path);
    }
    const std::string now = inUse();
    int current = -1;
    for (size_t i = 0; i < paths.size() && current < 0; ++i)
        if (sameFile(paths[i]) == sameFile(now)) current = static_cast<int>(i);
    if (current < 0 && !now.empty()) {
        current = static_cast<int>(names.size());
        names.push_back(fileName(now));
        paths.push_back(now);
    }
    names.push_back("Otro archivo...");
    const int k =
        app_.dialogs().chooseItem("Sonido", "SoundFont del sintetizador interno:", names, current);
    if (k < 0 || k >= static_cast<int>(names.size())) return;
    if (k < static_cast<int>(paths.size())) {
        choose(paths[static_cast<size_t>(k)]);
        return;
    }
    const std::string folder = now.empty() ? soundFontFolders().front()
                                           : std::filesystem::path(now).parent_path().string();
    const std::string path = app_.dialogs().openFile(
        "Elegir un SoundFont", folder, {"SoundFonts (*.sf2 *.sf3)", "Todos los archivos (*)"});
    if (!path.empty()) choose(path);
}

bool SoundFonts::choose(const std::string& path) {
    std::string problem;
    auto presets = readSoundFontPresets(path, problem);
    if (!presets) {
        const std::string now = inUse();
        app_.messages.show(
            MessageBox{"El archivo " + path + " " + problem +
                           ": el sintetizador interno no puede usarlo.\nSigue sonando " +
                           (now.empty() ? std::string("como antes") : fileName(now)) + ".",
                       Buttons::Ok, Icon::Exclamation, kProgramTitle});
        return false;
    }
    // The default one chosen by name is still the default: a session keeps no SoundFont
    // for it.
    const std::string best = BuiltInSynth::bestSoundFont();
    take(!best.empty() && sameFile(path) == sameFile(best) ? std::string() : path,
         std::move(*presets));
    return true;
}

bool SoundFonts::use(const std::string& path) {
    std::string problem;
    const std::string found = findSoundFont(path);
    std::optional<std::vector<SoundFontPreset>> presets;
    if (!found.empty()) presets = readSoundFontPresets(found, problem);
    if (!presets) {
        const std::string best = BuiltInSynth::bestSoundFont();
        std::vector<SoundFontPreset> none;
        if (!best.empty())
            if (auto p = readSoundFontPresets(best, problem)) none = std::move(*p);
        take({}, std::move(none));
        return path.empty();
    }
    const std::string best = BuiltInSynth::bestSoundFont();
    take(!best.empty() && sameFile(found) == sameFile(best) ? std::string() : found,
         std::move(*presets));
    return true;
}

void SoundFonts::take(const std::string& path, std::vector<SoundFontPreset> presets) {
    const bool other = path != chosen_;
    presets_ = std::move(presets);
    if (other) {
        // What plays stops: the synthesizer is made anew with the other SoundFont.
        app_.mdi().Detener_todo();
        chosen_ = path;
        if (app_.hasOutput()) app_.output().setSoundFont(chosen_);
        // The new synthesizer starts every channel at program 0: each line's next step
        // sends what its box asks for again.
        for (LineModel* line : app_.comun.lines())
            line->program = Comun::Programa_del_cuadro(line->programBox);
    }
    showPrograms();
    if (other) Changed();
}

bool SoundFonts::builtInPlays() const {
    // The built-in synthesizer is the first device, and the device until one is chosen.
    return app_.services.soundFontLists &&
           (!app_.hasDevices() || app_.comun.Dispositivo_elegido == -1);
}

void SoundFonts::refill(ListControl& list, const std::vector<std::string>& items) {
    if (list.items() == items) return;
    const auto& old = list.items();
    const auto shown = std::find(old.begin(), old.end(), list.text());
    const auto at = shown == old.end() ? -1 : static_cast<int>(shown - old.begin());
    list.setItems(items);
    if (following_ && at >= 0 && at < list.count()) list.setText(list.item(at));
}

void SoundFonts::showPrograms() {
    // The lists of start-up are there once the frame has loaded.
    if (!app_.services.soundFontLists || !app_.mdi().form.loaded()) return;
    const LineWindows& lines = app_.lineWindows();
    // The boxes keep the texts start-up gave them while the lists are filled the first
    // time: a session of before saves as it did.
    following_ = kept_;
    if (!kept_) {
        kept_ = true;
        for (const LineWindow& line : lines)
            startLists_.push_back(line.programs.items());
    }
    if (builtInPlays() && !presets_) {
        std::string problem;
        const std::string font = inUse();
        presets_ = font.empty() ? std::nullopt : readSoundFontPresets(font, problem);
        if (!presets_) presets_.emplace();
    }
    bool named = false;
    if (builtInPlays())
        for (const SoundFontPreset& s : *presets_)
            named = named || !s.name.empty();
    if (!named) {
        for (size_t k = 0; k < lines.size(); ++k)
            refill(lines[k].programs, startLists_[k]);
        return;
    }
    const std::vector<std::string> kits = programList(*presets_, kDrumKitBank);
    const std::vector<std::string> melodic = programList(*presets_, 0);
    for (const LineWindow& line : lines)
        refill(line.programs, line.drumKits ? kits : melodic);
}

}  // namespace tamborel
