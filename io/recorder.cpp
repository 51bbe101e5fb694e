#include "io/recorder.h"

#include <algorithm>
#include <exception>

#include "engine/comun.h"
#include "model/midi.h"
#include "model/music.h"
#include "model/numbers.h"

namespace tamborel {

LineModel* SongRecorder::lineOf(Track track) {
    switch (track) {
        case kBassTrack:
            return &lines_.bass;
        case kChordTrack:
            return &lines_.chords;
        case kPercussionTrack:
            return &lines_.drums;
        default:
            return nullptr;
    }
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
    kept_ = {};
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
    last_ = {1, 1, 1};
    tempoAt_ = 0;
    tempoTold_ = false;
    tempo_ = microsPerQuarter;
    // The song's bars are of four quarter notes.
    paso([&] { f.setStatus(meta::kStatus); });
    paso([&] { f.setData1(meta::kTimeSignature); });
    paso([&] { f.setTimeSignature(4, 4); });
    paso([&] { f.setDelta(0); });
    paso([&] { f.action(fileaction::kEvent); });
    for (int i = 0; i < 4; ++i)
        paso([&] { f.action(fileaction::kAddTrack); });

    // The track names keep the delta of the last event, 0.
    const std::array<std::pair<int16_t, const char*>, 3> nombres = {
        {{2, "Bajo1"}, {3, "Acordes"}, {4, "Percusiones"}}};
    for (const auto& entrada : nombres) {
        paso([&] { f.setTrack(entrada.first); });
        paso([&] { f.setStatus(meta::kStatus); });
        paso([&] { f.setText(entrada.second); });
        paso([&] { f.setData1(meta::kTrackName); });
        paso([&] { f.action(fileaction::kEvent); });
    }

    // The programs of the three lines at tick 1; the song's first step lies there too.
    auto programa = [&](Track pista, auto&& status, const LineModel& linea) {
        paso([&] { f.setTrack(pista); });
        paso([&] { f.setStatus(status()); });
        paso([&] { f.setData1(Comun::Numero_programa(linea.programBox)); });
        paso([&] { f.setDelta(1); });
        paso([&] { f.action(fileaction::kEvent); });
    };
    const BassModel& bass = lines_.bass;
    const ChordModel& chords = lines_.chords;
    programa(
        kBassTrack, [&] { return midi::kProgramChange + num::value(bass.channelBox) - 1; }, bass);
    programa(
        kChordTrack, [&] { return midi::kProgramChange + num::value(chords.channelBox) - 1; },
        chords);
    programa(
        kPercussionTrack,
        [] { return double(midi::status(midi::kProgramChange, midi::kDrumChannel)); },
        lines_.drums);

    // Then, on the same tick, what every knob of the line's column is set to, on the line's
    // channel, as the knob sends it.
    for (int column = 0; column < mixer::kColumns; ++column) {
        int16_t canal = 0;
        paso([&] {
            canal = column == mixer::kBajo1   ? num::toInt16(bass.channelBox)
                    : column == mixer::kAcord ? num::toInt16(chords.channelBox)
                                              : int16_t(midi::kDrumChannel);
        });
        for (int row = 0; row < mixer::kRows; ++row) {
            const double value = knobs[static_cast<size_t>(row)][static_cast<size_t>(column)];
            for (const auto& cambio : mixer::messages(mixer::kMixerRows[static_cast<size_t>(row)],
                                                      num::toInt16(value))) {
                paso([&] { f.setTrack(kLineTracks[column]); });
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
    for (Track pista : kLineTracks) {
        LineModel* line = lineOf(pista);
        kept(pista) += line->delta + line->heldDelta;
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
    LineModel* line = lineOf(pista);
    int32_t* delta = line ? &line->delta : nullptr;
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
        if (delta) kept(pista) += *delta;
        return;
    }
    file.setTrack(pista);
    file.setStatus(midi::status(midi::kNoteOn, channel));
    file.setData1(key);
    file.setData2(velocity);
    if (delta) file.setDelta(*delta + kept(pista));
    file.action(fileaction::kEvent);
    if (delta) {
        last(pista) += *delta + kept(pista);
        kept(pista) = 0;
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
    LineModel* line = lineOf(pista);
    int32_t* delta = line ? &line->delta : nullptr;
    if (delta) file.setDelta(*delta + kept(pista));
    file.action(fileaction::kEvent);
    if (delta) {
        last(pista) += *delta + kept(pista);
        *delta = 0;
        kept(pista) = 0;
    }
}

void SongRecorder::prepareClose() {
    for (Track pista : kLineTracks) {
        LineModel* line = lineOf(pista);
        kept(pista) = 0;
        line->heldDelta = 0;
        line->delta = static_cast<int32_t>(std::max<int64_t>(end() - last(pista), 0));
    }
}

void SongRecorder::endNotes(bool bassOnStep, const Release& end) {
    BassModel& bass = lines_.bass;
    ChordModel& chords = lines_.chords;
    // The bass note the closing button ends lies on the step that sounds.
    const int32_t enElPaso = kept(kBassTrack) + bass.delta;
    prepareClose();
    if (bassOnStep) bass.delta = enElPaso;
    auto termina = [&](LineModel& line, int16_t nota, int16_t canal) {
        end(line, nota, canal);
        line.delta = 0;
    };
    termina(bass, bass.last, bass.releaseChannel(bass.channelBox));
    const int16_t canal = chords.releaseChannel(chords.channelBox);
    for (int16_t nota : chords.last)
        termina(chords, nota, canal);
    for (int16_t nota : music::kDrumNotes)
        termina(lines_.drums, nota, 10);
}

void SongRecorder::endNotesInFile() {
    auto intenta = [](auto&& operation) {
        try {
            operation();
        } catch (const std::exception&) {
        }
    };
    prepareClose();
    BassModel& bass = lines_.bass;
    ChordModel& chords = lines_.chords;
    auto termina = [&](LineModel& line, int16_t nota, auto&& canal) {
        intenta([&] { note(line.track, nota, 0, canal()); });
        line.delta = 0;
    };
    auto canalBajo = [&] { return bass.releaseChannel(bass.channelBox); };
    auto canalAcordes = [&] { return chords.releaseChannel(chords.channelBox); };
    termina(bass, bass.last, canalBajo);
    for (int16_t nota : chords.last)
        termina(chords, nota, canalAcordes);
    for (int16_t nota : music::kDrumNotes)
        termina(lines_.drums, nota, [] { return int16_t(10); });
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
    for (Track pista : kLineTracks)
        termina(pista, last(pista));
    kept_ = {};
    file.action(fileaction::kEndTracks);
    file.action(fileaction::kClose);
}

void SongRecorder::closeAtOnce() {
    const std::array<std::pair<Track, int32_t>, 3> finales = {
        {{kBassTrack, 10}, {kChordTrack, 0}, {kPercussionTrack, 0}}};
    for (const auto& [pista, delta] : finales) {
        file.setTrack(pista);
        file.setStatus(meta::kStatus);
        file.setData1(meta::kEndOfTrack);
        // With the time of the notes that ended nothing.
        file.setDelta(delta + kept(pista));
        kept(pista) = 0;
        file.action(fileaction::kEvent);
    }
    file.action(fileaction::kEndTracks);
    file.action(fileaction::kClose);
}

}  // namespace tamborel
