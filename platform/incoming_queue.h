#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <sys/eventfd.h>
#include <unistd.h>

#include "engine/midi_input.h"

// How messages travel from an input's own thread (a JACK process cycle, the sequencer's
// reading thread) to the window thread: each event read from the device is checked into a
// whole message or left out, and handed over through a lock-free ring of one writer and one
// reader. Neither side allocates or locks. After a delivery the writer wakes the reader's
// thread through an event counter of the kernel, so that the window thread sleeps while
// nothing arrives.
namespace tamborel {

// The data bytes a message of this status byte carries; -1 for what the input leaves out:
// a data byte where a status belongs (running status), system exclusive and its end,
// active sensing, system reset and the undefined system bytes.
constexpr int incomingDataBytes(uint8_t status) {
    if (status < 0x80) return -1;
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0:
            return 1;
        case 0xF0:
            break;
        default:
            return 2;
    }
    switch (status) {
        case 0xF1:  // time code quarter frame
        case 0xF3:  // song select
            return 1;
        case 0xF2:  // song position pointer
            return 2;
        case 0xF6:  // tune request
        case 0xF8:  // clock
        case 0xFA:  // start
        case 0xFB:  // continue
        case 0xFC:  // stop
            return 0;
        default:
            return -1;
    }
}

// One event as the device delivered it, as a whole message; false (and `out` untouched)
// when it is none the program takes: see incomingDataBytes, a message cut short, a data
// byte of 0x80 or more, or bytes beyond the message.
inline bool parseIncoming(const uint8_t* data, size_t size, IncomingMidi& out) {
    if (size == 0 || !data) return false;
    const int n = incomingDataBytes(data[0]);
    if (n < 0 || size != static_cast<size_t>(n) + 1) return false;
    for (int i = 1; i <= n; ++i)
        if (data[i] & 0x80) return false;
    out.size = static_cast<uint8_t>(n + 1);
    for (int i = 0; i < 3; ++i)
        out.bytes[i] = i <= n ? data[i] : 0;
    return true;
}

template <size_t N>
class IncomingRing {
    static_assert((N & (N - 1)) == 0, "the ring's size is a power of two");

  public:
    IncomingRing() : wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~IncomingRing() {
        if (wake_ >= 0) ::close(wake_);
    }
    IncomingRing(const IncomingRing&) = delete;
    IncomingRing& operator=(const IncomingRing&) = delete;

    // Writer side, once a delivery's messages are in: wakes the reader. One write that never
    // blocks (the counter only adds up), no allocation, no lock of the program's.
    void wake() {
        if (wake_ < 0) return;
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
    }
    // Reader side: what becomes readable once the writer wakes it; -1 when the kernel gave
    // none, and the reader must look on its own.
    int wakeFd() const { return wake_; }
    // Reader side: takes the wakes given so far (before looking at what they brought).
    void woken() {
        if (wake_ < 0) return;
        uint64_t n = 0;
        [[maybe_unused]] const auto r = ::read(wake_, &n, sizeof n);
    }

    // Writer side. False when the ring is full: the message is lost (and counted) rather
    // than waited for.
    bool push(const IncomingMidi& m) {
        size_t w = write_.load(std::memory_order_relaxed);
        size_t r = read_.load(std::memory_order_acquire);
        if (w - r >= N) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        slots_[w & (N - 1)] = m;
        write_.store(w + 1, std::memory_order_release);
        return true;
    }
    // Reader side.
    bool pop(IncomingMidi& m) {
        size_t r = read_.load(std::memory_order_relaxed);
        size_t w = write_.load(std::memory_order_acquire);
        if (r == w) return false;
        m = slots_[r & (N - 1)];
        read_.store(r + 1, std::memory_order_release);
        return true;
    }
    // Reader side: forgets what waits (an input listened to anew starts with nothing).
    void clear() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }
    bool empty() const {
        return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
    }
    // Messages lost to a full ring since the start.
    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

  private:
    std::array<IncomingMidi, N> slots_{};
    std::atomic<size_t> write_{0};
    std::atomic<size_t> read_{0};
    std::atomic<uint64_t> dropped_{0};
    int wake_ = -1;
};

// The ring every input backend hands over through.
using InputRing = IncomingRing<4096>;

// An event as the device delivered it, arrived at `ns` (and `frame` of the audio server),
// into the ring when it is a whole message. False when it was left out or lost. The caller
// wakes the reader once the delivery is in.
inline bool receiveIncoming(InputRing& ring, const uint8_t* data, size_t size, int64_t ns,
                            std::optional<uint32_t> frame = std::nullopt) {
    IncomingMidi m;
    if (!parseIncoming(data, size, m)) return false;
    m.ns = ns;
    m.frame = frame;
    return ring.push(m);
}

}  // namespace tamborel
