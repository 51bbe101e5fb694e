#include "io/session_lines.h"

#include <type_traits>

#include "io/session_json.h"
#include "model/errors.h"
#include "model/musical_time.h"

namespace tamborel {

namespace {

using namespace sessionio;

// ---- What every line's window shows besides its bank --------------------------------------

// The pattern a line shows, 1 while it shows none (before start-up).
int patternOf(int16_t shown) {
    return shown >= 1 && shown <= kPatterns ? shown : 1;
}

void readModel(const LineModel& m, SessionData::Line& v) {
    v.pattern = patternOf(m.pattern);
    v.program = m.programBox;
    v.tempo = m.tempo;
    v.swing = m.swing;
    v.swingEighths = m.swingEighths;
}

void readModel(const PitchedLineModel& m, SessionData::Pitched& v) {
    readModel(static_cast<const LineModel&>(m), static_cast<SessionData::Line&>(v));
    v.octave = m.octaveBox;
    v.channel = m.channelBox;
}

// The program box asks for the program its text begins with, when that is not the one it
// asked for last.
void writeModel(const SessionData::Line& v, LineModel& m) {
    m.programBox = v.program;
    m.programShown(Comun::Programa_del_cuadro(v.program));
    m.tempo = static_cast<int16_t>(v.tempo);
    m.swing = static_cast<int16_t>(v.swing);
    m.swingEighths = v.swingEighths;
    m.pattern = static_cast<int16_t>(v.pattern);
}

void writeModel(const SessionData::Pitched& v, PitchedLineModel& m) {
    writeModel(static_cast<const SessionData::Line&>(v), static_cast<LineModel&>(m));
    m.octaveBox = v.octave;
    m.channelBox = v.channel;
}

// ---- The percussion line --------------------------------------------------------------

constexpr const char* kMutedRowsKey = "filas_mudas";
constexpr const char* kVelocityKey = "velocidad";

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
    byPattern(o, w, kVelocityKey, [&](int n, const QJsonValue& v, const Where& wp) {
        PatronPerc& p = d.bank[static_cast<size_t>(n)];
        QJsonArray rows = array(v, wp, kDrumRows);
        for (int r = 1; r <= kDrumRows; ++r) {
            const auto row = static_cast<size_t>(r);
            p.velocidad[row] =
                stepNumbers<kSteps>(rows[r - 1], wp.at(r - 1, music::kDrumNames[row - 1]),
                                    "la velocidad", 1, kFullVelocity);
            // A cell that is off strikes at full velocity when it is set again.
            for (size_t i = 0; i < kSteps; ++i)
                if (p.celda[row][i] != 1) p.velocidad[row][i] = kFullVelocity;
        }
    });
    takeDrumVariations(o, w, d.bank);
    return d;
}

void captureDrums(const DrumModel& m, SessionData::Drums& d) {
    readModel(m, d);
    d.bank = m.bank;
    d.mutedRows = m.mutedRows;
}

void putDrums(const SessionData::Drums& d, DrumModel& m) {
    writeModel(d, m);
    m.bank = d.bank;
    m.mutedRows = d.mutedRows;
}

// ---- The bass and chord lines -----------------------------------------------------------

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

void captureBass(const BassModel& m, SessionData::Bass& b) {
    readModel(m, b);
    b.bank = m.bank;
}

void putBass(const SessionData::Bass& b, BassModel& m) {
    writeModel(b, m);
    m.bank = b.bank;
}

void captureChords(const ChordModel& m, SessionData::Chords& c) {
    readModel(m, c);
    c.chordTexts = m.typeBoxes;
    c.bank = m.bank;
}

void putChords(const SessionData::Chords& c, ChordModel& m) {
    writeModel(c, m);
    m.bank = c.bank;
    // A chord-type box holds any text; the type it stores is the shown pattern's type at
    // its step, and a box that stores none leaves the step unreadable.
    Patron_bajo2& shown = m.bank.at(static_cast<size_t>(m.pattern));
    for (size_t i = 0; i < kSteps; ++i) {
        m.typeBoxes[i] = c.chordTexts[i];
        const int type = storedChordType(m.typeBoxes[i]);
        m.typeUnreadable[i] = type < 0;
        if (type >= 0) shown.Acorde[i] = static_cast<uint8_t>(type);
    }
}

// A line's entry from its values in the session, its model, and how the values go between
// them and the file. The model may be of a kind made from another line's (a second bass
// line's model from the bass line's): the functions of that kind's values then serve it too.
template <class Values, class Model, class Kind>
SessionLine section(const char* key, song::Line list, Values SessionData::*values,
                    Model Comun::*model, QJsonObject (*write)(const Values&),
                    Values (*read)(const QJsonValue&, const Where&),
                    void (*capture)(const Kind&, Values&), void (*put)(const Values&, Kind&)) {
    static_assert(std::is_base_of_v<Kind, Model>);
    return SessionLine{
        key,
        list,
        [=](Comun& c) -> LineModel& { return c.*model; },
        [=](const SessionData& d) { return write(d.*values); },
        [=](const QJsonValue& v, SessionData& d) { d.*values = read(v, place(key)); },
        [=](const Comun& c, SessionData& d) { capture(c.*model, d.*values); },
        [=](const SessionData& d, Comun& c) { put(d.*values, c.*model); }};
}

}  // namespace

const std::vector<SessionLine>& sessionLines() {
    static const std::vector<SessionLine> lines{
        section("percusion", song::kDrums, &SessionData::drums, &Comun::drums, encodeDrums,
                decodeDrums, captureDrums, putDrums),
        section("bajos", song::kBass, &SessionData::bass, &Comun::bass, encodeBass, decodeBass,
                captureBass, putBass),
        section("acordes", song::kChords, &SessionData::chords, &Comun::chords, encodeChords,
                decodeChords, captureChords, putChords),
    };
    return lines;
}

}  // namespace tamborel
