#include <sys/resource.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "fixture.h"
#include "midi_readback.h"
#include "session_sample.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/session.h"

using namespace tamborel;

Q_DECLARE_METATYPE(tamborel::SessionData)

namespace {

// A program after start-up, on a system with two output devices.
struct Program : Fixture {
    // The device list is put in place before Load runs, so start-up already works with the devices
    // a test asks for. A test passes its own list to take a device away, or a folder to decide
    // where exported files land.
    explicit Program(std::vector<std::string> devices = {"Puerto A", "Puerto B"},
                     std::string folder = ".")
        : Fixture(std::move(folder)) {
        systemDevices = std::move(devices);
        app->mdi().Load();
    }
    Percusion& perc() { return app->percusion(); }
    Bajo1& bass() { return app->bajo1(); }
    Bajo2& chords() { return app->bajo2(); }
    Mesa& desk() { return app->mesa(); }
    // The whole session the program holds, as it would be saved.
    QByteArray session() { return encodeSession(captureSession(*app)); }
    // Copies only the texts of the dialogs shown so far, oldest first. Comparing the result with
    // an empty vector proves that nothing was said to the musician.
    std::vector<std::string> messages() const {
        std::vector<std::string> t;
        for (const auto& m : dialogs.shown)
            t.push_back(m.text);
        return t;
    }
};

// Picks an entry of a list-only box as the musician does, or types into an editable one.
void choose(ListControl& c, const std::string& t) {
    // For an editable box the condition is false at once, so the text is simply typed. For a
    // list-only box the entry is selected by position, and the text is set only when no entry
    // matches.
    for (int i = 0; c.listOnly() && i < c.count(); ++i)
        if (c.item(i) == t) return c.setListIndex(i);
    c.setText(t);
}

// Every kind of content a session holds, different from pattern to pattern and step to
// step, and different from what a fresh program shows.
void fill(Program& p) {
    Comun& c = p.comun();
    // The desk's tempo sets the lines' tempo too, so it comes before theirs.
    p.desk().tempo.HScroll2.setValue(140);
    // Patterns count from 1 to 16 in the banks, while the pattern buttons count from 0, hence n -
    // 1. The drums are entered through the window's cells, so their pattern has to be selected
    // first; the bass and chord patterns are written straight into their banks. For pattern 1,
    // drum row 1, step 0 gives (7 + 0 + 1) % 5 = 3 and stays off, and step 1 gives 11 % 5 = 1 and
    // is on.
    for (int n = 1; n <= 16; ++n) {
        p.perc().Command1_Click(static_cast<int16_t>(n - 1));
        for (int r = 1; r <= 11; ++r)
            for (int s = 0; s < 16; ++s)
                p.perc().Inst(r)[static_cast<size_t>(s)].setValue((r * 7 + s * 3 + n) % 5 < 2);
        Patron_bajo1& b = c.bass.bank[static_cast<size_t>(n)];
        Patron_bajo2& a = c.chords.bank[static_cast<size_t>(n)];
        // The moduli keep values inside what a session accepts: bass pitches 0 to 23 and chord
        // roots 0 to 11. Pattern 3, step 5 gets pitch (15 + 35) % 24 = 2 and root (9 + 25) % 12 =
        // 10. Step 15 has chord type 255 in each pattern, the largest value a byte holds.
        for (size_t s = 0; s < 16; ++s) {
            b.Nota[s] = static_cast<uint8_t>((n * 5 + s * 7) % 24);
            b.Acento[s] = (n + s) % 3 == 0;
            b.Mudo[s] = (n * s) % 4 == 1;
            a.Nota[s] = static_cast<uint8_t>((n * 3 + s * 5) % 12);
            a.Acorde[s] = static_cast<uint8_t>(s == 15 ? 255 : (n + s) % 8);
            a.Acento[s] = (n + s) % 2;
            a.Mudo[s] = (n + 2 * s) % 5 == 0;
        }
        // Both stay in range for all sixteen patterns: the program reaches 16 * 7 = 112 at most,
        // and the octave runs from 0 to 10.
        a.Programa = static_cast<uint8_t>(n * 7);
        a.Octava = static_cast<uint8_t>(n % 11);
    }
    // Each window is left on a different pattern, here 7, then 12 for the bass and 16 for the
    // chords, so a session that mixed up the three numbers would show it. The three line tempos
    // differ from each other and from the desk's 140 for the same reason.
    p.perc().Command1_Click(6);
    p.perc().Combo2.setText("33");
    p.perc().tempo.HScroll2.setValue(90);

    p.bass().Command1_Click(11);
    choose(p.bass().Combo1, "2");
    // The quotation marks in this name have to be escaped in JSON, and the accented letters in the
    // chord program below have to survive as UTF-8.
    choose(p.bass().Combo2, "38 Synth Bass 1 \"grave\"");
    choose(p.bass().Combo3, "5");
    p.bass().tempo.HScroll2.setValue(200);

    // The chord-type box of step 11 gets a text that is a chord type written otherwise.
    c.chords.bank[16].Acorde[11] = 4;
    // The window takes over the bank's values when the pattern is selected, so the bank is changed
    // before this click and the box texts are typed after it. The other way round, the typed texts
    // would be replaced by the bank's numbers.
    p.chords().Command1_Click(15);
    choose(p.chords().Combo1, "4");
    choose(p.chords().Combo2, "Organo de iglesia, ñandú");
    choose(p.chords().Combo3, "9");
    p.chords().tempo.HScroll2.setValue(1);
    // Texts that are no chord type between 0 and 255: a letter, nothing at all, a number too large
    // and a negative one. A session has to keep what the box shows, not only the type stored in
    // the pattern.
    p.chords().Acord[3].setText("x");
    p.chords().Acord[5].setText("");
    p.chords().Acord[7].setText("300");
    p.chords().Acord[9].setText("-3");
    p.chords().Acord[11].setText(" 4.5");

    // The song has a list with a non-number, a list left empty, and a list with a control
    // character and an empty entry. Each has to come back entry by entry, and the blank after the
    // 3 in Hasta has to survive too.
    Mesa& m = p.desk();
    for (const char* e : {"1", "2", "16", "x"})
        m.List1[0].addItem(e);
    for (const char* e : {"3", "\b", ""})
        m.List1[2].addItem(e);
    m.Desde.setText("1");
    m.Hasta.setText("3 ");
    m.Text1.setText("mi cancion");
    // Each knob's value depends on its row and column, and row 2 gets a fraction, so swapped knobs
    // or rounding to whole numbers would be noticed. Row 2, column 1 gives 40 + 3 + 0.5 = 43.5,
    // which the round trip checks by name.
    for (int r = 0; r < Mesa::kRows; ++r)
        for (int col = 0; col < Mesa::kColumns; ++col)
            m.knob(r, col).setValue(r * 20 + col * 3 + (r == 2 ? 0.5 : 0));
    // The top of the range a knob accepts; the refused sessions try 128.
    m.knob(Mesa::kVolumen, Mesa::kPerc).setValue(127);

    // Entry 0 is the internal synthesizer, so with the two default devices index 2 is Puerto B.
    // The choice is saved by name, which lets a test open the session where that device is absent.
    p.app->devices().Combo2.setListIndex(2);
}

// The program is gone when this returns; only the encoded bytes stay. Tests can thus open the
// session in a program that never held its content.
QByteArray sample() {
    Program p;
    fill(p);
    return p.session();
}

// A file that cannot be opened reads as empty, so callers that compare contents first make sure
// that the file was saved, or compare with bytes known not to be empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// A failed check inside a helper marks the running test as failed but returns only from the
// helper, so the caller goes on to its next statement.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Gives UTF-8, the form in which the program's functions and controls take paths and texts.
std::string str(const QString& s) {
    return s.toStdString();
}

// What a line window shows of its model: its boxes, its bars and the pattern shown.
template <class Window, class Model>
void showsLine(Window& w, const Model& m) {
    QCOMPARE(w.Combo2.text(), m.programBox);
    QCOMPARE(w.tempo.HScroll2.value(), m.tempo);
    QCOMPARE(w.swing.Swing.value(), m.swing);
    QCOMPARE(w.swing.Corcheas.value(), int16_t(m.swingEighths ? 1 : 0));
    QCOMPARE(w.Patron.text(), std::to_string(m.pattern));
}

template <class Window, class Model>
void showsPitchedLine(Window& w, const Model& m) {
    showsLine(w, m);
    QCOMPARE(w.Combo1.text(), m.octaveBox);
    QCOMPARE(w.Combo3.text(), m.channelBox);
    const auto& shown = m.bank[static_cast<size_t>(m.pattern)];
    for (size_t s = 0; s < 16; ++s) {
        QCOMPARE(w.VScroll1[s].value(), int16_t(shown.Nota[s]));
        QCOMPARE(w.Check1[s].value(), int16_t(shown.Mudo[s]));
        QCOMPARE(w.Check2[s].value(), int16_t(shown.Acento[s]));
        QCOMPARE(w.Check3[s].value(), int16_t(shown.Ligado[s]));
    }
}

}  // namespace

class TestSession : public QObject {
    Q_OBJECT
  private slots:
    // A session saved and opened in a fresh program gives the same banks, controls and
    // song, every window showing its current pattern; saving it again gives the same file.
    void roundTrip() {
        // The folder and all it holds are deleted when this goes out of scope, even if a check
        // fails and leaves the test early.
        QTemporaryDir dir;
        QString first = dir.filePath("cancion.tamborel");
        QString second = dir.filePath("otra.tamborel");
        Program a;
        fill(a);
        QVERIFY(saveSession(*a.app, str(first)));
        QVERIFY(a.dialogs.shown.empty());
        SessionData saved = captureSession(*a.app);

        // The second program has the same two devices, so the saved device is found and no message
        // is due.
        Program b;
        QVERIFY(openSession(*b.app, str(first)));
        QCOMPARE(b.messages(), std::vector<std::string>{});
        // Compares everything a session captures at once. The checks after it look at banks and
        // controls directly, since a fault shared by capturing and opening could leave the two
        // captures equal.
        QVERIFY(captureSession(*b.app) == saved);
        Comun& c = b.comun();
        QVERIFY(c.drums.bank == a.comun().drums.bank);
        QVERIFY(c.bass.bank == a.comun().bass.bank);
        QVERIFY(c.chords.bank == a.comun().chords.bank);

        // The percussion window shows pattern 7, cell by cell.
        QCOMPARE(b.perc().Patron.text(), std::string("7"));
        for (int r = 1; r <= 11; ++r)
            for (int s = 0; s < 16; ++s)
                QCOMPARE(
                    b.perc().Inst(r)[static_cast<size_t>(s)].value(),
                    int16_t(c.drums.bank[7].celda[static_cast<size_t>(r)][static_cast<size_t>(s)]));
        // This is the percussion line's own text and tempo. Its tempo has to be 90 and not the
        // desk's 140, which opening must not let spread over the lines at the end.
        QCOMPARE(b.perc().Combo2.text(), std::string("33"));
        QCOMPARE(b.perc().tempo.Text3.text(), std::string("90"));
        QCOMPARE(b.bass().Patron.text(), std::string("12"));
        QCOMPARE(b.bass().Combo3.text(), std::string("5"));
        QCOMPARE(b.bass().tempo.Text2.text(), std::string("15"));
        QCOMPARE(b.chords().Patron.text(), std::string("16"));
        QCOMPARE(b.chords().Combo2.text(), std::string("Organo de iglesia, ñandú"));
        // The boxes show the typed texts again and not the numbers in the pattern: step 3 of
        // pattern 16 holds type (16 + 3) % 8 = 3 but reads x.
        QCOMPARE(b.chords().Acord[3].text(), std::string("x"));
        QCOMPARE(b.chords().Acord[11].text(), std::string(" 4.5"));
        // The bass and chord windows show their current patterns, step by step.
        const Patron_bajo1& bass = c.bass.bank[12];
        const Patron_bajo2& chord = c.chords.bank[16];
        for (size_t s = 0; s < 16; ++s) {
            QCOMPARE(b.bass().VScroll1[s].value(), int16_t(bass.Nota[s]));
            QCOMPARE(b.bass().Check1[s].value(), int16_t(bass.Mudo[s]));
            QCOMPARE(b.bass().Check2[s].value(), int16_t(bass.Acento[s]));
            QCOMPARE(b.chords().VScroll1[s].value(), int16_t(chord.Nota[s]));
            QCOMPARE(b.chords().Check1[s].value(), int16_t(chord.Mudo[s]));
            QCOMPARE(b.chords().Check2[s].value(), int16_t(chord.Acento[s]));
        }
        QCOMPARE(b.chords().Acord[15].text(), std::string("255"));
        // This list starts at 0, so the entry 4 is at index 4. The two Combo3 lists start at 1,
        // which puts 9 at index 8 and 5 at index 4. Checking the index shows that an entry was
        // really selected, beyond the text being right.
        QCOMPARE(b.chords().Combo1.listIndex(), 4);
        QCOMPARE(b.chords().Combo3.listIndex(), 8);
        QCOMPARE(b.bass().Combo3.listIndex(), 4);
        // The desk: the song with its count boxes, the range, the tempo, the knobs.
        Mesa& m = b.desk();
        QCOMPARE(m.List1[0].items(), (std::vector<std::string>{"1", "2", "16", "x"}));
        QCOMPARE(m.List1[1].items(), std::vector<std::string>{});
        QCOMPARE(m.List1[2].items(), (std::vector<std::string>{"3", "\b", ""}));
        // The count boxes are not typed by the test: they have to follow the number of rows
        // restored, four and three.
        QCOMPARE(m.TL[0].text(), std::string("4"));
        QCOMPARE(m.TL[2].text(), std::string("3"));
        QCOMPARE(m.Hasta.text(), std::string("3 "));
        QCOMPARE(m.Text1.text(), std::string("mi cancion"));
        QCOMPARE(m.tempo.Text3.text(), std::string("140"));
        QCOMPARE(m.knob(Mesa::kChorus, Mesa::kAcord).value(), 43.5);
        QCOMPARE(m.knob(Mesa::kVolumen, Mesa::kPerc).value(), 127.0);
        QCOMPARE(b.app->devices().Combo2.text(), std::string("Puerto B"));

        // Byte equality asks more than equal content: the writer has to give the same key order,
        // number form and spacing each time.
        QVERIFY(saveSession(*b.app, str(second)));
        QCOMPARE(readAll(second), readAll(first));
    }

    // Opening puts the session into the models and every window shows its own: each
    // control says what its model holds, whatever the desk's tempo (whose bar moves the
    // lines' bars) and whatever the windows showed before.
    void theWindowsShowTheModels_data() {
        QTest::addColumn<SessionData>("session");
        const SessionData sample = sampleSession();
        QTest::newRow("every kind of content") << sample;
        SessionData swung = sample;
        swung.desk.swing = 50;
        swung.desk.swingEighths = true;
        swung.drums.swing = 20;
        swung.drums.swingEighths = true;
        swung.bass.swingEighths = true;
        swung.chords.swing = 75;
        swung.chords.swingEighths = true;
        QTest::newRow("swing on the eighths") << swung;
        SessionData tempos = sample;
        tempos.desk.tempo = 97;
        tempos.drums.tempo = 120;
        tempos.bass.tempo = 250;
        tempos.chords.tempo = 1;
        QTest::newRow("the lines' tempos apart from the desk's") << tempos;
        SessionData plain;
        plain.drums.program = plain.bass.program = plain.chords.program = "0";
        plain.bass.octave = plain.chords.octave = "1";
        plain.bass.channel = plain.chords.channel = "1";
        plain.chords.chordTexts.fill("0");
        QTest::newRow("what a fresh program holds") << plain;
    }
    void theWindowsShowTheModels() {
        QFETCH(SessionData, session);
        Program p;
        fill(p);
        applySession(*p.app, sampleSession());
        applySession(*p.app, session);
        const Comun& c = p.comun();
        QVERIFY(captureSession(*p.app, false).bass == session.bass);

        showsLine(p.perc(), c.drums);
        const PatronPerc& cells = c.drums.bank[static_cast<size_t>(c.drums.pattern)];
        for (int r = 1; r <= 11; ++r) {
            QCOMPARE(p.perc().Mudo[static_cast<size_t>(r - 1)].value(),
                     int16_t(c.drums.mutedRows[static_cast<size_t>(r - 1)] ? 1 : 0));
            for (size_t s = 0; s < 16; ++s)
                QCOMPARE(p.perc().Inst(r)[s].value(),
                         int16_t(cells.celda[static_cast<size_t>(r)][s]));
        }
        showsPitchedLine(p.bass(), c.bass);
        showsPitchedLine(p.chords(), c.chords);
        for (size_t s = 0; s < 16; ++s)
            QCOMPARE(p.chords().Acord[s].text(), c.chords.typeBoxes[s]);

        Mesa& m = p.desk();
        const DeskModel& desk = m.model();
        QVERIFY(desk == session.desk);
        QCOMPARE(m.tempo.HScroll2.value(), int16_t(desk.tempo));
        QCOMPARE(m.swing.Swing.value(), int16_t(desk.swing));
        QCOMPARE(m.swing.Corcheas.value(), int16_t(desk.swingEighths ? 1 : 0));
        for (size_t k = 0; k < 3; ++k) {
            QCOMPARE(m.List1[k].items(), desk.song[k]);
            QCOMPARE(m.TL[k].text(), std::to_string(desk.song[k].size()));
            QCOMPARE(m.Mudo[k].value(), int16_t(desk.mute[k] ? 1 : 0));
            QCOMPARE(m.Solo[k].value(), int16_t(desk.solo[k] ? 1 : 0));
        }
        QCOMPARE(m.Desde.text(), desk.from);
        QCOMPARE(m.Hasta.text(), desk.to);
        QCOMPARE(m.Text1.text(), desk.exportName);
        for (int r = 0; r < Mesa::kRows; ++r)
            for (int col = 0; col < Mesa::kColumns; ++col)
                QCOMPARE(m.knob(r, col).value(),
                         desk.knobs[static_cast<size_t>(r)][static_cast<size_t>(col)]);
    }

    // The Mudo and Solo boxes and the drum rows' mute boxes go with the session, and the
    // lines play as they say once it is open; a session without them clears them.
    void muteAndSoloGoWithTheSession() {
        QTemporaryDir dir;
        const QString with = dir.filePath("con.tamborel");
        const QString without = dir.filePath("sin.tamborel");
        Program a;
        QVERIFY(saveSession(*a.app, str(without)));
        a.desk().Mudo[0].setValue(1);
        a.desk().Solo[2].setValue(1);
        a.perc().Mudo[4].setValue(1);
        QVERIFY(saveSession(*a.app, str(with)));

        Program b;
        QVERIFY(openSession(*b.app, str(with)));
        QCOMPARE(b.desk().Mudo[0].value(), int16_t(1));
        QCOMPARE(b.desk().Solo[2].value(), int16_t(1));
        QCOMPARE(b.perc().Mudo[4].value(), int16_t(1));
        QCOMPARE(b.comun().bass.silenced, true);
        QCOMPARE(b.comun().chords.silenced, true);
        QCOMPARE(b.comun().drums.silenced, false);
        QCOMPARE(b.comun().drums.mutedRows, (std::array<bool, 11>{0, 0, 0, 0, 1}));
        QVERIFY(captureSession(*b.app) == captureSession(*a.app));

        QVERIFY(openSession(*b.app, str(without)));
        for (size_t k = 0; k < 3; ++k) {
            QCOMPARE(b.desk().Mudo[k].value(), int16_t(0));
            QCOMPARE(b.desk().Solo[k].value(), int16_t(0));
            QCOMPARE(b.comun().lines()[k]->silenced, false);
        }
        QCOMPARE(b.comun().drums.mutedRows, (std::array<bool, 11>{}));
    }

    // The format's own tests work on a session built without a program: it is the one this
    // program holds, so the refusals tested there are the ones a musician meets here.
    void theFormatsSampleIsWhatTheProgramHolds() {
        Program p;
        fill(p);
        QVERIFY(captureSession(*p.app) == sampleSession());
        QCOMPARE(p.session(), encodeSession(sampleSession()));
    }

    // A file that is no good session is refused with a message that says what is wrong
    // and where; nothing in the program changes, and what was playing goes on playing.
    void badFilesAreRefused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("said");
        addBadSessionRows(sample());
    }
    void badFilesAreRefused() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, said);
        QTemporaryDir dir;
        QString path = dir.filePath("mala.tamborel");
        write(path, content);

        Program p;
        fill(p);
        // The percussion line plays.
        p.perc().Inicio.click();
        p.out->advance(125);
        const QByteArray before = p.session();
        const size_t sent = p.out->log.size();

        QVERIFY(!openSession(*p.app, str(path)));
        QCOMPARE(p.dialogs.shown.size(), size_t(1));
        QString text = QString::fromStdString(p.dialogs.shown[0].text);
        QVERIFY2(text.startsWith("No se puede abrir la sesion " + path + ":\n"), qPrintable(text));
        QVERIFY2(text.endsWith("\nNo se ha cambiado nada."), qPrintable(text));
        for (const QString& s : said)
            QVERIFY2(text.contains(s), qPrintable(text + "\n  lacks: " + s));

        QCOMPARE(p.out->log.size(), sent);
        QCOMPARE(p.session(), before);
        QVERIFY(!p.perc().Inicio.enabled());
        QCOMPARE(p.out->openState(), int16_t(1));
        p.out->advance(125);
        QVERIFY(p.out->log.size() > sent);
    }

    // A device the system does not have: the first entry is chosen and the musician is
    // told which device was not found; the rest of the session is opened.
    void missingDevice() {
        QTemporaryDir dir;
        QString path = dir.filePath("s.tamborel");
        write(path, sample());
        // Only Puerto A exists here, and the sample asks for Puerto B.
        Program p({"Puerto A"});
        QVERIFY(openSession(*p.app, str(path)));
        QCOMPARE(p.app->devices().Combo2.listIndex(), 0);
        // Exactly one message is allowed, and it names both the device that was wanted and the one
        // used instead.
        QCOMPARE(p.messages(), std::vector<std::string>{
                                   "No se encontro el dispositivo MIDI \"Puerto B\" de la sesion; "
                                   "se usa \"Sintetizador interno (General MIDI)\"."});
        // These show that the missing device did not end the opening: patterns 7 and 12 come from
        // the sample.
        QCOMPARE(p.perc().Patron.text(), std::string("7"));
        QCOMPARE(p.bass().Patron.text(), std::string("12"));
    }

    // The MIDI input goes with the session by its name: listened to again when it is there,
    // told once and none listened to when not; a session that names none leaves the input
    // as it is, and one saved listening to none has no word of it.
    void theMidiInput() {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.tamborel");
        Program p;
        p.inputs.ports = {"teclado", "pads"};
        QVERIFY(!p.session().contains("\"entrada\""));
        choose(p.app->devices().Combo3, "PRUEBA: pads");
        QVERIFY(saveSession(*p.app, str(path)));
        QCOMPARE(QJsonDocument::fromJson(readAll(path)).object()["entrada"].toString(),
                 QString("PRUEBA: pads"));

        Program here;
        here.inputs.ports = {"pads"};
        QVERIFY(openSession(*here.app, str(path)));
        QCOMPARE(here.input->listening(), std::string("PRUEBA: pads"));
        QVERIFY(here.messages().empty());
        write(path, sample());
        QVERIFY(openSession(*here.app, str(path)));
        QCOMPARE(here.input->listening(), std::string("PRUEBA: pads"));

        Program elsewhere;
        elsewhere.inputs.ports = {"teclado"};
        write(path, edited(sample(), "entrada", "PRUEBA: pads"));
        QVERIFY(openSession(*elsewhere.app, str(path)));
        QCOMPARE(elsewhere.input->listening(), std::string("Ninguna"));
        QCOMPARE(elsewhere.messages(),
                 std::vector<std::string>{"No se encontro la entrada MIDI \"PRUEBA: pads\" de "
                                          "la sesion; no se escucha ninguna."});
    }

    // Opening while something plays stops it first, as the Fin of the window that plays
    // would; with nothing playing, no button changes.
    void openingStopsWhatPlays_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("percussion") << "Percusion";
        QTest::newRow("bass") << "Bajo1";
        QTest::newRow("chords") << "Bajo2";
        QTest::newRow("song") << "Mesa";
    }
    void openingStopsWhatPlays() {
        QFETCH(QString, window);
        QTemporaryDir dir;
        QString path = dir.filePath("s.tamborel");
        write(path, sample());
        Program p;
        // Gives pointers to the window's own buttons, so that the same steps can click and read
        // whichever pair the row names.
        auto buttons = [&]() -> std::pair<ButtonControl*, ButtonControl*> {
            if (window == "Percusion") return {&p.perc().Inicio, &p.perc().Fin};
            if (window == "Bajo1") return {&p.bass().Inicio, &p.bass().Fin};
            if (window == "Bajo2") return {&p.chords().Inicio, &p.chords().Fin};
            return {&p.desk().Inicio, &p.desk().Fin};
        };
        auto [inicio, fin] = buttons();
        p.output();
        // The desk needs something in its lists to play a song. The other rows get the same
        // entries, which keeps the steps alike.
        for (auto& list : p.desk().List1)
            list.addItem("1");
        inicio->click();
        p.out->advance(125);
        QVERIFY(!inicio->enabled());
        QCOMPARE(p.out->openState(), int16_t(1));

        QVERIFY(openSession(*p.app, str(path)));
        QCOMPARE(p.out->openState(), int16_t(0));
        QVERIFY(inicio->enabled());
        QVERIFY(!fin->enabled());
        // Counted after the opening, so that events sent while stopping are allowed. Advancing by
        // 1000 after that must add none.
        const size_t after = p.out->log.size();
        p.out->advance(1000);
        QCOMPARE(p.out->log.size(), after);

        // Nothing plays now: opening again touches no button.
        fin->setEnabled(true);
        QVERIFY(openSession(*p.app, str(path)));
        QVERIFY(fin->enabled());
    }

    // Opening while a song is recorded ends the recording as the desk's Fin does: the MIDI
    // file is complete.
    void openingEndsARecording() {
        QTemporaryDir dir;
        QString path = dir.filePath("s.tamborel");
        write(path, sample());
        // The temporary folder is also the program's folder, which is where the recorded MIDI file
        // is looked for below.
        Program p({"Puerto A"}, str(dir.path()));
        Mesa& m = p.desk();
        for (auto& list : m.List1)
            list.addItem("1");
        // The recording takes its name from this box, and the session being opened brings another
        // text for it. The recording therefore has to be finished before the session's values are
        // put in, or the name would change under it.
        m.Text1.setText("grabando");
        m.Option1.setValue(1);
        p.output();
        m.Inicio.click();
        // A few ticks leave the song under way, which the disabled Inicio confirms; a song that
        // had already ended would prove nothing about the opening.
        for (int i = 0; i < 5; ++i)
            p.out->nextTick();
        QVERIFY(!m.Inicio.enabled());

        QVERIFY(openSession(*p.app, str(path)));
        QVERIFY(m.Inicio.enabled());
        QCOMPARE(p.out->openState(), int16_t(0));
        // An empty result means that no fault was found in the file's chunks.
        QCOMPARE(readback::chunkFault(dir.filePath("grabando.mid")), QString());
        QCOMPARE(m.Text1.text(), std::string("mi cancion"));
    }

    // Saving over a file replaces it whole and leaves nothing else in its folder; a save
    // that fails part-way (the disk full) leaves the old file as it was.
    void savingReplacesTheOldFileOnlyWhenComplete() {
        QTemporaryDir dir;
        QString path = dir.filePath("s.tamborel");
        write(path, "lo que habia antes");
        Program p;
        fill(p);
        QVERIFY(saveSession(*p.app, str(path)));
        // The program has not changed since the save, so encoding it again gives the expected
        // bytes.
        QCOMPARE(readAll(path), p.session());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"s.tamborel"});

        write(path, "lo que habia antes");
        // Writing past 4 KiB fails as on a full disk.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // By default SIGXFSZ ends the process when a write passes the limit. With the signal
        // ignored, the write fails with an error instead, and the program can report it.
        auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered. An ordinary process may raise it again up to the hard
        // limit, but could not raise a lowered hard limit. The filled session is larger than 4096
        // bytes, so the save fails after it has begun.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        bool saved = saveSession(*p.app, str(path));
        // The limit and the handler apply to the whole process and a failed check returns at once,
        // so both are restored before anything is checked.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, handler);
        QVERIFY(!saved);
        QCOMPARE(readAll(path), QByteArray("lo que habia antes"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"s.tamborel"});
        // One dialog in all: the successful save before it was silent.
        QCOMPARE(p.dialogs.shown.size(), size_t(1));
        QVERIFY(
            p.dialogs.shown[0].text.starts_with("No se pudo guardar la sesion en " + str(path)));
        QVERIFY(p.dialogs.shown[0].text.ends_with("Si el archivo ya existia, sigue como estaba."));
        // The reason in Spanish.
        QVERIFY2(p.dialogs.shown[0].text.find(
                     ":\nel archivo es demasiado grande para ese disco.") != std::string::npos,
                 p.dialogs.shown[0].text.c_str());

        // A folder that does not exist.
        QVERIFY(!saveSession(*p.app, str(dir.filePath("no/existe.tamborel"))));
        QCOMPARE(p.dialogs.shown.size(), size_t(2));
        QVERIFY2(p.dialogs.shown[1].text.find(":\nla carpeta no existe.") != std::string::npos,
                 p.dialogs.shown[1].text.c_str());
    }

    // The example session shipped beside the program opens as it is, and saving it again
    // gives the same file.
    void theExampleOpens() {
        // The environment variable has to name the test data folder; the example is found two
        // levels above it, in data.
        QString example = QDir::cleanPath(qEnvironmentVariable("TAMBOREL_TEST_DATA") +
                                          "/../../data/ejemplo.tamborel");
        QTemporaryDir dir;
        QString again = dir.filePath("otra.tamborel");
        Program p;
        QVERIFY(openSession(*p.app, str(example)));
        QCOMPARE(p.messages(), std::vector<std::string>{});
        QCOMPARE(p.bass().Combo2.text(), std::string("33 Electric Bass (finger)"));
        QCOMPARE(p.desk().List1[2].items(), (std::vector<std::string>{"1", "1", "1", "2"}));
        QVERIFY(saveSession(*p.app, str(again)));
        // The example has to be in exactly the form the writer gives, key order and spacing
        // included. Changing its layout by hand breaks this test even if the content stays the
        // same.
        QCOMPARE(readAll(again), readAll(example));
    }

    // What the program holds but a session could not hold again is not saved.
    void savingRefusesWhatCouldNotBeOpened() {
        QTemporaryDir dir;
        QString path = dir.filePath("s.tamborel");
        Program p;
        // More rows than a song list takes, put into the list past the desk's own checks.
        for (int r = 0; r <= kMaxSongRows; ++r)
            p.desk().List1[1].addItem("1");
        QVERIFY(!saveSession(*p.app, str(path)));
        // The refusal has to come before a file is created, not leave an empty or partial one.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(p.dialogs.shown.size(), size_t(1));
        QVERIFY(p.dialogs.shown[0].text.find("32769 filas") != std::string::npos);
        QVERIFY(p.dialogs.shown[0].text.find("mesa.cancion.acordes") != std::string::npos);
    }

    // A box holds no longer text than a session keeps, so whatever was typed saves.
    void aBoxHoldsWhatASessionKeeps_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kept");  // UTF-16 code units
        QTest::newRow("Hasta, 3 and 1500 blanks") << "Hasta"
                                                  << "3" + QString(1500, ' ') << 1024;
        // The limit counts UTF-16 units, not bytes: 1500 accented letters take 3000 bytes in UTF-8
        // but 1500 units, and 1024 of them are kept. For the clefs, 1024 units are 512 whole
        // characters.
        QTest::newRow("program, 3000 letters") << "program" << QString(3000, 'x') << 1024;
        QTest::newRow("export name, 1500 accented")
            << "export" << QString(1500, QChar(0xF1)) << 1024;
        // A character beyond the basic plane takes two units and is never cut in half.
        QTest::newRow("chord type, 600 clefs")
            << "chord" << QString::fromUcs4(std::u32string(600, U'\U0001D11E').c_str()) << 1024;
        // One digit and 1022 blanks make 1023 units, one below the limit, so nothing may be cut.
        QTest::newRow("Desde, one blank short") << "Desde"
                                                << "1" + QString(1022, ' ') << 1023;
    }
    void aBoxHoldsWhatASessionKeeps() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(int, kept);
        QTemporaryDir dir;
        QString path = dir.filePath("s.tamborel");
        Program p;
        // Takes the program as a parameter because the same box is read twice: after typing, and
        // in the second program after opening.
        auto held = [&](Program& q) -> std::string {
            if (box == "Hasta") return q.desk().Hasta.text();
            if (box == "Desde") return q.desk().Desde.text();
            if (box == "export") return q.desk().Text1.text();
            if (box == "chord") return q.chords().Acord[3].text();
            return q.bass().Combo2.text();
        };
        const std::string t = text.toStdString();
        if (box == "Hasta") p.desk().Hasta.setText(t);
        if (box == "Desde") p.desk().Desde.setText(t);
        if (box == "export") p.desk().Text1.setText(t);
        if (box == "chord") p.chords().Acord[3].setText(t);
        if (box == "program") p.bass().Combo2.setText(t);
        // Converted back to QString so that size counts UTF-16 units; the size of the std::string
        // would count UTF-8 bytes.
        const QString h = QString::fromStdString(held(p));
        QCOMPARE(int(h.size()), kept);
        // What remains has to be the beginning of the typed text, so a cut is allowed only at the
        // end.
        QVERIFY(text.startsWith(h));
        QVERIFY(saveSession(*p.app, str(path)));
        Program again;
        QVERIFY(openSession(*again.app, str(path)));
        QCOMPARE(again.messages(), std::vector<std::string>{});
        QCOMPARE(QString::fromStdString(held(again)), h);
    }

    // Only a regular file can be a session: a named pipe would keep the program waiting
    // for ever, and a device or a folder holds none.
    void onlyARegularFileOpens_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("device") << "device";
    }
    void onlyARegularFileOpens() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath("s.tamborel");
        // Nobody writes to this pipe, so opening it for reading in the usual way would block. The
        // kind of file has to be found out without waiting.
        if (kind == "fifo") QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == "folder") QVERIFY(QDir(dir.path()).mkdir("s.tamborel"));
        // The device already exists outside the temporary folder, so only the path changes.
        if (kind == "device") path = "/dev/null";
        Program p;
        // A marker that differs from an untouched program, read again at the end to show that the
        // refusal left the desk alone.
        p.desk().Hasta.setText("7");
        QVERIFY(!openSession(*p.app, str(path)));
        QCOMPARE(p.dialogs.shown.size(), size_t(1));
        const std::string& m = p.dialogs.shown[0].text;
        QVERIFY2(m.find(str(path)) != std::string::npos, m.c_str());
        QVERIFY2(m.find("archivo comun") != std::string::npos, m.c_str());
        QCOMPARE(p.desk().Hasta.text(), std::string("7"));
    }
};

// The main function made here starts a QCoreApplication without a graphical interface, so the
// tests need no display. The class is declared in a .cpp file with Q_OBJECT, so its moc code is
// included after it.
QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
