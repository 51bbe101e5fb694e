#include "platform/queued_backend.h"

namespace tamborel {

QueuedBackend::QueuedBackend()
    : ring_(std::make_unique<EventRing<4096>>()),
      pending_(std::make_unique<PendingEvents<4096>>()) {}

void QueuedBackend::push(const TimedEvent& e) {
    if (!accepting()) return;
    handingOver(e);
    ring_->push(e);
}

void QueuedBackend::schedule(int64_t at, const MidiMessage& m) {
    push(TimedEvent::of(m, at, false, generation_.load(std::memory_order_relaxed)));
}

void QueuedBackend::scheduleArmed(int64_t at, const MidiMessage& m) {
    TimedEvent e = TimedEvent::of(m, at, false, generation_.load(std::memory_order_relaxed));
    e.armed = true;
    push(e);
}

void QueuedBackend::sendNow(const MidiMessage& m) {
    push(TimedEvent::of(m, 0, true, generation_.load(std::memory_order_relaxed)));
}

void QueuedBackend::endNotesAt(int64_t at) {
    push(TimedEvent::endOfNotes(at, false, generation_.load(std::memory_order_relaxed)));
}

// Queues nothing itself: deliverBefore reads the raised generation and ends the sounding notes.
void QueuedBackend::silence() {
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace tamborel
