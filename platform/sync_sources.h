#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/midi_output.h"
#include "model/signal.h"

// The other clocks the program can play in time with. Each reports what changes on its side
// as ordinary events on the window thread; nothing of theirs runs program logic on their own
// threads.
namespace tamborel {

// A tempo and beat timeline shared with other programs on the local network (a Link
// session).
class SharedSession {
  public:
    virtual ~SharedSession() = default;
    // Joins the session or leaves it.
    virtual void setEnabled(bool on) = 0;
    // Starts and stops with the session's other members.
    virtual void setStartStopSync(bool on) = 0;
    // Proposes a tempo (quarter notes a minute) to the session.
    virtual void setTempo(double bpm) = 0;
    virtual double tempo() const = 0;
    virtual int peers() const = 0;
    // Where the output takes its step times from while the session is joined.
    virtual StepTimeline& timeline() = 0;

    Signal<int> PeersChanged;
    // The session's tempo changed (a peer moved it).
    Signal<double> TempoChanged;
    // A member of the session started or stopped playing (with start/stop sync).
    Signal<bool> PlayingChanged;
};

// The transport of a running JACK server.
class Transport {
  public:
    virtual ~Transport() = default;
    // Reports the transport's changes (Rolling, TempoChanged) or stops doing so. False when
    // no server runs.
    virtual bool setFollowing(bool on) = 0;
    // Serves the server's position and tempo (bar, beat, tick) as its timebase master, and
    // starts and stops the transport with the program. False when no server runs or
    // another client is master.
    virtual bool setMaster(bool on) = 0;
    // The tempo the master reports.
    virtual void setTempo(double bpm) = 0;
    // The program's steps took another tempo from the step at `at` on: while the transport
    // rolls from the program's first step, its beats change tempo there.
    virtual void tempoFrom(double bpm, const StartTime& at) {
        (void)at;
        setTempo(bpm);
    }
    // The program started playing (true), its first step at `first` where the output says,
    // or stopped.
    virtual void playing(bool on, std::optional<StartTime> first = std::nullopt) = 0;

    // The transport started (true) or stopped.
    Signal<bool> Rolling;
    // The timebase master's tempo changed.
    Signal<double> TempoChanged;
    // The server ended: the transport is of no more use.
    Signal<> Lost;
};

}  // namespace tamborel
