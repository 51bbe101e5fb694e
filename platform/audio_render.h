#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/midi_output.h"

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

// Renders `events` (in frame order) up to frame `end`, then the tail. Every note starts at
// its own frame. A sound whose peak would clip is scaled down to the ceiling; a quieter one
// is left as it is. Returns nothing when `progress` says the musician cancelled. Throws
// ProgramError when no SoundFont loads.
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

}  // namespace tamborel
