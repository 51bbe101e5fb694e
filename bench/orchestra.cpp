#include "bench/orchestra.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "bench/analysis.h"
#include "bench/run_file.h"
#include "platform/device_output.h"
#include "testing/jack_server.h"

namespace bench {

namespace {

constexpr int kRate = 48000;
const QString kTimGM6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";
struct CaseName {
    const char* id;
    const char* shown;
};
const CaseName kCases[] = {
    {"perc120", "percussion, tempo 120"}, {"perc250", "percussion, tempo 250"},
    {"perc128", "percussion, tempo 128"}, {"perc133", "percussion, tempo 133"},
    {"song", "song, tempo 120 then 250"}, {"varied", "song, triplets, repeats, nudges, 128"}};

// A busy loop on every core, in processes of their own that end with this one.
class BusyCores {
  public:
    void start() {
        const long n = sysconf(_SC_NPROCESSORS_ONLN);
        // Taken before the fork, so that a child can tell whether its parent is still the one that
        // made it.
        const pid_t parent = getpid();
        for (long i = 0; i < n; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                // The kernel kills the child when its parent dies, but only for a death after this
                // call. The check on the next line covers a parent that died between the fork and
                // here: the child then has another parent and leaves by itself instead of spinning
                // for good.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent) _exit(0);
                // Volatile makes every addition a real memory access, so the compiler can't drop
                // the loop.
                volatile unsigned long x = 0;
                for (;;)
                    x = x + 1;
            }
            // A failed fork returns -1 and must not be kept: kill(-1, SIGKILL) in stop() would
            // reach every process this user may signal. With fewer forks the load is just lighter.
            if (pid > 0) pids_.push_back(pid);
        }
    }
    void stop() {
        // All are killed before any is waited for, so they end together; the waits then reap them
        // and leave no zombies. Clearing the list makes a second call harmless, which the
        // destructor relies on after an explicit stop().
        for (pid_t pid : pids_)
            kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            waitpid(pid, nullptr, 0);
        pids_.clear();
    }
    ~BusyCores() { stop(); }

  private:
    std::vector<pid_t> pids_;
};

// A virtual X display of its own, for measuring the program on the X platform as a
// desktop runs it; empty when Xvfb is not installed or does not start.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        // The process id spreads benchmarks that run side by side over different numbers: pid 1234
        // gives 1234 % 200 = 34 and starts at display 334. Up to twenty numbers are looked at, and
        // one whose socket exists is passed over.
        for (int n = 300 + int(getpid() % 200), tries = 0; tries < 20; ++n, ++tries) {
            const QString socket = QString("/tmp/.X11-unix/X%1").arg(n);
            if (QFile::exists(socket)) continue;
            process_.start("Xvfb", {QString(":%1").arg(n), "-screen", "0", "1280x1024x24",
                                    "-nolisten", "tcp"});
            // Only the first free number is ever tried. If Xvfb can't be started there, another
            // number would not help, and the name stays empty.
            if (!process_.waitForStarted(5000)) return;
            // A started process is not yet a display that takes clients; its socket shows that it
            // listens. The wait is at most 100 times 50 ms, 5 s, and the name is set only if the
            // socket came.
            for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
                QThread::msleep(50);
            if (QFile::exists(socket)) name_ = QString(":%1").arg(n);
            return;
        }
    }
    ~VirtualDisplay() {
        // A polite end first, which lets the X server remove its socket and lock; the kill is for
        // one that doesn't answer within 5 s. With no process running these calls do nothing.
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(2000);
    }
    const QString& name() const { return name_; }

  private:
    QProcess process_;
    QString name_;
};

// One part of the benchmark in a process of its own.
class Child {
  public:
    // `display`: empty for a part without windows, "offscreen" for Qt's offscreen platform,
    // or an X display (":301") for the X platform.
    explicit Child(const QStringList& args, const QString& jackServer = {},
                   const QString& display = {}) {
        // Starts from this process's environment, so whatever is not replaced below reaches the
        // part unchanged.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A server name nobody runs: no JACK unless the part is given one.
        env.insert("JACK_DEFAULT_SERVER",
                   jackServer.isEmpty()
                       ? QString::fromStdString(tamborel::JackServer::uniqueName("nadie"))
                       : jackServer);
        if (display == "offscreen") {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else if (!display.isEmpty()) {
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", display);
        }
        process_.setProcessEnvironment(env);
        // What the part and its libraries write to stderr is dropped, which keeps it out of this
        // process's progress lines. Results come by stdout alone.
        process_.setStandardErrorFile(QProcess::nullDevice());
        // The constructor returns without waiting for the part, so many can be started in a row
        // and run at once. The result is fetched later.
        process_.start(QCoreApplication::applicationFilePath(), args);
    }
    // Waits for the result line.
    QJsonObject result(int timeoutMs) {
        // False on a timeout, but also when waitFor() has already seen the part end; the kill then
        // does nothing. Either way the output is read below, so a part that printed its result and
        // then hung still counts.
        if (!process_.waitForFinished(timeoutMs)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
        // Added to what waitFor() has read before, since a result line may have arrived with it.
        out_ += process_.readAllStandardOutput();
        // The first line with the mark wins, and the 7 skipped characters are "RESULT " with its
        // space. Other output of the part is ignored.
        for (const QByteArray& line : out_.split('\n'))
            if (line.startsWith("RESULT ")) return QJsonDocument::fromJson(line.mid(7)).object();
        // The "error" key is what failed() looks for, so a part without a result is treated like
        // one that reported an error itself.
        QJsonObject r;
        r["error"] = QString("no result (exit %1)").arg(process_.exitCode());
        return r;
    }
    // Waits for a line of its output holding `text`; false when the part ended first.
    bool waitFor(const QByteArray& text, int timeoutMs) {
        // The search runs over all output so far, so a text split between two reads is still
        // found. The limit holds for each wait for new output, not for the whole call, and running
        // into it gives false too.
        while (!out_.contains(text)) {
            if (!process_.waitForReadyRead(timeoutMs)) return false;
            out_ += process_.readAllStandardOutput();
        }
        return true;
    }

  private:
    QProcess process_;
    // Everything read from the part up to now, shared by waitFor() and result().
    QByteArray out_;
};

// What tells one JACK run from another. The load is held by its name, so two loads of a plan must
// not share one, or their results would overwrite each other.
struct Key {
    QString c, load;
    int period;
    bool naive;
    // Compares field by field in the order listed, which gives std::map the strict ordering it
    // needs. A field added to the key has to be added on both sides here.
    bool operator<(const Key& o) const {
        return std::tie(c, load, period, naive) < std::tie(o.c, o.load, o.period, o.naive);
    }
};

// An object without the key passes as good, an empty one too, so a part that was never run has to
// be told apart by other means.
bool failed(const QJsonObject& r) {
    return r.contains("error");
}
// A run whose window thread was held past the margin (see runJack) is not one with stalls
// inside the margin, whatever stall it asked for: like a run with xruns it is shown apart.
bool heldBeyond(const QJsonObject& r) {
    return r["heldBeyond"].toBool();
}
// Decides whether a run may weigh on the timing goals. A result without an "xruns" key reads as
// zero xruns.
bool counted(const QJsonObject& r) {
    return !failed(r) && r["xruns"].toInt() == 0 && !heldBeyond(r);
}
// JSON numbers are doubles, and an absent key reads as 0. Where absent and zero must look
// different, text() is used.
qint64 n(const QJsonObject& r, const char* key) {
    return static_cast<qint64>(r[key].toDouble());
}
// Gives a dash for an absent figure or a failed run, so the table never shows an invented 0.
QString text(const QJsonObject& r, const char* key) {
    return r.contains(key) && !failed(r) ? QString::number(n(r, key)) : "-";
}

QString machine() {
    QString cpu = "unknown";
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("model name", 0) == 0) {
            // Skips the colon and the blank after it. The cores are listed one after another, so
            // the first model name is enough; without such a line "unknown" stays.
            cpu = QString::fromStdString(line.substr(line.find(':') + 2));
            break;
        }
    // Multiplied as doubles below, then divided by 2^30: 4194304 pages of 4096 bytes give 16.0
    // GiB.
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    return QString("%1 cores (nproc), CPU \"%2\" (/proc/cpuinfo), %3 GiB memory")
        .arg(sysconf(_SC_NPROCESSORS_ONLN))
        .arg(cpu)
        .arg(double(pages) * double(page) / (1 << 30), 0, 'f', 1);
}

void row(const QStringList& cells) {
    RunFile::instance().print("| %s |\n", qPrintable(cells.join(" | ")));
}

// What one goal came to: met, missed, or not measured in this run.
struct Verdict {
    // The goal's wording and the figure set against it, both ready to print.
    QString goal, measured;
    bool met;
    // When false the goal is printed as not measured, whatever met says. Entries that leave it out
    // are judged even when their part failed, and so come out as missed.
    bool measuredAtAll = true;
};

}  // namespace

// Fields not set here keep the defaults that Plan declares.
Plan Plan::full() {
    Plan p;
    // Played two at a time in this order: a server at period 64 misses cycles by the
    // thousand (see bench/README.md) and takes the one beside it along, so 256 goes with 1024.
    p.periods = {256, 1024, 64, 2048};
    // Whole milliseconds, since the stalls are passed to the children as integers. The product is
    // taken before the division: a margin of 100 would give 200 / 3 = 66, while 2 / 3 alone would
    // be 0.
    const int margin = static_cast<int>(tamborel::kTickMarginMs);
    // The table's goals look for this very name to find the unloaded runs.
    Load idle{"idle"};
    // Two thirds of the margin, and twice the margin.
    Load within{QString("stalls %1 ms every 200 ms, all cores busy").arg(margin * 2 / 3),
                margin * 2 / 3, 200, true};
    Load beyond{QString("stalls %1 ms every 200 ms, all cores busy").arg(margin * 2), margin * 2,
                200, true};
    // Loads of one group play at the same time on the same servers. The two stalled ones share a
    // set of busy cores, while idle needs a group of its own to stay idle.
    p.loadGroups = {{idle}, {within, beyond}};
    return p;
}

Plan Plan::shortForm() {
    Plan p;
    p.steps = 32;
    p.periods = {256};
    p.loadGroups = {{Load{"idle"}}};
    p.synthSteps = 32;
    p.synthPrograms = 16;
    p.driftSteps = 200;
    p.startups = 1;
    p.playSeconds = 1;
    p.exportBars = 2;
    p.exportRuns = 1;
    p.exportLongSeconds = 3;
    p.undoRows = 1024;
    p.undoEdits = 30;
    p.deskSteps = 640;
    p.clockSeconds = 2;
    p.shortRun = true;
    return p;
}

int orchestrate(const Plan& plan) {
    // The run's file is named by this moment.
    RunFile& file = RunFile::instance();
    QElapsedTimer total;
    total.start();
    std::fprintf(stderr, "machine: %s\n", qPrintable(machine()));
    if (!tamborel::JackServer::installed()) {
        std::fprintf(stderr, "jackd is not installed\n");
        return 1;
    }
    std::map<Key, QJsonObject> jack;
    QJsonObject synth, drift, cost, quiet, rendering, renderingTim, renderingX, loading;
    QJsonObject outsideOffscreen, outsideX;
    std::vector<int64_t> startups, startupsX;

    // Drift, seen at a capture port against the server's clock: the longest run, on a server
    // of its own at period 1024 (the steadiest), from the start, beside everything else.
    tamborel::JackServer driftServer(tamborel::JackServer::uniqueName("tamborel-bench-drift"),
                                     kRate, 1024);
    std::unique_ptr<Child> driftChild;
    if (driftServer.start())
        driftChild = std::make_unique<Child>(
            QStringList{"--jack", "--case", "perc250", "--sender", "program", "--steps",
                        QString::number(plan.driftSteps)},
            QString::fromStdString(driftServer.name()));
    else
        drift["error"] = QString::fromStdString(driftServer.error());

    // The JACK cases: a few periods at a time, each on a server of its own, every group of
    // loads in turn. The offline parts run beside the first loaded group, where they are
    // more load.
    bool offlineDone = false;
    for (const auto& group : plan.loadGroups) {
        const bool busy =
            std::any_of(group.begin(), group.end(), [](const Load& l) { return l.busyCores; });
        for (size_t first = 0; first < plan.periods.size(); first += size_t(plan.servers)) {
            std::vector<std::unique_ptr<tamborel::JackServer>> servers;
            std::vector<int> periods;
            const size_t last = std::min(plan.periods.size(), first + size_t(plan.servers));
            for (size_t i = first; i < last; ++i) {
                auto s = std::make_unique<tamborel::JackServer>(
                    tamborel::JackServer::uniqueName("tamborel-bench"), kRate, plan.periods[i]);
                if (!s->start()) {
                    std::fprintf(stderr, "period %d: %s\n", plan.periods[i], s->error().c_str());
                    continue;
                }
                periods.push_back(plan.periods[i]);
                servers.push_back(std::move(s));
            }
            BusyCores cores;
            if (busy) cores.start();
            std::unique_ptr<Child> synthChild;
            if (busy && !offlineDone) {
                synthChild = std::make_unique<Child>(
                    QStringList{"--synth", "--steps", QString::number(plan.synthSteps)});
            }
            // Every case with both senders, all at once. A part that could not even start
            // (its JACK client did not come up in time) is played once more.
            std::vector<std::pair<Key, QString>> todo;
            for (size_t s = 0; s < servers.size(); ++s)
                for (const Load& load : group)
                    for (const CaseName& c : kCases)
                        for (bool naive : {false, true})
                            todo.emplace_back(Key{c.id, load.name, periods[s], naive},
                                              QString::fromStdString(servers[s]->name()));
            for (int attempt = 0; attempt < 2 && !todo.empty(); ++attempt) {
                std::fprintf(stderr, "playing %zu runs at periods", todo.size());
                for (int p : periods)
                    std::fprintf(stderr, " %d", p);
                std::fprintf(stderr, ": %s%s\n", qPrintable(group.front().name),
                             attempt > 0 ? " (again)" : "");
                std::vector<std::pair<Key, std::unique_ptr<Child>>> children;
                for (const auto& [key, server] : todo) {
                    const Load& load = *std::find_if(
                        group.begin(), group.end(),
                        [&wanted = key.load](const Load& l) { return l.name == wanted; });
                    QStringList args{"--jack",
                                     "--case",
                                     key.c,
                                     "--sender",
                                     key.naive ? "naive" : "program",
                                     "--steps",
                                     QString::number(plan.steps),
                                     "--stall",
                                     QString::number(load.stallMs),
                                     "--every",
                                     QString::number(load.everyMs)};
                    children.emplace_back(key, std::make_unique<Child>(args, server));
                }
                for (auto& [key, child] : children)
                    jack[key] = child->result(plan.steps * 200 + 60000);
                std::vector<std::pair<Key, QString>> again;
                for (const auto& t : todo)
                    if (failed(jack[t.first]) && !jack[t.first].contains("played"))
                        again.push_back(t);
                todo = again;
            }
            if (synthChild) {
                synth = synthChild->result(600000);
                offlineDone = true;
            }
            cores.stop();
        }
    }
    if (!offlineDone) {
        Child s({"--synth", "--steps", QString::number(plan.synthSteps)});
        synth = s.result(600000);
    }
    // The built-in synthesizer's sound into JACK, heard at an audio capture on the same
    // server, at period 256 and at 64, where the dummy server misses cycles by the hundred.
    std::map<int, QJsonObject> synthJack;
    for (int period : {256, 64}) {
        tamborel::JackServer server(tamborel::JackServer::uniqueName("tamborel-bench-synth"), kRate,
                                    period);
        if (!server.start()) {
            synthJack[period]["error"] = QString::fromStdString(server.error());
            continue;
        }
        synthJack[period] = Child({"--synth-jack", "--steps", QString::number(plan.synthSteps)},
                                  QString::fromStdString(server.name()))
                                .result(plan.synthSteps * 300 + 60000);
    }
    // The built-in synthesizer's stream at 64 frames while presets load.
    loading = Child({"--synth-loading", "--programs", QString::number(plan.synthPrograms)})
                  .result(plan.synthPrograms * 1000 + 60000);
    if (driftChild) {
        std::fprintf(stderr, "waiting for the drift run (%d steps)\n", plan.driftSteps);
        drift = driftChild->result(plan.driftSteps * 200 + 60000);
        driftChild.reset();
    }
    driftServer.stop();

    // Footprint, with nothing else of the benchmark running: offscreen, and on a virtual X
    // display as a desktop runs the program.
    std::fprintf(stderr, "footprint\n");
    VirtualDisplay x;
    for (const QString& display : {QString("offscreen"), x.name()}) {
        if (display.isEmpty()) continue;
        std::vector<int64_t>& times = display == "offscreen" ? startups : startupsX;
        for (int i = 0; i < plan.startups; ++i) {
            QElapsedTimer t;
            t.start();
            Child c({"--startup"}, {}, display);
            if (c.waitFor("IDLE", 20000)) times.push_back(t.elapsed());
            c.result(10000);
        }
    }
    const QString seconds = QString::number(plan.playSeconds);
    const int playLimit = int(plan.playSeconds * 1000) + 60000;
    auto play = [&](const QString& audio, const QString& font, const QString& server,
                    const QString& display) {
        return Child({"--play", "--seconds", seconds, "--audio", audio, "--font", font}, server,
                     display)
            .result(playLimit);
    };
    quiet = play("none", "default", {}, "offscreen");
    {
        tamborel::JackServer audio(tamborel::JackServer::uniqueName("tamborel-bench-audio"), kRate,
                                   256);
        if (audio.start()) {
            const QString server = QString::fromStdString(audio.name());
            rendering = play("jack", "default", server, "offscreen");
            renderingTim = play("jack", kTimGM6mb, server, "offscreen");
            if (!x.name().isEmpty()) renderingX = play("jack", "default", server, x.name());
        } else {
            rendering["error"] = QString::fromStdString(audio.error());
        }
    }
    // The same song measured from outside the process: build/tamborel on the X display,
    // played with the keyboard, and the footprint part above on the offscreen platform.
    // (At least three seconds: the sound heard must hold a few bars to tell the tempo.)
    const QString outsideSeconds = QString::number(std::max(plan.playSeconds, 3.0));
    outsideOffscreen = Child({"--outside", "--display", "offscreen", "--seconds", outsideSeconds})
                           .result(playLimit + 60000);
    if (!x.name().isEmpty())
        outsideX = Child({"--outside", "--display", x.name(), "--seconds", outsideSeconds})
                       .result(playLimit + 60000);
    cost = Child({"--synth-cost", "--seconds", seconds}).result(playLimit);
    std::fprintf(stderr, "audio export\n");
    const QJsonObject exported =
        Child({"--export", "--bars", QString::number(plan.exportBars)}).result(1200000);
    std::fprintf(stderr, "audio export from the command line\n");
    const QJsonObject exportCommand =
        Child({"--export-command", "--rows", QString::number(plan.exportBars), "--runs",
               QString::number(plan.exportRuns), "--long-rows",
               QString::number(plan.exportLongRows), "--long-seconds",
               QString::number(plan.exportLongSeconds)})
            .result(1200000);
    std::fprintf(stderr, "MIDI export\n");
    const QJsonObject midiExported =
        Child({"--midi-export", "--bars", QString::number(plan.exportBars)}).result(600000);
    std::fprintf(stderr, "the desk's undo\n");
    std::fprintf(stderr,
                 "notes, MIDI clock, JACK transport and the recording against one another\n");
    const QJsonObject agreement =
        Child({"--agreement", "--tempo", "128", "--minutes", "10"}).result(300000);
    const QJsonObject agreementChange =
        Child({"--agreement", "--tempo", "128", "--minutes", "10", "--change", "133"})
            .result(300000);
    std::fprintf(stderr, "following jack_midi_clock\n");
    QJsonObject clockFollow;
    {
        tamborel::JackServer server(tamborel::JackServer::uniqueName("tamborel-bench-reloj"), kRate,
                                    256);
        // A run in which the server missed cycles says nothing of the program: played
        // again, three times at most.
        if (server.start())
            for (int attempt = 0; attempt < 3; ++attempt) {
                clockFollow = Child({"--clock-follow", "--tempo", "128", "--seconds",
                                     QString::number(plan.clockSeconds)},
                                    QString::fromStdString(server.name()))
                                  .result(static_cast<int>(plan.clockSeconds * 1000) + 60000);
                if (failed(clockFollow) || clockFollow["xruns"].toInt() == 0) break;
            }
        else
            clockFollow["error"] = QString::fromStdString(server.error());
    }
    const QJsonObject undo = Child({"--undo", "--rows", QString::number(plan.undoRows), "--edits",
                                    QString::number(plan.undoEdits)},
                                   {}, "offscreen")
                                 .result(1200000);
    std::fprintf(stderr, "the desk's song step\n");
    auto deskSteps = [&](int rows) {
        return Child({"--desk-steps", "--rows", QString::number(rows), "--steps",
                      QString::number(plan.deskSteps)},
                     {}, "offscreen")
            .result(600000);
    };
    const QJsonObject deskShort = deskSteps(4);
    const QJsonObject deskLong = deskSteps(plan.deskLongRows);

    // The table.
    RunFile::instance().print("\nMachine: %s. Errors in frames at 48 kHz (1 frame = 20.8 us).\n\n",
                              qPrintable(machine()));
    row({"case", "period", "load", "events", "xruns", "p50", "p99", "max", "max ms", "lost",
         "reordered", "doubled", "naive p50 / p99 / max", "naive lost / reordered / doubled",
         "naive/program p99", "at once: sent / lost / p99 frames", "stop: releases / left sounding",
         "tick late / window thread held, max ms", "note"});
    RunFile::instance().print(
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::vector<Verdict> verdicts;
    std::vector<int> shownPeriods = plan.periods;
    std::sort(shownPeriods.begin(), shownPeriods.end());
    // Worst counted figures, for the goals.
    int64_t idleP99 = -1, idleMax = -1, loadedP99 = -1, loadedMax = -1, worstLoss = 0,
            lowestRatio = -1;
    int64_t lengthsOff = 0, stuck = 0, immediateLost = 0;
    std::map<int, int64_t> idleByPeriod, loadedByPeriod;
    int uncounted = 0, held = 0;
    auto ms = [](const QJsonObject& r, const char* key) {
        return QString::number(double(n(r, key)) * 1000.0 / kRate, 'f', 1);
    };
    for (const CaseName& c : kCases)
        for (const auto& group : plan.loadGroups)
            for (const Load& load : group)
                for (int period : shownPeriods) {
                    auto a = jack.find({c.id, load.name, period, false});
                    auto b = jack.find({c.id, load.name, period, true});
                    if (a == jack.end() || b == jack.end()) continue;
                    const QJsonObject& p = a->second;
                    const QJsonObject& v = b->second;
                    QString note, ratio;
                    if (failed(p)) note = "program failed: " + p["error"].toString();
                    if (failed(v))
                        note += (note.isEmpty() ? "" : "; ") + QString("naive failed: ") +
                                v["error"].toString();
                    const bool xruns = n(p, "xruns") > 0 || n(v, "xruns") > 0;
                    if (!failed(p) && !failed(v) && (xruns || heldBeyond(p))) {
                        const QString beyond =
                            QString("window thread held beyond the margin (%1 > %2 ms)")
                                .arg(ms(p, "heldMax"), ms(p, "holdLimit"));
                        note = (!heldBeyond(p) ? QString("xruns")
                                : xruns        ? "xruns, " + beyond
                                               : beyond) +
                               ": not counted";
                    }
                    held += !failed(p) && heldBeyond(p);
                    if (counted(p) && counted(v))
                        ratio = QString::number(
                            double(n(v, "p99")) / double(std::max<qint64>(1, n(p, "p99"))), 'f', 0);
                    else
                        ++uncounted;
                    if (!p["messages"].toArray().isEmpty())
                        note += QString(note.isEmpty() ? "" : "; ") +
                                "message: " + p["messages"].toArray().first().toString();
                    row({c.shown, QString::number(period), load.name, text(p, "events"),
                         text(p, "xruns"), text(p, "p50"), text(p, "p99"), text(p, "max"),
                         failed(p) ? "-"
                                   : QString::number(double(n(p, "max")) * 1000.0 / kRate, 'f', 3),
                         text(p, "lost"), text(p, "reordered"), text(p, "doubled"),
                         text(v, "p50") + " / " + text(v, "p99") + " / " + text(v, "max"),
                         text(v, "lost") + " / " + text(v, "reordered") + " / " +
                             text(v, "doubled"),
                         ratio,
                         text(p, "immediateSent") + " / " + text(p, "immediateLost") + " / " +
                             text(p, "immediateP99"),
                         text(p, "stopReleases") + " / " + text(p, "stillSounding"),
                         failed(p) ? "-" : ms(p, "tickLateMax") + " / " + ms(p, "heldMax"), note});
                    if (!failed(p)) {
                        lengthsOff += n(p, "lengthsOff");
                        stuck += n(p, "stillSounding");
                    }
                    if (!counted(p)) continue;
                    immediateLost += n(p, "immediateLost");
                    worstLoss = std::max<int64_t>(
                        worstLoss, n(p, "lost") + n(p, "reordered") + n(p, "doubled"));
                    if (load.name == "idle") {
                        idleP99 = std::max<int64_t>(idleP99, n(p, "p99"));
                        idleMax = std::max<int64_t>(idleMax, n(p, "max"));
                        idleByPeriod[period] = std::max<int64_t>(idleByPeriod[period], n(p, "p99"));
                    } else if (load.stallMs < tamborel::kTickMarginMs) {
                        loadedP99 = std::max<int64_t>(loadedP99, n(p, "p99"));
                        loadedMax = std::max<int64_t>(loadedMax, n(p, "max"));
                        loadedByPeriod[period] =
                            std::max<int64_t>(loadedByPeriod[period], n(p, "p99"));
                        if (!ratio.isEmpty() &&
                            (lowestRatio < 0 || ratio.toLongLong() < lowestRatio))
                            lowestRatio = ratio.toLongLong();
                    }
                }
    auto single = [&](const QString& name, const QJsonObject& r, const QString& unit) {
        QString note = failed(r) ? "failed: " + r["error"].toString() : unit;
        row({name, "-", "-", text(r, "events"), "-", text(r, "p50"), text(r, "p99"), text(r, "max"),
             failed(r) ? "-" : QString::number(double(n(r, "max")) * 1000.0 / kRate, 'f', 3),
             text(r, "lost"), "-", "-", "", "", "", "", "",
             r["ticksTimed"].toBool() ? ms(r, "tickLateMax") + " / " + ms(r, "heldMax") : "",
             note});
    };
    single("built-in synthesizer offline, note onsets", synth, "frames, from the audio");
    for (auto& [period, r] : synthJack)
        single(QString("built-in synthesizer into JACK, period %1, note onsets").arg(period), r,
               failed(r) ? QString()
                         : QString("frames at an audio capture against the server's clock and "
                                   "the tempo's grid; %1 xruns; %2 notes due in missed "
                                   "stretches (%3 frames in %4), not judged")
                               .arg(n(r, "xruns"))
                               .arg(n(r, "inGaps"))
                               .arg(n(r, "missedFrames"))
                               .arg(n(r, "gaps")));
    single(QString("drift: percussion at tempo 250 through JACK, period 1024, %1 steps")
               .arg(plan.driftSteps),
           drift,
           failed(drift)
               ? QString()
               : QString("frames at a capture port against the server's clock and the "
                         "tempo's grid; last step %1 frames; %2 xruns%3%4")
                     .arg(n(drift, "last"))
                     .arg(n(drift, "xruns"))
                     .arg(heldBeyond(drift) ? "; window thread held beyond the margin" : "")
                     .arg(counted(drift) ? "" : ", not counted"));
    auto figure = [&](const QString& name, const QString& value, const QString& note) {
        row({name, "-", "-", "", "", value, "", "", "", "", "", "", "", "", "", "", "", "", note});
    };
    figure("the built-in synthesizer's longest audio callback while presets load, 64 frames",
           failed(loading) ? "-" : QString("%1 us").arg(loading["longestUs"].toDouble(), 0, 'f', 0),
           failed(loading)
               ? "failed: " + loading["error"].toString()
               : QString("period %1 us; p99 %2 us over %3 cycles, %4 longer than the period, %8 "
                         "that waited (%10 for a page read in), the longest on the processor %9 "
                         "us; %5 programs chosen, "
                         "the longest choice %6 ms on the window thread; longest callback with "
                         "nothing loading %7 us")
                     .arg(loading["periodUs"].toDouble(), 0, 'f', 0)
                     .arg(loading["p99Us"].toDouble(), 0, 'f', 0)
                     .arg(n(loading, "cycles"))
                     .arg(n(loading, "overPeriod"))
                     .arg(n(loading, "loads"))
                     .arg(loading["longestLoadMs"].toDouble(), 0, 'f', 1)
                     .arg(loading["longestQuietUs"].toDouble(), 0, 'f', 0)
                     .arg(n(loading, "slept"))
                     .arg(loading["longestCpuUs"].toDouble(), 0, 'f', 0)
                     .arg(n(loading, "faulted")));
    auto startupRow = [&](const std::vector<int64_t>& v, const QString& where) {
        const QString name =
            "start-up to a visible window at rest, all windows shown (" + where + ")";
        if (v.empty())
            figure(name, "-", "the program never came to rest with its window shown");
        else
            figure(name, QString("%1 ms").arg(percentile(v, 50)),
                   QString("median of %1 starts; slowest %2 ms")
                       .arg(v.size())
                       .arg(percentile(v, 100)));
    };
    startupRow(startups, "offscreen");
    if (!x.name().isEmpty()) startupRow(startupsX, "X, a virtual display");
    auto mb = [](const QJsonObject& r, const char* key) { return r[key].toDouble() / 1024.0; };
    auto fontName = [](const QJsonObject& r) {
        return QFileInfo(r["font"].toString()).completeBaseName();
    };
    auto memoryRow = [&](const QJsonObject& r, const QString& where) {
        if (r.isEmpty()) return;
        figure(QString("resident memory outside shared memory, %1, song rendering into JACK (%2)")
                   .arg(failed(r) ? QString("-") : fontName(r), where),
               failed(r) ? "-" : QString("%1 MB").arg(mb(r, "ownRssKb"), 0, 'f', 1),
               failed(r) ? "failed: " + r["error"].toString()
                         : QString("most seen while playing; peak resident %1 MB with %2 MB of "
                                   "the JACK server's shared memory; CPU %3 % of a core")
                               .arg(mb(r, "peakRssKb"), 0, 'f', 1)
                               .arg(mb(r, "shmemKb"), 0, 'f', 1)
                               .arg(r["cpuPercent"].toDouble(), 0, 'f', 2));
    };
    memoryRow(rendering, "offscreen, the SoundFont the program picks");
    memoryRow(renderingTim, "offscreen");
    memoryRow(renderingX, "X, the SoundFont the program picks");
    auto outsideRows = [&](const QJsonObject& r, const QString& where) {
        if (r.isEmpty()) return;
        QStringList kinds;
        const QJsonObject byKind = r["byKind"].toObject();
        for (auto it = byKind.begin(); it != byKind.end(); ++it)
            if (it.key() != "JACK's shared memory")
                kinds << QString("%1 %2 MB")
                             .arg(it.key())
                             .arg(it.value().toDouble() / 1024, 0, 'f', 1);
        figure(
            QString("resident memory outside JACK's shared memory, from outside (%1)").arg(where),
            failed(r) ? "-" : QString("%1 MB").arg(mb(r, "ownRssKb"), 0, 'f', 1),
            failed(r) ? "failed: " + r["error"].toString()
                      : QString("the most of /proc/PID/smaps read every 0.5 s over %1 s, "
                                "mappings of /dev/shm/jack* (%2 MB) apart: %3")
                            .arg(r["seconds"].toDouble(), 0, 'f', 1)
                            .arg(mb(r, "jackShmKb"), 0, 'f', 1)
                            .arg(kinds.join(", ")));
        QStringList threads;
        for (const QJsonValue& t : r["busiestThreads"].toArray())
            threads << t.toString();
        figure(
            QString("CPU, song at tempo 250, from outside (%1)").arg(where),
            failed(r) ? "-" : QString("%1 % of a core").arg(r["cpuPercent"].toDouble(), 0, 'f', 2),
            failed(r) ? "failed: " + r["error"].toString()
                      : QString("/proc/PID/stat over %1 s, load average %2; %3 threads, the "
                                "busiest %4; the sound heard repeats every %5 frames (%6 "
                                "steps of 2880)")
                            .arg(r["seconds"].toDouble(), 0, 'f', 1)
                            .arg(r["load"].toString())
                            .arg(r["threads"].toInt())
                            .arg(threads.join(", "))
                            .arg(r["barFrames"].toInt())
                            .arg(r["barSteps"].toInt()));
    };
    outsideRows(outsideX, "build/tamborel on X, FluidR3_GM into JACK");
    outsideRows(outsideOffscreen, "the footprint part offscreen, into JACK");
    figure(QString("peak resident memory, %1 open, song playing, audio discarded")
               .arg(failed(quiet) ? QString("-") : fontName(quiet)),
           failed(quiet) ? "-" : QString("%1 MB").arg(mb(quiet, "peakRssKb"), 0, 'f', 1),
           "no audio output");
    figure("CPU, song at tempo 250, all windows shown, audio discarded",
           failed(quiet) ? "-"
                         : QString("%1 % of a core").arg(quiet["cpuPercent"].toDouble(), 0, 'f', 2),
           "the built-in synthesizer without an audio output drops what it is sent");
    figure("the synthesizer alone rendering that song offline",
           failed(cost) ? "-"
                        : QString("%1 % of a core").arg(cost["cpuPercent"].toDouble(), 0, 'f', 2),
           "FluidSynth, reverb and chorus on");
    const double exportX =
        exported["audioSeconds"].toDouble() / std::max(exported["seconds"].toDouble(), 1e-9);
    const bool fluidMeasured = exported.contains("fluidsynthSeconds");
    const double fluidX = exported["fluidsynthAudioSeconds"].toDouble() /
                          std::max(exported["fluidsynthSeconds"].toDouble(), 1e-9);
    figure(QString("audio export, %1-bar song at tempo 120 (%2 s of audio), %3")
               .arg(plan.exportBars)
               .arg(exported["audioSeconds"].toDouble(), 0, 'f', 1)
               .arg(failed(exported) ? QString("-") : fontName(exported)),
           failed(exported) ? "-" : QString("%1 x real time").arg(exportX, 0, 'f', 0),
           failed(exported) ? "failed: " + exported["error"].toString()
           : fluidMeasured
               ? QString("%1 s; fluidsynth -F on the recorded MIDI file of the same song: %2 x "
                         "real time, %3 s")
                     .arg(exported["seconds"].toDouble(), 0, 'f', 2)
                     .arg(fluidX, 0, 'f', 0)
                     .arg(exported["fluidsynthSeconds"].toDouble(), 0, 'f', 2)
               : QString("%1 s; %2")
                     .arg(exported["seconds"].toDouble(), 0, 'f', 2)
                     .arg(exported["fluidsynthError"].toString()));
    // The command-line audio export, in processes of their own, start-up included.
    const QJsonObject cmdExample = exportCommand["example"].toObject();
    const QJsonObject cmdSong = exportCommand["song"].toObject();
    const QJsonObject cmdLong = exportCommand["long"].toObject();
    auto runText = [&](const QJsonObject& run) {
        return QString("%1 s, peak resident %2 MB%3")
            .arg(run["seconds"].toDouble(), 0, 'f', 2)
            .arg(mb(run, "peakRssKb"), 0, 'f', 1)
            .arg(run["stopped"].toBool() ? ", stopped then" : "");
    };
    figure(
        "tamborel --export-audio of the example session",
        failed(exportCommand) ? "-" : QString("%1 MB").arg(mb(cmdExample, "peakRssKb"), 0, 'f', 1),
        failed(exportCommand) ? "failed: " + exportCommand["error"].toString()
                              : "peak resident memory; " + runText(cmdExample));
    figure(
        QString("tamborel --export-audio of the example song made %1 rows long")
            .arg(plan.exportBars),
        failed(exportCommand) ? "-" : QString("%1 s").arg(cmdSong["seconds"].toDouble(), 0, 'f', 2),
        failed(exportCommand)
            ? "failed: " + exportCommand["error"].toString()
            : QString("the best of %1 runs, start-up included; ").arg(plan.exportRuns) +
                  runText(cmdSong));
    figure(QString("tamborel --export-audio of the example song made %1 rows long")
               .arg(plan.exportLongRows),
           failed(exportCommand) ? "-" : QString("%1 MB").arg(mb(cmdLong, "peakRssKb"), 0, 'f', 1),
           failed(exportCommand)
               ? "failed: " + exportCommand["error"].toString()
               : QString("peak resident memory over its first %1 s (the whole song takes hours "
                         "and some 40 GB of disk); ")
                         .arg(plan.exportLongSeconds) +
                     runText(cmdLong));
    const double midiX =
        midiExported["songSeconds"].toDouble() / std::max(midiExported["seconds"].toDouble(), 1e-9);
    figure(QString("MIDI export of the %1-row song: times faster than real time (%2 s of song)")
               .arg(plan.exportBars)
               .arg(midiExported["songSeconds"].toDouble(), 0, 'f', 1),
           failed(midiExported) ? "-" : QString("%1 x real time").arg(midiX, 0, 'f', 0),
           failed(midiExported)
               ? "failed: " + midiExported["error"].toString()
               : QString("%1 ms, the best of %2 runs, its own program included; %3 bytes, %4")
                     .arg(midiExported["seconds"].toDouble() * 1000, 0, 'f', 1)
                     .arg(n(midiExported, "runs"))
                     .arg(n(midiExported, "bytes"))
                     .arg(midiExported["sameAsRecording"].toBool()
                              ? "the same as the recording of the song"
                              : "NOT the same as the recording of the song"));

    const QString undoCase = QString("the desk's undo, %1 entries typed into a %2-row song")
                                 .arg(plan.undoEdits)
                                 .arg(plan.undoRows);
    figure(undoCase + ": resident memory added",
           failed(undo) ? "-" : QString("%1 MB").arg(mb(undo, "editsKb"), 0, 'f', 1),
           failed(undo) ? "failed: " + undo["error"].toString()
                        : QString("after undoing %1 steps %2 MB, after making them again %3 MB; "
                                  "%4 ms an entry, %5 ms an undo, the desk on the offscreen "
                                  "platform")
                              .arg(n(undo, "undone"))
                              .arg(mb(undo, "undosKb"), 0, 'f', 1)
                              .arg(mb(undo, "redosKb"), 0, 'f', 1)
                              .arg(undo["editMs"].toDouble(), 0, 'f', 1)
                              .arg(undo["undoMs"].toDouble(), 0, 'f', 1));

    const bool deskFailed = failed(deskShort) || failed(deskLong);
    const double deskRatio = deskFailed ? 0
                                        : deskLong["usPerStep"].toDouble() /
                                              std::max(deskShort["usPerStep"].toDouble(), 1e-9);
    figure(QString("the desk's song step, window thread, a %1-row song").arg(plan.deskLongRows),
           deskFailed ? "-" : QString("%1 us").arg(deskLong["usPerStep"].toDouble(), 0, 'f', 1),
           deskFailed ? "failed: " + deskShort["error"].toString() + deskLong["error"].toString()
                      : QString("a 4-row song %1 us, %2 times as much for the long one; %3 steps "
                                "each, the line windows and the desk painted on the offscreen "
                                "platform")
                            .arg(deskShort["usPerStep"].toDouble(), 0, 'f', 1)
                            .arg(deskRatio, 0, 'f', 1)
                            .arg(plan.deskSteps));

    // The goals.
    auto within = [](int64_t v, int64_t limit) { return v >= 0 && v <= limit; };
    auto periodsText = [&](const std::map<int, int64_t>& m) {
        QStringList l;
        for (auto [period, v] : m)
            l << QString::number(period);
        return l.isEmpty() ? QString("none") : l.join(", ");
    };
    verdicts.push_back({"JACK, unloaded: p99 <= 1 frame, max <= 2 frames",
                        QString("p99 %1, max %2 (periods counted: %3)")
                            .arg(idleP99)
                            .arg(idleMax)
                            .arg(periodsText(idleByPeriod)),
                        within(idleP99, 1) && within(idleMax, 2), idleP99 >= 0});
    double loadRatio = -1;
    for (auto [period, v] : loadedByPeriod)
        if (idleByPeriod.count(period))
            loadRatio = std::max(loadRatio, double(std::max<int64_t>(v, 1)) /
                                                double(std::max<int64_t>(idleByPeriod[period], 1)));
    verdicts.push_back(
        {"JACK, stalls within the margin and all cores busy: p99 <= 1 frame, max <= 2 frames, "
         "loaded/unloaded p99 <= 1.25",
         QString("p99 %1, max %2, ratio %3 (periods counted: %4)")
             .arg(loadedP99)
             .arg(loadedMax)
             .arg(loadRatio, 0, 'f', 2)
             .arg(periodsText(loadedByPeriod)),
         within(loadedP99, 1) && within(loadedMax, kOnFrame) && loadRatio >= 0 && loadRatio <= 1.25,
         loadedP99 >= 0});
    verdicts.push_back({"naive sender / program, p99 under load >= 50",
                        QString("lowest %1").arg(lowestRatio), lowestRatio >= 50,
                        lowestRatio >= 0});
    verdicts.push_back({"messages sent at once (program changes, knobs) lost = 0",
                        QString("%1 in the counted runs").arg(immediateLost), immediateLost == 0});
    verdicts.push_back({"notes left sounding at the port after a stop = 0",
                        QString("%1 in all runs").arg(stuck), stuck == 0});
    verdicts.push_back({"step lengths handed over = the tempo's (15 000 000 / tempo us)",
                        QString("%1 steps differ in all runs").arg(lengthsOff), lengthsOff == 0});
    verdicts.push_back({"lost, reordered, doubled events = 0",
                        QString("%1 in the counted runs").arg(worstLoss), worstLoss == 0});
    verdicts.push_back(
        {QString("drift at the port over %1 steps at tempo 250: max <= 1 frame")
             .arg(plan.driftSteps),
         failed(drift)
             ? "failed"
             : QString("max %1 frames, last step %2").arg(n(drift, "max")).arg(n(drift, "last")),
         counted(drift) && n(drift, "max") <= 1, counted(drift)});
    auto frames = [](const QJsonObject& r, const char* key) {
        return QString::number(r[key].toDouble(), 'f', 1);
    };
    verdicts.push_back(
        {"notes, MIDI clock, JACK transport and the recorded file over 10 minutes at tempo 128: "
         "largest disagreement <= 1 frame",
         failed(agreement)
             ? "failed"
             : QString("%1 frames (from the grid: notes %2, clock %3, transport %4; clock, "
                       "transport and file from the notes: %5, %6, %7)")
                   .arg(frames(agreement, "largest"), frames(agreement, "notesOff"),
                        frames(agreement, "clockOff"), frames(agreement, "transportOff"),
                        frames(agreement, "clockVsNotes"), frames(agreement, "transportVsNotes"),
                        frames(agreement, "fileVsNotes")),
         !failed(agreement) && agreement["largest"].toDouble() <= 1 &&
             agreement["fileVsNotes"].toDouble() <= 1});
    // A set-tempo event holds whole microseconds: at 133 a quarter is 451 127.8 us and the
    // file says 451 128, so every step there reads 0.0022 frames late, a cost of the format
    // that the file's ticks cannot mend; judged is the file read at the tempos played.
    verdicts.push_back(
        {"the same with tempo 133 in the middle third: clocks <= 1 frame, the file's ticks "
         "<= 1 frame",
         failed(agreementChange)
             ? "failed"
             : QString("%1 frames (from the grid: notes %2, clock %3, transport %4; clock and "
                       "transport from the notes: %5, %6); file %7 frames, %8 read at the "
                       "tempos played (the rest: whole microseconds a quarter at 133)")
                   .arg(frames(agreementChange, "largest"), frames(agreementChange, "notesOff"),
                        frames(agreementChange, "clockOff"),
                        frames(agreementChange, "transportOff"),
                        frames(agreementChange, "clockVsNotes"),
                        frames(agreementChange, "transportVsNotes"),
                        frames(agreementChange, "fileVsNotes"),
                        frames(agreementChange, "fileAsPlayed")),
         !failed(agreementChange) && agreementChange["largest"].toDouble() <= 1 &&
             agreementChange["fileAsPlayed"].toDouble() <= 1});
    verdicts.push_back({"built-in synthesizer onset error <= 64 frames",
                        failed(synth) ? "failed" : QString("max %1").arg(n(synth, "max")),
                        !failed(synth) && n(synth, "max") <= 64 && n(synth, "lost") == 0});
    for (auto& [period, r] : synthJack)
        verdicts.push_back(
            {QString("built-in synthesizer into JACK at period %1: onsets p99 <= 64 frames, "
                     "across xruns")
                 .arg(period),
             failed(r) ? "failed"
                       : QString("p99 %1, max %2, %3 xruns, %4 notes in missed stretches")
                             .arg(n(r, "p99"))
                             .arg(n(r, "max"))
                             .arg(n(r, "xruns"))
                             .arg(n(r, "inGaps")),
             !failed(r) && n(r, "p99") <= 64 && n(r, "lost") == 0, !failed(r)});
    verdicts.push_back(
        {"the built-in synthesizer's longest audio callback while presets load < its period "
         "at 64 frames",
         failed(loading) ? "failed"
                         : QString("%1 us against %2 us")
                               .arg(loading["longestUs"].toDouble(), 0, 'f', 0)
                               .arg(loading["periodUs"].toDouble(), 0, 'f', 0),
         !failed(loading) && loading["longestUs"].toDouble() < loading["periodUs"].toDouble(),
         !failed(loading)});
    int64_t start = startups.empty() ? -1 : percentile(startups, 50);
    verdicts.push_back({"start-up to a visible window <= 300 ms (offscreen)",
                        QString("%1 ms").arg(start), within(start, 300)});
    if (!x.name().isEmpty()) {
        int64_t startX = startupsX.empty() ? -1 : percentile(startupsX, 50);
        verdicts.push_back({"start-up to a visible window <= 300 ms (X)",
                            QString("%1 ms").arg(startX), within(startX, 300)});
    }
    verdicts.push_back(
        {"resident memory outside shared memory <= 80 MB, the SoundFont the program picks",
         failed(rendering) ? "failed"
                           : QString("%1 MB (%2)")
                                 .arg(mb(rendering, "ownRssKb"), 0, 'f', 1)
                                 .arg(fontName(rendering)),
         !failed(rendering) && mb(rendering, "ownRssKb") <= 80});
    auto outsideVerdicts = [&](const QJsonObject& r, const QString& where) {
        if (r.isEmpty()) return;
        verdicts.push_back(
            {QString("from outside, %1: resident memory outside JACK's shared memory <= 80 MB")
                 .arg(where),
             failed(r) ? "failed" : QString("%1 MB").arg(mb(r, "ownRssKb"), 0, 'f', 1),
             !failed(r) && mb(r, "ownRssKb") <= 80, !failed(r)});
        verdicts.push_back(
            {QString("from outside, %1: CPU at tempo 250 <= 4 % of a core").arg(where),
             failed(r) ? "failed"
                       : QString("%1 % (load average %2)")
                             .arg(r["cpuPercent"].toDouble(), 0, 'f', 2)
                             .arg(r["load"].toString()),
             !failed(r) && r["cpuPercent"].toDouble() <= 4, !failed(r)});
    };
    outsideVerdicts(outsideX, "build/tamborel on X");
    outsideVerdicts(outsideOffscreen, "the footprint part offscreen");
    verdicts.push_back(
        {"CPU <= 2 % of a core",
         failed(quiet) ? "failed" : QString("%1 %").arg(quiet["cpuPercent"].toDouble(), 0, 'f', 2),
         !failed(quiet) && quiet["cpuPercent"].toDouble() <= 2});
    verdicts.push_back(
        {"audio export >= 100 x real time and not slower than fluidsynth -F",
         failed(exported) ? "failed"
                          : QString("%1 x real time; %2 s against fluidsynth's %3 s")
                                .arg(exportX, 0, 'f', 0)
                                .arg(exported["seconds"].toDouble(), 0, 'f', 2)
                                .arg(exported["fluidsynthSeconds"].toDouble(), 0, 'f', 2),
         !failed(exported) && exportX >= 100 && fluidMeasured &&
             exported["seconds"].toDouble() <= exported["fluidsynthSeconds"].toDouble(),
         !failed(exported) && plan.exportBars == 64});
    verdicts.push_back(
        {"MIDI export of the 64-row song >= 1000 x real time, the recording's file",
         failed(midiExported)
             ? "failed"
             : QString("%1 x real time; %2")
                   .arg(midiX, 0, 'f', 0)
                   .arg(midiExported["sameAsRecording"].toBool() ? "the same bytes"
                                                                 : "NOT the recording's bytes"),
         !failed(midiExported) && midiX >= 1000 && midiExported["sameAsRecording"].toBool(),
         !failed(midiExported) && plan.exportBars == 64});
    verdicts.push_back({QString("audio export of a %1-row song: peak resident memory <= 150 MB")
                            .arg(plan.exportLongRows),
                        failed(exportCommand) ? "failed"
                                              : QString("%1 MB over its first %2 s")
                                                    .arg(mb(cmdLong, "peakRssKb"), 0, 'f', 1)
                                                    .arg(plan.exportLongSeconds),
                        !failed(exportCommand) && mb(cmdLong, "peakRssKb") <= 150,
                        !failed(exportCommand) && plan.exportLongRows == 32768 && !plan.shortRun});
    verdicts.push_back(
        {QString("tamborel --export-audio of the example song made 64 rows long <= 0.7 s, "
                 "start-up included"),
         failed(exportCommand) ? "failed"
                               : QString("%1 s").arg(cmdSong["seconds"].toDouble(), 0, 'f', 2),
         !failed(exportCommand) && cmdSong["seconds"].toDouble() <= 0.7,
         !failed(exportCommand) && plan.exportBars == 64});
    const double undoMb = std::max({mb(undo, "editsKb"), mb(undo, "undosKb"), mb(undo, "redosKb")});
    verdicts.push_back({"300 edits of a 32768-row song, undone and made again, add <= 50 MB",
                        failed(undo) ? "failed" : QString("%1 MB at most").arg(undoMb, 0, 'f', 1),
                        !failed(undo) && undoMb <= 50,
                        !failed(undo) && plan.undoRows == 32768 && plan.undoEdits == 300});
    verdicts.push_back({QString("a step of a %1-row song costs the window thread <= 4 times "
                                "a step of a 4-row song")
                            .arg(plan.deskLongRows),
                        deskFailed ? "failed" : QString("%1 times").arg(deskRatio, 0, 'f', 1),
                        !deskFailed && deskRatio <= 4, !deskFailed});
    // Following a master's clock: the steps after the first against its clocks, and the
    // first step against its Start and its first clock.
    const bool clockCounted = !failed(clockFollow) && clockFollow["xruns"].toInt() == 0;
    verdicts.push_back(
        {"following jack_midi_clock at tempo 128: the steps off the master's clocks p99 <= 1 "
         "frame, max <= 2 frames",
         failed(clockFollow) ? QString("failed: %1").arg(clockFollow["error"].toString())
                             : QString("p50 %1, p99 %2, max %3 over %4 steps (xruns %5)")
                                   .arg(n(clockFollow, "p50"))
                                   .arg(n(clockFollow, "p99"))
                                   .arg(n(clockFollow, "max"))
                                   .arg(n(clockFollow, "judged"))
                                   .arg(n(clockFollow, "xruns")),
         clockCounted && n(clockFollow, "p99") <= 1 && n(clockFollow, "max") <= kOnFrame,
         clockCounted});
    verdicts.push_back(
        {"following jack_midi_clock: the first step on the first clock's frame",
         failed(clockFollow)
             ? "failed"
             : QString("first step %1 frames after the first clock; Start to first clock %2, "
                       "Start to first step %3 frames")
                   .arg(n(clockFollow, "firstStepFromFirstClock"))
                   .arg(n(clockFollow, "startToFirstClock"))
                   .arg(n(clockFollow, "startToFirstStep")),
         clockCounted && n(clockFollow, "firstStepFromFirstClock") == 0, clockCounted});
    RunFile::instance().print("\nGoals:\n");
    for (const Verdict& v : verdicts)
        RunFile::instance().print(
            "- %s: %s: %s\n",
            !v.measuredAtAll ? "not measured"
            : v.met          ? "met"
                             : "MISSED",
            qPrintable(v.goal),
            qPrintable(v.measuredAtAll ? v.measured : QString("no counted run")));
    file.print(
        "\n%d JACK runs not counted (xruns, the window thread held beyond the margin, or "
        "a failure), %d of them with the window thread held beyond the margin. Whole run: "
        "%.0f s.\n",
        uncounted, held, double(total.elapsed()) / 1000.0);

    // The figures of the run into a file of its own: a full run's into bench/results/ of the
    // source tree, the short form's (continuous integration) into the build folder, so that
    // it leaves nothing in the tree.
    for (const auto& [period, r] : synthJack)
        file.keep(QString("built-in synthesizer into JACK, period %1").arg(period), r);
    const std::pair<const char*, const QJsonObject*> parts[] = {
        {"built-in synthesizer offline", &synth},
        {"drift", &drift},
        {"presets loading", &loading},
        {"CPU, audio discarded", &quiet},
        {"the synthesizer alone", &cost},
        {"footprint, the SoundFont the program picks (offscreen)", &rendering},
        {"footprint, TimGM6mb (offscreen)", &renderingTim},
        {"footprint, the SoundFont the program picks (X)", &renderingX},
        {"from outside, build/tamborel on X", &outsideX},
        {"from outside, the footprint part offscreen", &outsideOffscreen},
        {"audio export", &exported},
        {"audio export from the command line", &exportCommand},
        {"MIDI export", &midiExported},
        {"notes, MIDI clock, transport and the recording", &agreement},
        {"notes, MIDI clock, transport and the recording, 133 in the middle third",
         &agreementChange},
        {"the desk's undo", &undo},
        {"the desk's song step, 4 rows", &deskShort},
        {"the desk's song step, long song", &deskLong},
        {"following a MIDI clock", &clockFollow}};
    for (const auto& [part, figures] : parts)
        if (!figures->isEmpty()) file.keep(part, *figures);
    file.write(plan.shortRun ? QStringLiteral(TAMBOREL_BENCH_BUILD_RESULTS)
                             : QStringLiteral(TAMBOREL_BENCH_RESULTS),
               QStringLiteral(TAMBOREL_SOURCE_DIR),
               plan.shortRun ? "Benchmark, short form: timing, footprint, exports"
                             : "Benchmark: timing, footprint, exports",
               plan.shortRun ? "`build/bench/tamborel_bench --short` (`make bench-short`)"
                             : "`build/bench/tamborel_bench` (`make bench`)");

    // A part that failed to run at all is an error of the benchmark (or of the program);
    // no figure is judged here.
    bool broken = failed(synth) || failed(drift) || failed(quiet) || failed(cost) ||
                  failed(loading) || failed(exported) || failed(exportCommand) ||
                  failed(midiExported) || failed(undo) || deskFailed || startups.empty();
    for (const auto& [key, r] : jack)
        broken = broken || failed(r);
    return broken ? 1 : 0;
}

}  // namespace bench
