#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <clocale>

#include "platform/recording_output.h"
#include "windows/app.h"
#include "windows/main_frame_widget.h"
#include "windows/mdiform.h"
#include "windows/qt_services_widget.h"

using namespace tamborel;

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    // Numbers in the program's texts always use a period, whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("tamborel");

    ui::QtDialogs dialogs;
    ClockRandom random;
    ui::QtFileOpener opener;
    RecordingOutput* output = nullptr;
    AppServices services{dialogs, random, opener,
                         [&output] {
                             auto o = std::make_unique<RecordingOutput>();
                             output = o.get();
                             return o;
                         },
                         QCoreApplication::applicationDirPath().toStdString(), TAMBOREL_DATA_DIR};
    App app(services);
    app.quit = [] { QCoreApplication::exit(0); };

    ui::MainFrame frame(app);
    dialogs.setParent(&frame);
    app.mdi().Load();
    frame.showMaximized();

    // Until a real output exists, the virtual clock of the recording output follows the
    // wall clock, so that lines play (silently).
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer pump;
    double last = 0;
    QObject::connect(&pump, &QTimer::timeout, [&] {
        double now = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
        if (output) output->advance(now - last);
        last = now;
    });
    pump.start(2);
    return qapp.exec();
}
