#include "engine/midi_output.h"

#include "model/errors.h"

namespace tamborel {

bool MidiMessage::valid() const {
    if (status < 0x80 || status > 0xEF) return false;
    if (data1 < 0 || data1 > 127) return false;
    if (size() == 3 && (data2 < 0 || data2 > 127)) return false;
    return true;
}

int MidiMessage::size() const {
    int kind = status & 0xF0;
    if (kind == 0xF0) {
        // The output's own clock messages: the song position pointer has two data bytes,
        // song select one, the real-time messages none.
        if (status == 0xF2) return 3;
        if (status == 0xF3) return 2;
        return 1;
    }
    return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
}

void MIDIOutput::playingLost() {
    if (!playing_) return;
    playing_ = false;
    Playing(false);
}

void MIDIOutput::action(int16_t a) {
    switch (a) {
        case action::kOpen:
            open(deviceId_);
            break;
        case action::kClose:
            close();
            playingLost();
            break;
        case action::kStepMark:
            stepMark();
            swing_ = 0;
            if (!playing_ && isOpen()) {
                playing_ = true;
                Playing(true);
            }
            break;
        case action::kStop:
            stop();
            playingLost();
            break;
        case action::kSendTimed:
            sendTimed(message_, time_);
            within_ = 0;
            break;
        case action::kFinish:
            finish();
            break;
        case action::kSendNow:
            sendNow(message_, time_);
            break;
        default:
            throw err::invalidValue();
    }
}

}  // namespace tamborel
