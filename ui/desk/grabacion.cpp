// The desk's recording: "Grabar Sesion" (Option1) set, Inicio creates the file under the name
// typed in "Exportar a:", the song's steps, Toca_Sonido and the knobs write into it, and Fin
// closes it. The file itself is the song recorder's (io/recorder.h); here are the names, the
// questions and what the musician is told.
#include <sys/stat.h>

#include <exception>

#include "engine/comun.h"
#include "engine/midi_output.h"
#include "ui/desk/mesa.h"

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
    recorder.tell = [this](const std::string& text) {
        app_.messages.show(text, Icon::Exclamation);
    };
}

void Mesa::Option1_DblClick() {
    Option1.setValue(0);
}

void Mesa::Guarda_pendientes() noexcept {
    // Only while recording: the steps played with "Grabar Sesion" cleared are left out of
    // the file altogether.
    if (Option1.value() != 1) return;
    recorder.endOfStep();
}

double Mesa::negra() const {
    return static_cast<double>(tempo.tempo().microsPerQuarter());
}

void Mesa::Graba_paso() noexcept {
    if (Option1.value() != 1 || !recorder.isOpen()) return;
    // The step was marked at the tempo the desk shows now.
    std::string shown;
    try {
        shown = tempo.Text3.text();
    } catch (const std::exception&) {
    }
    recorder.step(negra(), shown);
}

void Mesa::Command2_Click() {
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
    if (recorder.isOpen()) Escribe_grabacion();
    if (!refused.empty()) {
        app_.messages.show(refused, Icon::Exclamation);
        return;
    }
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
    recorder.create(path, negra(), model_.knobs);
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

void Mesa::Termina_notas(bool bajoSinDelta) {
    Comun& c = app_.comun;
    recorder.endNotes(bajoSinDelta, [this, &c](LineModel& line, int16_t nota, int16_t canal) {
        c.Pista = line.track;
        Toca_Sonido(nota, 0, canal, tiempo());
    });
}

void Mesa::Cierra_grabacion() {
    // With no file open (the option was set during the song, or the file could not be
    // created) there is nothing to close.
    if (!recorder.isOpen()) return;
    // The notes still sounding end together at the end of the last step, as the output
    // ended them.
    Termina_notas(false);
    Escribe_grabacion();
}

void Mesa::Escribe_grabacion() {
    // The recording is only on disk once this has worked: a failure here (a full disk, the
    // folder gone) is told, never passed over, and the take can still be saved elsewhere.
    try {
        recorder.close();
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
        recorder.closeAtOnce();
    } catch (const std::exception&) {
    }
}

void Mesa::Termina_grabacion() {
    if (!recorder.isOpen()) return;
    // The program is ending: the notes still sounding are ended in the file only (the
    // output is being closed), whether or not "Grabar Sesion" is still set, and the file
    // is completed. A note that cannot be written is left out; a file that cannot be
    // written leaves the real name as it was.
    recorder.endNotesInFile();
    Escribe_grabacion();
}

}  // namespace tamborel
