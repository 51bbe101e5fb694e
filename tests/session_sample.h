#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <functional>

#include "io/session_codec.h"
#include "model/mixer.h"
#include "model/numbers.h"

// A session for the tests of the format: every kind of content a session holds, different
// from pattern to pattern and step to step, and different from what a fresh program shows.
// It is what test_session's program holds after its fill().
inline tamborel::SessionData sampleSession() {
    using namespace tamborel;
    SessionData d;
    for (size_t n = 1; n <= 16; ++n) {
        for (size_t r = 1; r <= 11; ++r)
            for (size_t s = 0; s < 16; ++s)
                d.drums.bank[n].celda[r][s] = (r * 7 + s * 3 + n) % 5 < 2;
        Patron_bajo1& b = d.bass.bank[n];
        Patron_bajo2& a = d.chords.bank[n];
        for (size_t s = 0; s < 16; ++s) {
            b.Nota[s] = static_cast<uint8_t>((n * 5 + s * 7) % 24);
            b.Acento[s] = (n + s) % 3 == 0;
            b.Mudo[s] = (n * s) % 4 == 1;
            a.Nota[s] = static_cast<uint8_t>((n * 3 + s * 5) % 12);
            a.Acorde[s] = static_cast<uint8_t>(s == 15 ? 255 : (n + s) % 8);
            a.Acento[s] = (n + s) % 2;
            a.Mudo[s] = (n + 2 * s) % 5 == 0;
        }
        a.Programa = static_cast<uint8_t>(n * 7);
        a.Octava = static_cast<uint8_t>(n % 11);
    }
    d.drums.pattern = 7;
    d.drums.program = "33";
    d.drums.tempo = 90;

    d.bass.pattern = 12;
    d.bass.octave = "2";
    d.bass.program = "38 Synth Bass 1 \"grave\"";
    d.bass.channel = "5";
    d.bass.tempo = 200;

    d.chords.bank[16].Acorde[11] = 4;
    d.chords.pattern = 16;
    d.chords.octave = "4";
    // The octave picked is noted in the record of the pattern shown.
    d.chords.bank[16].Octava = 4;
    d.chords.program = "Organo de iglesia, ñandú";
    d.chords.channel = "9";
    d.chords.tempo = 1;
    for (size_t s = 0; s < 16; ++s)
        d.chords.chordTexts[s] = num::format(d.chords.bank[16].Acorde[s]);
    // Boxes that hold no chord type, and one that holds a type written otherwise.
    d.chords.chordTexts[3] = "x";
    d.chords.chordTexts[5] = "";
    d.chords.chordTexts[7] = "300";
    d.chords.chordTexts[9] = "-3";
    d.chords.chordTexts[11] = " 4.5";

    d.desk.song[0] = {"1", "2", "16", "x"};
    d.desk.song[2] = {"3", "\b", ""};
    d.desk.from = "1";
    d.desk.to = "3 ";
    d.desk.tempo = 140;
    d.desk.exportName = "mi cancion";
    for (size_t r = 0; r < d.desk.knobs.size(); ++r)
        for (size_t c = 0; c < mixer::kColumns; ++c)
            d.desk.knobs[r][c] = double(r * 20 + c * 3) + (r == 2 ? 0.5 : 0);
    d.desk.knobs[mixer::kVolumen][mixer::kPerc] = 127;
    d.device = "Puerto B";
    d.sync = SyncSettings{};
    return d;
}

// The text of a valid session with one value replaced, removed or added. The path names
// keys and list positions: "bajos.banco[3].nota[5]".
inline QByteArray edited(const QByteArray& bytes, const QString& path, const QJsonValue& value,
                         bool remove = false) {
    QJsonValue root = QJsonDocument::fromJson(bytes).object();
    QStringList parts;
    for (const QString& part : path.split('.')) {
        QRegularExpression re(R"(([^\[]*)((\[\d+\])*))");
        auto m = re.match(part);
        if (!m.captured(1).isEmpty()) parts << m.captured(1);
        QRegularExpression idx(R"(\[(\d+)\])");
        for (auto it = idx.globalMatch(m.captured(2)); it.hasNext();)
            parts << "#" + it.next().captured(1);
    }
    std::function<QJsonValue(QJsonValue, int)> set = [&](QJsonValue v, int i) -> QJsonValue {
        const QString& k = parts[i];
        bool last = i == parts.size() - 1;
        if (k.startsWith('#')) {
            QJsonArray a = v.toArray();
            int n = k.mid(1).toInt();
            if (last && remove)
                a.removeAt(n);
            else
                a[n] = last ? value : set(a[n], i + 1);
            return a;
        }
        QJsonObject o = v.toObject();
        if (last && remove)
            o.remove(k);
        else
            o[k] = last ? value : set(o[k], i + 1);
        return o;
    };
    return QJsonDocument(set(root, 0).toObject()).toJson();
}

// The drum velocities of one pattern as a session writes them, every cell at 127 but one.
inline QJsonArray velocityRows(int row, int step, const QJsonValue& value, int rows = 11) {
    QJsonArray all;
    for (int r = 0; r < rows; ++r) {
        QJsonArray steps;
        for (int s = 0; s < 16; ++s)
            steps.append(r == row && s == step ? value : QJsonValue(127));
        all.append(steps);
    }
    return all;
}

// A list of `size` values, `rest` but for `value` at `at`.
inline QJsonArray listWith(const QJsonValue& rest, int at, const QJsonValue& value, int size = 16) {
    QJsonArray a;
    for (int i = 0; i < size; ++i)
        a.append(i == at ? value : rest);
    return a;
}
// Eleven such lists, one a drum row, the value in row `row`.
inline QJsonArray drumLists(const QJsonValue& rest, int row, int step, const QJsonValue& value) {
    QJsonArray all;
    for (int r = 0; r < 11; ++r)
        all.append(listWith(rest, r == row ? step : -1, value));
    return all;
}

// The rows (name, content, what the message says) of files that are no good session, made
// from the text of a good one (sampleSession's, or a program's holding the same).
inline void addBadSessionRows(const QByteArray& good) {
    auto row = [](const char* name, const QByteArray& content, const QStringList& said) {
        QTest::newRow(name) << content << said;
    };
    row("empty", "", {"esta vacio"});
    row("a MIDI file", QByteArray("MThd\0\0\0\x06\0\x01\0\x04\x01\xe0", 14),
        {"no es una sesion de Caja de Ritmos Virtual Tamborel"});
    row("other JSON", R"({"hola": 1})", {"no es una sesion", "formato"});
    row("a JSON list", "[1, 2, 3]", {"no es una sesion"});
    row("newer version", edited(good, "version", 2),
        {"version 2 del formato", "lee hasta la version 1", "en version"});
    row("version 0", edited(good, "version", 0), {"version 0 esta fuera del intervalo"});
    row("version as text", edited(good, "version", "1"),
        {"La version debe ser un numero entero y es un texto"});
    row("truncated", good.left(good.size() / 2), {"esta incompleto", "linea "});
    row("truncated in a text", good.left(good.indexOf("Puerto B") + 3), {"esta incompleto"});
    row("a stray comma", QByteArray(good).replace("\"acordes\": {", "\"acordes\": {,"),
        {"no es JSON valido", "linea "});
    row("pitch of 40", edited(good, "bajos.banco[3].nota[5]", 40),
        {"El tono 40 esta fuera del intervalo de 0 a 23",
         "en bajos.banco[3].nota[5] (patron 4, paso 5)"});
    row("pitch of 3.5", edited(good, "bajos.banco[0].nota[0]", 3.5),
        {"El tono debe ser un numero entero y es 3.5"});
    row("pattern number 0", edited(good, "percusion.patron", 0),
        {"El numero de patron 0 esta fuera del intervalo de 1 a 16", "en percusion.patron"});
    row("chord type 300", edited(good, "acordes.banco[0].acorde[2]", 300),
        {"El tipo de acorde 300", "acordes.banco[0].acorde[2] (patron 1, paso 2)"});
    row("chord root 12", edited(good, "acordes.banco[9].nota[0]", 12),
        {"La raiz 12 esta fuera del intervalo de 0 a 11"});
    row("tempo as text", edited(good, "bajos.tempo", "120"),
        {"El tempo debe ser un numero entero y es un texto", "en bajos.tempo"});
    row("tempo 251", edited(good, "acordes.tempo", 251), {"El tempo 251"});
    row("drum row too short", edited(good, "percusion.banco[2][4]", "1010"),
        {"16 pasos escritos con 0 y 1", "percusion.banco[2][4] (patron 3, Tom1)"});
    row("drum row too long", edited(good, "percusion.banco[2][4]", "10000000000000001"),
        {"16 pasos escritos con 0 y 1", "percusion.banco[2][4] (patron 3, Tom1)"});
    row("tempo 0", edited(good, "percusion.tempo", 0), {"El tempo 0"});
    row("drum row with an x", edited(good, "percusion.banco[0][0]", "x000000000000000"),
        {"\"x000000000000000\"", "Bombo1"});
    row("accents as a list", edited(good, "bajos.banco[1].acento", QJsonArray{0, 1}),
        {"La fila de acentos debe ser un texto de 16 pasos y es una lista"});
    row("ties as a list", edited(good, "bajos.banco[2].ligado", QJsonArray{0, 1}),
        {"La fila de pasos ligados debe ser un texto de 16 pasos y es una lista",
         "en bajos.banco[2].ligado (patron 3)"});
    row("ties with a 2", edited(good, "acordes.banco[4].ligado", "0200000000000000"),
        {"16 pasos escritos con 0 y 1", "\"0200000000000000\"", "en acordes.banco[4].ligado"});
    row("ties too short", edited(good, "acordes.banco[0].ligado", "1"),
        {"16 pasos escritos con 0 y 1", "en acordes.banco[0].ligado"});
    row("fifteen patterns", edited(good, "bajos.banco[15]", {}, true),
        {"16 elementos y tiene 15", "en bajos.banco"});
    row("a key missing", edited(good, "acordes.canal", {}, true),
        {"Falta la clave \"canal\"", "en acordes"});
    row("a key unknown", edited(good, "bajos.tempos", 100),
        {"La clave \"tempos\" no pertenece a una sesion", "en bajos.tempos"});
    row("a section of the wrong kind", edited(good, "percusion", "nada"),
        {"Se esperaba un objeto y hay un texto", "en percusion"});
    row("channel 17", edited(good, "acordes.canal", "17"), {"El canal \"17\""});
    row("chord octave 11", edited(good, "acordes.octava", "11"), {"La octava \"11\""});
    row("a program too long", edited(good, "bajos.programa", QString(2000, 'a')),
        {"2000 caracteres", "en bajos.programa"});
    // The chord-type box of step 0 shows pattern 16's type 0, not 6.
    row("a chord-type text against its pattern", edited(good, "acordes.textos_acorde[0]", "6"),
        {"el patron 16 guarda el tipo 0", "acordes.textos_acorde[0] (paso 0)"});
    row("knob at 128", edited(good, "mesa.perillas.pan[1]", 128),
        {"La posicion de la perilla 128 esta fuera del intervalo de 0 a 127",
         "en mesa.perillas.pan[1] (columna Acord)"});
    row("drum velocity 0",
        edited(good, "percusion.velocidad", QJsonObject{{"3", velocityRows(4, 2, 0)}}),
        {"La velocidad 0 esta fuera del intervalo de 1 a 127",
         "en percusion.velocidad.3[4][2] (patron 3, Tom1, paso 2)"});
    row("drum velocity 128",
        edited(good, "percusion.velocidad", QJsonObject{{"16", velocityRows(0, 15, 128)}}),
        {"La velocidad 128 esta fuera del intervalo de 1 a 127", "(patron 16, Bombo1, paso 15)"});
    row("drum velocity as text",
        edited(good, "percusion.velocidad", QJsonObject{{"1", velocityRows(0, 0, "90")}}),
        {"La velocidad debe ser un numero entero y es un texto"});
    row("drum velocities of pattern 17",
        edited(good, "percusion.velocidad", QJsonObject{{"17", velocityRows(0, 0, 90)}}),
        {"La clave \"17\" no es un numero de patron de 1 a 16", "en percusion.velocidad.17"});
    row("drum velocities as a list", edited(good, "percusion.velocidad", QJsonArray{}),
        {"Se esperaba un objeto y hay una lista", "en percusion.velocidad"});
    row("drum velocities of ten rows",
        edited(good, "percusion.velocidad", QJsonObject{{"2", velocityRows(0, 0, 90, 10)}}),
        {"11 elementos y tiene 10", "en percusion.velocidad.2 (patron 2)"});
    row("knob as text", edited(good, "mesa.perillas.volumen[0]", "127"),
        {"debe ser un numero y es un texto"});
    row("a song entry as a number", edited(good, "mesa.cancion.bajos[2]", 16),
        {"La entrada de la cancion debe ser un texto y es un numero",
         "en mesa.cancion.bajos[2] (fila 2)"});
    row("a song list as a text", edited(good, "mesa.cancion.percusion", "1 2 3"),
        {"Se esperaba una lista y hay un texto", "en mesa.cancion.percusion"});
    row("Desde as a number", edited(good, "mesa.desde", 0),
        {"Desde debe ser un texto y es un numero", "en mesa.desde"});
    row("a song too long",
        edited(good, "mesa.cancion.acordes", QJsonArray::fromStringList(QStringList(40000, "1"))),
        {"La lista tiene 40000 filas y el maximo es 32768"});
    row("Mudo as a number", edited(good, "mesa.mudo", 5),
        {"Mudo debe ser un texto de 3 caracteres 0 o 1 (bajos, acordes y percusion) y es un numero",
         "en mesa.mudo"});
    row("Solo too short", edited(good, "mesa.solo", "01"),
        {"Solo debe ser un texto de 3 caracteres 0 o 1", "\"01\"", "en mesa.solo"});
    row("muted drum rows with an x", edited(good, "percusion.filas_mudas", "0000x000000"),
        {"texto de 11 caracteres 0 o 1", "\"0000x000000\"", "en percusion.filas_mudas"});
    row("Corcheas as a number", edited(good, "mesa.corcheas", 1),
        {"El swing en corcheas debe ser true o false y es un numero", "en mesa.corcheas"});
    row("Corcheas as a text", edited(good, "percusion.corcheas", "true"),
        {"El swing en corcheas debe ser true o false y es un texto", "en percusion.corcheas"});
    row("device as a number", edited(good, "dispositivo", 5),
        {"El dispositivo debe ser un texto y es un numero"});
    row("learned channel 17",
        edited(good, "aprendidos",
               QJsonArray{QJsonObject{{"control", "Knob1"}, {"canal", 17}, {"cc", 7}}}),
        {"El canal 17 esta fuera del intervalo de 1 a 16", "en aprendidos[0].canal"});
    row("learned controller 128",
        edited(good, "aprendidos",
               QJsonArray{QJsonObject{{"control", "Knob1"}, {"canal", 1}, {"cc", 128}}}),
        {"fuera del intervalo de 0 a 127", "en aprendidos[0].cc"});
    row("learned as an object", edited(good, "aprendidos", QJsonObject{}),
        {"deben ser una lista", "en aprendidos"});
    row("learned without its controller",
        edited(good, "aprendidos", QJsonArray{QJsonObject{{"control", "Knob1"}, {"canal", 1}}}),
        {"clave \"cc\"", "en aprendidos[0]"});
    row("input as a list", edited(good, "entrada", QJsonArray{"JACK: Tamborel:entrada"}),
        {"La entrada MIDI debe ser un texto", "en entrada"});
    row("no steps", edited(good, "bajos.banco[1].pasos", 0),
        {"El numero de pasos 0 esta fuera del intervalo de 1 a 16",
         "en bajos.banco[1].pasos (patron 2)"});
    row("steps as a text", edited(good, "acordes.banco[3].pasos", "8"),
        {"El numero de pasos debe ser un numero entero y es un texto"});
    row("triplets as a number", edited(good, "bajos.banco[0].tresillo", 1),
        {"El tresillo debe ser true o false y es un numero", "en bajos.banco[0].tresillo"});
    row("no chance", edited(good, "bajos.banco[2].probabilidad", listWith(100, 5, 0)),
        {"La probabilidad 0 esta fuera del intervalo de 1 a 100",
         "en bajos.banco[2].probabilidad[5] (patron 3, paso 5)"});
    row("chances too few", edited(good, "acordes.banco[0].probabilidad", QJsonArray{100}),
        {"16 elementos y tiene 1", "en acordes.banco[0].probabilidad"});
    row("an unknown condition", edited(good, "acordes.banco[1].condicion", listWith("", 3, "1:3")),
        {"La condicion \"1:3\" no es ninguna de", "\"no en el primero\"",
         "en acordes.banco[1].condicion[3] (patron 2, paso 3)"});
    row("a condition as a number", edited(good, "bajos.banco[1].condicion", listWith("", 0, 2)),
        {"La condicion debe ser un texto y es un numero"});
    row("five repeats", edited(good, "bajos.banco[0].repeticiones", listWith(1, 0, 5)),
        {"El numero de repeticiones 5 esta fuera del intervalo de 1 a 4"});
    row("a nudge too early", edited(good, "acordes.banco[5].desplazamiento", listWith(0, 15, -51)),
        {"El desplazamiento -51 esta fuera del intervalo de -50 a 50", "(patron 6, paso 15)"});
    row("a drum pattern of 17 steps", edited(good, "percusion.pasos", QJsonObject{{"4", 17}}),
        {"El numero de pasos 17 esta fuera del intervalo de 1 a 16",
         "en percusion.pasos.4 (patron 4)"});
    row("drum triplets of no pattern", edited(good, "percusion.tresillo", QJsonObject{{"0", true}}),
        {"La clave \"0\" no es un numero de patron de 1 a 16", "en percusion.tresillo.0"});
    row("a drum nudge too late",
        edited(good, "percusion.desplazamiento", QJsonObject{{"2", drumLists(0, 3, 4, 60)}}),
        {"El desplazamiento 60 esta fuera del intervalo de -50 a 50",
         "en percusion.desplazamiento.2[3][4] (patron 2, "});
    row("drum repeats of ten rows",
        edited(good, "percusion.repeticiones",
               QJsonObject{{"9", QJsonArray::fromVariantList(
                                     drumLists(1, 0, 0, 1).toVariantList().mid(1))}}),
        {"11 elementos y tiene 10", "en percusion.repeticiones.9 (patron 9)"});
    row("drum conditions as a list", edited(good, "percusion.condicion", QJsonArray{}),
        {"Se esperaba un objeto y hay una lista", "en percusion.condicion"});
    row("a negative seed", edited(good, "semilla", -1),
        {"La semilla -1 esta fuera del intervalo de 0 a 2147483647", "en semilla"});
    row("a seed as a text", edited(good, "semilla", "7"),
        {"La semilla debe ser un numero entero y es un texto", "en semilla"});
    row("very large", QByteArray(5 * 1024 * 1024, ' '), {"mide 5242880 bytes"});
}
