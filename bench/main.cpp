// The timing and footprint benchmark. Without arguments it runs everything and prints one
// table; `--short` plays a few dozen steps at one period, for continuous integration.
// Each part runs in a process of its own, started by this one with a first argument that
// names the part.
#include <QApplication>
#include <QCoreApplication>
#include <QJsonDocument>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/orchestra.h"
#include "bench/workers.h"

namespace {

// The word after the key is taken as it stands, with no check that it is a value. A key that is
// absent or comes last gives the fallback: "--steps 32" yields "32", while a closing "--steps"
// yields the caller's "500".
QString value(const QStringList& args, const QString& key, const QString& fallback = {}) {
    int i = args.indexOf(key);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

}  // namespace

namespace bench {

// Compact JSON holds no line break, so a result stays on one line, which Child::result finds by
// the word RESULT and the space after it. The flush sends it out before the part begins to shut
// down.
void report(const QJsonObject& o) {
    std::printf("RESULT %s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

}  // namespace bench

int main(int argc, char** argv) {
    const std::string part = argc > 1 ? argv[1] : "";
    if (part == "--undo") {
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        const QStringList args = QCoreApplication::arguments();
        bench::report(bench::runUndo(value(args, "--rows", "32768").toInt(),
                                     value(args, "--edits", "300").toInt()));
        return 0;
    }
    if (part == "--desk-steps") {
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        const QStringList args = QCoreApplication::arguments();
        bench::report(bench::runDeskSteps(value(args, "--rows", "2048").toInt(),
                                          value(args, "--steps", "3200").toInt()));
        return 0;
    }
    if (part == "--startup" || part == "--play") {
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        const QStringList args = QCoreApplication::arguments();
        if (part == "--startup")
            bench::report(bench::runStartup());
        else
            bench::report(bench::runPlayFootprint(value(args, "--seconds", "10").toDouble(),
                                                  value(args, "--audio", "jack"),
                                                  value(args, "--font", "default")));
        return 0;
    }
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = QCoreApplication::arguments();
    if (part == "--jack") {
        bench::JackRunOptions o;
        o.caseName = value(args, "--case", "perc120");
        o.naive = value(args, "--sender") == "naive";
        o.steps = value(args, "--steps", "500").toInt();
        o.stallMs = value(args, "--stall", "0").toInt();
        o.everyMs = value(args, "--every", "200").toInt();
        bench::report(bench::runJack(o));
        return 0;
    }
    if (part == "--synth") {
        bench::report(bench::runSynthOnsets(value(args, "--steps", "500").toInt()));
        return 0;
    }
    if (part == "--synth-jack") {
        bench::report(bench::runSynthJack(value(args, "--steps", "500").toInt()));
        return 0;
    }
    if (part == "--synth-loading") {
        bench::report(bench::runSynthLoading(value(args, "--programs", "128").toInt()));
        return 0;
    }
    if (part == "--synth-cost") {
        bench::report(bench::runSynthCost(value(args, "--seconds", "10").toDouble()));
        return 0;
    }
    if (part == "--midi-export") {
        bench::report(bench::runMidiExport(value(args, "--bars", "64").toInt(),
                                           value(args, "--runs", "5").toInt()));
        return 0;
    }
    if (part == "--agreement") {
        bench::report(bench::runAgreement(value(args, "--tempo", "128").toInt(),
                                          value(args, "--minutes", "10").toDouble(),
                                          value(args, "--change", "0").toInt()));
        return 0;
    }
    if (part == "--clock-follow") {
        bench::report(bench::runClockFollow(value(args, "--tempo", "128").toInt(),
                                            value(args, "--seconds", "20").toDouble()));
        return 0;
    }
    if (part == "--export-command") {
        bench::report(bench::runExportCommand(value(args, "--rows", "64").toInt(),
                                              value(args, "--runs", "3").toInt(),
                                              value(args, "--long-rows", "32768").toInt(),
                                              value(args, "--long-seconds", "60").toDouble()));
        return 0;
    }
    if (part == "--outside") {
        // Its own JACK server, and the X display given (`--display :N`), or offscreen.
        bench::report(bench::runOutside(value(args, "--display", "offscreen"),
                                        value(args, "--seconds", "10").toDouble()));
        return 0;
    }
    if (part == "--export") {
        bench::report(bench::runExport(value(args, "--bars", "64").toInt()));
        return 0;
    }
    bench::Plan plan = bench::Plan::full();
    if (args.contains("--short")) plan = bench::Plan::shortForm();
    if (args.contains("--help")) {
        std::printf("usage: %s [--short]\n", argv[0]);
        return 0;
    }
    return bench::orchestrate(plan);
}
