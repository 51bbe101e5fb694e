#include "platform/audio_render.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <barrier>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include "core/errors.h"
#include "core/services.h"
#include "platform/builtin_synth.h"
#include "platform/file_errors.h"
#include "platform/recording_folder.h"
#include "platform/shared_effects.h"

namespace tamborel {

namespace {

constexpr int kBlock = BuiltInSynth::kBlock;
// Frames rendered between two looks at the progress and the tail (1.4 s): the lanes and the
// effects wait for one another once a chunk, and on a busy machine each wait costs.
constexpr int kChunk = 1024 * kBlock;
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
    // The other lanes' note-ons, at the lane's first block start not before them: each
    // cuts off what a note-on cuts off in one synthesizer (the notes of its exclusive
    // class: a closed hi-hat ends an open one), without a sound of its own here.
    struct Cut {
        int64_t frame;
        MidiMessage note;
    };
    std::vector<Cut> cuts;
    size_t nextCut = 0;
    // The chunk being rendered (back) and the one rendered before it (front): left,
    // right, and with shared effects the reverb and chorus sends.
    using Buffers = std::array<std::vector<float>, 4>;
    Buffers back, front;
    bool sends = false;

    void make(BackendListener& listener, const std::string& soundFont, bool sendsApart) {
        synth = std::make_unique<BuiltInSynth>(
            listener, sendsApart ? BuiltInSynth::Audio::OfflineSends : BuiltInSynth::Audio::Offline,
            std::vector<std::string>{}, soundFont);
        sends = sendsApart;
        for (Buffers* b : {&back, &front})
            for (size_t i = 0; i < (sends ? 4u : 2u); ++i)
                (*b)[i].assign(kChunk, 0.0f);
    }

    // Renders the lane's frames from `at` on, one chunk.
    void render(int64_t at) {
        // Messages due in this chunk, and a block into the next (the synthesizer takes a
        // message at the nearest block start).
        while (next < events.size() && events[next].frame < at + kChunk + kBlock) {
            const RenderEvent& e = events[next++];
            synth->schedule(e.frame, e.message);
        }
        // The chunk in pieces, cut at the other lanes' note-ons: each acts before the
        // messages of its block.
        int done = 0;
        auto upTo = [&](int frame) {
            if (frame <= done) return;
            auto at = [&](size_t i) { return back[i].data() + done; };
            synth->render(at(0), at(1), frame - done, sends ? at(2) : nullptr,
                          sends ? at(3) : nullptr);
            done = frame;
        };
        while (nextCut < cuts.size() && cuts[nextCut].frame < at + kChunk) {
            const Cut& c = cuts[nextCut++];
            upTo(static_cast<int>(c.frame - at));
            synth->cutOffBy(c.note.status & 0x0F, c.note.data1, c.note.data2);
        }
        upTo(kChunk);
    }
};

// The reverb and chorus shared by the lanes, a part behind them: each part takes the sends
// of kChunk frames, all lanes' added up, and gives the effects' sound of those frames,
// SharedEffects::kDelay later.
struct Effects {
    SharedEffects unit{BuiltInSynth::kSampleRate};
    std::vector<float> reverb, chorus;  // the lanes' sends added up, at the output's frames
    std::array<std::vector<float>, 2> back{std::vector<float>(kChunk), std::vector<float>(kChunk)};
    std::array<std::vector<float>, 2> front = back;
    int64_t part = 0;  // the next part's first frame

    void render(int64_t at) {
        std::fill(back[0].begin(), back[0].end(), 0.0f);
        std::fill(back[1].begin(), back[1].end(), 0.0f);
        unit.process(reverb.data() + at, chorus.data() + at, kChunk, back[0].data(),
                     back[1].data());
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
            for (size_t i = 0; i < lanes.size(); ++i) {
                if (i == lane) continue;
                Lane& l = *lanes[i];
                const int64_t at = e.frame + l.shift;
                l.cuts.push_back({(at + kBlock - 1) / kBlock * kBlock, m});
            }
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

// Runs jobs side by side, one thread each, a cycle at a time, while the caller's thread
// does its own part of the work. The threads compute sound only; everything else stays on
// the caller's thread.
class Crew {
  public:
    explicit Crew(std::vector<std::function<void()>> jobs)
        : jobs_(std::move(jobs)),
          start_(static_cast<std::ptrdiff_t>(jobs_.size() + 1)),
          done_(static_cast<std::ptrdiff_t>(jobs_.size() + 1)) {
        for (size_t i = 0; i < jobs_.size(); ++i)
            threads_.emplace_back([this, i] {
                for (;;) {
                    start_.arrive_and_wait();
                    if (quit_) return;
                    if (run_[i]) jobs_[i]();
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
    // Starts a cycle in which the jobs `run` says run.
    void begin(std::vector<bool> run) {
        run_ = std::move(run);
        busy_ = true;
        start_.arrive_and_wait();
    }
    // Waits for the cycle begun last.
    void finish() {
        if (!busy_) return;
        done_.arrive_and_wait();
        busy_ = false;
    }

  private:
    std::vector<std::function<void()>> jobs_;
    std::barrier<> start_;
    std::barrier<> done_;
    // Written before the start barrier, read after it.
    std::vector<bool> run_;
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
    // Several lanes share one reverb and chorus, as one synthesizer has them, when the
    // library hands the sends out; otherwise (and for a lane alone) each has its own.
    std::unique_ptr<Effects> effects;
    if (lanes.size() > 1) {
        try {
            effects = std::make_unique<Effects>();
        } catch (const ProgramError&) {
        }
    }
    lanes[0]->make(listener, settings.soundFont, effects != nullptr);
    if (effects && !lanes[0]->synth->sendsApart()) {
        effects.reset();
        lanes[0]->make(listener, settings.soundFont, false);
    }
    // The other lanes load their SoundFont on threads of their own (the first one came
    // first: it also set the library up).
    together(lanes.size() - 1, [&](size_t i) {
        lanes[i + 1]->make(listener, settings.soundFont, effects != nullptr);
    });

    RenderedAudio audio;
    audio.sampleRate = lanes.front()->synth->sampleRate();
    audio.end = std::max<int64_t>(end, 0);
    const auto tailMax =
        static_cast<int64_t>(std::llround(settings.tailSeconds * audio.sampleRate));
    const auto floor = static_cast<float>(std::pow(10.0, settings.tailFloorDb / 20.0));
    const int64_t limit = audio.end + tailMax;
    // Room for the last chunk of every lane.
    const auto room = static_cast<size_t>(limit + 2 * kChunk);
    std::vector<float> out(room * 2, 0.0f);
    if (effects) {
        effects->reverb.assign(room, 0.0f);
        effects->chorus.assign(room, 0.0f);
    }

    int64_t length = limit;
    int64_t tailChecked = audio.end;
    // The loudest sample of the frames below `mixed`.
    float peak = 0;
    int64_t mixed = 0;
    std::vector<std::function<void()>> jobs;
    // The lanes' chunk being rendered starts at `laneAt`, the effects' part at `partAt`.
    int64_t laneAt = 0;
    int64_t partAt = 0;
    for (auto& lane : lanes)
        jobs.push_back([&lane, &laneAt] { lane->render(laneAt); });
    if (effects) jobs.push_back([&effects, &partAt] { effects->render(partAt); });
    Crew crew(jobs);
    auto cycle = [&](bool lanesRun, bool effectsRun) {
        std::vector<bool> run(lanes.size(), lanesRun);
        if (effects) run.push_back(effectsRun);
        crew.begin(std::move(run));
    };
    // Output frames below `sent` hold every lane's sound and sends; below `ready` the
    // effects' sound too.
    int64_t sent = 0;
    int64_t ready = 0;
    bool lanesRan = true;
    bool effectsRan = false;
    cycle(true, false);
    for (;;) {
        crew.finish();
        const int64_t laneDone = laneAt;
        const int64_t partDone = partAt;
        if (lanesRan)
            for (auto& lane : lanes)
                std::swap(lane->back, lane->front);
        if (effectsRan) std::swap(effects->back, effects->front);
        // The next cycle: the lanes go on while their sound is wanted, the effects take
        // the next part once its sends are all in.
        const bool lanesMore = lanesRan && laneDone + kChunk - (kBlock - 1) < limit;
        const int64_t nextPart = effectsRan ? partDone + kChunk : partDone;
        const bool effectsMore = effects && nextPart - SharedEffects::kDelay < limit &&
                                 sent >= std::min(nextPart + kChunk, limit);
        if (lanesMore) laneAt = laneDone + kChunk;
        if (effectsMore) partAt = nextPart;
        if (lanesMore || effectsMore) cycle(lanesMore, effectsMore);

        if (lanesRan) {
            for (auto& lane : lanes) {
                // The lane's frame f is the output's frame f - shift.
                const int skip = static_cast<int>(std::max<int64_t>(0, lane->shift - laneDone));
                const int64_t first = laneDone + skip - lane->shift;
                float* to = out.data() + first * 2;
                const float* l = lane->front[0].data();
                const float* r = lane->front[1].data();
                for (int i = skip; i < kChunk; ++i, to += 2) {
                    to[0] += l[i];
                    to[1] += r[i];
                }
                if (effects) {
                    float* rv = effects->reverb.data() + first;
                    float* ch = effects->chorus.data() + first;
                    const float* a = lane->front[2].data();
                    const float* b = lane->front[3].data();
                    for (int i = skip; i < kChunk; ++i) {
                        rv[i - skip] += a[i];
                        ch[i - skip] += b[i];
                    }
                }
            }
            sent = laneDone + kChunk - (kBlock - 1);
        }
        if (effectsRan) {
            // The part's frame f is the output's frame f - kDelay.
            const int skip =
                static_cast<int>(std::max<int64_t>(0, SharedEffects::kDelay - partDone));
            float* to = out.data() + (partDone + skip - SharedEffects::kDelay) * 2;
            const float* l = effects->front[0].data();
            const float* r = effects->front[1].data();
            for (int i = skip; i < kChunk; ++i, to += 2) {
                to[0] += l[i];
                to[1] += r[i];
            }
        }
        ready = effects ? (effectsRan ? partDone + kChunk - SharedEffects::kDelay : 0) : sent;
        lanesRan = lanesMore;
        effectsRan = effectsMore;

        const int64_t upToReady = std::min(ready, limit);
        bool quiet = false;
        while (tailChecked + kQuiet <= upToReady) {
            if (peakOf(&out[static_cast<size_t>(tailChecked) * 2], 2 * kQuiet) < floor) {
                quiet = true;
                break;
            }
            tailChecked += kBlock;
        }
        // No cut ever comes before the frame the tail has been found loud up to.
        if (const int64_t upTo = std::min(upToReady, tailChecked); upTo > mixed) {
            peak = std::max(peak,
                            peakOf(out.data() + mixed * 2, static_cast<size_t>(upTo - mixed) * 2));
            mixed = upTo;
        }
        if (quiet) {
            length = tailChecked;
            break;
        }
        if (ready >= limit || !(lanesRan || effectsRan)) break;
        if (progress && !progress->advance(std::min(
                            0.99, static_cast<double>(ready) /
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
        return ProgramError(75, "No se pudo escribir el archivo \"" + path +
                                    "\": " + fileReason(error, path) + ".");
    };
    namespace fs = std::filesystem;
    fs::path target(path);
    std::error_code ec;
    if (fs::is_directory(target, ec)) throw fail(EISDIR);
    // A run ended while writing leaves this name behind, for the next start to remove.
    std::string temp = temporaryPrefix(path) + "XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw fail(errno);
    temp = name.data();
    // Everything from here on removes the temporary file when it does not end renamed.
    struct Temp {
        std::string path;
        int fd = -1;
        SNDFILE* file = nullptr;
        ~Temp() {
            if (file) sf_close(file);
            if (fd >= 0) ::close(fd);
            if (!path.empty()) ::unlink(path.c_str());
        }
    } guard{temp, fd};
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
    // The descriptor stays the program's: closed here, after the writer, so that the
    // reason a header or the last write failed is the system's own (a full disk when the
    // header does not fit).
    errno = 0;
    guard.file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!guard.file) throw fail(errno ? errno : EIO);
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
    errno = 0;
    if (::fsync(fd) != 0 || ::close(std::exchange(guard.fd, -1)) != 0)
        throw fail(errno ? errno : EIO);
    if (::rename(temp.c_str(), path.c_str()) != 0) throw fail(errno);
    guard.path.clear();
    return true;
}

}  // namespace tamborel
