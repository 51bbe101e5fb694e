#pragma once

// Reads a MIDI file back with independent readers, so that tests check what other music
// software sees and not what the program's own writer believes it wrote:
//   midicsv (absolute ticks, one line per event),
//   Python's mido (the events of each track with their delta times),
// and a walk over the chunks, since both readers quietly accept a chunk whose length is
// wrong or a track without End of Track.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

namespace readback {

struct CsvEvent {
    int track = 0;
    long long tick = 0;
    QString type;
    QStringList args;  // the fields after the type, trimmed
    QString line;      // the whole line as midicsv wrote it
};

struct CsvFile {
    bool ok = false;
    QString error;  // what midicsv said when it could not read the file
    std::vector<CsvEvent> events;

    std::vector<CsvEvent> track(int n) const {
        std::vector<CsvEvent> out;
        for (const auto& e : events)
            if (e.track == n) out.push_back(e);
        return out;
    }
    std::vector<CsvEvent> ofType(int n, const QString& type) const {
        std::vector<CsvEvent> out;
        for (const auto& e : events)
            if (e.track == n && e.type == type) out.push_back(e);
        return out;
    }
};

inline CsvFile midicsv(const QString& path) {
    CsvFile f;
    QProcess p;
    p.start("midicsv", {path});
    if (!p.waitForFinished(30000)) {
        f.error = "midicsv did not finish";
        return f;
    }
    QString err = QString::fromUtf8(p.readAllStandardError());
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !err.trimmed().isEmpty()) {
        f.error = err.isEmpty() ? QString("midicsv exit %1").arg(p.exitCode()) : err;
        return f;
    }
    for (const QString& raw : out.split('\n', Qt::SkipEmptyParts)) {
        QStringList parts = raw.split(',');
        if (parts.size() < 3) continue;
        CsvEvent e;
        e.line = raw.trimmed();
        e.track = parts[0].trimmed().toInt();
        e.tick = parts[1].trimmed().toLongLong();
        e.type = parts[2].trimmed();
        if (e.type == "Start_track") continue;  // the chunk header, not an event
        for (int i = 3; i < parts.size(); ++i)
            e.args << parts[i].trimmed();
        f.events.push_back(e);
    }
    f.ok = true;
    return f;
}

struct MidoFile {
    bool ok = false;
    QString error;
    int type = -1;
    int ticksPerBeat = 0;
    // One array per track of objects such as {"type": "note_on", "time": 120, "note": 36,
    // "velocity": 127, "channel": 0}; "time" is the delta in ticks.
    std::vector<QJsonArray> tracks;
};

inline MidoFile mido(const QString& path) {
    static const char* script = R"(
import json, sys, mido
f = mido.MidiFile(sys.argv[1])
print(json.dumps({"type": f.type, "ticks_per_beat": f.ticks_per_beat,
                  "tracks": [[m.dict() for m in t] for t in f.tracks]}))
)";
    MidoFile f;
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, path});
    if (!p.waitForFinished(60000)) {
        f.error = "python3 did not finish";
        return f;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        f.error = QString::fromUtf8(p.readAllStandardError());
        return f;
    }
    QJsonObject doc = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    f.type = doc["type"].toInt();
    f.ticksPerBeat = doc["ticks_per_beat"].toInt();
    for (const auto& t : doc["tracks"].toArray())
        f.tracks.push_back(t.toArray());
    f.ok = true;
    return f;
}

// The file as a player plays it, through mido: every note on and note off at its time in
// seconds from the file's start, the set-tempo events applied, and the file's length (where
// its last End of Track lies).
struct PlayedNote {
    double seconds = 0;
    int channel = 0;
    int key = 0;
    int velocity = 0;  // 0 for a note off
};
struct Playback {
    bool ok = false;
    QString error;
    std::vector<PlayedNote> notes;
    double length = 0;
};

inline Playback midoPlayback(const QString& path) {
    static const char* script = R"(
import json, sys, mido
f = mido.MidiFile(sys.argv[1])
t = 0.0
notes = []
for m in f:
    t += m.time
    if m.type in ("note_on", "note_off"):
        notes.append([t, m.channel, m.note, m.velocity if m.type == "note_on" else 0])
print(json.dumps({"length": f.length, "notes": notes}))
)";
    Playback f;
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, path});
    if (!p.waitForFinished(60000)) {
        f.error = "python3 did not finish";
        return f;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        f.error = QString::fromUtf8(p.readAllStandardError());
        return f;
    }
    QJsonObject doc = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    f.length = doc["length"].toDouble();
    for (const auto& v : doc["notes"].toArray()) {
        QJsonArray n = v.toArray();
        f.notes.push_back({n[0].toDouble(), n[1].toInt(), n[2].toInt(), n[3].toInt()});
    }
    f.ok = true;
    return f;
}

// Empty when the file is one header chunk and as many track chunks as it announces, whose
// lengths add up to the file's size exactly and each of which ends with End of Track;
// otherwise what is wrong.
inline QString chunkFault(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "cannot open";
    QByteArray b = file.readAll();
    auto u32 = [&](qsizetype at) {
        return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
               (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
    };
    if (b.size() < 14 || b.left(4) != "MThd" || u32(4) != 6) return "no header chunk";
    int tracks = (quint8(b[10]) << 8) | quint8(b[11]);
    qsizetype at = 14;
    for (int t = 0; t < tracks; ++t) {
        if (at + 8 > b.size() || b.mid(at, 4) != "MTrk")
            return QString("track %1 missing").arg(t + 1);
        quint32 len = u32(at + 4);
        at += 8;
        if (len < 3 || at + qsizetype(len) > b.size())
            return QString("track %1 length %2 runs past the end").arg(t + 1).arg(len);
        if (b.mid(at + len - 3, 3) != QByteArray("\xFF\x2F\x00", 3))
            return QString("track %1 does not end with End of Track").arg(t + 1);
        at += len;
    }
    if (at != b.size()) return QString("%1 bytes after the last track").arg(b.size() - at);
    return {};
}

}  // namespace readback
