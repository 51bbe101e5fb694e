// What the program costs: start-up time, memory and CPU, with every window shown on Qt's
// offscreen platform.
#include <sys/resource.h>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "app/main_frame_widget.h"
#include "bench/outputs.h"
#include "bench/scenario.h"
#include "bench/workers.h"
#include "platform/builtin_synth.h"
#include "testing/test_services.h"
#include "ui/windows/app.h"
#include "ui/windows/devices.h"
#include "ui/windows/mdiform.h"

namespace bench {

using namespace tamborel;

namespace {

// The program's start-up (as its main() does it), then the device window shown as well.
struct Program {
    RecordingDialogs dialogs;
    ClockRandom random;
    RecordingFileOpener opener;
    DeviceOutput* out = nullptr;
    std::unique_ptr<App> app;
    std::unique_ptr<ui::MainFrame> frame;

    explicit Program(DeviceOutputOptions options) {
        auto make = [this, options]() -> std::unique_ptr<MIDIOutput> {
            auto o = std::make_unique<DeviceOutput>(options);
            out = o.get();
            return o;
        };
        app = std::make_unique<App>(AppServices{
            dialogs, random, opener, make,
            (QCoreApplication::applicationDirPath() + "/..").toStdString(), TAMBOREL_SOURCE_DATA});
        app->quit = [] {};
        frame = std::make_unique<ui::MainFrame>(*app);
        app->mdi().Load();
        frame->showMaximized();
        app->mdi().Seleccionar_dispositivos_Click();
    }
    ~Program() {
        frame.reset();
        app.reset();
    }
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A figure of /proc/self/status in kB: VmHWM (peak resident memory), RssShmem (shared
// memory of other programs mapped here, such as a JACK server's), ...
long statusKb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// Resident memory outside shared memory (VmRSS less RssShmem), from one read of the file:
// the sampler runs while the CPU time is measured, and that time is counted as the
// program's.
long ownKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    long rss = -1, shmem = -1;
    while ((rss < 0 || shmem < 0) && std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            rss = std::stol(line.substr(6));
        else if (line.rfind("RssShmem:", 0) == 0)
            shmem = std::stol(line.substr(9));
    }
    return rss - shmem;
}

}  // namespace

QJsonObject runStartup() {
    // The parent times this process from its start to the line printed here: the first
    // time the event loop has nothing left to do with the main frame on the screen (on a
    // real display the window is shown some time after it was asked to be).
    Program p(DeviceOutputOptions{});
    auto* dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&p] {
        QWindow* w = p.frame->windowHandle();
        if (!w || !w->isExposed()) return;
        std::printf("IDLE\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    QApplication::exec();
    QJsonObject r;
    r["case"] = "startup";
    r["shown"] = p.frame->isVisible();
    r["platform"] = QGuiApplication::platformName();
    return r;
}

QJsonObject runPlayFootprint(double seconds, const QString& audio, const QString& font) {
    QJsonObject r;
    r["case"] = "play";
    DeviceOutputOptions options;
    // "jack": the audio goes to the private dummy JACK server the parent started, which
    // drops it; "none": no audio output, the synthesizer discards the messages unheard.
    options.audioDrivers.clear();
    if (audio != "none") options.audioDrivers.push_back(audio.toStdString());
    if (font != "default") options.soundFont = font.toStdString();
    Program p(options);
    Case song = Case::named("song");
    song.tempo = 250;
    song.tempoAfter = 0;
    prepare(*p.app, song);
    p.app->devices().Combo2.setListIndex(0);  // the built-in synthesizer
    inicio(*p.app, song);
    r["audio"] = QString::fromStdString(p.out->builtInAudioDriver());
    r["font"] = font == "default" ? QString::fromStdString(BuiltInSynth::bestSoundFont()) : font;

    // Resident memory outside shared memory, looked at every 100 ms.
    long mostOwnKb = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&mostOwnKb] { mostOwnKb = std::max(mostOwnKb, ownKb()); });
    sampler.start(100);
    auto wait = [](double s) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(s * 1000), &loop, &QEventLoop::quit);
        loop.exec();
    };
    wait(2.0);  // settled: voices sounding, reverb filled
    // For a part that measures this process from outside: the stretch begins.
    std::printf("PLAYING\n");
    std::fflush(stdout);
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    wait(seconds);
    const double cpu = cpuSeconds() - cpu0;
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    r["cpuPercent"] = 100.0 * cpu / elapsed;
    r["peakRssKb"] = static_cast<qint64>(statusKb("VmHWM"));
    r["shmemKb"] = static_cast<qint64>(statusKb("RssShmem"));
    r["ownRssKb"] = static_cast<qint64>(mostOwnKb);
    r["platform"] = QGuiApplication::platformName();
    fin(*p.app, song);
    QJsonArray shown;
    for (const auto& box : p.dialogs.shown)
        shown.append(QString::fromStdString(box.text));
    r["messages"] = shown;
    return r;
}

}  // namespace bench
