#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>

#include "engine/midi_output.h"

// How MIDI messages travel from the window thread to a device's own real-time thread (an
// audio callback, a JACK process cycle): a lock-free ring with one writer and one reader,
// and on the reader's side a fixed list of messages waiting for their time and the table
// of the notes delivered. Neither side allocates or locks, so the real-time thread never
// waits for the window thread.
namespace tamborel {

struct TimedEvent {
    int64_t at = 0;           // when it is due, in the device's clock units
    uint32_t generation = 0;  // messages of an older generation were dropped by a stop
    bool now = false;         // due at once, whatever `at` says
    // Held back until the device knows where the step it belongs to lies; `at` is then
    // moved by as much (see PendingEvents::release).
    bool armed = false;
    uint8_t size = 0;
    uint8_t bytes[3] = {0, 0, 0};

    // Not a message: at its time, every note the device was given and that has not ended
    // is ended.
    static TimedEvent endOfNotes(int64_t at, bool now, uint32_t generation) {
        TimedEvent e;
        e.at = at;
        e.now = now;
        e.generation = generation;
        return e;
    }
    bool endsNotes() const { return size == 0; }

    static TimedEvent of(const MidiMessage& m, int64_t at, bool now, uint32_t generation) {
        TimedEvent e;
        e.at = at;
        e.now = now;
        e.generation = generation;
        e.size = static_cast<uint8_t>(m.size());
        e.bytes[0] = static_cast<uint8_t>(m.status);
        e.bytes[1] = static_cast<uint8_t>(m.data1);
        e.bytes[2] = static_cast<uint8_t>(m.data2);
        return e;
    }
};

template <size_t N>
class EventRing {
    static_assert((N & (N - 1)) == 0, "the ring's size is a power of two");

  public:
    // Writer side. False when the ring is full: the message is lost rather than waited for.
    bool push(const TimedEvent& e) {
        size_t w = write_.load(std::memory_order_relaxed);
        size_t r = read_.load(std::memory_order_acquire);
        if (w - r >= N) return false;
        slots_[w & (N - 1)] = e;
        write_.store(w + 1, std::memory_order_release);
        return true;
    }
    // Reader side.
    bool pop(TimedEvent& e) {
        size_t r = read_.load(std::memory_order_relaxed);
        size_t w = write_.load(std::memory_order_acquire);
        if (r == w) return false;
        e = slots_[r & (N - 1)];
        read_.store(r + 1, std::memory_order_release);
        return true;
    }
    bool empty() const {
        return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
    }

  private:
    std::array<TimedEvent, N> slots_{};
    std::atomic<size_t> write_{0};
    std::atomic<size_t> read_{0};
};

// The reader's list of messages not yet due. Messages keep the order they were handed
// over in among equal times; messages due at once come first. A stop raises the
// generation: everything of an older generation is left out, also when the newer
// generation is first seen on a message (the stop raced with this thread's cycle).
template <size_t N>
class PendingEvents {
  public:
    // Moves everything from the ring into the list. True when a newer generation came (a
    // stop).
    template <size_t R>
    bool take(EventRing<R>& ring, uint32_t generation) {
        const uint32_t before = newest_;
        if (generation > newest_) newest_ = generation;
        TimedEvent e;
        while (ring.pop(e)) {
            if (e.generation > newest_) newest_ = e.generation;
            if (e.generation < newest_) continue;
            if (count_ < N) events_[count_++] = e;
        }
        return newest_ != before;
    }
    uint32_t generation() const { return newest_; }
    // Hands `deliver` every message due before `limit`, in time order, and keeps the rest.
    template <typename F>
    void deliverBefore(int64_t limit, F&& deliver) {
        size_t due = 0;
        size_t kept = 0;
        for (size_t i = 0; i < count_; ++i) {
            const TimedEvent& e = events_[i];
            if (e.generation < newest_) continue;
            if (e.armed)
                events_[kept++] = e;
            else if (e.now || e.at < limit)
                due_[due++] = e;
            else
                events_[kept++] = e;
        }
        count_ = kept;
        // Insertion sort, stable: the lists are short and mostly in order already.
        for (size_t i = 1; i < due; ++i) {
            TimedEvent e = due_[i];
            size_t j = i;
            while (j > 0 && later(due_[j - 1], e)) {
                due_[j] = due_[j - 1];
                --j;
            }
            due_[j] = e;
        }
        for (size_t i = 0; i < due; ++i)
            deliver(due_[i]);
    }
    bool empty() const { return count_ == 0; }
    // The messages held back become due `shift` later than handed over.
    void release(int64_t shift) {
        for (size_t i = 0; i < count_; ++i) {
            TimedEvent& e = events_[i];
            if (!e.armed) continue;
            e.armed = false;
            e.at += shift;
        }
    }

  private:
    static bool later(const TimedEvent& a, const TimedEvent& b) {
        if (a.now != b.now) return b.now;
        if (a.now) return false;
        return a.at > b.at;
    }
    std::array<TimedEvent, N> events_{};
    std::array<TimedEvent, N> due_{};
    size_t count_ = 0;
    uint32_t newest_ = 0;
};

// The notes a device was given and has not been told to end, by channel and key: what
// really sounds, kept by the thread that delivers. A note-on starts a note; a note-off or a
// note-on of velocity 0 on the same channel and key ends it, as a synthesizer ends every
// voice of that key.
class DeliveredNotes {
  public:
    void delivered(const TimedEvent& e) {
        const int kind = e.bytes[0] & 0xF0;
        if (kind != 0x80 && kind != 0x90) return;
        const size_t key = static_cast<size_t>(e.bytes[0] & 0x0F) * 128 + (e.bytes[1] & 0x7F);
        on_[key] = kind == 0x90 && e.bytes[2] > 0;
    }
    bool any() const { return on_.any(); }
    // Hands `write` a note-off for every note sounding, at the time and in the manner of
    // `when`; a note whose end could not be written (`write` gave false) still sounds. True
    // when every end was written.
    template <typename W>
    bool endAll(const TimedEvent& when, W&& write) {
        if (!on_.any()) return true;
        bool all = true;
        for (size_t key = 0; key < on_.size(); ++key) {
            if (!on_[key]) continue;
            TimedEvent off = when;
            off.size = 3;
            off.bytes[0] = static_cast<uint8_t>(0x80 | (key / 128));
            off.bytes[1] = static_cast<uint8_t>(key % 128);
            off.bytes[2] = 0;
            if (write(off))
                on_[key] = false;
            else
                all = false;
        }
        return all;
    }

  private:
    std::bitset<16 * 128> on_;
};

}  // namespace tamborel
