#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/banks.h"
#include "model/desk_model.h"
#include "model/mixer.h"
#include "model/sync_settings.h"
#include "model/text_limits.h"

// The session file's text and the values it holds. A session file is a small JSON text
// (extension ".tamborel", format "tamborel-sesion", version 1); docs/sesiones.md describes
// it with an example. Reading checks the whole text and gives every value or, at the first
// fault, what is wrong and where; nothing here knows the windows.
namespace tamborel {

inline const std::string kSessionFormat = "tamborel-sesion";
constexpr int kSessionVersion = 1;
inline const std::string kSessionExtension = ".tamborel";
// A session is a few tens of kilobytes; a file larger than this is no session.
constexpr long long kMaxSessionBytes = 4 * 1024 * 1024;
// Longest text kept for one box or one song entry, in characters: what a box holds.
constexpr int kMaxSessionText = kMaxText;
// Most rows of one song list (row numbers are 16-bit, 0 to 32767): what a list takes.
constexpr int kMaxSongRows = kMaxListRows;
// Longest path of a SoundFont a session names.
constexpr int kMaxSoundFontPath = 4096;

// The highest starting number of the chance draws (`semilla`) a session keeps.
constexpr int kMaxSeed = 2147483647;

// A control change of the MIDI input bound to a control of the program (MIDI learn).
struct LearnedControl {
    std::string control;  // "Knob1", "Mesa.tempo" ...
    int channel = 1;      // 1 to 16
    int controller = 0;   // 0 to 127
    bool operator==(const LearnedControl&) const = default;
};

// The contents of a session, checked and ready to apply.
struct SessionData {
    // What every line's window shows besides its bank.
    struct Line {
        int pattern = 1;  // 1..16, the pattern the window shows
        std::string program;
        int tempo = 120;
        int swing = 0;              // percent of half a step, 0 to 75
        bool swingEighths = false;  // the swing falls on the off-beat eighths
        bool operator==(const Line&) const = default;
    };
    // A line that plays pitches on a channel of its choice: what its octave and channel
    // boxes say.
    struct Pitched : Line {
        std::string octave;
        std::string channel;
        bool operator==(const Pitched&) const = default;
    };
    struct Drums : Line {
        BancoPerc bank{};
        // The rows whose mute box is set, top to bottom.
        std::array<bool, kDrumRows> mutedRows{};
        bool operator==(const Drums&) const = default;
    };
    struct Bass : Pitched {
        BancoBajo1 bank{};
        bool operator==(const Bass&) const = default;
    };
    struct Chords : Pitched {
        // The texts of the chord-type boxes Acord(0..15) as shown: any text the box takes.
        std::array<std::string, kSteps> chordTexts;
        BancoBajo2 bank{};
        bool operator==(const Chords&) const = default;
    };

    // The desk: its song, range, tempo, swing, knobs and recording name.
    using Desk = DeskModel;

    // The lines' values; each line's part of the file is its entry in sessionLines()
    // (io/session_lines.h).
    Drums drums;
    Bass bass;
    Chords chords;
    Desk desk;
    std::string device;  // the chosen output device, by its name
    std::string input;   // the MIDI input listened to, by its name; empty: none
    std::vector<LearnedControl> learned;
    // The "Sincronizacion" window; files written before it existed have none, and opening
    // them leaves the window as it is.
    std::optional<SyncSettings> sync;
    // The built-in synthesizer's SoundFont, by its file's path; empty: the best one
    // installed (files without the key).
    std::string soundFont;
    // The number the steps' chance draws begin from at every start (`semilla`); 0 unless set.
    uint32_t seed = 0;
    bool operator==(const SessionData&) const = default;
};

// Why a file is no session that can be opened: what is wrong, and where in the file (a
// path such as "bajos.banco[3].nota[5]", followed by what it means to the musician).
struct SessionError {
    std::string what;
    std::string where;
    // What and where as one sentence, as the musician is told it: "El tono 40 esta fuera
    // del intervalo de 0 a 23, en bajos.banco[3].nota[5] (patron 4, paso 5)."
    std::string message() const;
};

// The file's text for a session.
QByteArray encodeSession(const SessionData& data);
// Checks a file's text from end to end; throws SessionError at the first fault.
SessionData decodeSession(const QByteArray& bytes);

}  // namespace tamborel
