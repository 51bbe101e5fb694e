#include <QTest>
#include <functional>

#include "model/generators.h"
#include "testing/test_services.h"

using namespace tamborel;

Q_DECLARE_METATYPE(std::function<QString(Random&)>)

// The generators as rules over a pattern. The line windows' tests show what each draws; a
// window shows only the rows of a pattern its gesture or button sets (the chord types only
// for the one generator that draws them, a drum row alone), so here each rule is checked to
// leave every other part of the pattern it is given as it was.
class TestGenerators : public QObject {
    Q_OBJECT
  private slots:
    void changesOnlyWhatItDraws_data() {
        using Rule = std::function<QString(Random&)>;
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<QString>("changed");
        // A chord pattern with something in every part, and the names of the parts a rule
        // changed in it.
        auto chords = [](void (*f)(Patron_bajo2&, Random&)) -> Rule {
            return [f](Random& r) {
                Patron_bajo2 p;
                p.Programa = 7;
                p.Octava = 3;
                p.Nota.fill(5);
                p.Acorde.fill(9);
                p.Mudo.fill(1);
                p.Acento.fill(1);
                const Patron_bajo2 before = p;
                f(p, r);
                QStringList parts;
                if (p.Programa != before.Programa) parts << "Programa";
                if (p.Octava != before.Octava) parts << "Octava";
                if (p.Nota != before.Nota) parts << "Nota";
                if (p.Acorde != before.Acorde) parts << "Acorde";
                if (p.Mudo != before.Mudo) parts << "Mudo";
                if (p.Acento != before.Acento) parts << "Acento";
                return parts.join(' ');
            };
        };
        QTest::newRow("R") << chords(music::randomSteps) << "Nota Mudo Acento";
        QTest::newRow("R beside Inicio")
            << chords(music::randomChords) << "Nota Acorde Mudo Acento";
        QTest::newRow("<") << chords([](Patron_bajo2& p, Random&) { music::shiftDown(p); })
                           << "Nota";
        QTest::newRow("CM") << chords([](Patron_bajo2& p, Random& r) {
            music::arpeggio(p, music::kChordMajorTriad, r);
        }) << "Nota Mudo";
        QTest::newRow("Natural m") << chords([](Patron_bajo2& p, Random& r) {
            music::scale(p, music::kChordNaturalMinor, r);
        }) << "Nota Mudo Acento";
        QTest::newRow("mutes") << chords(music::randomMutes) << "Mudo";
        QTest::newRow("accents") << chords(music::randomAccents) << "Acento";
        // A drum grid full of cells, and the rows a double click on row 4 changed.
        QTest::newRow("drum row") << Rule([](Random& r) {
            PatronPerc p;
            for (auto& row : p.celda)
                row.fill(1);
            const PatronPerc before = p;
            music::randomDrumRow(p, 4, r);
            QStringList rows;
            for (size_t k = 0; k < p.celda.size(); ++k)
                if (p.celda[k] != before.celda[k]) rows << QString::number(k);
            return rows.join(' ');
        }) << "4";
    }
    void changesOnlyWhatItDraws() {
        using Rule = std::function<QString(Random&)>;
        QFETCH(Rule, rule);
        QFETCH(QString, changed);
        SequenceRandom random({0.0});  // every draw is 0: a cell goes off, a pitch to C
        QCOMPARE(rule(random), changed);
    }
};

QTEST_GUILESS_MAIN(TestGenerators)
#include "test_generators.moc"
