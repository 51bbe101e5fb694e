#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/banks.h"
#include "core/controls.h"
#include "core/mixer.h"
#include "windows/sincronizacion.h"

// Sessions: everything a musician made or set, kept in a file between runs.
//
// A session file is a small JSON text (extension ".tamborel", format "tamborel-sesion",
// version 1) holding the three banks, what each line window shows besides its pattern
// (current pattern, octave, program, channel, tempo), the song of the desk with its range,
// tempo, knobs and export name, and the output device by its name. docs/sesiones.md describes the
// format with an example.
//
// Opening checks the whole file first and applies nothing unless all of it is right; then
// it stops whatever plays and applies the session through the windows' own controls and
// procedures, so that every window shows what it will play. Saving writes a temporary file
// beside the target and renames it over the old one only when it is complete.
namespace tamborel {

class App;

inline const std::string kSessionFormat = "tamborel-sesion";
constexpr int kSessionVersion = 1;
inline const std::string kSessionExtension = ".tamborel";
// A session is a few tens of kilobytes; a file larger than this is no session.
constexpr long long kMaxSessionBytes = 4 * 1024 * 1024;
// Longest text kept for one box or one song entry, in characters: what a box holds.
constexpr int kMaxSessionText = kMaxText;
// Most rows of one song list (row numbers are 16-bit, 0 to 32767): what a list takes.
constexpr int kMaxSongRows = kMaxListRows;

// The contents of a session, checked and ready to apply.
struct SessionData {
    struct Drums {
        int pattern = 1;  // 1..16, the pattern the window shows
        std::string program;
        int tempo = 120;
        int swing = 0;  // percent of half a step, 0 to 75
        BancoPerc bank{};
        bool operator==(const Drums&) const = default;
    };
    struct Bass {
        int pattern = 1;
        std::string octave;
        std::string program;
        std::string channel;
        int tempo = 120;
        int swing = 0;
        BancoBajo1 bank{};
        bool operator==(const Bass&) const = default;
    };
    struct Chords {
        int pattern = 1;
        std::string octave;
        std::string program;
        std::string channel;
        int tempo = 120;
        int swing = 0;
        // The texts of the chord-type boxes Acord(0..15) as shown: any text the box takes.
        std::array<std::string, kSteps> chordTexts;
        BancoBajo2 bank{};
        bool operator==(const Chords&) const = default;
    };

    struct Desk {
        // The song: the bass, chord and percussion lists, row by row, as their entries read.
        std::array<std::vector<std::string>, 3> song;
        std::string from;  // Desde
        std::string to;    // Hasta
        int tempo = 120;
        int swing = 0;
        // The knobs' positions, by row and column of the mixer's table.
        std::array<std::array<double, mixer::kColumns>, mixer::kRows> knobs{};
        std::string exportName;  // Text1: the MIDI file's name without ".mid"
        bool operator==(const Desk&) const = default;
    };

    Drums drums;
    Bass bass;
    Chords chords;
    Desk desk;
    std::string device;  // the chosen output device, by its name
    // The "Sincronizacion" window; files written before it existed have none, and opening
    // them leaves the window as it is.
    std::optional<Sincronizacion::Settings> sync;
    bool operator==(const SessionData&) const = default;
};

// Why a file is no session that can be opened: what is wrong, and where in the file (a
// path such as "bajos.banco[3].nota[5]", followed by what it means to the musician).
struct SessionError {
    std::string what;
    std::string where;
};

// Reads what the program holds now. Creates the device window when it does not exist yet.
SessionData captureSession(App& app);
// The file's text for a session.
QByteArray encodeSession(const SessionData& data);
// Checks a file's text from end to end; throws SessionError at the first fault.
SessionData decodeSession(const QByteArray& bytes);
// Reads and checks a session file: only a regular file of at most kMaxSessionBytes, its
// reasons in Spanish. Throws SessionError.
SessionData readSessionFile(const std::string& path);
// Stops whatever plays and applies a checked session through the windows' controls and
// procedures. Returns the name of the session's device when no such device exists (the
// first entry of the device list is chosen then), an empty text otherwise.
std::string applySession(App& app, const SessionData& data);

// "&Guardar sesion...": saves the program into path. On failure the musician is told why
// and the file that was there before is left as it was. Returns true when saved.
bool saveSession(App& app, const std::string& path);
// "&Abrir sesion...": opens the session in path. A file that is no good session is
// refused with a message saying what is wrong and where, and nothing changes. Returns true
// when opened.
bool openSession(App& app, const std::string& path);

}  // namespace tamborel
