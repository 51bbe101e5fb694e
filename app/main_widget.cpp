#include <QApplication>
#include <QCoreApplication>
#include <QStandardPaths>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/audio_export.h"
#include "app/frame_settings_widget.h"
#include "app/main_frame_widget.h"
#include "app/midi_export.h"
#include "io/patches.h"
#include "io/recording_folder.h"
#include "platform/device_output.h"
#include "platform/jack_transport.h"
#include "platform/link_session.h"
#include "ui/windows/app.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/qt_services_widget.h"

using namespace tamborel;

namespace {

// `tamborel --export-audio OUT SESSION` and `tamborel --export-midi OUT SESSION`: the
// session's song into an audio or a MIDI file, with no window.
int exportCommand(int argc, char** argv, bool midi) {
    QCoreApplication qapp(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc != 4) {
        std::fputs(midi ? "Uso: tamborel --export-midi SALIDA.mid SESION.tamborel\n"
                        : "Uso: tamborel --export-audio SALIDA.wav|SALIDA.flac SESION.tamborel\n",
                   stderr);
        return 2;
    }
    ExportJob job;
    job.programDir = QCoreApplication::applicationDirPath().toStdString();
    job.dataDir = installedDataDir(job.programDir);
    std::string error;
    int status = midi ? exportMidiSessionFile(argv[3], argv[2], job, error)
                      : exportSessionFile(argv[3], argv[2], job, error);
    if (!error.empty()) std::fprintf(stderr, "tamborel: %s\n", error.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--export-audio") == 0)
        return exportCommand(argc, argv, false);
    if (argc >= 2 && std::strcmp(argv[1], "--export-midi") == 0)
        return exportCommand(argc, argv, true);
    QApplication qapp(argc, argv);
    // Numbers in the program's texts always use a period, whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("tamborel");
    // Qt's own dialogs and menus speak Spanish, as the rest of the program does; without
    // the translation they stay in English.
    ui::QtSpanish qtSpanish;
    ui::installQtSpanish(qtSpanish);
    // Ties the windows to the desktop's menu entry (and its icon).
    QGuiApplication::setDesktopFileName("tamborel");

    ui::QtDialogs dialogs;
    ClockRandom random;
    ui::QtFileOpener opener;
    // The real output: the built-in synthesizer and the ports of the registry's systems,
    // and the clock.
    const OutputRegistry outputs = defaultOutputs();
    const std::string programDir = QCoreApplication::applicationDirPath().toStdString();
    auto makeOutput = [&outputs] {
        return std::make_unique<DeviceOutput>(DeviceOutputOptions{}, outputs);
    };
    AppServices services{dialogs,    random,     opener,
                         makeOutput, programDir, installedDataDir(programDir)};
    services.recordDir = chooseRecordingFolder(
        services.programDir,
        QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toStdString());
    services.makeLink = [](double bpm) { return std::make_unique<LinkSession>(bpm); };
    services.makeTransport = []() -> std::unique_ptr<Transport> {
        return JackTransport::connect();
    };
    App app(services);
    app.quit = [] { QCoreApplication::exit(0); };

    ui::MainFrame frame(app);
    dialogs.setParent(&frame);
    app.mdi().Load();
    // The frame and its windows as they were left; the first start opens maximized with
    // the windows stacked.
    ui::FrameSettings settings(frame, app, ui::FrameSettings::defaultPath());
    if (settings.restoreFrame())
        frame.show();
    else
        frame.showMaximized();
    settings.restoreWindows();
    app.leaving.connect([&settings] { settings.save(); });

    return qapp.exec();
}
