// The mixer's table and what is built from it: each row's knobs take their names, positions
// and ranges from their entry, send what it says on their line's channel, are drawn and heard
// as it words them, and are kept in a session under the row's key; a file without the key
// opens with the row where the program starts it. The cases come from the table, so a row
// added is checked with no case added.
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <set>
#include <string>

#include "fixture.h"
#include "model/mixer.h"
#include "ui/desk/mesa.h"
#include "ui/desk/mesa_widget.h"
#include "ui/knob_widget.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/windows/session.h"

using namespace tamborel;

namespace {
using Ccs = std::vector<MidiMessage>;

const mixer::Row& rowAt(int r) {
    return mixer::kMixerRows.at(static_cast<size_t>(r));
}

// A position of the row other than its starting one.
int16_t turnedPosition(const mixer::Row& row) {
    return static_cast<int16_t>(row.initial == row.highest ? row.lowest : row.highest);
}

// One case for every knob of the table: "volumen de Perc".
void knobCases() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    for (int r = 0; r < mixer::kRows; ++r)
        for (int c = 0; c < mixer::kColumns; ++c)
            QTest::newRow((std::string(rowAt(r).spoken) + " de " +
                           mixer::kColumnLabels[static_cast<size_t>(c)])
                              .c_str())
                << r << c;
}

QByteArray example() {
    QFile f(QDir::cleanPath(qEnvironmentVariable("TAMBOREL_TEST_DATA") +
                            "/../../data/ejemplo.tamborel"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The example session with its "perillas" changed by `edit`.
template <class Edit>
QByteArray withKnobs(Edit edit) {
    QJsonObject root = QJsonDocument::fromJson(example()).object();
    QJsonObject desk = root["mesa"].toObject();
    QJsonObject knobs = desk["perillas"].toObject();
    edit(knobs);
    desk["perillas"] = knobs;
    root["mesa"] = desk;
    return QJsonDocument(root).toJson();
}
}  // namespace

class TestMixerTable : public QObject {
    Q_OBJECT
  private slots:
    // What a new row could get wrong in the table itself: a knob's name or a session key
    // used twice, a starting position outside the range, or a number a control change
    // cannot carry in its seven bits.
    void theTableHoldsTogether() {
        std::set<std::string> names, keys;
        auto sevenBits = [](double v) { return v >= 0 && v <= 127; };
        for (const mixer::Row& row : mixer::kMixerRows) {
            QVERIFY2(keys.insert(row.sessionKey).second, row.sessionKey);
            for (const char* name : row.objectNames)
                QVERIFY2(names.insert(name).second, name);
            QVERIFY(row.lowest < row.highest);
            QVERIFY(sevenBits(row.lowest) && sevenBits(row.highest));
            QVERIFY(row.initial >= row.lowest && row.initial <= row.highest);
            const mixer::Send& s = row.send;
            QVERIFY(s.controller <= 127);
            if (s.controller < 0)
                QVERIFY(sevenBits(s.parameterCoarse) && sevenBits(s.parameterFine) &&
                        sevenBits(s.dataEntry));
            QVERIFY(*row.label && *row.spoken);
        }
    }

    void aKnobStartsTurnsAndSendsAsItsRowSays_data() { knobCases(); }
    void aKnobStartsTurnsAndSendsAsItsRowSays() {
        QFETCH(int, row);
        QFETCH(int, column);
        const mixer::Row& entry = rowAt(row);
        Fixture f;
        f.app->bajo1().Combo3.setText("3");
        f.app->bajo2().Combo3.setText("5");
        RecordingOutput& out = f.output();
        out.clearLog();
        KnobControl& k = f.app->mesa().knob(row, column);
        QCOMPARE(k.name(), std::string(entry.objectNames[static_cast<size_t>(column)]));
        QCOMPARE(k.value(), entry.initial);
        // Beyond the range a position is refused and nothing goes out.
        QVERIFY_THROWS_EXCEPTION(std::exception, k.setValue(entry.highest + 1));
        QVERIFY_THROWS_EXCEPTION(std::exception, k.setValue(entry.lowest - 1));
        QCOMPARE(out.messages().size(), size_t(0));

        const int16_t v = turnedPosition(entry);
        k.setValue(v);
        const int channel = column == mixer::kBajo1 ? 3 : column == mixer::kAcord ? 5 : 10;
        const auto cc = static_cast<int16_t>(midi::kControlChange + channel - 1);
        const mixer::Send& s = entry.send;
        Ccs expected = s.controller >= 0 ? Ccs{{cc, s.controller, v}}
                                         : Ccs{{cc, 99, s.parameterCoarse},
                                               {cc, 98, s.parameterFine},
                                               {cc, 6, s.dataEntry},
                                               {cc, 38, v}};
        Ccs sent;
        for (const auto& e : out.messages()) {
            QCOMPARE(e.action, action::kSendNow);
            sent.push_back(e.message);
        }
        QCOMPARE(sent, expected);
    }

    // The window's knob of each entry: its name, what a person hears, the label under it,
    // and the range a screen reader may set it in.
    void theWindowDrawsEachRow_data() { knobCases(); }
    void theWindowDrawsEachRow() {
        QFETCH(int, row);
        QFETCH(int, column);
        const mixer::Row& entry = rowAt(row);
        Fixture f;
        ui::MesaWidget w(f.app->mesa());
        auto* k = w.findChild<ui::KnobWidget*>(entry.objectNames[static_cast<size_t>(column)]);
        QVERIFY(k);
        QCOMPARE(k->accessibleName(), QString(entry.spoken) + " de " +
                                          mixer::kColumnLabels[static_cast<size_t>(column)]);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(k);
        QVERIFY(a && a->valueInterface());
        QCOMPARE(a->valueInterface()->minimumValue().toDouble(), entry.lowest);
        QCOMPARE(a->valueInterface()->maximumValue().toDouble(), entry.highest);
        QCOMPARE(a->valueInterface()->currentValue().toDouble(), entry.initial);
        // The label in the cell under the knob.
        auto* grid = qobject_cast<QGridLayout*>(k->parentWidget()->layout());
        QVERIFY(grid);
        int at = 0, across = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(k), &at, &across, &rowSpan, &columnSpan);
        QLayoutItem* below = grid->itemAtPosition(at + 1, across);
        auto* label = below ? qobject_cast<QLabel*>(below->widget()) : nullptr;
        QVERIFY(label);
        QCOMPARE(label->text(), QString(entry.label));
    }

    // A knob of another range than 0 to 127: the keys, the screen reader and the dial keep
    // within it.
    void aKnobWidgetKeepsWithinItsControlsRange() {
        KnobControl c("Rango");
        c.setRange(10, 20);
        c.setValue(15);
        ui::KnobWidget w(c, "rango");
        QTest::keyClick(&w, Qt::Key_End);
        QCOMPARE(c.value(), 20.0);
        QTest::keyClick(&w, Qt::Key_PageUp);
        QCOMPARE(c.value(), 20.0);
        QTest::keyClick(&w, Qt::Key_Home);
        QCOMPARE(c.value(), 10.0);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&w);
        QVERIFY(a && a->valueInterface());
        QCOMPARE(a->valueInterface()->minimumValue().toInt(), 10);
        QCOMPARE(a->valueInterface()->maximumValue().toInt(), 20);
        a->valueInterface()->setCurrentValue(500);
        QCOMPARE(c.value(), 20.0);
        QVERIFY_THROWS_EXCEPTION(std::exception, c.setValue(9));
    }

    // Each row's positions go into the file under its key and come back as they were; a
    // file without the key (written before the row existed) opens with the row's knobs at
    // their starting position and the other rows as the file has them.
    void aSessionKeepsEachRowUnderItsKey_data() {
        QTest::addColumn<int>("row");
        for (int r = 0; r < mixer::kRows; ++r)
            QTest::newRow(rowAt(r).sessionKey) << r;
    }
    void aSessionKeepsEachRowUnderItsKey() {
        QFETCH(int, row);
        const mixer::Row& entry = rowAt(row);
        const auto r = static_cast<size_t>(row);
        const QByteArray bytes = example();
        QVERIFY(!bytes.isEmpty());
        const SessionData original = decodeSession(bytes);

        SessionData d = original;
        for (size_t c = 0; c < mixer::kColumns; ++c)
            d.desk.knobs[r][c] = entry.lowest + static_cast<double>(c) + 1;
        const QByteArray saved = encodeSession(d);
        QCOMPARE(decodeSession(saved), d);
        const QJsonArray written = QJsonDocument::fromJson(saved)
                                       .object()["mesa"]
                                       .toObject()["perillas"]
                                       .toObject()[entry.sessionKey]
                                       .toArray();
        QCOMPARE(written, (QJsonArray{entry.lowest + 1, entry.lowest + 2, entry.lowest + 3}));

        const SessionData older =
            decodeSession(withKnobs([&](QJsonObject& k) { k.remove(entry.sessionKey); }));
        SessionData expected = original;
        expected.desk.knobs[r].fill(entry.initial);
        QCOMPARE(older, expected);
        // Saved again, a row the program was first made with is written as always; a row
        // added later and left alone is not, so that the file stays as it was.
        const QJsonObject again = QJsonDocument::fromJson(encodeSession(older))
                                      .object()["mesa"]
                                      .toObject()["perillas"]
                                      .toObject();
        QCOMPARE(again.contains(entry.sessionKey), entry.saved == mixer::Saved::kAlways);

        // Past the row's range the file is refused, at the knob's place.
        const QByteArray beyond = withKnobs([&](QJsonObject& k) {
            k[entry.sessionKey] = QJsonArray{entry.initial, entry.highest + 1, entry.initial};
        });
        try {
            decodeSession(beyond);
            QFAIL("a position past the range was taken");
        } catch (const SessionError& e) {
            QCOMPARE(e.where, "mesa.perillas." + std::string(entry.sessionKey) + "[1] (columna " +
                                  mixer::kColumnLabels[1] + ")");
            QVERIFY2(e.what.find("fuera del intervalo") != std::string::npos, e.what.c_str());
        }
    }

    // A key that names no row is still no session.
    void anUnknownRowIsRefused() {
        const QByteArray bytes = withKnobs([](QJsonObject& k) {
            k["no_es_fila"] = QJsonArray{0, 0, 0};
        });
        try {
            decodeSession(bytes);
            QFAIL("an unknown row was taken");
        } catch (const SessionError& e) {
            QCOMPARE(e.where, std::string("mesa.perillas.no_es_fila"));
        }
    }
};

QTEST_MAIN(TestMixerTable)
#include "test_mixer_table.moc"
