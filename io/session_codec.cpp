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

#include "engine/services.h"
#include "model/conditions.h"
#include "model/errors.h"
#include "model/mixer.h"
#include "model/music.h"
#include "model/musical_time.h"
#include "model/numbers.h"
#include "model/swing.h"

namespace tamborel {

namespace {

// ---- Writing --------------------------------------------------------------------------

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// A row of sixteen on/off values as a text of sixteen "0" and "1", step 0 first.
template <class Row>
QString flags(const Row& row) {
    QString t;
    for (auto v : row)
        t += v ? QLatin1Char('1') : QLatin1Char('0');
    return t;
}

template <class Row>
QJsonArray numbers(const Row& row) {
    QJsonArray a;
    for (auto v : row)
        a.append(static_cast<int>(v));
    return a;
}

QJsonArray texts(const auto& list) {
    QJsonArray a;
    for (const std::string& t : list)
        a.append(qs(t));
    return a;
}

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

// ---- Reading --------------------------------------------------------------------------

// Where a value lies in the file: its path ("bajos.banco[3].nota[5]") and what the place
// means to the musician ("patron 4, paso 5").
struct Where {
    std::string path;
    std::string meaning;

    Where key(const std::string& k) const { return {path.empty() ? k : path + "." + k, meaning}; }
    Where at(int i, const std::string& what = {}) const {
        std::string m = what.empty() ? meaning : meaning.empty() ? what : meaning + ", " + what;
        return {path + "[" + std::to_string(i) + "]", m};
    }
    std::string text() const { return meaning.empty() ? path : path + " (" + meaning + ")"; }
};

Where place(std::string path) {
    return Where{std::move(path), {}};
}

[[noreturn]] void fail(const Where& w, const std::string& what) {
    throw SessionError{what, w.text()};
}

std::string kindOf(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Null:
            return "nulo";
        case QJsonValue::Bool:
            return "un valor logico";
        case QJsonValue::Double:
            return "un numero";
        case QJsonValue::String:
            return "un texto";
        case QJsonValue::Array:
            return "una lista";
        case QJsonValue::Object:
            return "un objeto";
        case QJsonValue::Undefined:
            break;
    }
    return "nada";
}

// A text as a message quotes it: in quotes, cut when long.
std::string quoted(const QString& t) {
    QString shown = t.size() > 40 ? t.left(40) + QStringLiteral("...") : t;
    return "\"" + shown.toStdString() + "\"";
}

QJsonObject object(const QJsonValue& v, const Where& w, std::span<const char* const> keys,
                   std::span<const char* const> optional) {
    if (!v.isObject()) fail(w, "se esperaba un objeto y hay " + kindOf(v));
    QJsonObject o = v.toObject();
    for (const char* k : keys)
        if (!o.contains(QLatin1String(k))) fail(w, std::string("falta la clave \"") + k + "\"");
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool known = false;
        for (const char* k : keys)
            known = known || it.key() == QLatin1String(k);
        for (const char* k : optional)
            known = known || it.key() == QLatin1String(k);
        if (!known)
            fail(w.key(it.key().toStdString()),
                 "la clave \"" + it.key().toStdString() + "\" no pertenece a una sesion");
    }
    return o;
}

QJsonObject object(const QJsonValue& v, const Where& w, std::initializer_list<const char*> keys,
                   std::initializer_list<const char*> optional = {}) {
    return object(v, w, std::span(keys.begin(), keys.size()),
                  std::span(optional.begin(), optional.size()));
}

QJsonObject object(const QJsonValue& v, const Where& w, std::initializer_list<const char*> keys,
                   std::span<const char* const> optional) {
    return object(v, w, std::span(keys.begin(), keys.size()), optional);
}

QJsonArray array(const QJsonValue& v, const Where& w, int size) {
    if (!v.isArray()) fail(w, "se esperaba una lista y hay " + kindOf(v));
    QJsonArray a = v.toArray();
    if (a.size() != size)
        fail(w, "la lista debe tener " + std::to_string(size) + " elementos y tiene " +
                    std::to_string(a.size()));
    return a;
}

// A whole number from lo to hi; name says what it is ("el tono").
int whole(const QJsonValue& v, const Where& w, const std::string& name, int lo, int hi) {
    if (!v.isDouble()) fail(w, name + " debe ser un numero entero y es " + kindOf(v));
    double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d))
        fail(w, name + " debe ser un numero entero y es " + num::format(d));
    if (d < lo || d > hi)
        fail(w, name + " " + num::format(d) + " esta fuera del intervalo de " + std::to_string(lo) +
                    " a " + std::to_string(hi));
    return static_cast<int>(d);
}

bool flag(const QJsonValue& v, const Where& w, const std::string& name) {
    if (!v.isBool()) fail(w, name + " debe ser true o false y es " + kindOf(v));
    return v.toBool();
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

std::string text(const QJsonValue& v, const Where& w, const std::string& name) {
    if (!v.isString()) fail(w, name + " debe ser un texto y es " + kindOf(v));
    QString t = v.toString();
    if (t.size() > kMaxSessionText)
        fail(w, name + " tiene " + std::to_string(t.size()) + " caracteres y el maximo es " +
                    std::to_string(kMaxSessionText));
    return t.toStdString();
}

// A text that must be one entry of a fixed list "lo" .. "hi" (the channel, the octave).
std::string entry(const QJsonValue& v, const Where& w, const std::string& name, int lo, int hi) {
    std::string t = text(v, w, name);
    for (int n = lo; n <= hi; ++n)
        if (t == num::format(n)) return t;
    fail(w, name + " " + quoted(qs(t)) + " no es ninguna de las entradas de " + std::to_string(lo) +
                " a " + std::to_string(hi));
}

// Sixteen on/off values written as a text of sixteen "0" and "1".
std::array<uint8_t, kSteps> stepFlags(const QJsonValue& v, const Where& w,
                                      const std::string& name) {
    if (!v.isString()) fail(w, name + " debe ser un texto de 16 pasos y es " + kindOf(v));
    QString t = v.toString();
    std::array<uint8_t, kSteps> row{};
    bool ok = t.size() == kSteps;
    for (int i = 0; ok && i < kSteps; ++i) {
        ok = t[i] == QLatin1Char('0') || t[i] == QLatin1Char('1');
        row[static_cast<size_t>(i)] = t[i] == QLatin1Char('1');
    }
    if (!ok) fail(w, name + " debe tener 16 pasos escritos con 0 y 1, y es " + quoted(t));
    return row;
}

// A row of boxes (the desk's lines, the drum rows) as a text of N "0" and "1", the first box
// first; `boxes` says what the N are.
template <size_t N>
std::array<bool, N> boxFlags(const QJsonValue& v, const Where& w, const std::string& name,
                             const std::string& boxes) {
    const std::string expected =
        name + " debe ser un texto de " + std::to_string(N) + " caracteres 0 o 1 (" + boxes + ")";
    if (!v.isString()) fail(w, expected + " y es " + kindOf(v));
    QString t = v.toString();
    std::array<bool, N> row{};
    bool ok = t.size() == static_cast<qsizetype>(N);
    for (size_t i = 0; ok && i < N; ++i) {
        const QChar c = t[static_cast<qsizetype>(i)];
        ok = c == QLatin1Char('0') || c == QLatin1Char('1');
        row[i] = c == QLatin1Char('1');
    }
    if (!ok) fail(w, expected + ", y es " + quoted(t));
    return row;
}

// Optional rows of boxes: written only while one is set, so that a session that sets none is
// written as before.
template <size_t N>
void putBoxes(QJsonObject& o, const char* key, const std::array<bool, N>& row) {
    if (std::ranges::any_of(row, [](bool b) { return b; })) o[key] = flags(row);
}
template <size_t N>
void takeBoxes(const QJsonObject& o, const Where& w, const char* key, std::array<bool, N>& row,
               const std::string& name, const std::string& boxes) {
    if (o.contains(QLatin1String(key))) row = boxFlags<N>(o[key], w.key(key), name, boxes);
}
constexpr const char* kMutedRowsKey = "filas_mudas";
constexpr const char* kMuteKey = "mudo";
constexpr const char* kSoloKey = "solo";
constexpr const char* kDeskLines = "bajos, acordes y percusion";

template <size_t N>
std::array<uint8_t, N> stepNumbers(const QJsonValue& v, const Where& w, const std::string& name,
                                   int lo, int hi) {
    QJsonArray a = array(v, w, static_cast<int>(N));
    std::array<uint8_t, N> row{};
    for (size_t i = 0; i < N; ++i)
        row[i] = static_cast<uint8_t>(whole(a[static_cast<qsizetype>(i)],
                                            w.at(static_cast<int>(i), "paso " + std::to_string(i)),
                                            name, lo, hi));
    return row;
}

// The swing of a window, a key that files of sessions without swing leave out.
constexpr const char* kSwingKey = "swing";
constexpr const char* kVelocityKey = "velocidad";
int swingOf(const QJsonObject& o, const Where& w) {
    if (!o.contains(QLatin1String(kSwingKey))) return 0;
    return whole(o[kSwingKey], w.key(kSwingKey), "el swing", 0, kMaxSwing);
}
// Whether the window swings the eighths: a key written only while its box is set.
constexpr const char* kEighthsKey = "corcheas";
bool eighthsOf(const QJsonObject& o, const Where& w) {
    if (!o.contains(QLatin1String(kEighthsKey))) return false;
    return flag(o[kEighthsKey], w.key(kEighthsKey), "el swing en corcheas");
}
// Writes the swing only when there is one, and its eighths only when set, so a session
// without swing is the same file it always was.
QJsonObject withSwing(QJsonObject o, int swing, bool eighths) {
    if (swing != 0) o[kSwingKey] = swing;
    if (eighths) o[kEighthsKey] = true;
    return o;
}

Where pattern(const Where& bank, int i) {
    return bank.at(i, "patron " + std::to_string(i + 1));
}

// ---- Pattern lengths, triplets and step variations ---------------------------------------
// Optional keys, each written only when it differs from what plays as always, so that a
// session that uses none is written as before. A bass or chord pattern keeps them in its
// own object; the percussion line, whose patterns are lists of rows, keeps each under its
// own key as an object from the pattern's number to the value (or to eleven lists, one a
// row).

constexpr const char* kLengthKey = "pasos";
constexpr const char* kTripletKey = "tresillo";
constexpr const char* kChanceKey = "probabilidad";
constexpr const char* kConditionKey = "condicion";
constexpr const char* kRepeatsKey = "repeticiones";
constexpr const char* kNudgeKey = "desplazamiento";

QJsonArray conditionTexts(const std::array<uint8_t, kSteps>& row) {
    QJsonArray a;
    for (uint8_t c : row)
        a.append(QString::fromUtf8(cond::text(c).data(), qsizetype(cond::text(c).size())));
    return a;
}

template <class T>
std::array<T, kSteps> stepValues(const QJsonValue& v, const Where& w, const std::string& name,
                                 int lo, int hi) {
    QJsonArray a = array(v, w, kSteps);
    std::array<T, kSteps> row{};
    for (int i = 0; i < kSteps; ++i)
        row[static_cast<size_t>(i)] =
            static_cast<T>(whole(a[i], w.at(i, "paso " + std::to_string(i)), name, lo, hi));
    return row;
}

std::array<uint8_t, kSteps> conditionsOf(const QJsonValue& v, const Where& w) {
    QJsonArray a = array(v, w, kSteps);
    std::array<uint8_t, kSteps> row{};
    for (int i = 0; i < kSteps; ++i) {
        const Where wi = w.at(i, "paso " + std::to_string(i));
        const std::string t = text(a[i], wi, "la condicion");
        const auto c = cond::fromText(t);
        if (!c)
            fail(wi, "la condicion " + quoted(qs(t)) +
                         " no es ninguna de \"\" (siempre), \"1:2\", \"2:2\", \"1:4\", "
                         "\"2:4\", \"3:4\", \"4:4\" o \"no en el primero\"");
        row[static_cast<size_t>(i)] = *c;
    }
    return row;
}

// The four rows of a step's variations, each with its key, its writer and its reader.
struct VariationRow {
    const char* key;
    QJsonArray (*write)(const Variaciones&);
    void (*read)(Variaciones&, const QJsonValue&, const Where&);
    bool (*plain)(const Variaciones&);
};
constexpr VariationRow kVariationRows[] = {
    {kChanceKey, [](const Variaciones& v) { return numbers(v.Probabilidad); },
     [](Variaciones& v, const QJsonValue& j, const Where& w) {
         v.Probabilidad = stepValues<uint8_t>(j, w, "la probabilidad", 1, kSureChance);
     },
     [](const Variaciones& v) { return v.Probabilidad == Variaciones{}.Probabilidad; }},
    {kConditionKey, [](const Variaciones& v) { return conditionTexts(v.Condicion); },
     [](Variaciones& v, const QJsonValue& j, const Where& w) { v.Condicion = conditionsOf(j, w); },
     [](const Variaciones& v) { return v.Condicion == Variaciones{}.Condicion; }},
    {kRepeatsKey, [](const Variaciones& v) { return numbers(v.Repeticiones); },
     [](Variaciones& v, const QJsonValue& j, const Where& w) {
         v.Repeticiones = stepValues<uint8_t>(j, w, "el numero de repeticiones", 1, kMaxRepeats);
     },
     [](const Variaciones& v) { return v.Repeticiones == Variaciones{}.Repeticiones; }},
    {kNudgeKey, [](const Variaciones& v) { return numbers(v.Desplazamiento); },
     [](Variaciones& v, const QJsonValue& j, const Where& w) {
         v.Desplazamiento = stepValues<int8_t>(j, w, "el desplazamiento", -kMaxNudge, kMaxNudge);
     },
     [](const Variaciones& v) { return v.Desplazamiento == Variaciones{}.Desplazamiento; }},
};

// A bass or chord pattern's own object.
template <class P>
void putVariations(QJsonObject& o, const P& p) {
    if (p.Pasos != kSteps) o.insert(QLatin1String(kLengthKey), p.Pasos);
    if (p.Tresillo) o.insert(QLatin1String(kTripletKey), true);
    for (const VariationRow& row : kVariationRows)
        if (!row.plain(p.Var)) o.insert(QLatin1String(row.key), row.write(p.Var));
}
template <class P>
void takeVariations(const QJsonObject& o, const Where& wp, P& p) {
    if (o.contains(QLatin1String(kLengthKey)))
        p.Pasos = static_cast<uint8_t>(whole(o[QLatin1String(kLengthKey)], wp.key(kLengthKey),
                                             "el numero de pasos", 1, kSteps));
    if (o.contains(QLatin1String(kTripletKey)))
        p.Tresillo = flag(o[QLatin1String(kTripletKey)], wp.key(kTripletKey), "el tresillo");
    for (const VariationRow& row : kVariationRows)
        if (o.contains(QLatin1String(row.key)))
            row.read(p.Var, o[QLatin1String(row.key)], wp.key(row.key));
}

// The percussion line's: each key an object from pattern numbers.
void putDrumVariations(QJsonObject& o, const BancoPerc& bank) {
    QJsonObject lengths, triplets;
    for (int n = 1; n <= kPatterns; ++n) {
        const PatronPerc& p = bank[static_cast<size_t>(n)];
        if (p.Pasos != kSteps) lengths[QString::number(n)] = p.Pasos;
        if (p.Tresillo) triplets[QString::number(n)] = true;
    }
    if (!lengths.isEmpty()) o.insert(QLatin1String(kLengthKey), lengths);
    if (!triplets.isEmpty()) o.insert(QLatin1String(kTripletKey), triplets);
    for (const VariationRow& row : kVariationRows) {
        QJsonObject byPattern;
        for (int n = 1; n <= kPatterns; ++n) {
            const PatronPerc& p = bank[static_cast<size_t>(n)];
            bool plain = true;
            for (int r = 1; r <= kDrumRows; ++r)
                plain = plain && row.plain(p.Var[static_cast<size_t>(r)]);
            if (plain) continue;
            QJsonArray rows;
            for (int r = 1; r <= kDrumRows; ++r)
                rows.append(row.write(p.Var[static_cast<size_t>(r)]));
            byPattern[QString::number(n)] = rows;
        }
        if (!byPattern.isEmpty()) o.insert(QLatin1String(row.key), byPattern);
    }
}

// An object of the percussion line from pattern numbers "1" to "16": `take` reads each value.
template <class F>
void byPattern(const QJsonObject& o, const Where& w, const char* key, F&& take) {
    if (!o.contains(QLatin1String(key))) return;
    const Where wk = w.key(key);
    const QJsonValue v = o[QLatin1String(key)];
    if (!v.isObject()) fail(wk, "se esperaba un objeto y hay " + kindOf(v));
    const QJsonObject patterns = v.toObject();
    for (auto it = patterns.begin(); it != patterns.end(); ++it) {
        const std::string k = it.key().toStdString();
        int n = 0;
        for (int i = 1; i <= kPatterns; ++i)
            if (it.key() == QString::number(i)) n = i;
        if (n == 0) fail(wk.key(k), "la clave \"" + k + "\" no es un numero de patron de 1 a 16");
        take(n, it.value(), Where{wk.key(k).path, "patron " + k});
    }
}

void takeDrumVariations(const QJsonObject& o, const Where& w, BancoPerc& bank) {
    byPattern(o, w, kLengthKey, [&](int n, const QJsonValue& v, const Where& wp) {
        bank[static_cast<size_t>(n)].Pasos =
            static_cast<uint8_t>(whole(v, wp, "el numero de pasos", 1, kSteps));
    });
    byPattern(o, w, kTripletKey, [&](int n, const QJsonValue& v, const Where& wp) {
        bank[static_cast<size_t>(n)].Tresillo = flag(v, wp, "el tresillo");
    });
    for (const VariationRow& row : kVariationRows)
        byPattern(o, w, row.key, [&](int n, const QJsonValue& v, const Where& wp) {
            QJsonArray rows = array(v, wp, kDrumRows);
            for (int r = 1; r <= kDrumRows; ++r)
                row.read(bank[static_cast<size_t>(n)].Var[static_cast<size_t>(r)], rows[r - 1],
                         wp.at(r - 1, music::kDrumNames[static_cast<size_t>(r - 1)]));
        });
}

// ---- The sections ---------------------------------------------------------------------

QJsonObject encodeDrums(const SessionData::Drums& d) {
    QJsonArray bank;
    for (int n = 1; n <= kPatterns; ++n) {
        QJsonArray rows;
        for (int r = 1; r <= kDrumRows; ++r)
            rows.append(flags(d.bank[static_cast<size_t>(n)].celda[static_cast<size_t>(r)]));
        bank.append(rows);
    }
    QJsonObject o = withSwing(QJsonObject{{"patron", d.pattern},
                                          {"programa", qs(d.program)},
                                          {"tempo", d.tempo},
                                          {"banco", bank}},
                              d.swing, d.swingEighths);
    // Only the patterns with a velocity below full are written, and none while there is none.
    QJsonObject velocities;
    for (int n = 1; n <= kPatterns; ++n) {
        const PatronPerc& p = d.bank[static_cast<size_t>(n)];
        if (p.velocidad == PatronPerc::fullVelocity()) continue;
        QJsonArray rows;
        for (int r = 1; r <= kDrumRows; ++r)
            rows.append(numbers(p.velocidad[static_cast<size_t>(r)]));
        velocities[QString::number(n)] = rows;
    }
    if (!velocities.isEmpty()) o[kVelocityKey] = velocities;
    putBoxes(o, kMutedRowsKey, d.mutedRows);
    putDrumVariations(o, d.bank);
    return o;
}

SessionData::Drums decodeDrums(const QJsonValue& v, const Where& w) {
    QJsonObject o = object(v, w, {"patron", "programa", "tempo", "banco"},
                           {kSwingKey, kEighthsKey, kVelocityKey, kMutedRowsKey, kLengthKey,
                            kTripletKey, kChanceKey, kConditionKey, kRepeatsKey, kNudgeKey});
    SessionData::Drums d;
    d.swing = swingOf(o, w);
    d.swingEighths = eighthsOf(o, w);
    takeBoxes(o, w, kMutedRowsKey, d.mutedRows, "La fila de casillas mudas",
              "uno por fila de percusion, de arriba abajo");
    d.pattern = whole(o["patron"], w.key("patron"), "el numero de patron", 1, kPatterns);
    d.program = text(o["programa"], w.key("programa"), "el programa");
    d.tempo = whole(o["tempo"], w.key("tempo"), "el tempo", Tempo::kLowest, Tempo::kHighest);
    Where wb = w.key("banco");
    QJsonArray bank = array(o["banco"], wb, kPatterns);
    for (int n = 1; n <= kPatterns; ++n) {
        Where wp = pattern(wb, n - 1);
        QJsonArray rows = array(bank[n - 1], wp, kDrumRows);
        for (int r = 1; r <= kDrumRows; ++r)
            d.bank[static_cast<size_t>(n)].celda[static_cast<size_t>(r)] =
                stepFlags(rows[r - 1], wp.at(r - 1, music::kDrumNames[static_cast<size_t>(r - 1)]),
                          "la fila");
    }
    if (o.contains(QLatin1String(kVelocityKey))) {
        const Where wv = w.key(kVelocityKey);
        const QJsonValue v = o[QLatin1String(kVelocityKey)];
        if (!v.isObject()) fail(wv, "se esperaba un objeto y hay " + kindOf(v));
        const QJsonObject byPattern = v.toObject();
        for (auto it = byPattern.begin(); it != byPattern.end(); ++it) {
            const std::string key = it.key().toStdString();
            const Where wp{wv.key(key).path, "patron " + key};
            int n = 0;
            for (int k = 1; k <= kPatterns; ++k)
                if (it.key() == QString::number(k)) n = k;
            if (n == 0)
                fail(wv.key(key), "la clave \"" + key + "\" no es un numero de patron de 1 a 16");
            PatronPerc& p = d.bank[static_cast<size_t>(n)];
            QJsonArray rows = array(it.value(), wp, kDrumRows);
            for (int r = 1; r <= kDrumRows; ++r) {
                const auto row = static_cast<size_t>(r);
                p.velocidad[row] =
                    stepNumbers<kSteps>(rows[r - 1], wp.at(r - 1, music::kDrumNames[row - 1]),
                                        "la velocidad", 1, kFullVelocity);
                // A cell that is off strikes at full velocity when it is set again.
                for (size_t i = 0; i < kSteps; ++i)
                    if (p.celda[row][i] != 1) p.velocidad[row][i] = kFullVelocity;
            }
        }
    }
    takeDrumVariations(o, w, d.bank);
    return d;
}

// A pattern's tie boxes: a key of its own only when one is set, so that a session that ties
// nothing is written as before.
constexpr const char* kTiesKey = "ligado";

void withTies(QJsonObject& o, const std::array<uint8_t, kSteps>& ties) {
    if (ties != std::array<uint8_t, kSteps>{}) o.insert(QLatin1String(kTiesKey), flags(ties));
}

// The optional keys of a bass or chord pattern.
std::span<const char* const> patternKeys() {
    static constexpr const char* kKeys[] = {kTiesKey,      kLengthKey,  kTripletKey, kChanceKey,
                                            kConditionKey, kRepeatsKey, kNudgeKey};
    return kKeys;
}

std::array<uint8_t, kSteps> tiesOf(const QJsonObject& p, const Where& wp) {
    if (!p.contains(QLatin1String(kTiesKey))) return {};
    return stepFlags(p[QLatin1String(kTiesKey)], wp.key(kTiesKey), "la fila de pasos ligados");
}

QJsonObject encodeBass(const SessionData::Bass& b) {
    QJsonArray bank;
    for (int n = 1; n <= kPatterns; ++n) {
        const Patron_bajo1& p = b.bank[static_cast<size_t>(n)];
        QJsonObject o{
            {"nota", numbers(p.Nota)}, {"acento", flags(p.Acento)}, {"mudo", flags(p.Mudo)}};
        withTies(o, p.Ligado);
        putVariations(o, p);
        bank.append(o);
    }
    return withSwing(QJsonObject{{"patron", b.pattern},
                                 {"octava", qs(b.octave)},
                                 {"programa", qs(b.program)},
                                 {"canal", qs(b.channel)},
                                 {"tempo", b.tempo},
                                 {"banco", bank}},
                     b.swing, b.swingEighths);
}

SessionData::Bass decodeBass(const QJsonValue& v, const Where& w) {
    QJsonObject o = object(v, w, {"patron", "octava", "programa", "canal", "tempo", "banco"},
                           {kSwingKey, kEighthsKey});
    SessionData::Bass b;
    b.swing = swingOf(o, w);
    b.swingEighths = eighthsOf(o, w);
    b.pattern = whole(o["patron"], w.key("patron"), "el numero de patron", 1, kPatterns);
    // The bass octave box takes typed text; its channel box only its sixteen entries.
    b.octave = text(o["octava"], w.key("octava"), "la octava");
    b.program = text(o["programa"], w.key("programa"), "el programa");
    b.channel = entry(o["canal"], w.key("canal"), "el canal", 1, 16);
    b.tempo = whole(o["tempo"], w.key("tempo"), "el tempo", Tempo::kLowest, Tempo::kHighest);
    Where wb = w.key("banco");
    QJsonArray bank = array(o["banco"], wb, kPatterns);
    for (int n = 1; n <= kPatterns; ++n) {
        Where wp = pattern(wb, n - 1);
        QJsonObject p = object(bank[n - 1], wp, {"nota", "acento", "mudo"}, patternKeys());
        Patron_bajo1& r = b.bank[static_cast<size_t>(n)];
        r.Ligado = tiesOf(p, wp);
        takeVariations(p, wp, r);
        r.Nota = stepNumbers<kSteps>(p["nota"], wp.key("nota"), "el tono", 0, 23);
        r.Acento = stepFlags(p["acento"], wp.key("acento"), "la fila de acentos");
        r.Mudo = stepFlags(p["mudo"], wp.key("mudo"), "la fila de pasos mudos");
    }
    return b;
}

QJsonObject encodeChords(const SessionData::Chords& c) {
    QJsonArray bank;
    for (int n = 1; n <= kPatterns; ++n) {
        const Patron_bajo2& p = c.bank[static_cast<size_t>(n)];
        QJsonObject o{{"nota", numbers(p.Nota)},   {"acorde", numbers(p.Acorde)},
                      {"acento", flags(p.Acento)}, {"mudo", flags(p.Mudo)},
                      {"programa", p.Programa},    {"octava", p.Octava}};
        withTies(o, p.Ligado);
        putVariations(o, p);
        bank.append(o);
    }
    return withSwing(QJsonObject{{"patron", c.pattern},
                                 {"octava", qs(c.octave)},
                                 {"programa", qs(c.program)},
                                 {"canal", qs(c.channel)},
                                 {"tempo", c.tempo},
                                 {"textos_acorde", texts(c.chordTexts)},
                                 {"banco", bank}},
                     c.swing, c.swingEighths);
}

// The chord type a chord-type box stores for its text, as the box's change event does:
// the text's value rounded halves to even when it is a number from 0 to 255, else none.
int storedChordType(const std::string& t) {
    double v = 0;
    try {
        v = num::roundHalfEven(num::value(t));
    } catch (const ProgramError&) {
        return -1;
    }
    return v >= 0 && v <= 255 ? static_cast<int>(v) : -1;
}

SessionData::Chords decodeChords(const QJsonValue& v, const Where& w) {
    QJsonObject o =
        object(v, w, {"patron", "octava", "programa", "canal", "tempo", "textos_acorde", "banco"},
               {kSwingKey, kEighthsKey});
    SessionData::Chords c;
    c.swing = swingOf(o, w);
    c.swingEighths = eighthsOf(o, w);
    c.pattern = whole(o["patron"], w.key("patron"), "el numero de patron", 1, kPatterns);
    // The chord line's octave and channel boxes only take their own entries.
    c.octave = entry(o["octava"], w.key("octava"), "la octava", 0, 10);
    c.program = text(o["programa"], w.key("programa"), "el programa");
    c.channel = entry(o["canal"], w.key("canal"), "el canal", 1, 16);
    c.tempo = whole(o["tempo"], w.key("tempo"), "el tempo", Tempo::kLowest, Tempo::kHighest);
    Where wb = w.key("banco");
    QJsonArray bank = array(o["banco"], wb, kPatterns);
    for (int n = 1; n <= kPatterns; ++n) {
        Where wp = pattern(wb, n - 1);
        QJsonObject p =
            object(bank[n - 1], wp, {"nota", "acorde", "acento", "mudo", "programa", "octava"},
                   patternKeys());
        Patron_bajo2& r = c.bank[static_cast<size_t>(n)];
        r.Ligado = tiesOf(p, wp);
        takeVariations(p, wp, r);
        r.Nota = stepNumbers<kSteps>(p["nota"], wp.key("nota"), "la raiz", 0, 11);
        r.Acorde = stepNumbers<kSteps>(p["acorde"], wp.key("acorde"), "el tipo de acorde", 0, 255);
        r.Acento = stepFlags(p["acento"], wp.key("acento"), "la fila de acentos");
        r.Mudo = stepFlags(p["mudo"], wp.key("mudo"), "la fila de pasos mudos");
        r.Programa = static_cast<uint8_t>(
            whole(p["programa"], wp.key("programa"), "el programa guardado", 0, 255));
        r.Octava = static_cast<uint8_t>(
            whole(p["octava"], wp.key("octava"), "la octava guardada", 0, 255));
    }
    // The boxes show the current pattern. A box may hold any text; but a text that is a
    // chord type must be the one the pattern holds, since showing it stores it.
    Where wt = w.key("textos_acorde");
    QJsonArray boxes = array(o["textos_acorde"], wt, kSteps);
    const Patron_bajo2& shown = c.bank[static_cast<size_t>(c.pattern)];
    for (int i = 0; i < kSteps; ++i) {
        Where wi = wt.at(i, "paso " + std::to_string(i));
        std::string t = text(boxes[i], wi, "el texto de la casilla de acorde");
        int stored = storedChordType(t);
        int held = shown.Acorde[static_cast<size_t>(i)];
        if (stored >= 0 && stored != held)
            fail(wi, "el texto " + quoted(qs(t)) + " es el tipo de acorde " +
                         std::to_string(stored) + ", pero el patron " + std::to_string(c.pattern) +
                         " guarda el tipo " + std::to_string(held));
        c.chordTexts[static_cast<size_t>(i)] = std::move(t);
    }
    return c;
}

// The keys of the three song lists, in the order of List1(0), List1(1), List1(2).
constexpr std::array<const char*, 3> kSongKeys{"bajos", "acordes", "percusion"};

QJsonObject encodeDesk(const SessionData::Desk& m) {
    QJsonObject song;
    for (size_t k = 0; k < 3; ++k)
        song[kSongKeys[k]] = texts(m.song[k]);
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
    takeBoxes(o, w, kMuteKey, m.mute, "Mudo", kDeskLines);
    takeBoxes(o, w, kSoloKey, m.solo, "Solo", kDeskLines);
    Where ws = w.key("cancion");
    QJsonObject song = object(o["cancion"], ws, {kSongKeys[0], kSongKeys[1], kSongKeys[2]});
    for (size_t k = 0; k < 3; ++k) {
        Where wl = ws.key(kSongKeys[k]);
        QJsonValue list = song[kSongKeys[k]];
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
    QJsonObject root{{"formato", qs(kSessionFormat)},     {"version", kSessionVersion},
                     {"percusion", encodeDrums(d.drums)}, {"bajos", encodeBass(d.bass)},
                     {"acordes", encodeChords(d.chords)}, {"mesa", encodeDesk(d.desk)},
                     {"dispositivo", qs(d.device)}};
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
    root = object(root, {},
                  {"formato", "version", "percusion", "bajos", "acordes", "mesa", "dispositivo"});

    SessionData d;
    d.drums = decodeDrums(root["percusion"], place("percusion"));
    d.bass = decodeBass(root["bajos"], place("bajos"));
    d.chords = decodeChords(root["acordes"], place("acordes"));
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
