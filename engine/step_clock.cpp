#include "engine/step_clock.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "model/errors.h"
#include "model/swing.h"

namespace tamborel {

Answer Messages::show(const MessageBox& box) {
    if (inTick()) {
        held_.push_back(box);
        return Answer::Ok;
    }
    return dialogs_.show(box);
}

void Messages::endTick() {
    if (depth_ > 0) --depth_;
    if (depth_ > 0) return;
    auto held = std::move(held_);
    held_.clear();
    for (const auto& box : held)
        dialogs_.show(box);
    auto later = std::move(later_);
    later_.clear();
    for (const auto& f : later)
        f();
}

void Messages::afterTick(std::function<void()> f) {
    if (depth_ > 0)
        later_.push_back(std::move(f));
    else
        f();
}

void StepClock::add(Player p) {
    if (Player* same = player(p.mode))
        *same = std::move(p);
    else
        players_.push_back(std::move(p));
}

StepClock::Player* StepClock::player(PlayMode mode) {
    for (Player& p : players_)
        if (p.mode == mode) return &p;
    return nullptr;
}

std::function<void()>& StepClock::step(PlayMode mode) {
    if (!player(mode)) players_.push_back(Player{mode, nullptr, {}, {}, {}, {}});
    return player(mode)->step;
}

void StepClock::MIDIOutput1_Tick() {
    // A tick never runs inside another: one that arrives meanwhile runs right after.
    if (ticking_) {
        ++pending_;
        return;
    }
    ticking_ = true;
    messages_.beginTick();
    runTick();
    while (pending_ > 0) {
        --pending_;
        runTick();
    }
    ticking_ = false;
    messages_.endTick();
}

void StepClock::runTick() {
    try {
        const int32_t delta = markStep(comun_.Modo);
        for (LineModel* line : comun_.lines()) {
            line->delta = delta;
            line->swung = swung_;
            line->swungNext = swungNext_;
        }
        Player* playing = player(comun_.Modo);
        if (playing && playing->step) playing->step();
    } catch (const std::exception&) {
        // The step ends here; nothing of it is undone and the next tick comes as usual.
    }
}

int32_t StepClock::markStep(PlayMode modo) {
    // The step that plays next: a counter at 16 has finished its bar and plays step 0.
    const Player* playing = player(modo);
    const int16_t paso = playing && playing->counter ? playing->counter->step : 0;
    const double share = swingShare(playing, paso);
    swung_ = share;
    // The step after it: the pattern's step 0 after its last.
    const int length = playing && playing->counter ? playing->counter->length : kSteps;
    const int now = paso >= length ? 0 : paso;
    swungNext_ = swingShare(playing, now + 1 >= length ? 0 : now + 1);
    // The file keeps a step as 120 ticks; a swung step lies its share of 60 ticks later.
    const auto late = static_cast<int32_t>(std::lround(share * 60));
    const int32_t delta = 120 + late - lateTicks_;
    lateTicks_ = late;
    MIDIOutput& out = comun_.output();
    // The step lasts a sixteenth of the tempo its window shows as it is marked.
    if (playing && playing->tempo) out.setTempo(playing->tempo());
    out.setSwing(share);
    out.action(action::kStepMark);
    return delta;
}

double StepClock::swingShare(const Player* playing, int paso) {
    if (!playing || !playing->swing) return 0;
    return tamborel::swingShare(paso, playing->swing(), playing->eighths && playing->eighths());
}

void StepClock::firstMark(PlayMode modo) {
    lateTicks_ = 0;
    for (LineModel* line : comun_.lines())
        line->begin(comun_.semilla);
    markStep(modo);
}

void StepClock::MIDIOutput1_Error(int16_t code, const std::string& text) {
    if (code == 0 || code == 8) return;
    messages_.show(MessageBox{text, Buttons::Ok, Icon::None, kProgramTitle});
}

void StepClock::start(const ShowPlaying& show, PlayMode modo,
                      const std::function<void()>& firstStep) {
    comun_.Detener_salida();
    show(false);
    openAndPlay(show, modo, firstStep);
}

void StepClock::openAndPlay(const ShowPlaying& show, PlayMode modo,
                            const std::function<void()>& firstStep) {
    comun_.Abrir_salida();
    firstMark(modo);
    firstStep();
    show(true);
    comun_.Modo = modo;
}

void StepClock::startLine(const ShowPlaying& show, PlayMode modo,
                          const std::function<void()>& firstStep) {
    comun_.Detener_salida();
    show(false);
    std::string error;
    try {
        openAndPlay(show, modo, firstStep);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!error.empty()) {
        // A start that failed half way must not leave the device open: its ticks would go
        // on playing the old mode behind buttons that show the line stopped.
        try {
            comun_.Detener_salida();
        } catch (const std::exception&) {
        }
        messages_.show(MessageBox{error, Buttons::Ok, Icon::Exclamation, kProgramTitle});
    }
}

void StepClock::stop(const ShowPlaying& show) {
    comun_.Detener_salida();
    show(false);
}

}  // namespace tamborel
