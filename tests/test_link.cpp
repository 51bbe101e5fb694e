#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/link_session.h"
#include "platform/output_backend.h"

using namespace tamborel;

// Link sessions in a network namespace of the test's own, with only loopback up: Link's
// discovery never reaches the machine's networks. The test program runs itself again
// inside the namespace (made and removed by its first run, which needs root); without
// root every case is skipped.
namespace {

constexpr const char* kInside = "TAMBOREL_LINK_NETNS";

bool run(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(args.first(), args.mid(1));
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Two members of one session, both joined, that have found each other.
struct Pair {
    LinkSession a{120};
    LinkSession b{120};
    int peersA = 0;
    int peersB = 0;
    Pair() {
        a.PeersChanged.connect([this](int n) { peersA = n; });
        b.PeersChanged.connect([this](int n) { peersB = n; });
        a.setEnabled(true);
        b.setEnabled(true);
    }
    bool met() {
        return QTest::qWaitFor([this] { return peersA == 1 && peersB == 1; }, 10000);
    }
};

}  // namespace

class TestLink : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        if (!qEnvironmentVariableIsSet(kInside))
            QSKIP("needs root to make a network namespace of its own");
        if (qEnvironmentVariable(kInside) == "lo-down" &&
            QTest::currentTestFunction() != QLatin1String("noNetworkNoPeersNoError"))
            QSKIP("runs with loopback up");
        if (qEnvironmentVariable(kInside) != "lo-down" &&
            QTest::currentTestFunction() == QLatin1String("noNetworkNoPeersNoError"))
            QSKIP("runs with no interface up");
    }

    // Alone, a start lies where it was asked for and the steps a sixteenth apart at the
    // session's tempo; the tempo is the program's.
    void aloneStartsAtOnce() {
        LinkSession s(120);
        s.setEnabled(true);
        QVERIFY(s.active());
        const int64_t at = monotonicNs() + 50'000'000;
        const int64_t t0 = s.begin(at);
        QVERIFY2(std::abs(t0 - at) <= 5000, qPrintable(QString::number(t0 - at)));
        for (int k : {1, 4, 16, 100})
            QVERIFY(std::abs(s.stepAt(k) - s.stepAt(0) - k * 125'000'000LL) <= 5000);
        // Link settles its own timeline on a thread of its own right after it is enabled,
        // which may take back a tempo set in that moment: the musician's next move of the
        // bar sets it again, as this does.
        s.setTempo(150);
        for (int i = 0; i < 20 && s.tempo() != 150.0; ++i) {
            QTest::qWait(50);
            s.setTempo(150);
        }
        QCOMPARE(s.tempo(), 150.0);
        s.end();
    }

    // With a peer, a start waits for the session's next bar: step 0 lies on the peer's
    // beat 0 of a bar of four beats, within a bar from now.
    void withPeersStartsAtTheNextBar() {
        Pair p;
        QVERIFY(p.met());
        for (int i = 0; i < 3; ++i) {
            const int64_t at = monotonicNs() + 20'000'000;
            const int64_t t0 = p.a.begin(at);
            QVERIFY(t0 >= at - 2000);
            QVERIFY(t0 <= at + 2'000'000'000LL + 2000);
            // The peer's bar at that moment, read through its own timeline: 100 us is a
            // fiftieth of a beat at tempo 120.
            const double phase = p.b.barPhaseAt(t0);
            const double off = std::min(phase, LinkSession::kQuantum - phase);
            QVERIFY2(off <= 2e-4, qPrintable(QString("%1 beats from the bar").arg(off)));
            p.a.end();
        }
    }

    // A peer's tempo reaches the other member as news; the steps after the change follow
    // the new tempo, the ones before stay where they were.
    void peerTempoReshapesTheSteps() {
        Pair p;
        QVERIFY(p.met());
        double heard = 0;
        p.b.TempoChanged.connect([&](double bpm) { heard = bpm; });
        const int64_t t0 = p.b.begin(monotonicNs() + 10'000'000);
        const int64_t step1 = p.b.stepAt(1);
        p.a.setTempo(240);
        QVERIFY(QTest::qWaitFor([&] { return heard == 240.0; }, 5000));
        // Far enough on that every step there lies after the change.
        const int64_t later = p.b.stepAt(200) - p.b.stepAt(199);
        QVERIFY2(std::abs(later - 62'500'000) <= 5000, qPrintable(QString::number(later)));
        QVERIFY(p.b.stepAt(1) <= step1 + 5000);
        QVERIFY(p.b.stepAt(0) - t0 <= 5000);
        // Its own proposal is no news to the one that made it.
        double echoed = 0;
        p.a.TempoChanged.connect([&](double bpm) { echoed = bpm; });
        QTest::qWait(200);
        QCOMPARE(echoed, 0.0);
    }

    // Start/stop sync: one member's start and stop reach the other.
    void startAndStopReachThePeer() {
        Pair p;
        QVERIFY(p.met());
        p.a.setStartStopSync(true);
        p.b.setStartStopSync(true);
        std::vector<bool> heard;
        p.b.PlayingChanged.connect([&](bool on) { heard.push_back(on); });
        p.a.begin(monotonicNs() + 10'000'000);
        QVERIFY(QTest::qWaitFor([&] { return heard.size() == 1; }, 5000));
        p.a.end();
        QVERIFY(QTest::qWaitFor([&] { return heard.size() == 2; }, 5000));
        QCOMPARE(heard, (std::vector<bool>{true, false}));
    }

    // With no network interface up, joining says nothing and finds no one.
    void noNetworkNoPeersNoError() {
        LinkSession a(120);
        LinkSession b(120);
        int peers = 0;
        a.PeersChanged.connect([&](int n) { peers = n; });
        a.setEnabled(true);
        b.setEnabled(true);
        QTest::qWait(1500);
        QCOMPARE(peers, 0);
        QCOMPARE(a.peers(), 0);
        const int64_t at = monotonicNs() + 10'000'000;
        QVERIFY(std::abs(a.begin(at) - at) <= 5000);
    }
};

// Outside the namespace: makes it, runs the cases inside (with loopback up, then with no
// interface up), removes it.
int main(int argc, char** argv) {
    const bool haveIp = access("/usr/sbin/ip", X_OK) == 0 || access("/sbin/ip", X_OK) == 0;
    if (qEnvironmentVariableIsSet(kInside) || geteuid() != 0 || !haveIp) {
        QCoreApplication app(argc, argv);
        TestLink t;
        return QTest::qExec(&t, argc, argv);
    }
    QCoreApplication app(argc, argv);
    const QString ns = QString("tamborel-link-%1").arg(getpid());
    if (!run({"ip", "netns", "add", ns})) {
        TestLink t;
        return QTest::qExec(&t, argc, argv);
    }
    int rc = 0;
    for (const char* mode : {"lo-up", "lo-down"}) {
        bool ready = true;
        if (QString(mode) == "lo-up") {
            ready =
                run({"ip", "netns", "exec", ns, "ip", "link", "set", "lo", "up"}) &&
                run({"ip", "netns", "exec", ns, "ip", "route", "add", "224.0.0.0/4", "dev", "lo"});
        } else {
            ready = run({"ip", "netns", "exec", ns, "ip", "link", "set", "lo", "down"});
        }
        if (!ready) {
            rc = 1;
            break;
        }
        QProcess inside;
        inside.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList args{"netns",
                         "exec",
                         ns,
                         "env",
                         QString(kInside) + "=" + mode,
                         QCoreApplication::applicationFilePath()};
        for (int i = 1; i < argc; ++i)
            args << argv[i];
        inside.start("ip", args);
        inside.waitForFinished(-1);
        if (inside.exitStatus() != QProcess::NormalExit || inside.exitCode() != 0) rc = 1;
    }
    run({"ip", "netns", "delete", ns});
    return rc;
}

#include "test_link.moc"
