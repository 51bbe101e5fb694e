#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/cycle_follower.h"
#include "platform/queued_backend.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_preset_t;
struct _fluid_audio_driver_t;
struct _jack_client;

// The built-in General MIDI synthesizer: FluidSynth with the best General MIDI SoundFont
// installed, reverb and chorus on, channel 10 for drums. Its clock is its own audio stream:
// a message is applied at its sample position, rounded to the synthesizer's 64-frame block.
// Besides the General MIDI messages it understands the non-registered parameters 127/21
// (filter: data entry 0 leaves the channel's filter open, 127 closes it furthest) and
// 127/22 (resonance: 0 none to 127 the most), whose value is the data entry's second byte
// (controller 38).
namespace tamborel {

// Where the SoundFont's bytes come from when not straight from its file: a stand-in that
// can watch or hold up the reading. As fopen, fread (the whole count or fail), fseek, ftell
// and fclose. One stand-in at a time serves the synthesizers made with it.
class FontReader {
  public:
    virtual ~FontReader() = default;
    virtual void* open(const char* path) = 0;
    virtual bool read(void* into, int64_t count, void* file) = 0;
    virtual bool seek(void* file, int64_t offset, int origin) = 0;
    virtual int64_t tell(void* file) = 0;
    virtual void close(void* file) = 0;
};

class BuiltInSynth : public QueuedBackend {
  public:
    enum class Audio {
        Devices,  // try the audio outputs in turn; silent (monotonic clock) when none opens
        Offline,  // no audio output: render() computes the sound, and moves the clock
        // Offline without reverb and chorus: render() hands out what goes to them apart,
        // for one effects unit that serves several synthesizers (see SharedEffects).
        OfflineSends,
        // No audio output of its own: the caller runs audioCycle() on a thread of its own,
        // as an output's callback would, beside the thread that hands messages over.
        External,
    };
    static constexpr double kSampleRate = 48000;
    static constexpr int kBlock = 64;
    static constexpr int kChannels = 16;
    static constexpr int kDrumChannel = 9;

    // Throws ProgramError when no SoundFont can be loaded.
    BuiltInSynth(BackendListener& listener, Audio audio, const std::vector<std::string>& drivers,
                 const std::string& soundFont, FontReader* reader = nullptr);
    ~BuiltInSynth() override;

    // The SoundFont used when none is named: FluidR3_GM, else TimGM6mb; empty when neither
    // is installed.
    static std::string bestSoundFont();

    // Tries the audio outputs in turn, while none is open (Audio::Devices only); true once
    // one is. Never while the synthesizer is the open device: the clock changes with it.
    bool openAudio(const std::vector<std::string>& drivers);
    // The audio output that opened ("pulseaudio", ...); empty when silent or offline.
    const std::string& audioDriver() const { return driverName_; }
    bool silent() const { return audio_ == Audio::Devices && !driver_; }
    double sampleRate() const { return sampleRate_; }

    // Offline: computes the next `frames` frames into the two buffers (overwritten); with
    // OfflineSends also what goes to the reverb and to the chorus (mono, overwritten).
    void render(float* left, float* right, int frames, float* reverb = nullptr,
                float* chorus = nullptr);
    // Audio::External, on the caller's real-time thread: what an audio output's callback
    // does, the next `frames` frames into the two buffers.
    void audioCycle(float* left, float* right, int frames);
    // Offline, between two renders: what a note-on of `key` does to the notes sounding,
    // without a sound of its own: it cuts off the notes of its exclusive class (a closed
    // hi-hat ends an open one). For a note that another synthesizer plays.
    void cutOffBy(int channel, int key, int velocity);
    // OfflineSends: whether the library hands the effect sends out; when it does not,
    // render() leaves them silent and the synthesizer is best made Offline instead.
    bool sendsApart() const { return sendsApart_; }
    // Frames computed so far.
    int64_t position() const { return position_.load(std::memory_order_acquire); }

    int64_t now() const override;
    double unitsPerMs() const override;
    int64_t handoverLead() const override { return lead_.load(std::memory_order_relaxed); }
    bool drivenByCaller() const override { return offline(); }
    void flush(std::chrono::milliseconds limit) override;
    // Voices sounding or dying away (offline: a look between two renders).
    int activeVoices() const;

  private:
    // The window thread's use of the library beside a running stream (selecting presets,
    // which reads their samples). While it lasts, the audio callback makes no call of the
    // library's but the rendering itself, which takes none of its locks, and holds the
    // messages that fall due until it ends; a turn begins once the callback is out of the
    // library, at most one cycle later. Neither side waits for the other on a lock.
    class Turn;
    // A preset a channel's mirror selected before and let go, kept loaded until no channel
    // can still play it (see preselect()).
    struct Held {
        int64_t until = 0;   // the frame the last message that may select it is due
        int64_t quiet = -1;  // the count of quiet cycles once nothing held it, else -1
    };
    static int audioCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[]);
    void cycle(int len, float* left, float* right);
    bool offline() const { return audio_ == Audio::Offline || audio_ == Audio::OfflineSends; }
    void process(int len, float* left, float* right, float* reverb = nullptr,
                 float* chorus = nullptr);
    void apply(const TimedEvent& e);
    // Gives `channel` the preset of `program` (on the rendering thread).
    void select(int channel, int program);
    void controlChange(int channel, int controller, int value);
    bool accepting() const override { return !silent(); }
    void handingOver(const TimedEvent& e) override { preselect(e); }
    void preselect(const TimedEvent& e);
    void hold(_fluid_preset_t* preset, int64_t until);
    void letGoOfHeld();
    void heard(int channel);

    BackendListener& listener_;
    Audio audio_;
    double sampleRate_ = kSampleRate;
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    _fluid_audio_driver_t* driver_ = nullptr;
    std::string driverName_;
    bool sendsApart_ = false;
    // The keys of presets (on the rendering thread) whose notes cut nothing off.
    std::set<std::pair<const void*, int>> uncut_;
    // With the JACK output: a client of the same server whose clock the stream follows,
    // and what the rendering thread keeps to follow it.
    _jack_client* serverClock_ = nullptr;
    CycleFollower follower_;
    int lastLen_ = 0;

    std::atomic<int64_t> position_{0};
    std::atomic<int64_t> lead_{0};
    // The turn: asked for by the window thread, and the callback inside the library.
    std::atomic<bool> lent_{false};
    std::atomic<bool> inside_{false};
    // Published by the rendering thread after each cycle it applied messages in: the time
    // the messages due were delivered up to, the voices sounding, how many cycles ended with
    // none, and each channel's preset.
    std::atomic<int64_t> deliveredTo_{0};
    std::atomic<int> voices_{0};
    std::atomic<int64_t> quietCycles_{0};
    std::atomic<_fluid_preset_t*> heard_[kChannels] = {};
    // Window thread: the presets kept for the rendering thread, and the latest frame a
    // message handed over selects each preset at.
    std::map<_fluid_preset_t*, Held> held_;
    std::map<_fluid_preset_t*, int64_t> dueOf_;
    FontReader* reader_ = nullptr;
    // Non-registered parameter selected on each channel (controllers 99 and 98); used on
    // the rendering thread only.
    int nrpnMsb_[16];
    int nrpnLsb_[16];
    // Channels that hold a preset: on the rendering thread, and (their mirrors) on the
    // window thread.
    bool programmed_[kChannels] = {};
    bool mirrored_[kChannels] = {};
};

}  // namespace tamborel
