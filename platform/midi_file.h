#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The MIDI file control: writes one Standard MIDI File (format 1) from events handed over one
// at a time. The program sets members and issues actions:
//   member 9 the path, then action 3 starts a new file there;
//   members 6 (ticks per quarter note), 8 (track), 10 (status), 11 and 12 (data bytes),
//   13 (delta time), 15 (text of a text meta event), 16 (tempo) describe the next event,
//   and action 6 appends it to the track in member 8; a member keeps its value until it is
//   set again;
//   action 9 adds one track to the file (tracks without events still get a chunk);
//   action 4 ends every track, action 2 writes the file and closes it.
// Member 27 reads how many set-tempo events track 1 takes (always one: the file has a single
// tempo for the whole song).
//
// Every track chunk ends with an End of Track event, whether the program hands one over or
// not. The file is built in memory and written at action 2 under a temporary name in the
// same folder, then renamed, so the real name never holds half a file: after a crash or a
// full disk it holds the old file or nothing. Action 3 already creates the temporary file, so
// a folder that cannot be written fails there, with the system's description of the error.
namespace tamborel {

namespace fileaction {
constexpr int16_t kClose = 2;      // write the file and close it
constexpr int16_t kNew = 3;        // start a new file at the path of member 9
constexpr int16_t kEndTracks = 4;  // end every track
constexpr int16_t kEvent = 6;      // append one event to the track of member 8
constexpr int16_t kAddTrack = 9;   // add one track to the file
}  // namespace fileaction

namespace meta {
constexpr int kStatus = 255;
constexpr int kTrackName = 3;
constexpr int kEndOfTrack = 47;
constexpr int kTempo = 81;
}  // namespace meta

class Midifile {
  public:
    // Tracks a file can hold.
    static constexpr int kMaxTracks = 16;

    Midifile() = default;
    // A file still open is dropped: its temporary file is removed, the real name is left
    // as it was.
    ~Midifile();
    Midifile(const Midifile&) = delete;
    Midifile& operator=(const Midifile&) = delete;

    // Member 9.
    void setFileName(std::string path) { path_ = std::move(path); }
    const std::string& fileName() const { return path_; }
    // Member 6: 1 to 32767, otherwise the invalid-value error.
    void setTicksPerQuarter(int16_t ticks);
    int16_t ticksPerQuarter() const { return division_; }
    // Member 8: 1 to kMaxTracks, otherwise the invalid-value error.
    void setTrack(int16_t track);
    int16_t track() const { return track_; }
    // Member 10: taken as its whole number (halves to even) when the event is written.
    void setStatus(double status) { status_ = status; }
    // Member 11: a number, or a text that is a number (the type-mismatch error otherwise).
    void setData1(double data1) { data1_ = data1; }
    void setData1(const std::string& text);
    // Member 12.
    void setData2(double data2) { data2_ = data2; }
    // Member 13: 0 to 0x0FFFFFFF ticks, otherwise the invalid-value error.
    void setDelta(int32_t ticks);
    int32_t delta() const { return delta_; }
    // Member 15.
    void setText(std::string text) { text_ = std::move(text); }
    // Member 16: microseconds per quarter note, 1 to 16777215 when the event is written.
    void setTempo(double microseconds) { tempo_ = microseconds; }
    // Member 27.
    int16_t tempoEventCount() const { return 1; }

    // Member 1. An unknown action is the invalid-value error. Action 3 and action 2 throw a
    // ProgramError with the system's description when the file cannot be created or
    // written; after action 3 failed, the other actions do nothing until the next action 3
    // (the failure has been reported once). Action 6 refuses an event that is not one a
    // Standard MIDI File can hold (invalid value) and an event after its track's End of
    // Track (invalid call); actions 2, 4, 6 and 9 with no file started are an invalid call.
    void action(int16_t a);

    // True from a successful action 3 to action 2.
    bool isOpen() const { return state_ == State::Open; }
    // Drops the file being written without writing it: its temporary file is removed and
    // the real name keeps what it held.
    void abandon() { discard(); }

  private:
    enum class State { Idle, Open, Failed };
    struct Track {
        std::vector<uint8_t> bytes;
        bool ended = false;
        uint32_t endDelta = 0;
    };

    void start();
    void appendEvent();
    void endTracks();
    void finish();
    void discard();
    Track& trackFor(int number);

    State state_ = State::Idle;
    std::string path_;
    std::string openPath_;  // the path the open file was started with
    std::string tempPath_;
    int fd_ = -1;
    std::vector<Track> tracks_;
    int declared_ = 0;  // tracks added by action 9

    int16_t division_ = 480;
    int16_t track_ = 1;
    double status_ = 0;
    double data1_ = 0;
    double data2_ = 0;
    int32_t delta_ = 0;
    std::string text_;
    double tempo_ = 500000;
};

}  // namespace tamborel
