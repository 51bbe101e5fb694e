// "Pasos:" and "Tresillo" on the line windows: they show the pattern shown and change it, one
// undo step each, and the lamps follow the length and the triplets as the line plays.
#include <QTest>
#include <vector>

#include "fixture.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"

using namespace tamborel;

namespace {

enum class Win { Perc, Bajo, Acordes };

struct Lines : Fixture {
    Lines() { app->mdi().Load(); }
    LengthControls& largo(Win w) {
        if (w == Win::Perc) return app->percusion().largo;
        if (w == Win::Bajo) return app->bajo1().largo;
        return app->bajo2().largo;
    }
    std::array<ShapeControl, 16>& lamps(Win w) {
        if (w == Win::Perc) return app->percusion().Shape1;
        if (w == Win::Bajo) return app->bajo1().Shape1;
        return app->bajo2().Shape1;
    }
    WindowState& form(Win w) {
        if (w == Win::Perc) return app->percusion().form;
        if (w == Win::Bajo) return app->bajo1().form;
        return app->bajo2().form;
    }
    void pick(Win w, int index) {
        if (w == Win::Perc) app->percusion().Command1[size_t(index)].click();
        if (w == Win::Bajo) app->bajo1().Command1[size_t(index)].click();
        if (w == Win::Acordes) app->bajo2().Command1[size_t(index)].click();
    }
    ButtonControl& inicio(Win w) {
        if (w == Win::Perc) return app->percusion().Inicio;
        if (w == Win::Bajo) return app->bajo1().Inicio;
        return app->bajo2().Inicio;
    }
    // Pasos and Tresillo of pattern n in the window's bank.
    std::pair<int, bool> held(Win w, int n) {
        const auto i = size_t(n);
        if (w == Win::Perc) return {comun().drums.bank[i].Pasos, comun().drums.bank[i].Tresillo};
        if (w == Win::Bajo) return {comun().bass.bank[i].Pasos, comun().bass.bank[i].Tresillo};
        return {comun().chords.bank[i].Pasos, comun().chords.bank[i].Tresillo};
    }
    size_t depth(Win w) {
        if (w == Win::Perc) return app->percusion().edits.history().depth();
        if (w == Win::Bajo) return app->bajo1().edits.history().depth();
        return app->bajo2().edits.history().depth();
    }
    // The lamps lit, and how many are enabled (those of the steps the pattern plays).
    std::vector<int> lit(Win w) {
        std::vector<int> on;
        for (size_t i = 0; i < 16; ++i)
            if (lamps(w)[i].fillColor() == ShapeControl::kRed) on.push_back(int(i));
        return on;
    }
    int enabled(Win w) {
        int n = 0;
        for (const auto& l : lamps(w))
            n += l.enabled() ? 1 : 0;
        return n;
    }
};

void windows() {
    QTest::addColumn<int>("window");
    QTest::newRow("percusion") << int(Win::Perc);
    QTest::newRow("bajo") << int(Win::Bajo);
    QTest::newRow("acordes") << int(Win::Acordes);
}

}  // namespace

class TestPatternLength : public QObject {
    Q_OBJECT
  private slots:
    void theBoxesAreThePatternShown_data() { windows(); }
    void theBoxesAreThePatternShown() {
        QFETCH(int, window);
        const auto w = static_cast<Win>(window);
        Lines f;
        f.form(w).Activate();
        LengthControls& l = f.largo(w);
        QCOMPARE(l.Pasos.text(), std::string("16"));
        QCOMPARE(l.steps(), 16);
        QCOMPARE(f.enabled(w), 16);
        const size_t depth = f.depth(w);
        l.Pasos.setListIndex(6);
        l.Tresillo.setValue(1);
        QCOMPARE(f.held(w, 1), std::make_pair(7, true));
        QCOMPARE(f.depth(w), depth + 2);
        // The lamps of steps 7 to 15 are past the length.
        QCOMPARE(f.enabled(w), 7);
        QVERIFY(f.lamps(w)[6].enabled() && !f.lamps(w)[7].enabled());

        // Another pattern shows its own, and the first comes back as it was left.
        f.pick(w, 2);
        QCOMPARE(l.steps(), 16);
        QVERIFY(!l.triplet());
        QCOMPARE(f.enabled(w), 16);
        QCOMPARE(f.held(w, 1), std::make_pair(7, true));
        QCOMPARE(f.held(w, 3), std::make_pair(16, false));
        QCOMPARE(f.depth(w), depth + 2);
        f.pick(w, 0);
        QCOMPARE(l.steps(), 7);
        QVERIFY(l.triplet());

        // Each is one step of undo, which shows the pattern it changed.
        f.pick(w, 2);
        f.app->mdi().Deshacer.click();
        QCOMPARE(f.held(w, 1), std::make_pair(7, false));
        QCOMPARE(l.steps(), 7);
        QVERIFY(!l.triplet());
        f.app->mdi().Deshacer.click();
        QCOMPARE(f.held(w, 1), std::make_pair(16, false));
        QCOMPARE(l.steps(), 16);
        QCOMPARE(f.enabled(w), 16);
        f.app->mdi().Rehacer.click();
        QCOMPARE(f.held(w, 1), std::make_pair(7, false));
        QCOMPARE(f.enabled(w), 7);
    }

    // Playing alone, one lamp is lit, that of the first step the clock step plays: a pattern
    // of n steps goes back to lamp 0 after lamp n - 1; a triplet pattern plays three steps in
    // two clock steps, so clock step c begins with step ceil(3c / 2) of the pattern.
    void theLampsFollowThePattern_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("triplet");
        QTest::newRow("percusion, 5 pasos") << int(Win::Perc) << 5 << false;
        QTest::newRow("bajo, 12 pasos en tresillo") << int(Win::Bajo) << 12 << true;
        QTest::newRow("acordes, 7 pasos") << int(Win::Acordes) << 7 << false;
        QTest::newRow("acordes, 16 pasos en tresillo") << int(Win::Acordes) << 16 << true;
        QTest::newRow("percusion, 1 paso") << int(Win::Perc) << 1 << false;
    }
    void theLampsFollowThePattern() {
        QFETCH(int, window);
        QFETCH(int, steps);
        QFETCH(bool, triplet);
        const auto w = static_cast<Win>(window);
        Lines f;
        f.largo(w).Pasos.setListIndex(steps - 1);
        f.largo(w).Tresillo.setValue(triplet ? 1 : 0);
        f.output();
        f.inicio(w).click();
        for (int c = 0; c < 40; ++c) {
            if (c > 0) QVERIFY(f.out->nextTick());
            const int first = triplet ? (3 * c + 1) / 2 : c;
            QCOMPARE(f.lit(w), std::vector<int>{first % steps});
        }
    }
};

QTEST_GUILESS_MAIN(TestPatternLength)
#include "test_pattern_length.moc"
