#pragma once

#include <deque>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_sample_t;
struct _fluid_voice_t;

// The built-in synthesizer's reverb and chorus, run once on the added-up effect sends of
// several synthesizers that render offline without them (BuiltInSynth::OfflineSends): the
// same effects, at the same settings, as one synthesizer playing everything.
//
// The library takes sound into its effects only from its voices, so the sends are played
// in as voices of a synthesizer of its own, one per send and part, each starting a block
// before its part with a block of silence (a voice fades in over its first block). A voice
// passes its sound through its low-pass filter, wide open but not flat; the sends are given
// the inverse of that filter first, as measured on the synthesizer when it is made.
namespace tamborel {

class SharedEffects {
  public:
    // The effects' sound comes out this many frames after the sends that make it.
    static constexpr int kDelay = 64;

    // Throws ProgramError when the library cannot play the sends in.
    explicit SharedEffects(double sampleRate);
    ~SharedEffects();
    SharedEffects(const SharedEffects&) = delete;
    SharedEffects& operator=(const SharedEffects&) = delete;

    // Takes the next `frames` frames (a whole number of blocks) of both sends and adds the
    // effects' sound of the same number of frames, kDelay behind, to the two outputs.
    void process(const float* reverb, const float* chorus, int frames, float* left, float* right);

  private:
    // What undoes the voice's filter, as a filter of its own; one state per send.
    struct Inverse {
        double k = 1, a1 = 0, a2 = 0, p1 = 0, p2 = 0;
    };
    struct State {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    void release();
    // A voice playing high_/low_'s first `frames` frames, from the next block on.
    _fluid_voice_t* start(_fluid_synth_t* synth, int frames, int reverbSend, int chorusSend,
                          int pan);
    static void prepare(_fluid_synth_t* synth);
    void measure();
    void playIn(const float* send, int frames, bool reverb, State& state);

    double sampleRate_;
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    Inverse inverse_;
    State reverbState_, chorusState_;
    // The samples of the voices that may still be playing, oldest first.
    std::deque<_fluid_sample_t*> samples_;
    std::vector<short> high_;
    std::vector<char> low_;
    std::vector<float> dry_;
};

}  // namespace tamborel
