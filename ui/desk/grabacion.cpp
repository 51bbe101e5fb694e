// Recording the song into a Standard MIDI File: created by Inicio, written note by note from
// the lines' steps (RecordingSink) and Toca_Sonido, and control change by control change from
// Control, closed by Fin_Click, each while "Grabar Sesion" (Option1) is set.
//
// The file: 480 ticks to the quarter note, 120 to a step; track 1 holds the tempo, and each
// change of it at the tick of the first step that plays at the new tempo, so that the file
// keeps the times the output played; tracks 2, 3 and 4 hold the bass line, the chord line
// and the percussion, each opened by its name and its program change at tick 1. Each
// track's next event is written with the track's pending delta (the `delta` of the line's
// model), which the step clock sets to 120 at every tick and the song steps clear after a
// step's first event, so that all the events of a step lie at one tick.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>

#include "engine/comun.h"
#include "engine/midi_output.h"
#include "model/music.h"
#include "model/numbers.h"
#include "ui/desk/mesa.h"
#include "ui/desk/song_output.h"

namespace tamborel {

void Mesa::Inicia_grabacion() {
    Command2.setCaption("Crear");
    Command2.setVisible(false);
    Command3.setCaption("Cerrar");
    Command3.setVisible(false);
    Command2.Click.connect([this] { Command2_Click(); });
    Command3.Click.connect([this] { Command3_Click(); });
    ExportarAudio.setCaption("Exportar &audio...");
    app_.leaving.connect([this] { Termina_grabacion(); });
}

void Mesa::Option1_DblClick() {
    Option1.setValue(0);
}

int32_t* Mesa::pendiente(Track pista) {
    LineModel* line = app_.comun.line(pista);
    return line ? &line->delta : nullptr;
}

void Mesa::Guarda_pendientes() noexcept {
    // Only while recording: the steps played with "Grabar Sesion" cleared are left out of
    // the file altogether.
    if (Option1.value() != 1 || !Midifile1.isOpen()) return;
    for (Track pista : kLineTracks) {
        int32_t* delta = pendiente(pista);
        LineModel* line = app_.comun.line(pista);
        guardado(pista) += *delta + line->heldDelta;
        *delta = 0;
        line->heldDelta = 0;
    }
}

double Mesa::negra() const {
    return static_cast<double>(tempo.tempo().microsPerQuarter());
}

void Mesa::Graba_paso() noexcept {
    if (Option1.value() != 1 || !Midifile1.isOpen()) return;
    pasoGrabado_ += 120;
    // The step was marked at the tempo the desk shows now.
    try {
        const double us = negra();
        if (us == tempoGrabado_) return;
        // Taken before it is written: a tempo the file refuses is not tried at every step.
        tempoGrabado_ = us;
        Midifile1.setTrack(1);
        Midifile1.setStatus(meta::kStatus);
        Midifile1.setData1(meta::kTempo);
        Midifile1.setTempo(us);
        Midifile1.setDelta(static_cast<int32_t>(pasoGrabado_ - tempoHasta_));
        Midifile1.action(fileaction::kEvent);
        tempoHasta_ = pasoGrabado_;
    } catch (const std::exception&) {
        // A quarter note longer than a set-tempo event can hold (tempo below 4).
        if (tempoAvisado_) return;
        tempoAvisado_ = true;
        app_.messages.show("El tempo " + tempo.Text3.text() +
                               " no cabe en el archivo MIDI: la grabacion sigue con el tempo "
                               "anterior.",
                           Icon::Exclamation);
    }
}

void Mesa::Command2_Click() {
    const Comun& c = app_.comun;
    Midifile& f = Midifile1;
    // Every operation that fails shows the error and the creation goes on with the next.
    // A file that could not be started makes no further attempts, so a place that cannot
    // be written gives one message; the song starts all the same.
    auto paso = [this](auto&& operation) {
        try {
            operation();
        } catch (const std::exception& e) {
            app_.messages.show(e.what(), Icon::Exclamation);
        }
    };

    // The file goes into the recording folder under the name typed: a name that would
    // lead elsewhere (a folder separator in it), no name at all or only dots (a hidden
    // "..mid"), makes no file, with one message; the song plays all the same.
    const bool aparte = !archivoGrabacion.empty();
    std::string refused;
    if (aparte) {
        // The file is named already.
    } else if (Text1.text().find_first_of("/\\") != std::string::npos)
        refused = "El nombre del archivo \"" + Text1.text() +
                  "\" no puede contener \"/\" ni \"\\\": no se creara el archivo MIDI.";
    else if (!Text1.text().empty() && Text1.text().find_first_not_of('.') == std::string::npos)
        refused = "El nombre del archivo \"" + Text1.text() +
                  "\" no puede ser solo de puntos: no se creara el archivo MIDI.";
    else if (Text1.text().empty())
        refused =
            "Escriba en \"Exportar a:\" el nombre del archivo MIDI: sin nombre no se "
            "creara el archivo.";
    // The file of an earlier song still open (its option was cleared while it played) is
    // finished as it stands, every track ending with its last step recorded, so that this
    // song is not written into it.
    if (Midifile1.isOpen()) Escribe_grabacion();
    if (!refused.empty()) {
        app_.messages.show(refused, Icon::Exclamation);
        return;
    }
    guardados_ = {};
    sonando_.clear();
    std::string path = aparte ? archivoGrabacion : rutaGrabacion();
    // A recording never replaces an earlier file without asking: No keeps it and writes
    // this take under the next free numbered name.
    if (!aparte && esArchivo(path)) {
        const std::string otro = nombreLibre();
        const std::string pregunta =
            "El archivo \"" + path +
            "\" ya existe.\nDesea reemplazarlo con esta grabacion?\n\nSi: se reemplaza.\nNo: "
            "se conserva, y la grabacion se guarda como \"" +
            otro.substr(otro.rfind('/') + 1) + "\".";
        if (app_.messages.show(pregunta, Icon::Exclamation, Buttons::YesNo) != Answer::Yes)
            path = otro;
    }
    paso([&] { f.setFileName(path); });
    paso([&] { f.action(fileaction::kNew); });
    paso([&] { f.setTicksPerQuarter(480); });
    paso([&] { f.setTempo(negra()); });
    paso([&] { f.setTrack(1); });
    int n = 0;
    paso([&] { n = f.tempoEventCount(); });
    for (int i = 0; i < n; ++i) {
        paso([&] { f.setStatus(meta::kStatus); });
        paso([&] { f.setData1(meta::kTempo); });
        paso([&] { f.setTempo(negra()); });
        paso([&] { f.setDelta(0); });
        paso([&] { f.action(fileaction::kEvent); });
    }
    // The song's first step lies at tick 1, after the programs; the tempo track holds the
    // tempo it starts at from tick 0 on.
    pasoGrabado_ = 1;
    hastas_ = {1, 1, 1};
    tempoHasta_ = 0;
    tempoAvisado_ = false;
    paso([&] { tempoGrabado_ = negra(); });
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
    programa(
        kBassTrack, [&] { return midi::kProgramChange + num::value(c.bass.channelBox) - 1; },
        c.bass);
    programa(
        kChordTrack, [&] { return midi::kProgramChange + num::value(c.chords.channelBox) - 1; },
        c.chords);
    programa(
        kPercussionTrack,
        [] { return double(midi::status(midi::kProgramChange, midi::kDrumChannel)); }, c.drums);

    // Then, on the same tick, what every knob of the line's column is set to, as the knob
    // sends it, so that the file sounds as the song was heard.
    for (int column = 0; column < kColumns; ++column) {
        int16_t canal = 0;
        paso([&] { canal = knobChannel(column); });
        for (int row = 0; row < kRows; ++row)
            for (const auto& cambio : knobMessages(row, num::toInt16(knob(row, column).value()))) {
                paso([&] { f.setTrack(kLineTracks[column]); });
                paso([&] { f.setStatus(midi::status(midi::kControlChange, canal)); });
                paso([&] { f.setData1(cambio.first); });
                paso([&] { f.setData2(cambio.second); });
                paso([&] { f.setDelta(0); });
                paso([&] { f.action(fileaction::kEvent); });
            }
    }
}

std::string Mesa::carpetaGrabacion() const {
    return app_.recordingFolder();
}

std::string Mesa::rutaGrabacion() const {
    return carpetaGrabacion() + "/" + Text1.text() + ".mid";
}

bool Mesa::esArchivo(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string Mesa::nombreLibre() const {
    const std::string base = carpetaGrabacion() + "/" + Text1.text() + "-";
    for (int n = 2;; ++n) {
        std::string candidate = base + std::to_string(n) + ".mid";
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0) return candidate;
    }
}

void Mesa::Graba_nota(int16_t Note, int16_t Velocity, int16_t Channel) {
    // No file open: "Grabar Sesion" was set while the song already played, or the file
    // could not be created. Nothing is recorded until the next Inicio.
    if (!Midifile1.isOpen()) return;
    const Track pista = app_.comun.Pista;
    int32_t* delta = pendiente(pista);
    // A note number outside 0..127 (the N - 2 of a chord at octave 0, the notes of octave
    // 10) is no MIDI message: the output drops it, and the file leaves it out as well. Its
    // place in time goes to the track's next event, so the track stays in step.
    //
    // A velocity 0 note that ends no note sounding on its channel and key (an unset drum
    // cell, a muted step) ends nothing: it is left out the same way.
    const std::pair<int, int> tecla{Channel, Note};
    if (!MidiMessage{static_cast<int16_t>(midi::status(midi::kNoteOn, Channel)), Note, Velocity}
             .valid() ||
        (Velocity == 0 && sonando_.count(tecla) == 0)) {
        if (delta) guardado(pista) += *delta;
        return;
    }
    Midifile1.setTrack(pista);
    Midifile1.setStatus(midi::status(midi::kNoteOn, Channel));
    Midifile1.setData1(Note);
    Midifile1.setData2(Velocity);
    if (delta) Midifile1.setDelta(*delta + guardado(pista));
    Midifile1.action(fileaction::kEvent);
    if (delta) {
        hasta(pista) += *delta + guardado(pista);
        guardado(pista) = 0;
    }
    if (Velocity == 0)
        sonando_.erase(tecla);
    else
        sonando_.insert(tecla);
}

void Mesa::Graba_control(int16_t Status, int16_t Dato, int16_t Channel) {
    Graba_mensaje(MidiMessage{static_cast<int16_t>(midi::status(midi::kControlChange, Channel)),
                              Status, Dato});
}

void Mesa::RecordingSink::note(const LineModel& line, int16_t key, int16_t velocity,
                               int16_t channel, int32_t) {
    mesa_.app_.comun.Pista = line.track;
    mesa_.Graba_nota(key, velocity, channel);
}

bool Mesa::RecordingSink::program(const LineModel& line, int16_t program, int16_t channel) {
    mesa_.app_.comun.Pista = line.track;
    mesa_.Graba_programa(program, channel);
    return true;
}

void Mesa::Graba_programa(int16_t Programa, int16_t Channel) {
    Graba_mensaje(MidiMessage{static_cast<int16_t>(midi::status(midi::kProgramChange, Channel)),
                              Programa, 0});
}

void Mesa::Graba_mensaje(const MidiMessage& m) {
    if (!Midifile1.isOpen()) return;
    const Track pista = app_.comun.Pista;
    Midifile1.setTrack(pista);
    Midifile1.setStatus(m.status);
    Midifile1.setData1(m.data1);
    Midifile1.setData2(m.data2);
    // A knob turned between two steps lands on the tick of the step that sounds, and
    // leaves the track's later events where they were.
    int32_t* delta = pendiente(pista);
    if (delta) Midifile1.setDelta(*delta + guardado(pista));
    Midifile1.action(fileaction::kEvent);
    if (delta) {
        hasta(pista) += *delta + guardado(pista);
        *delta = 0;
        guardado(pista) = 0;
    }
}

void Mesa::Prepara_cierre() {
    for (Track pista : kLineTracks) {
        guardado(pista) = 0;
        app_.comun.line(pista)->heldDelta = 0;
        *pendiente(pista) = static_cast<int32_t>(std::max<int64_t>(finGrabado() - hasta(pista), 0));
    }
}

void Mesa::Termina_notas(bool bajoSinDelta) {
    Comun& c = app_.comun;
    // The bass note the closing button ends lies on the step that sounds.
    const int32_t enElPaso = guardado(kBassTrack) + c.bass.delta;
    Prepara_cierre();
    if (bajoSinDelta) c.bass.delta = enElPaso;
    auto termina = [&](LineModel& line, int16_t nota, int16_t canal) {
        c.Pista = line.track;
        Toca_Sonido(nota, 0, canal, tiempo());
        line.delta = 0;
    };
    // Each on the channel it started on, whatever the boxes say by now.
    termina(c.bass, c.bass.last, c.bass.releaseChannel(c.bass.channelBox));
    const int16_t canal = c.chords.releaseChannel(c.chords.channelBox);
    for (int16_t nota : c.chords.last)
        termina(c.chords, nota, canal);
    for (int16_t nota : music::kDrumNotes)
        termina(c.drums, nota, 10);
}

void Mesa::Cierra_grabacion() {
    // With no file open (the option was set during the song, or the file could not be
    // created) there is nothing to close.
    if (!Midifile1.isOpen()) return;
    // The notes still sounding end together at the end of the last step, as the output
    // ended them.
    Termina_notas(false);
    Escribe_grabacion();
}

void Mesa::Escribe_grabacion() {
    // The recording is only on disk once this has worked: a failure here (a full disk, the
    // folder gone) is told, never passed over, and the take can still be saved elsewhere.
    try {
        // Every track, the tempo track too, ends where the song did: at the end of its last
        // step, whatever time a track's last event left over.
        auto termina = [this](int16_t pista, int64_t desde) {
            Midifile1.setTrack(pista);
            Midifile1.setStatus(meta::kStatus);
            Midifile1.setData1(meta::kEndOfTrack);
            Midifile1.setDelta(static_cast<int32_t>(std::max<int64_t>(finGrabado() - desde, 0)));
            Midifile1.action(fileaction::kEvent);
        };
        termina(1, tempoHasta_);
        for (Track pista : kLineTracks)
            termina(pista, hasta(pista));
        guardados_ = {};
        Midifile1.action(fileaction::kEndTracks);
        Midifile1.action(fileaction::kClose);
        Grabada(Midifile1.fileName());
    } catch (const std::exception& e) {
        const std::string text = e.what();
        if (!archivoGrabacion.empty()) Midifile1.dropUnsaved();
        if (!Midifile1.hasUnsaved()) {
            app_.messages.show(text, Icon::Exclamation);
            return;
        }
        // Asked once the step that stopped the song is over: no box inside a tick.
        app_.messages.afterTick([this, text] { Ofrece_guardar(text); });
    }
}

void Mesa::Ofrece_guardar(const std::string& problema) {
    std::string text = problema;
    while (Midifile1.hasUnsaved()) {
        if (app_.dialogs().show(MessageBox{text + "\n\nDesea guardar la grabacion en otro lugar?\n"
                                                  "No: la grabacion se pierde.",
                                           Buttons::YesNo, Icon::Exclamation, kProgramTitle}) !=
            Answer::Yes)
            break;
        const std::string& meant = Midifile1.unsavedPath();
        std::string path = app_.dialogs().saveFile(SaveRequest{"Guardar la grabacion en otro lugar",
                                                               carpetaGrabacion(),
                                                               meant.substr(meant.rfind('/') + 1),
                                                               {"Archivos MIDI (*.mid)"}});
        if (path.empty()) break;
        try {
            Midifile1.saveUnsavedAs(path);
        } catch (const std::exception& e) {
            text = e.what();
        }
    }
    Midifile1.dropUnsaved();
}

void Mesa::Command3_Click() {
    // The first failure ends it quietly.
    try {
        Termina_notas(true);
        const std::array<std::pair<Track, int32_t>, 3> finales = {
            {{kBassTrack, 10}, {kChordTrack, 0}, {kPercussionTrack, 0}}};
        for (const auto& [pista, delta] : finales) {
            Midifile1.setTrack(pista);
            Midifile1.setStatus(meta::kStatus);
            Midifile1.setData1(meta::kEndOfTrack);
            // With the time of the notes that ended nothing.
            Midifile1.setDelta(delta + guardado(pista));
            guardado(pista) = 0;
            Midifile1.action(fileaction::kEvent);
        }
        Midifile1.action(fileaction::kEndTracks);
        Midifile1.action(fileaction::kClose);
    } catch (const std::exception&) {
    }
}

void Mesa::Termina_grabacion() {
    if (!Midifile1.isOpen()) return;
    // The program is ending: the notes still sounding are ended in the file only (the
    // output is being closed), whether or not "Grabar Sesion" is still set, and the file
    // is completed. A note that cannot be written is left out; a file that cannot be
    // written leaves the real name as it was.
    Comun& c = app_.comun;
    auto intenta = [](auto&& operation) {
        try {
            operation();
        } catch (const std::exception&) {
        }
    };
    Prepara_cierre();
    auto termina = [&](LineModel& line, int16_t nota, const std::function<int16_t()>& canal) {
        c.Pista = line.track;
        intenta([&] { Graba_nota(nota, 0, canal()); });
        line.delta = 0;
    };
    auto canalBajo = [&] { return c.bass.releaseChannel(c.bass.channelBox); };
    auto canalAcordes = [&] { return c.chords.releaseChannel(c.chords.channelBox); };
    termina(c.bass, c.bass.last, canalBajo);
    for (int16_t nota : c.chords.last)
        termina(c.chords, nota, canalAcordes);
    for (int16_t nota : music::kDrumNotes)
        termina(c.drums, nota, [] { return int16_t(10); });
    Escribe_grabacion();
}

}  // namespace tamborel
