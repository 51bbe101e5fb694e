#include "platform/audio_render.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "core/errors.h"
#include "core/services.h"
#include "platform/builtin_synth.h"
#include "platform/file_errors.h"

namespace tamborel {

namespace {

constexpr int kBlock = BuiltInSynth::kBlock;
// Frames rendered between two looks at the progress and the tail.
constexpr int kChunk = 256 * kBlock;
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
    explicit Lane(int shift) : shift(shift) {}
    std::unique_ptr<BuiltInSynth> synth;
    int shift;
    // The lane's messages at the lane's own frames, in order; `next` is the first not yet
    // handed over.
    std::vector<RenderEvent> events;
    size_t next = 0;
    // The chunk being rendered (back) and the one rendered before it (front).
    std::vector<float> back[2] = {std::vector<float>(kChunk), std::vector<float>(kChunk)};
    std::vector<float> front[2] = {std::vector<float>(kChunk), std::vector<float>(kChunk)};

    // Renders the lane's frames from `at` on, one chunk.
    void render(int64_t at) {
        // Messages due in this chunk, and a block into the next (the synthesizer takes a
        // message at the nearest block start).
        while (next < events.size() && events[next].frame < at + kChunk + kBlock) {
            const RenderEvent& e = events[next++];
            synth->schedule(e.frame, e.message);
        }
        synth->render(back[0].data(), back[1].data(), kChunk);
    }
};

bool isNoteOn(const MidiMessage& m) {
    return (m.status & 0xF0) == 0x90 && m.data2 > 0;
}
bool isNoteOff(const MidiMessage& m) {
    return (m.status & 0xF0) == 0x80 || ((m.status & 0xF0) == 0x90 && m.data2 == 0);
}

std::vector<std::unique_ptr<Lane>> shareOut(const std::vector<RenderEvent>& events) {
    std::map<int, size_t> laneOfPlace;
    for (const RenderEvent& e : events)
        if (isNoteOn(e.message)) laneOfPlace.emplace(static_cast<int>(e.frame % kBlock), 0);
    if (laneOfPlace.empty()) laneOfPlace.emplace(0, 0);
    std::vector<std::unique_ptr<Lane>> lanes;
    for (auto& [place, index] : laneOfPlace) {
        index = lanes.size();
        lanes.push_back(std::make_unique<Lane>((kBlock - place) % kBlock));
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

// Runs `work(i)` for every lane at once, one thread each (the first on the caller's).
template <class F>
void together(size_t count, F&& work) {
    std::vector<std::exception_ptr> errors(count);
    std::vector<std::thread> threads;
    for (size_t i = 1; i < count; ++i)
        threads.emplace_back([&, i] {
            try {
                work(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        });
    try {
        if (count > 0) work(0);
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (auto& t : threads)
        t.join();
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
}

// Renders the lanes side by side, one thread each, a chunk at a time, while the caller's
// thread adds up the chunk rendered before. The threads compute sound only; everything
// else stays on the caller's thread.
class Crew {
  public:
    explicit Crew(std::vector<std::unique_ptr<Lane>>& lanes)
        : lanes_(lanes),
          start_(static_cast<std::ptrdiff_t>(lanes.size() + 1)),
          done_(static_cast<std::ptrdiff_t>(lanes.size() + 1)) {
        for (size_t i = 0; i < lanes.size(); ++i)
            threads_.emplace_back([this, i] {
                for (;;) {
                    start_.arrive_and_wait();
                    if (quit_) return;
                    lanes_[i]->render(at_);
                    done_.arrive_and_wait();
                }
            });
    }
    ~Crew() {
        finish();
        quit_ = true;
        start_.arrive_and_wait();
        for (auto& t : threads_)
            t.join();
    }
    // Starts the chunk from `at` on.
    void begin(int64_t at) {
        at_ = at;
        busy_ = true;
        start_.arrive_and_wait();
    }
    // Waits for the chunk begun last; its sound is then in every lane's front buffers.
    void finish() {
        if (!busy_) return;
        done_.arrive_and_wait();
        busy_ = false;
        for (auto& lane : lanes_)
            std::swap(lane->back, lane->front);
    }

  private:
    std::vector<std::unique_ptr<Lane>>& lanes_;
    std::barrier<> start_;
    std::barrier<> done_;
    // Written before the start barrier, read after it.
    int64_t at_ = 0;
    bool quit_ = false;
    bool busy_ = false;
    std::vector<std::thread> threads_;
};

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
    auto lanes = shareOut(events);
    // Each lane loads its SoundFont on a thread of its own (the first one first: it also
    // sets the library up).
    auto make = [&](size_t i) {
        lanes[i]->synth = std::make_unique<BuiltInSynth>(
            listener, BuiltInSynth::Audio::Offline, std::vector<std::string>{}, settings.soundFont);
    };
    make(0);
    together(lanes.size() - 1, [&](size_t i) { make(i + 1); });

    RenderedAudio audio;
    audio.sampleRate = lanes.front()->synth->sampleRate();
    audio.end = std::max<int64_t>(end, 0);
    const auto tailMax =
        static_cast<int64_t>(std::llround(settings.tailSeconds * audio.sampleRate));
    const auto floor = static_cast<float>(std::pow(10.0, settings.tailFloorDb / 20.0));
    const int64_t limit = audio.end + tailMax;
    // Room for the last chunk of every lane.
    std::vector<float> out(static_cast<size_t>(limit + 2 * kChunk) * 2, 0.0f);

    int64_t length = limit;
    int64_t tailChecked = audio.end;
    // The loudest sample of the frames below `mixed`.
    float peak = 0;
    int64_t mixed = 0;
    Crew crew(lanes);
    crew.begin(0);
    for (int64_t at = 0;; at += kChunk) {
        crew.finish();
        // Output frames below `complete` have been rendered by every lane.
        const int64_t complete = at + kChunk - (kBlock - 1);
        if (complete < limit) crew.begin(at + kChunk);
        for (auto& lane : lanes) {
            // The lane's frame f is the output's frame f - shift.
            const int skip = static_cast<int>(std::max<int64_t>(0, lane->shift - at));
            float* to = out.data() + (at + skip - lane->shift) * 2;
            const float* l = lane->front[0].data();
            const float* r = lane->front[1].data();
            for (int i = skip; i < kChunk; ++i, to += 2) {
                to[0] += l[i];
                to[1] += r[i];
            }
        }
        const int64_t ready = std::min(complete, limit);
        bool quiet = false;
        while (tailChecked + kQuiet <= std::min(complete, limit)) {
            if (peakOf(&out[static_cast<size_t>(tailChecked) * 2], 2 * kQuiet) < floor) {
                quiet = true;
                break;
            }
            tailChecked += kBlock;
        }
        // No cut ever comes before the frame the tail has been found loud up to.
        if (const int64_t upTo = std::min(ready, tailChecked); upTo > mixed) {
            peak = std::max(peak,
                            peakOf(out.data() + mixed * 2, static_cast<size_t>(upTo - mixed) * 2));
            mixed = upTo;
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
    if (length > mixed)
        peak =
            std::max(peak, peakOf(out.data() + mixed * 2, static_cast<size_t>(length - mixed) * 2));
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
    auto fail = [&](int error) {
        return ProgramError(
            75, "No se pudo escribir el archivo \"" + path + "\": " + fileReason(error) + ".");
    };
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
