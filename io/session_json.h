#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "io/session_codec.h"
#include "model/banks.h"
#include "model/conditions.h"
#include "model/music.h"
#include "model/numbers.h"
#include "model/swing.h"

// The pieces a session's sections are written and read with: the values as the file writes
// them, and the readers that check one value each and, at a fault, say what is wrong and
// where (a SessionError naming the value's path in the file). Only the session's own code
// (io/session_codec.cpp, io/session_lines.cpp) includes this.
namespace tamborel::sessionio {

// ---- Writing --------------------------------------------------------------------------

inline QString qs(const std::string& s) {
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

inline QJsonArray texts(const auto& list) {
    QJsonArray a;
    for (const std::string& t : list)
        a.append(qs(t));
    return a;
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

inline Where place(std::string path) {
    return Where{std::move(path), {}};
}

[[noreturn]] inline void fail(const Where& w, const std::string& what) {
    throw SessionError{what, w.text()};
}

inline std::string kindOf(const QJsonValue& v) {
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
inline std::string quoted(const QString& t) {
    QString shown = t.size() > 40 ? t.left(40) + QStringLiteral("...") : t;
    return "\"" + shown.toStdString() + "\"";
}

inline QJsonObject object(const QJsonValue& v, const Where& w, std::span<const char* const> keys,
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

inline QJsonObject object(const QJsonValue& v, const Where& w,
                          std::initializer_list<const char*> keys,
                          std::initializer_list<const char*> optional = {}) {
    return object(v, w, std::span(keys.begin(), keys.size()),
                  std::span(optional.begin(), optional.size()));
}

inline QJsonObject object(const QJsonValue& v, const Where& w,
                          std::initializer_list<const char*> keys,
                          std::span<const char* const> optional) {
    return object(v, w, std::span(keys.begin(), keys.size()), optional);
}

inline QJsonArray array(const QJsonValue& v, const Where& w, int size) {
    if (!v.isArray()) fail(w, "se esperaba una lista y hay " + kindOf(v));
    QJsonArray a = v.toArray();
    if (a.size() != size)
        fail(w, "la lista debe tener " + std::to_string(size) + " elementos y tiene " +
                    std::to_string(a.size()));
    return a;
}

// A whole number from lo to hi; name says what it is ("el tono").
inline int whole(const QJsonValue& v, const Where& w, const std::string& name, int lo, int hi) {
    if (!v.isDouble()) fail(w, name + " debe ser un numero entero y es " + kindOf(v));
    double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d))
        fail(w, name + " debe ser un numero entero y es " + num::format(d));
    if (d < lo || d > hi)
        fail(w, name + " " + num::format(d) + " esta fuera del intervalo de " + std::to_string(lo) +
                    " a " + std::to_string(hi));
    return static_cast<int>(d);
}

inline bool flag(const QJsonValue& v, const Where& w, const std::string& name) {
    if (!v.isBool()) fail(w, name + " debe ser true o false y es " + kindOf(v));
    return v.toBool();
}

inline std::string text(const QJsonValue& v, const Where& w, const std::string& name) {
    if (!v.isString()) fail(w, name + " debe ser un texto y es " + kindOf(v));
    QString t = v.toString();
    if (t.size() > kMaxSessionText)
        fail(w, name + " tiene " + std::to_string(t.size()) + " caracteres y el maximo es " +
                    std::to_string(kMaxSessionText));
    return t.toStdString();
}

// A text that must be one entry of a fixed list "lo" .. "hi" (the channel, the octave).
inline std::string entry(const QJsonValue& v, const Where& w, const std::string& name, int lo,
                         int hi) {
    std::string t = text(v, w, name);
    for (int n = lo; n <= hi; ++n)
        if (t == num::format(n)) return t;
    fail(w, name + " " + quoted(qs(t)) + " no es ninguna de las entradas de " + std::to_string(lo) +
                " a " + std::to_string(hi));
}

// Sixteen on/off values written as a text of sixteen "0" and "1".
inline std::array<uint8_t, kSteps> stepFlags(const QJsonValue& v, const Where& w,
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
inline constexpr const char* kSwingKey = "swing";
inline int swingOf(const QJsonObject& o, const Where& w) {
    if (!o.contains(QLatin1String(kSwingKey))) return 0;
    return whole(o[kSwingKey], w.key(kSwingKey), "el swing", 0, kMaxSwing);
}
// Whether the window swings the eighths: a key written only while its box is set.
inline constexpr const char* kEighthsKey = "corcheas";
inline bool eighthsOf(const QJsonObject& o, const Where& w) {
    if (!o.contains(QLatin1String(kEighthsKey))) return false;
    return flag(o[kEighthsKey], w.key(kEighthsKey), "el swing en corcheas");
}
// Writes the swing only when there is one, and its eighths only when set, so a session
// without swing is the same file it always was.
inline QJsonObject withSwing(QJsonObject o, int swing, bool eighths) {
    if (swing != 0) o[kSwingKey] = swing;
    if (eighths) o[kEighthsKey] = true;
    return o;
}

inline Where pattern(const Where& bank, int i) {
    return bank.at(i, "patron " + std::to_string(i + 1));
}

// ---- Pattern lengths, triplets and step variations ---------------------------------------
// Optional keys, each written only when it differs from what plays as always, so that a
// session that uses none is written as before. A bass or chord pattern keeps them in its
// own object; the percussion line, whose patterns are lists of rows, keeps each under its
// own key as an object from the pattern's number to the value (or to eleven lists, one a
// row).

inline constexpr const char* kLengthKey = "pasos";
inline constexpr const char* kTripletKey = "tresillo";
inline constexpr const char* kChanceKey = "probabilidad";
inline constexpr const char* kConditionKey = "condicion";
inline constexpr const char* kRepeatsKey = "repeticiones";
inline constexpr const char* kNudgeKey = "desplazamiento";

inline QJsonArray conditionTexts(const std::array<uint8_t, kSteps>& row) {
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

inline std::array<uint8_t, kSteps> conditionsOf(const QJsonValue& v, const Where& w) {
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
inline constexpr VariationRow kVariationRows[] = {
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
inline void putDrumVariations(QJsonObject& o, const BancoPerc& bank) {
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

inline void takeDrumVariations(const QJsonObject& o, const Where& w, BancoPerc& bank) {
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

// A pattern's tie boxes: a key of its own only when one is set, so that a session that ties
// nothing is written as before.
inline constexpr const char* kTiesKey = "ligado";

inline void withTies(QJsonObject& o, const std::array<uint8_t, kSteps>& ties) {
    if (ties != std::array<uint8_t, kSteps>{}) o.insert(QLatin1String(kTiesKey), flags(ties));
}

// The optional keys of a bass or chord pattern.
inline std::span<const char* const> patternKeys() {
    static constexpr const char* kKeys[] = {kTiesKey,      kLengthKey,  kTripletKey, kChanceKey,
                                            kConditionKey, kRepeatsKey, kNudgeKey};
    return kKeys;
}

inline std::array<uint8_t, kSteps> tiesOf(const QJsonObject& p, const Where& wp) {
    if (!p.contains(QLatin1String(kTiesKey))) return {};
    return stepFlags(p[QLatin1String(kTiesKey)], wp.key(kTiesKey), "la fila de pasos ligados");
}

}  // namespace tamborel::sessionio
