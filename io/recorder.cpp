#include "io/recorder.h"

#include <algorithm>
#include <exception>

#include "engine/comun.h"
#include "model/midi.h"
#include "model/numbers.h"

namespace tamborel {

SongRecorder::SongRecorder(const SongLines& lines)
    : lines_(lines), kept_(lines.size()), last_(lines.size()) {}

SongRecorder::LineTrack SongRecorder::trackOf(Track track) {
    for (size_t k = 0; k < lines_.size(); ++k)
        if (lines_[k].model->track == track) return {lines_[k].model, &kept_[k], &last_[k]};
    return {};
}

void SongRecorder::create(const std::string& path, double microsPerQuarter, const Knobs& knobs) {
    Midifile& f = file;
    // Every operation that fails is told and the creation goes on with the next. A file
    // that could not be started makes no further attempts, so a place that cannot be
    // written gives one message.
    auto paso = [this](auto&& operation) {
        try {
            operation();
        } catch (const std::exception& e) {
            if (tell) tell(e.what());
        }
    };
    std::fill(kept_.begin(), kept_.end(), 0);
    sounding_.clear();
    paso([&] { f.setFileName(path); });
    paso([&] { f.action(fileaction::kNew); });
    paso([&] { f.setTicksPerQuarter(480); });
    paso([&] { f.setTempo(microsPerQuarter); });
    paso([&] { f.setTrack(1); });
    int n = 0;
    paso([&] { n = f.tempoEventCount(); });
    for (int i = 0; i < n; ++i) {
        paso([&] { f.setStatus(meta::kStatus); });
        paso([&] { f.setData1(meta::kTempo); });
        paso([&] { f.setTempo(microsPerQuarter); });
        paso([&] { f.setDelta(0); });
        paso([&] { f.action(fileaction::kEvent); });
    }
    // The song's first step lies at tick 1, after the programs; the tempo track holds the
    // tempo it starts at from tick 0 on.
    step_ = 1;
    std::fill(last_.begin(), last_.end(), int64_t{1});
    tempoAt_ = 0;
    tempoTold_ = false;
    tempo_ = microsPerQuarter;
    // The song's bars are of four quarter notes.
    paso([&] { f.setStatus(meta::kStatus); });
    paso([&] { f.setData1(meta::kTimeSignature); });
    paso([&] { f.setTimeSignature(4, 4); });
    paso([&] { f.setDelta(0); });
    paso([&] { f.action(fileaction::kEvent); });
    // The tempo track and each line's.
    for (size_t i = 0; i <= lines_.size(); ++i)
        paso([&] { f.action(fileaction::kAddTrack); });

    // The track names keep the delta of the last event, 0.
    for (const SongLine& line : lines_) {
        paso([&] { f.setTrack(line.model->track); });
        paso([&] { f.setStatus(meta::kStatus); });
        paso([&] { f.setText(line.info.track); });
        paso([&] { f.setData1(meta::kTrackName); });
        paso([&] { f.action(fileaction::kEvent); });
    }

    // The lines' programs at tick 1; the song's first step lies there too. A pitched line's
    // status is worked out from what its channel box says.
    for (const SongLine& line : lines_) {
        paso([&] { f.setTrack(line.model->track); });
        paso([&] {
            f.setStatus(line.pitched
                            ? midi::kProgramChange + num::value(line.pitched->channelBox) - 1
                            : double(midi::status(midi::kProgramChange, line.info.channel)));
        });
        paso([&] { f.setData1(Comun::Numero_programa(line.model->programBox)); });
        paso([&] { f.setDelta(1); });
        paso([&] { f.action(fileaction::kEvent); });
    }

    // Then, on the same tick, what every knob of the line's column is set to, on the line's
    // channel, as the knob sends it.
    for (size_t column = 0; column < lines_.size(); ++column) {
        const SongLine& line = lines_[column];
        int16_t canal = 0;
        paso([&] { canal = line.channelNow(); });
        for (int row = 0; row < mixer::kRows; ++row) {
            const double value = knobs[static_cast<size_t>(row)].at(column);
            for (const auto& cambio : mixer::messages(mixer::kMixerRows[static_cast<size_t>(row)],
                                                      num::toInt16(value))) {
                paso([&] { f.setTrack(line.model->track); });
                paso([&] { f.setStatus(midi::status(midi::kControlChange, canal)); });
                paso([&] { f.setData1(cambio.first); });
                paso([&] { f.setData2(cambio.second); });
                paso([&] { f.setDelta(0); });
                paso([&] { f.action(fileaction::kEvent); });
            }
        }
    }
}

void SongRecorder::step(double microsPerQuarter, const std::string& shown) noexcept {
    if (!file.isOpen()) return;
    step_ += 120;
    try {
        if (microsPerQuarter == tempo_) return;
        // Taken before it is written: a tempo the file refuses is not tried at every step.
        tempo_ = microsPerQuarter;
        file.setTrack(1);
        file.setStatus(meta::kStatus);
        file.setData1(meta::kTempo);
        file.setTempo(microsPerQuarter);
        file.setDelta(static_cast<int32_t>(step_ - tempoAt_));
        file.action(fileaction::kEvent);
        tempoAt_ = step_;
    } catch (const std::exception&) {
        // A quarter note longer than a set-tempo event can hold (tempo below 4).
        if (tempoTold_) return;
        tempoTold_ = true;
        try {
            if (tell)
                tell("El tempo " + shown +
                     " no cabe en el archivo MIDI: la grabacion sigue con el tempo anterior.");
        } catch (const std::exception&) {
        }
    }
}

void SongRecorder::endOfStep() noexcept {
    if (!file.isOpen()) return;
    for (size_t k = 0; k < lines_.size(); ++k) {
        LineModel* line = lines_[k].model;
        kept_[k] += line->delta + line->heldDelta;
        line->delta = 0;
        line->heldDelta = 0;
    }
}

void SongRecorder::note(const LineModel& line, int16_t key, int16_t velocity, int16_t channel,
                        int32_t) {
    note(line.track, key, velocity, channel);
}

bool SongRecorder::program(const LineModel& line, int16_t program, int16_t channel) {
    message(
        line.track,
        MidiMessage{static_cast<int16_t>(midi::status(midi::kProgramChange, channel)), program, 0});
    return true;
}

void SongRecorder::control(Track track, int16_t controller, int16_t data, int16_t channel) {
    message(track, MidiMessage{static_cast<int16_t>(midi::status(midi::kControlChange, channel)),
                               controller, data});
}

void SongRecorder::note(Track pista, int16_t key, int16_t velocity, int16_t channel) {
    // No file open: the recording was asked for while the song already played, or the file
    // could not be created. Nothing is recorded until the next start.
    if (!file.isOpen()) return;
    const LineTrack t = trackOf(pista);
    int32_t* delta = t.line ? &t.line->delta : nullptr;
    // A note number outside 0..127 (the N - 2 of a chord at octave 0, the notes of octave
    // 10) is no MIDI message: the output drops it, and the file leaves it out as well. Its
    // place in time goes to the track's next event, so the track stays in step.
    //
    // A velocity 0 note that ends no note sounding on its channel and key (an unset drum
    // cell, a muted step) ends nothing: it is left out the same way.
    const std::pair<int, int> tecla{channel, key};
    if (!MidiMessage{static_cast<int16_t>(midi::status(midi::kNoteOn, channel)), key, velocity}
             .valid() ||
        (velocity == 0 && sounding_.count(tecla) == 0)) {
        if (delta) *t.kept += *delta;
        return;
    }
    file.setTrack(pista);
    file.setStatus(midi::status(midi::kNoteOn, channel));
    file.setData1(key);
    file.setData2(velocity);
    if (delta) file.setDelta(*delta + *t.kept);
    file.action(fileaction::kEvent);
    if (delta) {
        *t.last += *delta + *t.kept;
        *t.kept = 0;
    }
    if (velocity == 0)
        sounding_.erase(tecla);
    else
        sounding_.insert(tecla);
}

void SongRecorder::message(Track pista, const MidiMessage& m) {
    if (!file.isOpen()) return;
    file.setTrack(pista);
    file.setStatus(m.status);
    file.setData1(m.data1);
    file.setData2(m.data2);
    // A knob turned between two steps lands on the tick of the step that sounds, and
    // leaves the track's later events where they were.
    const LineTrack t = trackOf(pista);
    int32_t* delta = t.line ? &t.line->delta : nullptr;
    if (delta) file.setDelta(*delta + *t.kept);
    file.action(fileaction::kEvent);
    if (delta) {
        *t.last += *delta + *t.kept;
        *delta = 0;
        *t.kept = 0;
    }
}

void SongRecorder::prepareClose() {
    for (size_t k = 0; k < lines_.size(); ++k) {
        LineModel* line = lines_[k].model;
        kept_[k] = 0;
        line->heldDelta = 0;
        line->delta = static_cast<int32_t>(std::max<int64_t>(end() - last_[k], 0));
    }
}

void SongRecorder::endNotes(bool firstOnStep, const Release& end) {
    // The first line's note the closing button ends lies on the step that sounds.
    LineModel& first = *lines_.front().model;
    const int32_t enElPaso = kept_.front() + first.delta;
    prepareClose();
    if (firstOnStep) first.delta = enElPaso;
    for (SongLine& line : lines_) {
        const int16_t canal = line.releaseChannel();
        for (int16_t nota : line.keysLeft(*line.model)) {
            end(*line.model, nota, canal);
            line.model->delta = 0;
        }
    }
}

void SongRecorder::endNotesInFile() {
    auto intenta = [](auto&& operation) {
        try {
            operation();
        } catch (const std::exception&) {
        }
    };
    prepareClose();
    for (SongLine& line : lines_)
        for (int16_t nota : line.keysLeft(*line.model)) {
            intenta([&] { note(line.model->track, nota, 0, line.releaseChannel()); });
            line.model->delta = 0;
        }
}

void SongRecorder::close() {
    auto termina = [this](int16_t pista, int64_t desde) {
        file.setTrack(pista);
        file.setStatus(meta::kStatus);
        file.setData1(meta::kEndOfTrack);
        file.setDelta(static_cast<int32_t>(std::max<int64_t>(end() - desde, 0)));
        file.action(fileaction::kEvent);
    };
    termina(1, tempoAt_);
    for (size_t k = 0; k < lines_.size(); ++k)
        termina(lines_[k].model->track, last_[k]);
    std::fill(kept_.begin(), kept_.end(), 0);
    file.action(fileaction::kEndTracks);
    file.action(fileaction::kClose);
}

void SongRecorder::closeAtOnce() {
    for (size_t k = 0; k < lines_.size(); ++k) {
        file.setTrack(lines_[k].model->track);
        file.setStatus(meta::kStatus);
        file.setData1(meta::kEndOfTrack);
        // With the time of the notes that ended nothing.
        file.setDelta((k == 0 ? 10 : 0) + kept_[k]);
        kept_[k] = 0;
        file.action(fileaction::kEvent);
    }
    file.action(fileaction::kEndTracks);
    file.action(fileaction::kClose);
}

}  // namespace tamborel
