#include <QTest>
#include <vector>

#include "platform/event_queue.h"

using namespace tamborel;

namespace {

TimedEvent note(int key, int64_t at, uint32_t generation = 1, bool now = false) {
    return TimedEvent::of(MidiMessage{0x90, static_cast<int16_t>(key), 100}, at, now, generation);
}

// The keys of the messages `pending` delivers before `limit`, in the order delivered.
template <size_t N>
std::vector<int> deliveredKeys(PendingEvents<N>& pending, int64_t limit) {
    std::vector<int> keys;
    pending.deliverBefore(limit, [&](const TimedEvent& e) { keys.push_back(e.bytes[1]); });
    return keys;
}

}  // namespace

// The window thread's ring into a device's thread, the device's list of messages waiting
// for their time, and its table of notes sounding.
class TestEventQueue : public QObject {
    Q_OBJECT
  private slots:
    // A full ring refuses the message (it is lost, never waited for) and takes messages
    // again once the reader has made room; what it holds comes out in the order put in,
    // across the wrap of its slots.
    void ringFullAndWrap() {
        EventRing<4> ring;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 4; ++i)
                QVERIFY(ring.push(note(i + round * 4, i)));
            QVERIFY(!ring.push(note(99, 0)));
            TimedEvent e;
            QVERIFY(ring.pop(e));
            QCOMPARE(int(e.bytes[1]), round * 4);
            QVERIFY(ring.push(note(50 + round, 9)));
            std::vector<int> keys;
            while (ring.pop(e))
                keys.push_back(e.bytes[1]);
            const std::vector<int> want{round * 4 + 1, round * 4 + 2, round * 4 + 3, 50 + round};
            QCOMPARE(keys, want);
            QVERIFY(ring.empty());
        }
    }

    // Messages come out in time order; those due at once first; among equal times in the
    // order handed over; those not yet due stay for a later cycle.
    void deliveredInTimeOrder_data() {
        QTest::addColumn<QList<int>>("times");  // -1: due at once
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<int>>("first");  // keys (= index) delivered before limit
        QTest::addColumn<QList<int>>("later");  // the rest, delivered after
        QTest::newRow("in order") << QList<int>{0, 10, 20} << 15 << QList<int>{0, 1}
                                  << QList<int>{2};
        QTest::newRow("out of order")
            << QList<int>{30, 5, 20, 1} << 25 << QList<int>{3, 1, 2} << QList<int>{0};
        QTest::newRow("equal times keep their order")
            << QList<int>{7, 3, 7, 3, 7} << 100 << QList<int>{1, 3, 0, 2, 4} << QList<int>{};
        QTest::newRow("at once before the timed")
            << QList<int>{0, -1, 2, -1} << 1 << QList<int>{1, 3, 0} << QList<int>{2};
        QTest::newRow("limit is exclusive")
            << QList<int>{10, 9} << 10 << QList<int>{1} << QList<int>{0};
        QTest::newRow("nothing due")
            << QList<int>{50, 60} << 10 << QList<int>{} << QList<int>{0, 1};
    }
    void deliveredInTimeOrder() {
        QFETCH(QList<int>, times);
        QFETCH(int, limit);
        QFETCH(QList<int>, first);
        QFETCH(QList<int>, later);
        EventRing<16> ring;
        PendingEvents<16> pending;
        for (int i = 0; i < times.size(); ++i)
            QVERIFY(ring.push(note(i, times[i] < 0 ? 0 : times[i], 1, times[i] < 0)));
        pending.take(ring, 1);
        auto keys = deliveredKeys(pending, limit);
        QCOMPARE(QList<int>(keys.begin(), keys.end()), first);
        keys = deliveredKeys(pending, 1000);
        QCOMPARE(QList<int>(keys.begin(), keys.end()), later);
        QVERIFY(pending.empty());
    }

    // A stop raises the generation: what was handed over before it never sounds, whether it
    // was still in the ring or already waiting, and whether the reader learns of the stop
    // from its own generation or from the first message of the new one.
    void stopDropsTheOlderGeneration_data() {
        QTest::addColumn<bool>("waitingBefore");  // old messages taken before the stop
        QTest::addColumn<bool>("toldByCycle");    // the reader's cycle sees the new generation
        QTest::newRow("in the ring, told by the cycle") << false << true;
        QTest::newRow("in the ring, told by a message") << false << false;
        QTest::newRow("waiting, told by the cycle") << true << true;
        QTest::newRow("waiting, told by a message") << true << false;
    }
    void stopDropsTheOlderGeneration() {
        QFETCH(bool, waitingBefore);
        QFETCH(bool, toldByCycle);
        EventRing<16> ring;
        PendingEvents<16> pending;
        QVERIFY(ring.push(note(1, 5, 1)));
        QVERIFY(ring.push(note(2, 50, 1)));
        if (waitingBefore) pending.take(ring, 1);
        QVERIFY(ring.push(note(3, 60, 2)));
        QVERIFY(ring.push(note(4, 7, 1)));  // raced with the stop: older, dropped too
        QVERIFY(pending.take(ring, toldByCycle ? 2 : 1));
        QCOMPARE(pending.generation(), 2u);
        const auto keys = deliveredKeys(pending, 1000);
        QCOMPARE(keys, std::vector<int>{3});
        QVERIFY(!pending.take(ring, 2));
    }

    // A step held back for a place still to come stays, however late it gets, while what
    // is not held goes out; released, it is due by as much later as the shift, in order
    // with the rest. A stop drops it unreleased.
    void heldBackUntilReleased_data() {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("released") << false;
        QTest::newRow("stopped before the release") << true;
    }
    void heldBackUntilReleased() {
        QFETCH(bool, stopped);
        EventRing<16> ring;
        PendingEvents<16> pending;
        TimedEvent first = note(1, 10);
        first.armed = true;
        TimedEvent end = TimedEvent::of(MidiMessage{0x80, 1, 0}, 40, false, 1);
        end.armed = true;
        QVERIFY(ring.push(first));
        QVERIFY(ring.push(end));
        QVERIFY(ring.push(note(2, 20)));
        pending.take(ring, 1);
        QCOMPARE(deliveredKeys(pending, 1000), std::vector<int>{2});
        QVERIFY(deliveredKeys(pending, 100000).empty());
        if (stopped) pending.take(ring, 2);
        pending.release(1000);
        QVERIFY(deliveredKeys(pending, 1010).empty());
        std::vector<int64_t> times;
        pending.deliverBefore(2000, [&](const TimedEvent& e) { times.push_back(e.at); });
        QCOMPARE(times, stopped ? std::vector<int64_t>{} : (std::vector<int64_t>{1010, 1040}));
    }

    // A list that is full leaves out what does not fit, and keeps what it has.
    void fullListKeepsWhatItHas() {
        EventRing<8> ring;
        PendingEvents<2> pending;
        for (int i = 0; i < 4; ++i)
            QVERIFY(ring.push(note(i, i)));
        pending.take(ring, 1);
        QVERIFY(ring.empty());
        QCOMPARE(deliveredKeys(pending, 100), (std::vector<int>{0, 1}));
    }

    // The table of notes sounding, per channel and key: a note-off or a note-on of
    // velocity 0 ends a note; other messages leave it; the end of all notes writes a
    // note-off for each at the time given, and a note whose end could not be written
    // still sounds.
    void deliveredNotes() {
        DeliveredNotes notes;
        auto msg = [](int status, int d1, int d2) {
            return TimedEvent::of(MidiMessage{static_cast<int16_t>(status),
                                              static_cast<int16_t>(d1), static_cast<int16_t>(d2)},
                                  0, false, 1);
        };
        notes.delivered(msg(0x90, 36, 100));
        notes.delivered(msg(0x99, 36, 100));
        notes.delivered(msg(0x91, 40, 90));
        notes.delivered(msg(0x91, 40, 0));   // velocity 0 ends it
        notes.delivered(msg(0xB0, 36, 0));   // a controller is no note
        notes.delivered(msg(0x80, 36, 64));  // ends channel 1's key 36 only
        notes.delivered(msg(0xD9, 36, 0));   // channel pressure is no note
        QVERIFY(notes.any());

        std::vector<std::vector<int>> written;
        bool refuseFirst = true;
        const TimedEvent when = TimedEvent::endOfNotes(777, false, 3);
        auto write = [&](const TimedEvent& e) {
            if (refuseFirst) {
                refuseFirst = false;
                return false;
            }
            written.push_back(
                {int(e.at), int(e.generation), e.size, e.bytes[0], e.bytes[1], e.bytes[2]});
            return true;
        };
        QVERIFY(!notes.endAll(when, write));
        QVERIFY(notes.any());
        QVERIFY(written.empty());
        QVERIFY(notes.endAll(when, write));
        QCOMPARE(written, (std::vector<std::vector<int>>{{777, 3, 3, 0x89, 36, 0}}));
        QVERIFY(!notes.any());
    }
};

QTEST_APPLESS_MAIN(TestEventQueue)
#include "test_event_queue.moc"
