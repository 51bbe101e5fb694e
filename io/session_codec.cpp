#include "io/session_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <span>

#include <vector>

#include "engine/services.h"
#include "io/session_json.h"
#include "io/session_lines.h"
#include "model/mixer.h"
#include "model/musical_time.h"
#include "model/numbers.h"

namespace tamborel {

namespace {

using namespace sessionio;

// Qt writes one list element per line. A list of numbers (the sixteen pitches of a
// pattern) reads better on one line: "[0, 3, 7, ...]". Texts never hold a line break (it is
// written as \n), so a line that is a bare number is always an element of such a list.
QByteArray compactNumberLists(const QByteArray& json) {
    auto isNumber = [](const QByteArray& line) {
        QByteArray t = line.trimmed();
        if (t.endsWith(',')) t.chop(1);
        if (t.isEmpty()) return false;
        for (char ch : t)
            if (!((ch >= '0' && ch <= '9') || ch == '-' || ch == '+' || ch == '.' || ch == 'e' ||
                  ch == 'E'))
                return false;
        return true;
    };
    QList<QByteArray> lines = json.split('\n');
    QByteArray out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        qsizetype j = i + 1;
        while (j < lines.size() && isNumber(lines[j]))
            ++j;
        if (line.endsWith('[') && j > i + 1 && j < lines.size() &&
            lines[j].trimmed().startsWith(']')) {
            out += line;
            for (qsizetype k = i + 1; k < j; ++k) {
                out += lines[k].trimmed();
                if (k + 1 < j) out += ' ';
            }
            out += lines[j].trimmed();
            i = j;
        } else {
            out += line;
        }
        if (i + 1 < lines.size()) out += '\n';
    }
    return out;
}

QJsonObject encodeSync(const SyncSettings& s) {
    return {{"link", s.link},
            {"inicio_fin", s.inicioFin},
            {"reloj_midi", s.relojMidi},
            {"seguir_jack", s.seguirJack},
            {"maestro_jack", s.maestroJack}};
}

SyncSettings decodeSync(const QJsonValue& v, const Where& w) {
    QJsonObject o =
        object(v, w, {"link", "inicio_fin", "reloj_midi", "seguir_jack", "maestro_jack"});
    SyncSettings s;
    s.link = flag(o["link"], w.key("link"), "Link");
    s.inicioFin = flag(o["inicio_fin"], w.key("inicio_fin"), "Sincronizar inicio/fin");
    s.relojMidi = flag(o["reloj_midi"], w.key("reloj_midi"), "Enviar reloj MIDI");
    s.seguirJack = flag(o["seguir_jack"], w.key("seguir_jack"), "Seguir el transporte JACK");
    s.maestroJack =
        flag(o["maestro_jack"], w.key("maestro_jack"), "Ser maestro del transporte JACK");
    return s;
}

constexpr const char* kMuteKey = "mudo";
constexpr const char* kSoloKey = "solo";

// The song lists' keys under "cancion", in the lists' order: each its line's own key.
std::array<const char*, song::kLines> songKeys() {
    std::array<const char*, song::kLines> keys{};
    for (const SessionLine& line : sessionLines())
        keys.at(line.list) = line.key;
    return keys;
}

// What the characters of the Mudo and Solo rows stand for: "bajos, acordes y percusion".
std::string deskLines() {
    const auto keys = songKeys();
    std::string t;
    for (size_t k = 0; k < keys.size(); ++k)
        t += (k == 0 ? "" : k + 1 == keys.size() ? " y " : ", ") + std::string(keys[k]);
    return t;
}

QJsonObject encodeDesk(const SessionData::Desk& m) {
    QJsonObject song;
    const auto listKeys = songKeys();
    for (size_t k = 0; k < listKeys.size(); ++k)
        song[listKeys[k]] = texts(m.song[k]);
    QJsonObject knobs;
    for (size_t r = 0; r < mixer::kMixerRows.size(); ++r) {
        const mixer::Row& mixerRow = mixer::kMixerRows[r];
        const bool moved =
            std::ranges::any_of(m.knobs[r], [&](double v) { return v != mixerRow.initial; });
        if (mixerRow.saved == mixer::Saved::kWhenMoved && !moved) continue;
        QJsonArray row;
        for (double v : m.knobs[r])
            row.append(v);
        knobs[mixerRow.sessionKey] = row;
    }
    QJsonObject o = withSwing(QJsonObject{{"cancion", song},
                                          {"desde", qs(m.from)},
                                          {"hasta", qs(m.to)},
                                          {"tempo", m.tempo},
                                          {"perillas", knobs},
                                          {"archivo", qs(m.exportName)}},
                              m.swing, m.swingEighths);
    putBoxes(o, kMuteKey, m.mute);
    putBoxes(o, kSoloKey, m.solo);
    return o;
}

SessionData::Desk decodeDesk(const QJsonValue& v, const Where& w) {
    QJsonObject o = object(v, w, {"cancion", "desde", "hasta", "tempo", "perillas", "archivo"},
                           {kSwingKey, kEighthsKey, kMuteKey, kSoloKey});
    SessionData::Desk m;
    m.swing = swingOf(o, w);
    m.swingEighths = eighthsOf(o, w);
    takeBoxes(o, w, kMuteKey, m.mute, "Mudo", deskLines());
    takeBoxes(o, w, kSoloKey, m.solo, "Solo", deskLines());
    Where ws = w.key("cancion");
    const auto listKeys = songKeys();
    QJsonObject song = object(o["cancion"], ws, listKeys, std::span<const char* const>{});
    for (size_t k = 0; k < listKeys.size(); ++k) {
        Where wl = ws.key(listKeys[k]);
        QJsonValue list = song[listKeys[k]];
        if (!list.isArray()) fail(wl, "se esperaba una lista y hay " + kindOf(list));
        QJsonArray rows = list.toArray();
        if (rows.size() > kMaxSongRows)
            fail(wl, "la lista tiene " + std::to_string(rows.size()) + " filas y el maximo es " +
                         std::to_string(kMaxSongRows));
        for (qsizetype r = 0; r < rows.size(); ++r)
            m.song[k].push_back(text(rows[r],
                                     wl.at(static_cast<int>(r), "fila " + std::to_string(r)),
                                     "la entrada de la cancion"));
    }
    // Desde and Hasta are text boxes: they keep whatever was typed.
    m.from = text(o["desde"], w.key("desde"), "Desde");
    m.to = text(o["hasta"], w.key("hasta"), "Hasta");
    m.tempo = whole(o["tempo"], w.key("tempo"), "el tempo", Tempo::kLowest, Tempo::kHighest);
    // Every row is optional: a file written before a row existed opens with the row's
    // knobs where the program starts them.
    Where wk = w.key("perillas");
    std::array<const char*, mixer::kMixerRows.size()> rowKeys{};
    for (size_t r = 0; r < rowKeys.size(); ++r)
        rowKeys[r] = mixer::kMixerRows[r].sessionKey;
    QJsonObject knobs = object(o["perillas"], wk, std::span<const char* const>{}, rowKeys);
    for (size_t r = 0; r < rowKeys.size(); ++r) {
        const mixer::Row& mixerRow = mixer::kMixerRows[r];
        if (!knobs.contains(QLatin1String(rowKeys[r]))) {
            m.knobs[r].fill(mixerRow.initial);
            continue;
        }
        Where wr = wk.key(rowKeys[r]);
        QJsonArray row = array(knobs[rowKeys[r]], wr, mixer::kColumns);
        for (size_t c = 0; c < mixer::kColumns; ++c) {
            Where wc =
                wr.at(static_cast<int>(c), std::string("columna ") + mixer::kColumnLabels[c]);
            QJsonValue k = row[static_cast<qsizetype>(c)];
            if (!k.isDouble())
                fail(wc, "la posicion de la perilla debe ser un numero y es " + kindOf(k));
            double d = k.toDouble();
            if (!(d >= mixerRow.lowest && d <= mixerRow.highest))
                fail(wc, "la posicion de la perilla " + num::format(d) +
                             " esta fuera del intervalo de " + num::format(mixerRow.lowest) +
                             " a " + num::format(mixerRow.highest));
            m.knobs[r][c] = d;
        }
    }
    m.exportName = text(o["archivo"], w.key("archivo"), "el nombre del archivo MIDI");
    return m;
}

std::string lineAndColumn(const QByteArray& bytes, qsizetype offset) {
    int line = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i < offset && i < bytes.size(); ++i)
        if (bytes[i] == '\n') {
            ++line;
            start = i + 1;
        }
    return "linea " + std::to_string(line) + ", columna " + std::to_string(offset - start + 1);
}

}  // namespace

QByteArray encodeSession(const SessionData& d) {
    QJsonObject root{{"formato", qs(kSessionFormat)},
                     {"version", kSessionVersion},
                     {"mesa", encodeDesk(d.desk)},
                     {"dispositivo", qs(d.device)}};
    for (const SessionLine& line : sessionLines())
        root.insert(QLatin1String(line.key), line.write(d));
    if (d.sync) root.insert("sincronizacion", encodeSync(*d.sync));
    if (!d.soundFont.empty()) root.insert("sonido", qs(d.soundFont));
    if (!d.input.empty()) root.insert("entrada", qs(d.input));
    if (!d.learned.empty()) {
        QJsonArray learned;
        for (const auto& l : d.learned)
            learned.append(QJsonObject{
                {"control", qs(l.control)}, {"canal", l.channel}, {"cc", l.controller}});
        root.insert("aprendidos", learned);
    }
    if (d.seed != 0) root.insert("semilla", static_cast<qint64>(d.seed));
    return compactNumberLists(QJsonDocument(root).toJson(QJsonDocument::Indented));
}

SessionData decodeSession(const QByteArray& bytes) {
    const std::string notSession = "el archivo no es una sesion de " + kProgramTitle;
    if (bytes.size() > kMaxSessionBytes)
        fail({}, "el archivo mide " + std::to_string(bytes.size()) +
                     " bytes y una sesion no pasa de " + std::to_string(kMaxSessionBytes));
    QByteArray trimmed = bytes.trimmed();
    if (trimmed.isEmpty()) fail({}, "el archivo esta vacio");
    QJsonParseError pe{};
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    if (pe.error != QJsonParseError::NoError) {
        // A text that does not even begin as an object is some other kind of file.
        if (!trimmed.startsWith('{')) fail({}, notSession);
        // The parser only finds a file cut short at its very end.
        qsizetype end = bytes.size();
        while (end > 0 && QChar::isSpace(static_cast<uchar>(bytes[end - 1])))
            --end;
        bool cut = pe.offset >= end - 1;
        Where at = place(lineAndColumn(bytes, pe.offset));
        if (cut) fail(at, "el archivo esta incompleto: termina antes de cerrar lo que abrio");
        fail(at, "el texto no es JSON valido (" + pe.errorString().toStdString() + ")");
    }
    if (!doc.isObject()) fail({}, notSession);
    QJsonObject root = doc.object();
    if (root.value("formato") != qs(kSessionFormat))
        fail({}, notSession + " (le falta \"formato\": \"" + kSessionFormat + "\")");
    // A newer program may have added anything: its version is told before anything else.
    QJsonValue version = root.value("version");
    if (version.isDouble() && version.toDouble() > kSessionVersion &&
        std::isfinite(version.toDouble()))
        fail(place("version"), "la sesion es de la version " + num::format(version.toDouble()) +
                                   " del formato y este programa lee hasta la version " +
                                   std::to_string(kSessionVersion) +
                                   "; abrala con un programa mas nuevo");
    whole(version, place("version"), "la version", 1, kSessionVersion);
    // Optional: files of earlier programs have none.
    std::optional<SyncSettings> sync;
    if (root.contains("sincronizacion")) {
        sync = decodeSync(root["sincronizacion"], place("sincronizacion"));
        root.remove("sincronizacion");
    }
    std::string soundFont;
    if (root.contains("sonido")) {
        const QJsonValue v = root["sonido"];
        const Where w = place("sonido");
        if (!v.isString()) fail(w, "el SoundFont debe ser un texto y es " + kindOf(v));
        const QString t = v.toString();
        if (t.isEmpty()) fail(w, "el SoundFont no puede ser un texto vacio");
        if (t.size() > kMaxSoundFontPath)
            fail(w, "el nombre del SoundFont tiene " + std::to_string(t.size()) +
                        " caracteres y el maximo es " + std::to_string(kMaxSoundFontPath));
        if (t.contains(QChar(0)))
            fail(w, "el nombre del SoundFont no puede llevar un caracter nulo");
        soundFont = t.toStdString();
        root.remove("sonido");
    }
    std::string input;
    if (root.contains("entrada")) {
        input = text(root["entrada"], place("entrada"), "la entrada MIDI");
        root.remove("entrada");
    }
    uint32_t seed = 0;
    if (root.contains("semilla")) {
        seed = static_cast<uint32_t>(
            whole(root["semilla"], place("semilla"), "la semilla", 0, kMaxSeed));
        root.remove("semilla");
    }
    std::vector<LearnedControl> learned;
    if (root.contains("aprendidos")) {
        const Where w = place("aprendidos");
        const QJsonValue v = root["aprendidos"];
        if (!v.isArray())
            fail(w, "los controles aprendidos deben ser una lista y hay " + kindOf(v));
        const QJsonArray list = v.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const Where wi = w.at(static_cast<int>(i));
            const QJsonObject o = object(list[i], wi, {"control", "canal", "cc"});
            LearnedControl l;
            l.control = text(o["control"], wi.key("control"), "el control aprendido");
            if (l.control.empty()) fail(wi.key("control"), "el control aprendido esta vacio");
            l.channel = whole(o["canal"], wi.key("canal"), "el canal", 1, 16);
            l.controller = whole(o["cc"], wi.key("cc"), "el control MIDI", 0, 127);
            learned.push_back(std::move(l));
        }
        root.remove("aprendidos");
    }
    // The keys every session has: the lines' between the version and the desk.
    std::vector<const char*> keys{"formato", "version"};
    for (const SessionLine& line : sessionLines())
        keys.push_back(line.key);
    keys.insert(keys.end(), {"mesa", "dispositivo"});
    root = object(root, {}, keys, {});

    SessionData d;
    for (const SessionLine& line : sessionLines())
        line.read(root[QLatin1String(line.key)], d);
    d.desk = decodeDesk(root["mesa"], place("mesa"));
    d.device = text(root["dispositivo"], place("dispositivo"), "el dispositivo");
    d.sync = sync;
    d.soundFont = soundFont;
    d.input = input;
    d.learned = std::move(learned);
    d.seed = seed;
    return d;
}

std::string SessionError::message() const {
    std::string t = what;
    if (!t.empty() && t[0] >= 'a' && t[0] <= 'z') t[0] = static_cast<char>(t[0] - 'a' + 'A');
    return t + (where.empty() ? "" : ", en " + where) + ".";
}

}  // namespace tamborel