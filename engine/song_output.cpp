#include "engine/song_output.h"

#include <exception>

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

}  // namespace tamborel
