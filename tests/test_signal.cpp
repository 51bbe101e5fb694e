#include <QTest>
#include <string>

#include "model/signal.h"

using namespace tamborel;

// A signal's handlers as the windows rely on them: in the order connected; one connected
// while the signal is raised waits for the next raise; a copy of a signal is a signal of
// its own, whichever side is connected to afterwards.
class TestSignal : public QObject {
    Q_OBJECT
  private slots:
    void handlersAsConnected_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("firstRaise");
        QTest::addColumn<QString>("secondRaise");
        QTest::addColumn<QString>("copyRaised");
        // Two handlers "a" and "b"; the copy, where there is one, is made after them.
        QTest::newRow("in order") << "plain"
                                  << "ab"
                                  << "ab"
                                  << "";
        QTest::newRow("connected while raised") << "during"
                                                << "ab"
                                                << "abc"
                                                << "";
        QTest::newRow("copy connected to") << "to copy"
                                           << "ab"
                                           << "ab"
                                           << "abx";
        QTest::newRow("original connected to after a copy") << "to original"
                                                            << "abx"
                                                            << "abx"
                                                            << "ab";
    }
    void handlersAsConnected() {
        QFETCH(QString, how);
        QFETCH(QString, firstRaise);
        QFETCH(QString, secondRaise);
        QFETCH(QString, copyRaised);
        std::string heard;
        Signal<> s;
        bool once = how == "during";
        s.connect([&] { heard += 'a'; });
        s.connect([&] {
            heard += 'b';
            if (once) {
                once = false;
                s.connect([&] { heard += 'c'; });
            }
        });
        Signal<> copy = s;
        if (how == "to copy") copy.connect([&] { heard += 'x'; });
        if (how == "to original") s.connect([&] { heard += 'x'; });
        s();
        QCOMPARE(QString::fromStdString(heard), firstRaise);
        heard.clear();
        s();
        QCOMPARE(QString::fromStdString(heard), secondRaise);
        heard.clear();
        if (how.startsWith("to ")) {
            copy();
            QCOMPARE(QString::fromStdString(heard), copyRaised);
        }
    }

    // The argument reaches every handler; a signal nobody listens to is empty and raises
    // nothing.
    void argumentsAndEmpty() {
        Signal<int> s;
        QVERIFY(s.empty());
        s(1);
        int sum = 0;
        s.connect([&](int v) { sum += v; });
        s.connect([&](int v) { sum += 10 * v; });
        QVERIFY(!s.empty());
        s(3);
        QCOMPARE(sum, 33);
    }
};

QTEST_APPLESS_MAIN(TestSignal)
#include "test_signal.moc"
