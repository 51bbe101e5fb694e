#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/player.h"
#include "model/line_model.h"

// A line as the song, its recording and the exports know it: its model, its own step and
// what they tell or send of it. The program's lines are registered once (app/song_lines.h),
// in the order the song plays them and the recording keeps their tracks; the song player,
// the recorder, the song's start and the exports walk that list and name no line.
namespace tamborel {

// What the step clock plays at each tick (engine/comun.h).
enum class PlayMode : int16_t;

// How the song names a line's window, and a pitched line's boxes, when it tells what keeps
// the line from starting or sounding.
struct LineNames {
    std::string window;
    std::string octaveLabel = "Octava:";
    std::string channelLabel = "Canal:";
};

// What the registration says of a line beyond its model and its step.
struct SongLineInfo {
    // What the step clock plays while the line plays alone; the windows' order follows it.
    PlayMode mode{};
    // Its window's names.
    LineNames names = {};
    // What the song's messages call its song list, what its track is called in a recording,
    // and the name a file of its loop is offered under.
    std::string list = {};
    std::string track = {};
    std::string loop = {};
    // The channel a line with no channel box plays on (the percussion's 10).
    int16_t channel = 0;
    // A step that fails (a box half typed) ends quietly, and the line plays it again at the
    // next tick, while the song and the other lines go on.
    bool replays = false;
};

struct SongLine {
    LineModel* model = nullptr;
    // The octave and channel boxes of a line that plays pitches on a channel of its choice;
    // null for a line on info.channel.
    PitchedLineModel* pitched = nullptr;
    // Its own step (engine/player.h), and its counter moved on as that step would move it
    // while nothing plays.
    int (*play)(LineModel& line, StepSink& out, int32_t length) = nullptr;
    void (*skip)(LineModel& line) = nullptr;
    // The notes its steps may have left sounding: what a stop, or the song silencing it,
    // ends (the model's keysLeft).
    std::span<const int16_t> (*keysLeft)(const LineModel& line) = nullptr;
    // A row of the song made one of its patterns current (the model's patternMadeCurrent).
    void (*patternChosen)(LineModel& line) = nullptr;
    SongLineInfo info;

    // The channel its notes start on now; a channel box that holds no number fails.
    int16_t channelNow() const;
    // The channel its remembered notes end on: theirs, or before it started any, the one its
    // box shows (a box that holds no number fails).
    int16_t releaseChannel() const;
    // What keeps it from sounding, in words: a pitched line's octave or channel box that holds
    // no number. Empty when nothing does.
    std::string boxProblem() const;
};

using SongLines = std::vector<SongLine>;

// The entry of a line whose model is `model` (its type M has shown(), keysLeft() and
// patternMadeCurrent()) and whose step is `Play`.
template <auto Play, class M>
SongLine songLine(M& model, SongLineInfo info) {
    SongLine line;
    line.model = &model;
    if constexpr (std::is_base_of_v<PitchedLineModel, M>) line.pitched = &model;
    line.play = [](LineModel& l, StepSink& out, int32_t length) -> int {
        return Play(static_cast<M&>(l), out, length);
    };
    line.skip = [](LineModel& l) {
        const auto& shown = static_cast<M&>(l).shown();
        skipSteps(l, shown.Pasos, shown.Tresillo);
    };
    line.keysLeft = [](const LineModel& l) { return static_cast<const M&>(l).keysLeft(); };
    line.patternChosen = [](LineModel& l) { static_cast<M&>(l).patternMadeCurrent(); };
    line.info = std::move(info);
    return line;
}

// The lines in the windows' order (the order of their play modes), which the song's start
// keeps when it tells a problem or sends the lines' programs.
std::vector<const SongLine*> inWindowOrder(const SongLines& lines);

}  // namespace tamborel
