#include <QCoreApplication>
#include <QStringList>
#include <QTest>

#include "live_fixture.h"
#include "testing/fake_ports.h"

using namespace tamborel;

namespace {

// The program's device window over an output whose registry holds two fake port systems,
// "UNO" and "DOS", and the built-in synthesizer offline.
struct TwoSystems {
    FakePorts uno, dos;
    std::unique_ptr<LiveFixture> f;

    void build() {
        DeviceOutputOptions options;
        options.offlineSynth = true;
        OutputRegistry outputs;
        outputs.add("UNO", uno.make()).add("DOS", dos.make());
        f = std::make_unique<LiveFixture>(options, ".", outputs);
        f->step = [this](int k) {
            f->comun().Toca_nota(static_cast<int16_t>(36 + k % 8), 100, 10, 60);
        };
    }

    // The entries of the device window after the built-in synthesizer.
    QStringList listed() {
        QStringList names;
        auto& list = f->devices().Combo2;
        for (int i = 1; i < list.count(); ++i)
            names << QString::fromStdString(list.item(i));
        return names;
    }

    // Starts the stand-in line on the entry named and plays `steps` steps on the clock of
    // the port that opened.
    FakePort* play(FakePorts& system, const std::string& port, const std::string& entry,
                   int steps) {
        f->pick(f->entry(entry));
        f->inicio();
        auto it = system.held.find(port);
        if (it == system.held.end()) return nullptr;
        for (int i = 0; i < steps; ++i) {
            it->second->advance(125);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        return it->second;
    }
};

QStringList names(const char* system, const QStringList& ports) {
    QStringList out;
    for (const auto& p : ports)
        out << QString(system) + ": " + p;
    return out;
}

}  // namespace

class TestOutputRegistry : public QObject {
    Q_OBJECT
  private slots:
    // The ports of every system in the registry's order, then the virtual outputs of those
    // that have one; a system not there offers nothing.
    void listsEverySystemsPortsThenTheVirtualOutputs_data() {
        QTest::addColumn<QStringList>("uno");
        QTest::addColumn<bool>("unoVirtual");
        QTest::addColumn<QStringList>("dos");
        QTest::addColumn<bool>("dosVirtual");
        QTest::addColumn<QStringList>("listed");
        const QStringList v{"Tamborel (virtual)"};
        QTest::newRow("both there")
            << QStringList{"a", "b"} << true << QStringList{"c"} << true
            << names("UNO", {"a", "b"}) + names("DOS", {"c"}) + names("UNO", v) + names("DOS", v);
        QTest::newRow("the first not there") << QStringList{} << false << QStringList{"c"} << true
                                             << names("DOS", {"c"}) + names("DOS", v);
        QTest::newRow("the first with no port but its virtual output")
            << QStringList{} << true << QStringList{"c", "d"} << true
            << names("DOS", {"c", "d"}) + names("UNO", v) + names("DOS", v);
        QTest::newRow("neither there")
            << QStringList{} << false << QStringList{} << false << QStringList{};
    }
    void listsEverySystemsPortsThenTheVirtualOutputs() {
        QFETCH(QStringList, uno);
        QFETCH(bool, unoVirtual);
        QFETCH(QStringList, dos);
        QFETCH(bool, dosVirtual);
        QFETCH(QStringList, listed);
        TwoSystems t;
        for (const auto& p : uno)
            t.uno.ports.push_back(p.toStdString());
        for (const auto& p : dos)
            t.dos.ports.push_back(p.toStdString());
        t.uno.virtualOutput = unoVirtual;
        t.dos.virtualOutput = dosVirtual;
        t.build();
        QCOMPARE(t.f->devices().Combo2.item(0), std::string(DeviceOutput::kBuiltInName));
        QCOMPARE(t.listed(), listed);
        // Listing opens nothing.
        QVERIFY(t.uno.opened.empty() && t.dos.opened.empty());
    }

    // Every entry plays through the port it names, and through no other.
    void eachEntryPlaysThroughItsPort() {
        TwoSystems t;
        t.uno.ports = {"a", "b"};
        t.dos.ports = {"c"};
        t.build();
        struct Case {
            FakePorts& system;
            std::string port, entry;
        };
        const std::vector<Case> cases{{t.uno, "a", "UNO: a"},
                                      {t.uno, "b", "UNO: b"},
                                      {t.dos, "c", "DOS: c"},
                                      {t.uno, "", "UNO: Tamborel (virtual)"},
                                      {t.dos, "", "DOS: Tamborel (virtual)"}};
        for (const auto& c : cases) {
            std::map<const FakePort*, int> before;
            for (auto* s : {&t.uno, &t.dos})
                for (const auto& [name, port] : s->held)
                    before[port] = port->noteOns();
            FakePort* port = t.play(c.system, c.port, c.entry, 3);
            QVERIFY2(port, c.entry.c_str());
            t.f->fin();
            QVERIFY2(port->noteOns() - before[port] >= 3, c.entry.c_str());
            for (auto* s : {&t.uno, &t.dos})
                for (const auto& [name, other] : s->held)
                    if (other != port) QCOMPARE(other->noteOns(), before[other]);
        }
        QVERIFY(t.f->dialogs.shown.empty());
    }

    // A port lost while it plays: one message, play stops, the system lets it go, and the
    // next start opens the port anew and plays through it.
    void aLostPortIsOpenedAnewAtTheNextStart() {
        TwoSystems t;
        t.uno.ports = {"a"};
        t.build();
        FakePort* first = t.play(t.uno, "a", "UNO: a", 2);
        QVERIFY(first);
        first->lose("El puerto se ha ido");
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(t.f->dialogs.shown.size(), size_t(1));
        QCOMPARE(t.f->dialogs.shown[0].text, std::string("El puerto se ha ido"));
        QCOMPARE(t.f->output().openState(), int16_t(0));
        QVERIFY(!t.uno.held.count("a"));

        t.f->fin();
        FakePort* again = t.play(t.uno, "a", "UNO: a", 3);
        QVERIFY(again);
        t.f->fin();
        QCOMPARE(t.uno.opened, (std::vector<std::string>{"a", "a"}));
        QVERIFY(again->noteOns() >= 3);
        QCOMPARE(t.f->dialogs.shown.size(), size_t(1));
    }

    // The window that played through a lost port shows itself stopped, as its Fin leaves
    // it, and its Inicio plays again through the port opened anew.
    void aWindowThatPlayedThroughALostPortShowsItselfStopped_data() {
        QTest::addColumn<int>("line");
        QTest::newRow("bass line") << int(LiveFixture::Line::Bass);
        QTest::newRow("desk's song") << int(LiveFixture::Line::Song);
    }
    void aWindowThatPlayedThroughALostPortShowsItselfStopped() {
        QFETCH(int, line);
        TwoSystems t;
        t.uno.ports = {"a"};
        t.build();
        LiveFixture& f = *t.f;
        f.melodicLines();
        f.pick(f.entry("UNO: a"));
        auto [inicio, fin] = f.buttons(LiveFixture::Line(line));
        auto steps = [&](int n) {
            FakePort* port = t.uno.held.count("a") ? t.uno.held["a"] : nullptr;
            for (int i = 0; port && i < n; ++i) {
                port->advance(125);
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
            return port;
        };
        inicio.click();
        FakePort* first = steps(3);
        QVERIFY(first);
        QVERIFY(!inicio.enabled() && fin.enabled());

        first->lose("El puerto se ha ido");
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
        QCOMPARE(f.output().openState(), int16_t(0));
        QVERIFY(inicio.enabled());
        QVERIFY(!fin.enabled());
        QCOMPARE(f.app->mesa().filaEnCurso(), -1);

        const int ticks = f.ticks;
        inicio.click();
        FakePort* again = steps(3);
        QVERIFY(again);
        QVERIFY(!inicio.enabled() && fin.enabled());
        QVERIFY(f.ticks >= ticks + 3);
        QVERIFY(again->noteOns() > 0);
        fin.click();
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestOutputRegistry)
#include "test_output_registry.moc"
