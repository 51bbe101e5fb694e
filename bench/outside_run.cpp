// What the program costs as a musician runs it, seen from outside its process: the program
// itself (build/tamborel) started on a virtual X display, made to play the example song at
// tempo 250 with the keyboard, as a musician would (the session opened with Ctrl+O in the
// file dialog, which the program shows from a process of its own, the desk shown from its
// menu, Alt+I on the desk), its built-in synthesizer rendering into a
// private JACK server. Its resident memory is read from /proc/PID/smaps, mapping by
// mapping, with JACK's shared memory (/dev/shm/jack*) counted apart, and its CPU time from
// /proc/PID/stat over a fixed stretch. An audio capture on the same server hears the
// synthesizer over that stretch, to show the song was playing, and at which step.
//
// Nothing reaches a program on Qt's offscreen platform from outside, so there the
// benchmark's own start-up of the program (the footprint part, `--play`) is measured the
// same way from outside.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/workers.h"
#include "testing/jack_audio_capture.h"
#include "testing/jack_server.h"

namespace bench {

namespace {

constexpr int kRate = 48000;
constexpr int kStepAt250 = 15 * kRate / 250;  // 2880 frames

// What one read of /proc/PID/smaps found, in kB of resident memory.
struct Footprint {
    long totalKb = 0;
    long jackShmKb = 0;
    std::map<std::string, long> byKind;
    std::map<std::string, long> byMapping;
    long ownKb() const { return totalKb - jackShmKb; }
};

std::string kindOf(const std::string& path, const std::string& programPath) {
    auto has = [&path](const char* s) { return path.find(s) != std::string::npos; };
    if (path.rfind("/dev/shm/jack", 0) == 0) return "JACK's shared memory";
    if (path == "[heap]" || path.empty()) return "heap and anonymous memory";
    if (path == "[stack]" || path.rfind("[stack:", 0) == 0) return "stacks";
    if (path == programPath) return "the program";
    if (has("libQt6")) return "Qt libraries";
    if (has("/qt6/plugins/")) return "Qt plugins";
    if (has("fluidsynth") || has("instpatch") || has("libsndfile") || has("SDL2") || has("pulse") ||
        has("libjack"))
        return "synthesizer and audio libraries";
    if (has("/fonts/") || has("fontconfig") || has(".ttf") || has(".otf")) return "fonts";
    if (has(".sf2")) return "SoundFont file";
    if (has(".so")) return "other libraries";
    if (has("memfd:")) return "shared with the X server";
    return "other files";
}

bool readFootprint(pid_t pid, const std::string& programPath, Footprint& f) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    if (!smaps) return false;
    f = Footprint{};
    std::string line, path;
    while (std::getline(smaps, line)) {
        if (line.empty()) continue;
        // A mapping's first line: "start-end perms offset dev inode [path]".
        const size_t dash = line.find('-');
        if (dash != std::string::npos && dash > 0 &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            std::istringstream in(line);
            std::string range, perms, offset, dev, inode;
            in >> range >> perms >> offset >> dev >> inode;
            std::getline(in >> std::ws, path);
            if (path.size() > 10 && path.compare(path.size() - 10, 10, " (deleted)") == 0)
                path.resize(path.size() - 10);
            continue;
        }
        if (line.rfind("Rss:", 0) != 0) continue;
        const long kb = std::stol(line.substr(4));
        const std::string kind = kindOf(path, programPath);
        f.totalKb += kb;
        if (kind == "JACK's shared memory") f.jackShmKb += kb;
        f.byKind[kind] += kb;
        f.byMapping[path.empty() ? "[anonymous]" : path] += kb;
    }
    return f.totalKb > 0;
}

// The process's CPU time, user and system, in clock ticks, from /proc/PID/stat (fields 14
// and 15, after the command name in parentheses).
long cpuTicks(const std::string& statPath) {
    std::ifstream stat(statPath);
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream in(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// CPU ticks of each of the process's threads, by "id name".
std::map<std::string, long> threadTicks(pid_t pid) {
    std::map<std::string, long> out;
    const QString dir = QString("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::string base = (dir + "/" + tid).toStdString();
        std::ifstream comm(base + "/comm");
        std::string name;
        std::getline(comm, name);
        const long t = cpuTicks(base + "/stat");
        if (t >= 0) out[tid.toStdString() + " " + name] += t;
    }
    return out;
}

// The stretch the sound repeats at, in frames: the lag between 20 000 and 60 000 frames at
// which the sound's level (over blocks of 64 frames) is most like itself. At tempo 250 it
// is a whole number of steps of 2880 frames (the example song's bar of 16 steps: 46 080);
// no whole number of steps at tempo 120 (6000 frames) in that range comes within two
// blocks of one.
constexpr int kLevelBlock = 64;
struct Bar {
    int frames = 0;
    double likeness = 0;  // the level's autocorrelation at that lag, 1 for the same sound
};
Bar soundBar(const std::vector<float>& s) {
    std::vector<double> level;
    for (size_t b = 0; (b + 1) * kLevelBlock <= s.size(); ++b) {
        double e = 0;
        for (size_t i = b * kLevelBlock; i < (b + 1) * kLevelBlock; ++i)
            e += double(s[i]) * double(s[i]);
        level.push_back(std::sqrt(e / kLevelBlock));
    }
    Bar best;
    const size_t n = level.size();
    if (n == 0) return best;
    double mean = 0;
    for (double v : level)
        mean += v;
    mean /= double(n);
    for (double& v : level)
        v -= mean;
    auto at = [&](size_t lag) {
        double sum = 0;
        for (size_t i = 0; i + lag < n; ++i)
            sum += level[i] * level[i + lag];
        return sum / double(n - lag);
    };
    const double zero = at(0);
    if (zero <= 0) return best;
    for (size_t lag = 20000 / kLevelBlock; lag <= 60000 / kLevelBlock && lag < n; ++lag) {
        const double like = at(lag) / zero;
        if (like > best.likeness) best = {int(lag) * kLevelBlock, like};
    }
    return best;
}

QString text(const QByteArray& b) {
    return QString::fromUtf8(b).trimmed();
}

// xdotool on the virtual display; its output, or empty when it failed or took too long.
QString xdotool(const QString& display, const QStringList& args, int timeoutMs = 10000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start("xdotool", args);
    if (!p.waitForFinished(timeoutMs)) {
        p.terminate();
        p.waitForFinished(2000);
        return {};
    }
    return p.exitCode() == 0 ? text(p.readAllStandardOutput()) : QString();
}

// `pid` and the processes it started (the program's file dialogs run in one of their own).
QStringList processAndChildren(qint64 pid) {
    QStringList pids{QString::number(pid)};
    const QString dir = QString("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(dir + "/" + tid + "/children");
        if (children.open(QIODevice::ReadOnly))
            pids += QString::fromLatin1(children.readAll()).split(' ', Qt::SkipEmptyParts);
    }
    return pids;
}

// The visible windows of `pid` or of a process it started whose name holds `name`.
QStringList windowsOf(const QString& display, qint64 pid, const QString& name) {
    QStringList found;
    for (const QString& p : processAndChildren(pid)) {
        const QString w = xdotool(
            display, {"search", "--all", "--onlyvisible", "--pid", p.trimmed(), "--name", name});
        if (!w.isEmpty()) found += w.split('\n');
    }
    return found;
}

// The first such window, waited for up to `timeoutMs`.
QString waitForWindow(const QString& display, qint64 pid, const QString& name, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        const QStringList found = windowsOf(display, pid, name);
        if (!found.isEmpty()) return found.first();
        QThread::msleep(100);
    }
    return {};
}

bool windowGone(const QString& display, qint64 pid, const QString& name, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (windowsOf(display, pid, name).isEmpty()) return true;
        QThread::msleep(100);
    }
    return false;
}

// The example song with its desk at tempo 250, as a musician saves it.
bool writeSong(const QString& path) {
    QFile in(QStringLiteral(TAMBOREL_SOURCE_DATA) + "/ejemplo.tamborel");
    if (!in.open(QIODevice::ReadOnly)) return false;
    QJsonObject session = QJsonDocument::fromJson(in.readAll()).object();
    QJsonObject desk = session["mesa"].toObject();
    desk["tempo"] = 250;
    session["mesa"] = desk;
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(session).toJson()) > 0;
}

// Measures the running process `pid` for `seconds`: the most resident memory outside JACK's
// shared memory (read every half second), its CPU time over the stretch, and what an audio
// capture heard of the synthesizer meanwhile.
void measure(pid_t pid, const std::string& programPath, double seconds, QJsonObject& r) {
    const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
    tamborel::JackAudioCapture capture("tamborel-bench-oido", seconds + 1);
    const int heard = capture.ok() ? capture.connectFrom("Tamborel-sintetizador:") : 0;
    Footprint f, most;
    readFootprint(pid, programPath, most);
    const std::map<std::string, long> threads0 = threadTicks(pid);
    const long ticks0 = cpuTicks(statPath);
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < qint64(seconds * 1000)) {
        QThread::msleep(500);
        if (readFootprint(pid, programPath, f) && f.ownKb() > most.ownKb()) most = f;
    }
    const long ticks1 = cpuTicks(statPath);
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const std::map<std::string, long> threads1 = threadTicks(pid);
    const double tick = double(sysconf(_SC_CLK_TCK));
    r["seconds"] = elapsed;
    r["cpuPercent"] =
        ticks0 < 0 || ticks1 < 0 ? -1.0 : 100.0 * double(ticks1 - ticks0) / tick / elapsed;
    r["ownRssKb"] = static_cast<qint64>(most.ownKb());
    r["jackShmKb"] = static_cast<qint64>(most.jackShmKb);
    r["totalRssKb"] = static_cast<qint64>(most.totalKb);
    QJsonObject kinds;
    for (const auto& [kind, kb] : most.byKind)
        kinds[QString::fromStdString(kind)] = static_cast<qint64>(kb);
    r["byKind"] = kinds;
    std::vector<std::pair<long, std::string>> mappings;
    for (const auto& [path, kb] : most.byMapping)
        mappings.push_back({kb, path});
    std::sort(mappings.rbegin(), mappings.rend());
    QJsonArray top;
    for (size_t i = 0; i < mappings.size() && i < 12; ++i)
        top.append(QString("%1 kB %2")
                       .arg(mappings[i].first)
                       .arg(QString::fromStdString(mappings[i].second)));
    r["largestMappings"] = top;
    // The threads that used the most of it (the program's threads carry its name).
    std::vector<std::pair<long, std::string>> busiest;
    for (const auto& [name, t] : threads1) {
        const auto before = threads0.find(name);
        const long used = t - (before == threads0.end() ? 0 : before->second);
        if (used > 0) busiest.push_back({used, name});
    }
    std::sort(busiest.rbegin(), busiest.rend());
    QJsonArray byThread;
    for (size_t i = 0; i < busiest.size() && i < 6; ++i)
        byThread.append(QString("%1 %: thread %2")
                            .arg(100.0 * double(busiest[i].first) / tick / elapsed, 0, 'f', 2)
                            .arg(QString::fromStdString(busiest[i].second)));
    r["busiestThreads"] = byThread;
    r["threads"] = int(threads1.size());
    // What the capture heard of the stretch.
    const std::vector<float> s = capture.samples();
    float loudest = 0;
    for (float v : s)
        loudest = std::max(loudest, std::fabs(v));
    r["capturedPorts"] = heard;
    r["loudest"] = double(loudest);
    const Bar bar = soundBar(s);
    r["barFrames"] = bar.frames;
    r["barLikeness"] = bar.likeness;
    const int steps = int(std::lround(double(bar.frames) / kStepAt250));
    r["barSteps"] = steps;
    r["playing"] = heard > 0 && loudest > 0.01f &&
                   std::abs(bar.frames - steps * kStepAt250) <= 2 * kLevelBlock;
}

void loadFigure(QJsonObject& r) {
    double one = 0, five = 0, fifteen = 0;
    std::ifstream load("/proc/loadavg");
    load >> one >> five >> fifteen;
    r["load"] =
        QString("%1 %2 %3").arg(one, 0, 'f', 2).arg(five, 0, 'f', 2).arg(fifteen, 0, 'f', 2);
}

// Ends a process this part started: SIGTERM, then waits for it.
void endProcess(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

}  // namespace

QJsonObject runOutside(const QString& display, double seconds) {
    QJsonObject r;
    r["case"] = "outside";
    r["platform"] = display == "offscreen" ? "offscreen" : "xcb";
    loadFigure(r);
    QTemporaryDir dir;
    const QString song = dir.path() + "/cancion-250.tamborel";
    if (!dir.isValid() || !writeSong(song)) {
        r["error"] = "the song could not be written";
        return r;
    }
    tamborel::JackServer server(tamborel::JackServer::uniqueName("tamborel-bench-outside"), kRate,
                                256);
    if (!server.start()) {
        r["error"] = QString::fromStdString(server.error());
        return r;
    }
    server.makeDefault();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("JACK_DEFAULT_SERVER", QString::fromStdString(server.name()));
    // A home of its own: the frame's settings and the recording folder of a first start,
    // and nothing of the user's touched.
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.path() + "/.config");
    QProcess program;
    program.setStandardErrorFile(QProcess::nullDevice());
    QString programPath;
    auto fail = [&](const QString& why) {
        r["error"] = why;
        endProcess(program);
        return r;
    };

    if (display == "offscreen") {
        // The benchmark's own start-up of the program, playing the song at tempo 250 for
        // longer than the stretch measured; it says when it has settled.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        programPath = QCoreApplication::applicationFilePath();
        program.setProcessEnvironment(env);
        program.start(programPath, {"--play", "--seconds", QString::number(seconds + 3), "--audio",
                                    "jack", "--font", "default"});
        QByteArray out;
        while (!out.contains("PLAYING")) {
            if (!program.waitForReadyRead(60000)) return fail("the footprint part did not play");
            out += program.readAllStandardOutput();
        }
        r["program"] = "the benchmark's start-up of the program (--play), offscreen";
    } else {
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display);
        programPath = QCoreApplication::applicationDirPath() + "/../tamborel";
        programPath = QFileInfo(programPath).canonicalFilePath();
        if (programPath.isEmpty()) return fail("build/tamborel not found");
        program.setProcessEnvironment(env);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.start(programPath, {});
        if (!program.waitForStarted(10000)) return fail("build/tamborel did not start");
        const qint64 pid = program.processId();
        const QString frame = waitForWindow(display, pid, "Tamborel", 30000);
        if (frame.isEmpty()) return fail("no window of build/tamborel");
        // The session: Ctrl+O, its path typed into the dialog, Return.
        xdotool(display, {"windowfocus", "--sync", frame});
        xdotool(display, {"key", "ctrl+o"});
        const QString open = waitForWindow(display, pid, "Abrir sesion", 15000);
        if (open.isEmpty()) return fail("Ctrl+O opened no dialog");
        xdotool(display, {"windowfocus", "--sync", open});
        QThread::msleep(300);
        xdotool(display, {"type", "--delay", "10", song});
        xdotool(display, {"key", "Return"});
        if (!windowGone(display, pid, "Abrir sesion", 15000))
            return fail("the session dialog stayed open");
        QThread::msleep(1000);
        // The desk from its menu (Control > Ver Mezcladora), then its Inicio (Alt+I).
        xdotool(display, {"windowfocus", "--sync", frame});
        QThread::msleep(300);
        xdotool(display, {"key", "alt+c"});
        QThread::msleep(500);
        xdotool(display, {"key", "v"});
        QThread::msleep(500);
        xdotool(display, {"key", "alt+i"});
        QThread::sleep(2);  // settled: voices sounding, reverb filled
        r["program"] = "build/tamborel, X (a virtual display), driven with the keyboard";
    }
    const pid_t pid = static_cast<pid_t>(program.processId());
    r["font"] = "the one the program picks";
    measure(pid, programPath.toStdString(), seconds, r);
    if (!r["playing"].toBool())
        r["error"] =
            QString("the song was not heard at tempo 250 (loudest %1, repeating every %2 frames)")
                .arg(r["loudest"].toDouble())
                .arg(r["barFrames"].toInt());
    endProcess(program);
    server.stop();
    return r;
}

}  // namespace bench
