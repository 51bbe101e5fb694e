#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/event_queue.h"
#include "platform/output_backend.h"

// A backend whose messages go out on a real-time thread of the device (the synthesizer's
// audio callback, the JACK process cycle): the window thread hands them over through a
// lock-free ring, the real-time thread delivers each at its time and keeps the table of
// the notes it delivered, from which a stop ends exactly what sounds.
namespace tamborel {

class QueuedBackend : public OutputBackend {
  public:
    void schedule(int64_t at, const MidiMessage& m) override;
    void sendNow(const MidiMessage& m) override;
    void silence() override;
    void endNotesAt(int64_t at) override;
    void scheduleArmed(int64_t at, const MidiMessage& m) override;

  protected:
    QueuedBackend();

    // Window thread: whether messages are taken at all (a silent synthesizer, a lost server
    // take none), and a look at each one as it is handed over.
    virtual bool accepting() const = 0;
    virtual void handingOver(const TimedEvent& e) { (void)e; }
    // Window thread: everything handed over has been taken by the real-time thread, and the
    // last stop has been carried out.
    bool drained() const {
        return ring_->empty() && answered_.load(std::memory_order_acquire) ==
                                     generation_.load(std::memory_order_acquire);
    }

    // Real-time thread: hands `write` every message due before `limit`, in time order, and
    // the note-offs that a stop or an end of notes calls for; `write` returns false for a
    // message it could not deliver. A stop first ends what sounds, before anything handed
    // over after it.
    template <typename W>
    void deliverBefore(int64_t limit, W&& write) {
        if (pending_->take(*ring_, generation_.load(std::memory_order_acquire))) owed_ = true;
        if (owed_) owed_ = !sounding_.endAll(TimedEvent::endOfNotes(0, true, 0), write);
        if (!owed_) answered_.store(pending_->generation(), std::memory_order_release);
        if (shift_) pending_->release(*shift_);
        pending_->deliverBefore(limit, [&](const TimedEvent& e) {
            if (e.endsNotes()) {
                if (!sounding_.endAll(e, write)) owed_ = true;
            } else if (write(e)) {
                sounding_.delivered(e);
            }
        });
    }

    // Real-time thread: from now on what is held back becomes due `shift` later (also what
    // is handed over after this); none holds it back again.
    void releaseArmed(std::optional<int64_t> shift) { shift_ = shift; }

  private:
    void push(const TimedEvent& e);

    std::unique_ptr<EventRing<4096>> ring_;
    std::unique_ptr<PendingEvents<4096>> pending_;
    // Raised by every stop: whatever was handed over before it is dropped.
    std::atomic<uint32_t> generation_{0};
    // The generation whose stop the real-time thread has carried out.
    std::atomic<uint32_t> answered_{0};
    // Real-time thread only.
    DeliveredNotes sounding_;
    bool owed_ = false;  // notes to end that could not all be written yet
    std::optional<int64_t> shift_;
};

}  // namespace tamborel
