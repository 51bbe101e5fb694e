#include "platform/link_session.h"
#include "platform/output_backend.h"

#include <time.h>
#include <QMetaObject>
#include <QObject>
#include <ableton/Link.hpp>

#include <chrono>
#include <cmath>
#include <limits>

namespace tamborel {

namespace {

int64_t rawNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

struct LinkSession::Impl {
    explicit Impl(double bpm) : link(bpm) {}
    ableton::Link link;

    // Link keeps its time on a clock of its own (on Linux the raw monotonic clock, which
    // the system does not slew); the two are tied by reading both now, the raw one between
    // two readings of the other, keeping the closest of a few tries (a thread preempted
    // between two readings would tie them badly). The times mapped are never more than a
    // few seconds away, over which the clocks' rates agree far better than a microsecond.
    static int64_t offsetNs() {
        int64_t best = std::numeric_limits<int64_t>::max();
        int64_t offset = 0;
        for (int i = 0; i < 5; ++i) {
            const int64_t before = monotonicNs();
            const int64_t raw = rawNs();
            const int64_t after = monotonicNs();
            if (after - before < best) {
                best = after - before;
                offset = before + (after - before) / 2 - raw;
            }
        }
        return offset;
    }
    static int64_t toSteady(std::chrono::microseconds host) {
        return host.count() * 1000 + offsetNs();
    }
    static std::chrono::microseconds toHost(int64_t ns) {
        return std::chrono::microseconds((ns - offsetNs()) / 1000);
    }
};

LinkSession::LinkSession(double bpm)
    : context_(std::make_unique<QObject>()), impl_(std::make_unique<Impl>(bpm)) {
    lastTempo_ = bpm;
    QObject* ctx = context_.get();
    // News from Link's threads: handed to the window thread and nothing else.
    impl_->link.setNumPeersCallback([this, ctx](std::size_t n) {
        QMetaObject::invokeMethod(
            ctx, [this, n] { PeersChanged(static_cast<int>(n)); }, Qt::QueuedConnection);
    });
    impl_->link.setTempoCallback([this, ctx](double bpm) {
        QMetaObject::invokeMethod(
            ctx,
            [this, bpm] {
                // Only news that still holds, and that is not this program's own word.
                if (std::abs(tempo() - bpm) > 1e-9 || std::abs(bpm - lastTempo_) < 1e-9) return;
                lastTempo_ = bpm;
                TempoChanged(bpm);
            },
            Qt::QueuedConnection);
    });
    impl_->link.setStartStopCallback([this, ctx](bool playing) {
        QMetaObject::invokeMethod(
            ctx,
            [this, playing] {
                auto state = impl_->link.captureAppSessionState();
                if (state.isPlaying() != playing || playing == playing_) return;
                playing_ = playing;
                PlayingChanged(playing);
            },
            Qt::QueuedConnection);
    });
}

LinkSession::~LinkSession() {
    impl_->link.enable(false);
    impl_.reset();
}

void LinkSession::setEnabled(bool on) {
    impl_->link.enable(on);
}

void LinkSession::setStartStopSync(bool on) {
    impl_->link.enableStartStopSync(on);
}

void LinkSession::setTempo(double bpm) {
    if (!impl_->link.isEnabled()) return;
    lastTempo_ = bpm;
    auto state = impl_->link.captureAppSessionState();
    state.setTempo(bpm, impl_->link.clock().micros());
    impl_->link.commitAppSessionState(state);
}

double LinkSession::tempo() const {
    return impl_->link.captureAppSessionState().tempo();
}

int LinkSession::peers() const {
    return static_cast<int>(impl_->link.numPeers());
}

bool LinkSession::active() const {
    return impl_->link.isEnabled();
}

int64_t LinkSession::begin(int64_t earliestNs) {
    auto state = impl_->link.captureAppSessionState();
    const auto at = impl_->toHost(earliestNs);
    // Alone, beat 0 goes where the start is; with peers, to the session's next bar.
    state.requestBeatAtTime(0, at, kQuantum);
    b0_ = 0;
    const auto first = state.timeAtBeat(b0_, kQuantum);
    if (impl_->link.isStartStopSyncEnabled()) {
        state.setIsPlaying(true, first);
        playing_ = true;
    }
    impl_->link.commitAppSessionState(state);
    return impl_->toSteady(first);
}

int64_t LinkSession::stepAt(int64_t k) const {
    auto state = impl_->link.captureAppSessionState();
    return impl_->toSteady(
        state.timeAtBeat(b0_ + static_cast<double>(k) / kStepsPerBeat, kQuantum));
}

double LinkSession::barPhaseAt(int64_t ns) const {
    return impl_->link.captureAppSessionState().phaseAtTime(impl_->toHost(ns), kQuantum);
}

void LinkSession::end() {
    if (!impl_->link.isStartStopSyncEnabled() || !playing_) return;
    playing_ = false;
    auto state = impl_->link.captureAppSessionState();
    state.setIsPlaying(false, impl_->link.clock().micros());
    impl_->link.commitAppSessionState(state);
}

}  // namespace tamborel
