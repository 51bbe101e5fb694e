#include <unistd.h>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QStandardPaths>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/frame_settings_widget.h"
#include "app/main_frame_widget.h"
#include "app/recovery_widget.h"
#include "io/patches.h"
#include "io/recording_folder.h"
#include "platform/device_input.h"
#include "platform/device_output.h"
#include "platform/input_systems.h"
#include "platform/jack_transport.h"
#include "platform/link_session.h"
#include "ui/windows/app.h"
#include "ui/windows/file_chooser_widget.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/qt_services_widget.h"
#include "ui/windows/session_widget.h"

using namespace tamborel;

namespace {

// What every Qt process of the program sets first: numbers in its texts always use a
// period, whatever the desktop's language; Qt's own dialogs and menus speak Spanish, as the
// rest of the program does (without the translation they stay in English); the windows are
// tied to the desktop's menu entry and its icon.
void speakAsTheProgram(ui::QtSpanish& qtSpanish) {
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("tamborel");
    ui::installQtSpanish(qtSpanish);
    QGuiApplication::setDesktopFileName("tamborel");
}

// The program started again to show one file dialog (FileChooser): the same texts and icon
// as the program's own windows; it answers on standard output and closes the dialog when
// the program that asked goes away.
int runFileDialog(int argc, char** argv) {
    QApplication qapp(argc, argv);
    ui::QtSpanish qtSpanish;
    speakAsTheProgram(qtSpanish);
    const std::string programDir = QCoreApplication::applicationDirPath().toStdString();
    if (auto icon = findDataFile(programDir, installedDataDir(programDir), "tamborel.png"))
        QApplication::setWindowIcon(QIcon(QString::fromStdString(*icon)));
    else
        QApplication::setWindowIcon(QIcon::fromTheme("tamborel"));
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly)) return 2;
    return ui::runFileChooser(QByteArray(argv[2]), out, STDIN_FILENO);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], ui::kChooserArgument) == 0)
        return runFileDialog(argc, argv);
    // The command line is read before anything of Qt starts: the help, the version, the
    // exports and a refusal of the arguments need no display.
    const CommandLine command = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (command.kind != CommandKind::Window) {
        std::setlocale(LC_NUMERIC, "C");
        return runCommand(command, executableDir(argv[0]), stdout, stderr);
    }
    QApplication qapp(argc, argv);
    ui::QtSpanish qtSpanish;
    speakAsTheProgram(qtSpanish);

    ui::QtDialogs dialogs;
    ClockRandom random;
    ui::QtFileOpener opener;
    // The real output: the built-in synthesizer and the ports of the registry's systems,
    // and the clock.
    // The input listens through the output's JACK client, which the output lends it.
    JackLoan jack;
    const OutputRegistry outputs = defaultOutputs(jack);
    const InputRegistry inputs = defaultInputs(jack);
    const std::string programDir = QCoreApplication::applicationDirPath().toStdString();
    auto makeOutput = [&outputs] {
        return std::make_unique<DeviceOutput>(DeviceOutputOptions{}, outputs);
    };
    AppServices services{dialogs,    random,     opener,
                         makeOutput, programDir, installedDataDir(programDir)};
    services.makeInput = [&inputs]() -> std::unique_ptr<MidiInput> {
        return std::make_unique<DeviceInput>(inputs);
    };
    services.recordDir = chooseRecordingFolder(
        services.programDir,
        QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toStdString());
    services.soundFontLists = true;
    services.makeLink = [](double bpm) { return std::make_unique<LinkSession>(bpm); };
    services.makeTransport = []() -> std::unique_ptr<Transport> {
        return JackTransport::connect();
    };
    // The file dialogs open in a process of their own, this program started again.
    services.dialogProgram = QCoreApplication::applicationFilePath().toStdString();
    dialogs.setDialogProgram(QCoreApplication::applicationFilePath());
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
    // Work an unclean end left is offered back, and unsaved work is kept from now on.
    ui::Recovery recovery(app);
    recovery.offer();

    // The sessions opened and saved lately, and the one named on the command line, opened
    // as "Abrir sesion..." opens it once the windows are up.
    auto* sessions = frame.findChild<ui::SessionActions*>();
    sessions->setRecentFile(ui::SessionActions::defaultRecentPath());
    if (!command.session.empty()) {
        const QString path = QString::fromLocal8Bit(command.session);
        QTimer::singleShot(0, sessions, [sessions, path] { sessions->openAsking(path); });
    }

    return qapp.exec();
}
