#include <QTest>
#include <string>
#include <vector>

#include "fixture.h"
#include "model/numbers.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/tempo.h"

using namespace tamborel;

// The tempo text of every playing window holds only what its bar gives: a whole tempo from
// 1 to 250 moves the bar; anything else is refused with one message that names the window
// and the box, and the window goes on at the tempo it had.
class TestTempoBoxes : public QObject {
    Q_OBJECT

    struct Window {
        std::string caption;
        TempoControls& tempo;
    };
    static std::vector<Window> windows(App& app) {
        return {{app.mesa().form.caption(), app.mesa().tempo},
                {app.bajo1().form.caption(), app.bajo1().tempo},
                {app.bajo2().form.caption(), app.bajo2().tempo},
                {app.percusion().form.caption(), app.percusion().tempo}};
    }

  private slots:
    void tempoText_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("bar");  // 0: refused, the bar stays at 100
        QTest::newRow("a tempo the bar gives") << "133" << 133;
        QTest::newRow("the lowest") << "1" << 1;
        QTest::newRow("the highest") << "250" << 250;
        QTest::newRow("far above") << "9999" << 0;
        QTest::newRow("just above") << "251" << 0;
        QTest::newRow("a tiny fraction") << "0.01" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("a fraction in range") << "118.5" << 0;
        QTest::newRow("no number") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void tempoText() {
        QFETCH(QString, given);
        QFETCH(int, bar);
        Fixture f;
        for (const Window& w : windows(*f.app)) {
            w.tempo.HScroll2.setValue(100);
            f.dialogs.shown.clear();
            w.tempo.Text3.setText(given.toStdString());
            const int expected = bar == 0 ? 100 : bar;
            QCOMPARE(int(w.tempo.HScroll2.value()), expected);
            QCOMPARE(w.tempo.Text3.text(), num::format(expected));
            QCOMPARE(w.tempo.Text2.text(), num::fifthOfStep(num::format(expected)));
            QCOMPARE(w.tempo.tempo().bpm(), expected);
            if (bar != 0) {
                QVERIFY(f.dialogs.shown.empty());
                continue;
            }
            QCOMPARE(f.dialogs.shown.size(), size_t(1));
            const std::string& text = f.dialogs.shown[0].text;
            QVERIFY2(text.find(w.caption) == 0 &&
                         text.find("casilla del tempo") != std::string::npos &&
                         text.find("\"" + given.toStdString() + "\"") != std::string::npos,
                     text.c_str());
        }
    }
};

QTEST_MAIN(TestTempoBoxes)
#include "test_tempo_boxes.moc"
