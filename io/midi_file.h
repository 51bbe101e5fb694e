#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The MIDI file control: writes one Standard MIDI File (format 1) from events handed over one
// at a time. The program sets values and issues actions (the fileaction constants):
//   setFileName, then kNew starts a new file at that path;
//   setTicksPerQuarter, setTrack, setStatus, setData1 and setData2 (data bytes), setDelta
//   (delta time), setText (text of a text meta event) and setTempo describe the next event,
//   and kEvent appends it to the track set; a value is kept until it is set again;
//   kAddTrack adds one track to the file (tracks without events still get a chunk);
//   kEndTracks ends every track, kClose writes the file and closes it.
// tempoEventCount reads how many set-tempo events track 1 takes when the file is created
// (one: the tempo the song starts at).
//
// Every track chunk ends with an End of Track event, whether the program hands one over or
// not. The file is built in memory and written at kClose under a temporary name in the same
// folder, then renamed, so the real name never holds half a file: after a crash or a full
// disk it holds the old file or nothing. kNew already creates the temporary file, so a
// folder that cannot be written fails there. Errors name the file and say why in Spanish.
namespace tamborel {

namespace fileaction {
constexpr int16_t kClose = 2;      // write the file and close it
constexpr int16_t kNew = 3;        // start a new file at the path of setFileName
constexpr int16_t kEndTracks = 4;  // end every track
constexpr int16_t kEvent = 6;      // append one event to the track of setTrack
constexpr int16_t kAddTrack = 9;   // add one track to the file
}  // namespace fileaction

namespace meta {
constexpr int kStatus = 255;
constexpr int kTrackName = 3;
constexpr int kEndOfTrack = 47;
constexpr int kTempo = 81;
constexpr int kTimeSignature = 88;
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

    // The path of the next file.
    void setFileName(std::string path) { path_ = std::move(path); }
    const std::string& fileName() const { return path_; }
    // Ticks per quarter note: 1 to 32767, otherwise the invalid-value error.
    void setTicksPerQuarter(int16_t ticks);
    int16_t ticksPerQuarter() const { return division_; }
    // The track of the next event: 1 to kMaxTracks, otherwise the invalid-value error.
    void setTrack(int16_t track);
    int16_t track() const { return track_; }
    // The status byte (255 for a meta event, whose type is data 1): taken as its whole number
    // (halves to even) when the event is written.
    void setStatus(double status) { status_ = status; }
    // The first data byte: a number, or a text that is a number (the type-mismatch error
    // otherwise).
    void setData1(double data1) { data1_ = data1; }
    void setData1(const std::string& text);
    // The second data byte.
    void setData2(double data2) { data2_ = data2; }
    // The delta time before the event: 0 to 0x0FFFFFFF ticks, otherwise the invalid-value error.
    void setDelta(int32_t ticks);
    int32_t delta() const { return delta_; }
    // The text of a text meta event.
    void setText(std::string text) { text_ = std::move(text); }
    // The tempo of a set-tempo event: microseconds per quarter note, 1 to 16777215 when the event
    // is written.
    void setTempo(double microseconds) { tempo_ = microseconds; }
    // The time signature a time signature meta event (type 88) carries: 1 to 255 beats of
    // a note value 1, 2, 4, ... 128 (4 and 4 until set); otherwise the invalid-value error.
    void setTimeSignature(int numerator, int denominator);
    // How many set-tempo events track 1 takes at the start.
    int16_t tempoEventCount() const { return 1; }

    // Issues one of the fileaction constants; any other number is the invalid-value error.
    // kNew and kClose throw a ProgramError naming the file and the reason when the file
    // cannot be created or written; after kNew failed, the other actions do nothing until
    // the next kNew (the failure has been reported once). kEvent refuses an event that is
    // not one a Standard MIDI File can hold (invalid value) and an event after its track's
    // End of Track (invalid call); kClose, kEndTracks, kEvent and kAddTrack with no file
    // started are an invalid call.
    void action(int16_t a);

    // True from a successful kNew to kClose.
    bool isOpen() const { return state_ == State::Open; }
    // Drops the file being written without writing it: its temporary file is removed and
    // the real name keeps what it held.
    void abandon() { discard(); }

    // A file that could not be written at action 2 keeps its whole contents here, so that
    // the take can still be saved under another name, until it is saved, dropped or the
    // next file is started.
    bool hasUnsaved() const { return !unsaved_.empty(); }
    // The path the unsaved take was meant for.
    const std::string& unsavedPath() const { return unsavedPath_; }
    // Writes the unsaved take to `path` (through a temporary file beside it); throws a
    // ProgramError saying why when it cannot, and keeps the take then.
    void saveUnsavedAs(const std::string& path);
    void dropUnsaved();

    // Removes from `folder` the temporary files a recording of an earlier run left behind
    // when that run was ended mid-recording: ".NAME.mid.tmpPID-N" of a process that no
    // longer runs. Returns how many were removed.
    static int removeStaleTemporaries(const std::string& folder);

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
    int declared_ = 0;  // tracks added by kAddTrack

    int16_t division_ = 480;
    int16_t track_ = 1;
    double status_ = 0;
    double data1_ = 0;
    double data2_ = 0;
    int32_t delta_ = 0;
    std::string text_;
    double tempo_ = 500000;
    int numerator_ = 4;
    int denominator_ = 4;

    std::vector<uint8_t> unsaved_;
    std::string unsavedPath_;
};

}  // namespace tamborel
