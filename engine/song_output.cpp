#include "engine/song_output.h"

#include <exception>

#include "model/numbers.h"

namespace tamborel {

void SongOutput::note(const LineModel& line, int16_t key, int16_t velocity, int16_t channel,
                      int32_t length) {
    // The first failure ends the note with a message; it is then neither sent nor recorded.
    try {
        comun_.Toca_nota(key, velocity, channel, length, line.at);
        if (recording_) {
            comun_.Pista = line.track;
            recording_->note(line, key, velocity, channel, length);
        }
    } catch (const std::exception& e) {
        messages_.show(e.what(), Icon::Critical);
    }
}

bool SongOutput::program(const LineModel& line, int16_t program, int16_t channel) {
    // As a note that fails: a message, and it is neither sent nor recorded.
    try {
        comun_.Cambia_programa(static_cast<uint8_t>(program), static_cast<uint8_t>(channel));
    } catch (const std::exception& e) {
        messages_.show(e.what(), Icon::Critical);
        return false;
    }
    if (recording_) {
        comun_.Pista = line.track;
        recording_->program(line, program, channel);
    }
    return true;
}

namespace {

uint8_t programOf(const std::string& text) {
    return num::toByte(num::value(Comun::Numero_programa(text)));
}

}  // namespace

void startSong(Comun& c, StepClock& clock, SongPlayer& player, StepSink& out, int16_t row, int step,
               int32_t length) {
    for (SongLine& l : player.lines()) {
        LineModel* line = l.model;
        line->step = static_cast<int16_t>(step);
        line->delta = 0;
        line->heldDelta = 0;
        // The start sends every line's program.
        line->programHeard();
    }
    player.start(row);
    c.Abrir_salida();
    // They go before the first step is placed: the built-in synthesizer reads a new program's
    // samples as it is handed over, and the first step lies only one audio buffer ahead of
    // the moment it is placed.
    for (const SongLine* line : inWindowOrder(player.lines())) {
        const uint8_t channel = line->pitched ? num::toByte(line->pitched->channelBox)
                                              : static_cast<uint8_t>(line->info.channel);
        c.Cambia_programa(programOf(line->model->programBox), channel);
    }
    c.output().setStartPosition(c.Posicion * 16 + step);
    clock.firstMark(PlayMode::Song);
    // The song's first step: the row's patterns become current on the lines first.
    try {
        player.playRow(out, length);
    } catch (const std::exception&) {
    }
}

}  // namespace tamborel
