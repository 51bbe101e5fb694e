#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/comun.h"
#include "engine/services.h"
#include "model/musical_time.h"

namespace tamborel {

// Message boxes as the window logic shows them. A box raised while a step tick runs is
// held back and shown right after the tick has returned, so that no modal box ever opens
// inside a tick.
class Messages {
  public:
    explicit Messages(Dialogs& dialogs) : dialogs_(dialogs) {}
    // During a tick a box is queued and the answer is Ok.
    Answer show(const MessageBox& box);
    Answer show(const std::string& text, Icon icon = Icon::None, Buttons b = Buttons::Ok) {
        return show(MessageBox{text, b, icon, kProgramTitle});
    }
    // Runs `f` at once, or, during a tick, once the tick is over (after its held boxes):
    // for what asks the musician more than a box can.
    void afterTick(std::function<void()> f);
    void beginTick() { ++depth_; }
    void endTick();
    bool inTick() const { return depth_ > 0; }

  private:
    Dialogs& dialogs_;
    int depth_ = 0;
    std::vector<MessageBox> held_;
    std::vector<std::function<void()>> later_;
};

// The step clock: the handlers of the output control's tick and error events, and the start
// and stop protocol every playing window follows.
class StepClock {
  public:
    StepClock(Comun& comun, Messages& messages) : comun_(comun), messages_(messages) {}

    // What plays in one mode: the counter that says which step plays next (none: step 0),
    // the step procedure each tick calls, the swing in percent and the tempo of the window
    // that plays, and whether its swing falls on the eighths (none: on the sixteenths).
    struct Player {
        PlayMode mode;
        const LineModel* counter = nullptr;
        std::function<void()> step;
        std::function<int()> swing;
        std::function<Tempo()> tempo;
        std::function<bool()> eighths;
    };
    // Each window that plays registers itself once, when it is made; a second player of the
    // same mode takes the first one's place. A tick in a mode nobody plays marks the step
    // and plays nothing.
    void add(Player player);
    // The step procedure of a mode (tests put their own in its place).
    std::function<void()>& step(PlayMode mode);

    // Handler of the output's tick event. An error inside the step ends the tick quietly.
    void MIDIOutput1_Tick();
    // Handler of the output's error event: codes 0 and 8 are ignored, others shown.
    void MIDIOutput1_Error(int16_t code, const std::string& text);

    // What shows a window playing or stopped (its start and stop buttons, ui/play_buttons.h).
    using ShowPlaying = std::function<void(bool playing)>;

    // Starts play: stops what plays and shows the buttons stopped, opens the output, marks
    // the first step and plays it, then shows the buttons playing and sets the play mode.
    // A failure once the output is being opened is thrown to the caller, with the buttons
    // left stopped and the play mode unchanged.
    void start(const ShowPlaying& show, PlayMode modo, const std::function<void()>& firstStep);
    // A line window's Inicio: start() with its error trap, which shows the error's text in
    // a message box with the exclamation icon.
    void startLine(const ShowPlaying& show, PlayMode modo, const std::function<void()>& firstStep);
    // A line window's Fin: stop and close the output, buttons stopped.
    void stop(const ShowPlaying& show);

    bool ticking() const { return ticking_; }

    // Marks the first step of a start in a mode, with its swing. The desk's start, which
    // marks its first step itself, comes through here as the lines' starts do.
    void firstMark(PlayMode modo);

  private:
    Player* player(PlayMode mode);
    // Sets the swing of the step that plays next in a mode on the output and marks it; the
    // recorded file's step deltas follow the swung times. Returns the step's delta in ticks.
    int32_t markStep(PlayMode modo);
    // The share of half a step by which step `paso` of a player swings.
    static double swingShare(const Player* playing, int paso);
    void runTick();
    void openAndPlay(const ShowPlaying& show, PlayMode modo,
                     const std::function<void()>& firstStep);
    Comun& comun_;
    Messages& messages_;
    std::vector<Player> players_;
    bool ticking_ = false;
    int pending_ = 0;
    // How many file ticks the step marked last lies after its place on the grid.
    int32_t lateTicks_ = 0;
    // The swing of the step marked last and of the step after it (LineModel::swung).
    double swung_ = 0;
    double swungNext_ = 0;
};

}  // namespace tamborel
