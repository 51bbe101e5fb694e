#include <QApplication>
#include <clocale>

#include "platform/device_output.h"
#include "windows/app.h"
#include "windows/main_frame_widget.h"
#include "windows/mdiform.h"
#include "windows/patches.h"
#include "windows/qt_services_widget.h"

using namespace tamborel;

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    // Numbers in the program's texts always use a period, whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("tamborel");
    // Qt's own dialogs and menus speak Spanish, as the rest of the program does; without
    // the translation they stay in English.
    QTranslator qtSpanish;
    ui::installQtSpanish(qtSpanish);
    // Ties the windows to the desktop's menu entry (and its icon).
    QGuiApplication::setDesktopFileName("tamborel");

    ui::QtDialogs dialogs;
    ClockRandom random;
    ui::QtFileOpener opener;
    // The real output: the built-in synthesizer and the system's MIDI ports, and the clock.
    const std::string programDir = QCoreApplication::applicationDirPath().toStdString();
    AppServices services{dialogs,    random,
                         opener,     [] { return std::make_unique<DeviceOutput>(); },
                         programDir, installedDataDir(programDir)};
    App app(services);
    app.quit = [] { QCoreApplication::exit(0); };

    ui::MainFrame frame(app);
    dialogs.setParent(&frame);
    app.mdi().Load();
    frame.showMaximized();

    return qapp.exec();
}
