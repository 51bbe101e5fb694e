// One case played through a JACK port, judged frame by frame.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "bench/analysis.h"
#include "bench/outputs.h"
#include "bench/scenario.h"
#include "bench/spin.h"
#include "bench/workers.h"
#include "testing/jack_capture.h"
#include "testing/jack_server.h"
#include "testing/test_services.h"
#include "ui/windows/app.h"
#include "ui/windows/devices.h"

namespace bench {

using namespace tamborel;

namespace {

std::string programDir() {
    return (QCoreApplication::applicationDirPath() + "/..").toStdString();
}

}  // namespace

QJsonObject runJack(const JackRunOptions& o) {
    QJsonObject r;
    Case c = Case::named(o.caseName.toStdString());
    c.numberedSteps = true;
    r["case"] = o.caseName;
    r["sender"] = o.naive ? "naive" : "program";
    r["stall"] = o.stallMs;
    r["every"] = o.everyMs;

    JackCapture capture(JackServer::uniqueName("captura-" + o.caseName.toStdString()));
    if (!capture.ok()) {
        r["error"] = "the capture client did not join the JACK server";
        return r;
    }
    const std::string port = capture.portName();

    RecordingDialogs dialogs;
    SequenceRandom random;
    RecordingFileOpener opener;
    SentLog* log = nullptr;
    auto makeOutput = [&]() -> std::unique_ptr<MIDIOutput> {
        if (o.naive) {
            auto out = std::make_unique<NaiveOutput>(port);
            log = &out->log;
            return out;
        }
        DeviceOutputOptions options;
        options.audioDrivers = {};
        auto out = std::make_unique<RecordedDeviceOutput>(options);
        log = &out->log;
        return out;
    };
    App app(AppServices{dialogs, random, opener, makeOutput, programDir(), TAMBOREL_SOURCE_DATA});
    app.quit = [] {};
    prepare(app, c);

    // The capture port, picked in the device list as the musician picks a device.
    Devices& devices = app.devices();
    int entry = -1;
    for (int i = 0; i < devices.Combo2.count(); ++i)
        if (devices.Combo2.item(i) == "JACK: " + port) entry = i;
    if (entry < 0) {
        r["error"] = QString::fromStdString("the device list has no entry for " + port);
        return r;
    }
    devices.Combo2.setListIndex(entry);

    // Half way through a song the desk's tempo changes, between two ticks; a quarter of the
    // way through, a knob of the mixer is turned, which goes out at once.
    log->nowFrame = [&capture] { return capture.frameNow(); };
    log->onStep = [&](int k) {
        if (c.tempoAfter > 0 && k == o.steps / 2)
            QTimer::singleShot(0, [&] { changeTempo(app, c.tempoAfter); });
        if (c.piece == Piece::Song && k == o.steps / 4)
            QTimer::singleShot(0, [&] { turnKnob(app); });
    };
    // The window thread busy elsewhere: a redraw, a file, another program's message.
    QTimer stall;
    QObject::connect(&stall, &QTimer::timeout,
                     [&] { std::this_thread::sleep_for(std::chrono::milliseconds(o.stallMs)); });
    if (o.stallMs > 0) stall.start(o.everyMs);

    const int xrunsBefore = capture.xruns();
    inicio(app, c);
    if (log->step() < 0) {
        r["error"] =
            dialogs.shown.empty()
                ? QString("the line did not start")
                : QString::fromStdString("the line did not start: " + dialogs.shown[0].text);
        return r;
    }
    bool played = spin([&] { return log->step() >= o.steps; }, o.steps * 300 + 5000);
    size_t owed = 0;
    for (const auto& m : log->run.messages)
        owed += m.step < o.steps;
    // Every channel message that arrived.
    auto arrivals = [&] {
        std::vector<Captured> got;
        for (const auto& e : capture.events())
            if (e.bytes[0] >= 0x80 && e.bytes[0] < 0xF0)
                got.push_back({e.frame, {e.bytes[0], e.bytes[1], e.bytes[2]}});
        return got;
    };
    auto notes = [&] {
        std::vector<Captured> got;
        for (const auto& e : arrivals())
            if ((e.bytes[0] & 0xF0) == 0x90) got.push_back(e);
        return got;
    };
    // The last steps' events come a margin after their ticks, and later still after a
    // stall; whatever is still owed then is lost.
    spin([&] { return notes().size() >= owed; }, 3000);
    spin([] { return false; }, 300);
    const size_t beforeStop = capture.count();
    fin(app, c);
    stall.stop();
    spin([] { return false; }, 300);
    const int xruns = capture.xruns() - xrunsBefore;

    // The grid comes from the tempo alone, not from the lengths the program handed over.
    const int half = o.steps / 2;
    std::vector<int64_t> ideal = lengthsFromTempo(log->step() + 1, [&](int k) {
        return c.tempoAfter > 0 && k > half ? c.tempoAfter : c.tempo;
    });
    int64_t lengthsOff = 0;
    for (size_t k = 0; k < std::min(ideal.size(), log->run.lengthUs.size()); ++k)
        lengthsOff += ideal[k] != log->run.lengthUs[k];
    const std::vector<int64_t> frames = framesFromTempo(
        log->step() + 1, capture.sampleRate(),
        [&](int k) { return c.tempoAfter > 0 && k > half ? c.tempoAfter : c.tempo; });
    std::vector<Captured> got = arrivals();
    ImmediateFigures now = judgeImmediate(log->now, got, capture.period());
    std::vector<Captured> timedNotes;
    for (const auto& e : got)
        if ((e.bytes[0] & 0xF0) == 0x90) timedNotes.push_back(e);
    Figures f = judge(log->run, o.steps, timedNotes, capture.sampleRate(), &frames);
    std::vector<Captured> all = arrivals();
    int64_t releases = 0;
    for (size_t i = beforeStop; i < all.size(); ++i)
        releases += (all[i].bytes[0] & 0xF0) == 0x80 ||
                    ((all[i].bytes[0] & 0xF0) == 0x90 && all[i].bytes[2] == 0);
    // How long the window thread was kept from its ticks. A step's tick comes the margin
    // plus one period before the cycle that carries the step can be computed at the latest:
    // a window thread held longer than that makes the step late whatever the program does,
    // so such a run has stalls beyond the margin, however short the stall asked for.
    const int64_t rate = capture.sampleRate();
    const int64_t holdLimit =
        std::llround(tamborel::kTickMarginMs * double(rate) / 1000.0) + int64_t(capture.period());
    int64_t heldMax = 0, tickLateMax = 0;
    auto tickOf = [&](int step) {
        for (const auto& t : log->ticks)
            if (t.step == step) return t;
        return SentLog::TickDelay{step, -1, -1};
    };
    for (const auto& t : log->ticks) {
        if (t.step >= o.steps) continue;
        heldMax = std::max(heldMax, t.held);
        tickLateMax = std::max(tickLateMax, t.late);
    }
    // The late steps, each with its tick's delays, to tell what made it late.
    QJsonArray late;
    for (const auto& l : f.late) {
        if (late.size() >= 20) break;
        const auto t = tickOf(l.step);
        late.append(QJsonArray{l.step, static_cast<qint64>(l.error), static_cast<qint64>(t.late),
                               static_cast<qint64>(t.held)});
    }
    r["lateSteps"] = late;
    r["lateStepCount"] = static_cast<qint64>(f.late.size());
    r["ticksTimed"] = !o.naive;
    r["ticks"] = static_cast<qint64>(log->ticks.size());
    r["heldMax"] = static_cast<qint64>(heldMax);
    r["tickLateMax"] = static_cast<qint64>(tickLateMax);
    r["holdLimit"] = static_cast<qint64>(holdLimit);
    r["heldBeyond"] = heldMax > holdLimit;
    r["period"] = static_cast<int>(capture.period());
    r["lengthsOff"] = static_cast<qint64>(lengthsOff);
    r["immediateSent"] = static_cast<qint64>(now.sent);
    r["immediateLost"] = static_cast<qint64>(now.lost);
    r["immediateP50"] = static_cast<qint64>(now.p50);
    r["immediateP99"] = static_cast<qint64>(now.p99);
    r["immediateMax"] = static_cast<qint64>(now.max);
    r["stopReleases"] = static_cast<qint64>(releases);
    r["stillSounding"] = static_cast<qint64>(stillSounding(all));
    r["played"] = played;
    r["steps"] = o.steps;
    r["handed"] = static_cast<qint64>(owed);
    r["events"] = static_cast<qint64>(f.events);
    r["p50"] = static_cast<qint64>(f.p50);
    r["p99"] = static_cast<qint64>(f.p99);
    r["max"] = static_cast<qint64>(f.max);
    r["last"] = static_cast<qint64>(f.last);
    r["lost"] = static_cast<qint64>(f.lost);
    r["reordered"] = static_cast<qint64>(f.reordered);
    r["doubled"] = static_cast<qint64>(f.doubled);
    r["xruns"] = xruns;
    r["rate"] = static_cast<int>(capture.sampleRate());
    QJsonArray shown;
    for (const auto& box : dialogs.shown)
        shown.append(QString::fromStdString(box.text));
    r["messages"] = shown;
    return r;
}

}  // namespace bench
