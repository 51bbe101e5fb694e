#include "platform/audio_render.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "core/errors.h"
#include "core/file_errors.h"
#include "core/services.h"
#include "platform/builtin_synth.h"

namespace tamborel {

namespace {

constexpr int kBlock = BuiltInSynth::kBlock;
// Frames rendered between two looks at the progress and the tail.
constexpr int kChunk = 64 * kBlock;
// The tail ends with the first stretch this long that stays below the floor: 50 ms, longer
// than a period of the lowest sounds, so that a wave's crossing of zero is not taken for
// silence.
constexpr int kQuiet = 2400;

class NoListener : public BackendListener {
  public:
    void deviceLost(OutputBackend*, const std::string&) override {}
    void clockMoved(OutputBackend*) override {}
};

// The synthesizer starts a note only at the start of one of its 64-frame blocks. To start
// every note at its own frame, the notes are shared out among lanes by the frame's place
// inside a block: each lane is a synthesizer of its own whose clock runs `shift` frames
// ahead of the output, so that the notes it gets fall on its block starts. Every other
// message (programs, controllers) goes to every lane, and the lanes' sound is added up.
struct Lane {
    Lane(NoListener& listener, const std::string& soundFont, int shift)
        : synth(listener, BuiltInSynth::Audio::Offline, {}, soundFont), shift(shift) {}
    BuiltInSynth synth;
    int shift;
    // The lane's messages at the lane's own frames, in order; `next` is the first not yet
    // handed over.
    std::vector<RenderEvent> events;
    size_t next = 0;
};

bool isNoteOn(const MidiMessage& m) {
    return (m.status & 0xF0) == 0x90 && m.data2 > 0;
}
bool isNoteOff(const MidiMessage& m) {
    return (m.status & 0xF0) == 0x80 || ((m.status & 0xF0) == 0x90 && m.data2 == 0);
}

std::vector<std::unique_ptr<Lane>> shareOut(const std::vector<RenderEvent>& events,
                                            NoListener& listener, const std::string& soundFont) {
    std::map<int, size_t> laneOfPlace;
    for (const RenderEvent& e : events)
        if (isNoteOn(e.message)) laneOfPlace.emplace(static_cast<int>(e.frame % kBlock), 0);
    if (laneOfPlace.empty()) laneOfPlace.emplace(0, 0);
    std::vector<std::unique_ptr<Lane>> lanes;
    for (auto& [place, index] : laneOfPlace) {
        index = lanes.size();
        lanes.push_back(std::make_unique<Lane>(listener, soundFont, (kBlock - place) % kBlock));
    }
    // Which lanes hold a sounding note, per channel and key (a bit per lane).
    std::map<std::pair<int, int>, uint64_t> sounding;
    auto to = [&](size_t lane, const RenderEvent& e) {
        Lane& l = *lanes[lane];
        l.events.push_back({e.frame + l.shift, e.message});
    };
    for (const RenderEvent& e : events) {
        const MidiMessage& m = e.message;
        std::pair<int, int> key{m.status & 0x0F, m.data1};
        if (isNoteOn(m)) {
            size_t lane = laneOfPlace.at(static_cast<int>(e.frame % kBlock));
            // One synthesizer ends the sounding note of a key a new note of it starts;
            // a note of that key in another lane ends the same way.
            uint64_t others = sounding[key] & ~(uint64_t{1} << lane);
            for (size_t i = 0; i < lanes.size(); ++i)
                if (others & (uint64_t{1} << i))
                    to(i, {e.frame, MidiMessage{static_cast<int16_t>(0x80 | key.first),
                                                static_cast<int16_t>(key.second), 0}});
            sounding[key] = uint64_t{1} << lane;
            to(lane, e);
        } else if (isNoteOff(m)) {
            uint64_t in = sounding[key];
            for (size_t i = 0; i < lanes.size(); ++i)
                if (in & (uint64_t{1} << i)) to(i, e);
            sounding[key] = 0;
        } else {
            for (size_t i = 0; i < lanes.size(); ++i)
                to(i, e);
        }
    }
    return lanes;
}

float peakOf(const float* samples, size_t count) {
    float peak = 0;
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

}  // namespace

std::optional<RenderedAudio> renderOffline(const std::vector<RenderEvent>& events, int64_t end,
                                           const RenderSettings& settings, Progress* progress) {
    NoListener listener;
    auto lanes = shareOut(events, listener, settings.soundFont);
    RenderedAudio audio;
    audio.sampleRate = lanes.front()->synth.sampleRate();
    audio.end = std::max<int64_t>(end, 0);
    const auto tailMax =
        static_cast<int64_t>(std::llround(settings.tailSeconds * audio.sampleRate));
    const auto floor = static_cast<float>(std::pow(10.0, settings.tailFloorDb / 20.0));
    const int64_t limit = audio.end + tailMax;
    // Room for the last chunk of every lane.
    std::vector<float> out(static_cast<size_t>(limit + 2 * kChunk) * 2, 0.0f);
    std::vector<float> left(kChunk), right(kChunk);

    int64_t length = limit;
    int64_t tailChecked = audio.end;
    for (int64_t at = 0;; at += kChunk) {
        for (auto& lane : lanes) {
            // Messages due in this chunk, and a block into the next (the synthesizer takes
            // a message at the nearest block start).
            while (lane->next < lane->events.size() &&
                   lane->events[lane->next].frame < at + kChunk + kBlock) {
                const RenderEvent& e = lane->events[lane->next++];
                lane->synth.schedule(e.frame, e.message);
            }
            lane->synth.render(left.data(), right.data(), kChunk);
            // The lane's frame f is the output's frame f - shift.
            for (int i = 0; i < kChunk; ++i) {
                int64_t f = at + i - lane->shift;
                if (f < 0) continue;
                out[static_cast<size_t>(f) * 2] += left[static_cast<size_t>(i)];
                out[static_cast<size_t>(f) * 2 + 1] += right[static_cast<size_t>(i)];
            }
        }
        // Output frames below `complete` have been rendered by every lane.
        const int64_t complete = at + kChunk - (kBlock - 1);
        bool quiet = false;
        while (tailChecked + kQuiet <= std::min(complete, limit)) {
            if (peakOf(&out[static_cast<size_t>(tailChecked) * 2], 2 * kQuiet) < floor) {
                quiet = true;
                break;
            }
            tailChecked += kBlock;
        }
        if (quiet) {
            length = tailChecked;
            break;
        }
        if (complete >= limit) break;
        if (progress && !progress->advance(std::min(
                            0.99, static_cast<double>(at + kChunk) /
                                      static_cast<double>(std::max<int64_t>(audio.end + 1, 1)))))
            return std::nullopt;
    }
    out.resize(static_cast<size_t>(length) * 2);
    float peak = peakOf(out.data(), out.size());
    if (peak >= 1.0f) {
        audio.gain = std::pow(10.0, settings.ceilingDb / 20.0) / peak;
        for (float& s : out)
            s = static_cast<float>(s * audio.gain);
    }
    audio.samples = std::move(out);
    return audio;
}

std::optional<AudioFormat> audioFormatOf(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".wav") return AudioFormat::Wav;
    if (ext == ".flac") return AudioFormat::Flac;
    return std::nullopt;
}

bool writeAudioFile(const std::string& path, const RenderedAudio& audio,
                    const std::function<bool(double done)>& keepGoing) {
    auto format = audioFormatOf(path);
    if (!format)
        throw ProgramError(75, "El archivo \"" + path +
                                   "\" no es de un tipo de audio conocido: el nombre debe "
                                   "terminar en .wav o .flac");
    auto fail = [&](int error) { return ProgramError(75, cannotWriteFile(path, error)); };
    namespace fs = std::filesystem;
    fs::path target(path);
    std::error_code ec;
    if (fs::is_directory(target, ec)) throw fail(EISDIR);
    std::string folder = target.parent_path().string();
    if (folder.empty()) folder = ".";
    std::string temp = (fs::path(folder) / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw fail(errno);
    temp = name.data();
    // Everything from here on removes the temporary file when it does not end renamed.
    struct Temp {
        std::string path;
        SNDFILE* file = nullptr;
        ~Temp() {
            if (file) sf_close(file);
            if (!path.empty()) ::unlink(path.c_str());
        }
    } guard{temp};
    ::fchmod(
        fd, 0644 & ~[] {
            mode_t m = ::umask(0);
            ::umask(m);
            return m;
        }());

    SF_INFO info{};
    info.samplerate = static_cast<int>(audio.sampleRate);
    info.channels = 2;
    info.format =
        (*format == AudioFormat::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_24;
    guard.file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!guard.file) {
        ::close(fd);
        throw fail(EIO);
    }
    // Floats are written as they are: the sound was kept below full scale already.
    sf_command(guard.file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t total = audio.frames();
    constexpr sf_count_t kPart = 48000;
    for (sf_count_t done = 0; done < total;) {
        if (keepGoing && !keepGoing(static_cast<double>(done) / static_cast<double>(total)))
            return false;
        sf_count_t n = std::min(kPart, total - done);
        errno = 0;
        if (sf_writef_float(guard.file, audio.samples.data() + done * 2, n) != n)
            throw fail(errno ? errno : EIO);
        done += n;
    }
    if (keepGoing && !keepGoing(1)) return false;
    errno = 0;
    sf_write_sync(guard.file);
    int closing = sf_close(guard.file);
    guard.file = nullptr;
    if (closing != 0) throw fail(errno ? errno : EIO);
    if (::rename(temp.c_str(), path.c_str()) != 0) throw fail(errno);
    guard.path.clear();
    return true;
}

}  // namespace tamborel
