#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/midi_output.h"

// Rendering MIDI messages offline into sound with the built-in synthesizer, and writing
// that sound to an audio file.
namespace tamborel {

class Progress;

// A message for the offline renderer, due at an exact frame.
struct RenderEvent {
    int64_t frame = 0;
    MidiMessage message;
};

struct RenderedAudio {
    double sampleRate = 48000;
    // Interleaved stereo, left first.
    std::vector<float> samples;
    // The frame where the messages ended and the tail began.
    int64_t end = 0;
    // The factor the sound was scaled by to keep it from clipping; 1 when left as it was.
    double gain = 1;
    int64_t frames() const { return static_cast<int64_t>(samples.size() / 2); }
};

struct RenderSettings {
    // Empty: the built-in synthesizer's own choice.
    std::string soundFont;
    // After the last message the sound goes on until it falls below this level, at most
    // for tailSeconds.
    double tailFloorDb = -60;
    double tailSeconds = 5;
    // The loudest a sample may be when the sound would clip otherwise.
    double ceilingDb = -1;
};

// Where a render's sound goes as it is made: `frames` interleaved stereo frames, the next
// ones in order, as the synthesizers make them (never scaled). Answers false to stop.
using SoundSink = std::function<bool(const float* samples, int64_t frames)>;

// What a render handed to its sink.
struct RenderSummary {
    double sampleRate = 48000;
    // The frame where the messages ended and the tail began.
    int64_t end = 0;
    // Frames handed over, and the loudest sample among them.
    int64_t frames = 0;
    float peak = 0;
};

// The messages of a render, made as the render goes.
class RenderSource {
  public:
    virtual ~RenderSource() = default;
    // Appends the next messages to `into` in frame order: at least all those before
    // `frame`, and perhaps more. Returns false once there are none left.
    virtual bool more(int64_t frame, std::vector<RenderEvent>& into) = 0;
};

// What a render must know of its messages before it starts: the places inside the
// synthesizer's 64-frame blocks that note-ons fall on (bit p for frames p modulo 64), and
// the frame where the messages end.
struct RenderPlan {
    uint64_t notePlaces = 0;
    int64_t end = 0;
};
// The places of the note-ons among `events`, as a RenderPlan holds them.
uint64_t notePlacesOf(const std::vector<RenderEvent>& events);

// Renders the messages of `source` up to the plan's end, then the tail, handing the sound
// to `sink` a part at a time: however long the song, only a few parts of it and a little
// more than a part of its messages are held. Every note starts at its own frame. Returns
// nothing when `progress` says the musician cancelled or the sink stops. Throws
// ProgramError when no SoundFont loads.
std::optional<RenderSummary> renderOffline(RenderSource& source, const RenderPlan& plan,
                                           const RenderSettings& settings, Progress* progress,
                                           const SoundSink& sink);

// The factor a sound whose loudest sample is `peak` is scaled by: down to the ceiling when
// it would clip, else 1.
double gainFor(float peak, const RenderSettings& settings);

// `events`, in frame order, up to frame `end`, the whole render in memory, scaled by
// gainFor (short sounds; the tests).
std::optional<RenderedAudio> renderOffline(const std::vector<RenderEvent>& events, int64_t end,
                                           const RenderSettings& settings, Progress* progress);

// The file types the audio can be written as, from a path's extension.
enum class AudioFormat { Wav, Flac };
// Wav for ".wav", Flac for ".flac" (in any case); nothing for any other.
std::optional<AudioFormat> audioFormatOf(const std::string& path);

// Writes the sound to path as 24-bit stereo, through a temporary file beside it that is
// renamed over the target only once complete: a failure leaves any earlier file as it was
// and no temporary file. `keepGoing` is told the share written so far between parts; when
// it answers false nothing is written. Returns false when so cancelled; throws
// ProgramError whose text names the path and the reason when the file cannot be written.
bool writeAudioFile(const std::string& path, const RenderedAudio& audio,
                    const std::function<bool(double done)>& keepGoing = {});

// What renderToFile wrote.
struct RenderedFile {
    double sampleRate = 48000;
    int64_t frames = 0;
    double gain = 1;
    double seconds() const { return static_cast<double>(frames) / sampleRate; }
};

// Renders as renderOffline does and writes the sound to path as writeAudioFile does, with
// the same samples, holding only a few parts of it: the unscaled sound goes first to an
// unnamed file beside path (none is left behind, whatever ends the program), then, once
// its loudest sample is known, scaled into the file. `progress` is told the share done of
// both; nothing is written when it says the musician cancelled. Throws as both do.
std::optional<RenderedFile> renderToFile(RenderSource& source, const RenderPlan& plan,
                                         const RenderSettings& settings, const std::string& path,
                                         Progress* progress);
std::optional<RenderedFile> renderToFile(const std::vector<RenderEvent>& events, int64_t end,
                                         const RenderSettings& settings, const std::string& path,
                                         Progress* progress);

}  // namespace tamborel
