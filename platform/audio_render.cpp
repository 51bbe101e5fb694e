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
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

#include "engine/services.h"
#include "io/file_errors.h"
#include "io/recording_folder.h"
#include "model/errors.h"
#include "platform/builtin_synth.h"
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
// The chunks of sound a render holds at once: the lanes run two chunks ahead of the effects
// at most, and the tail is judged over less than one.
constexpr int kRingChunks = 8;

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
    // Lets go of what was handed over (never while the lane renders).
    void forget() {
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(next));
        next = 0;
        cuts.erase(cuts.begin(), cuts.begin() + static_cast<std::ptrdiff_t>(nextCut));
        nextCut = 0;
    }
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

    // Hands the synthesizer the messages due in the chunk from `at` on, and a block into the
    // next (the synthesizer takes a message at the nearest block start). On the render's
    // own thread, between chunks: a program change reads the samples of its preset here.
    void handOver(int64_t at) {
        while (next < events.size() && events[next].frame < at + kChunk + kBlock) {
            const RenderEvent& e = events[next++];
            synth->schedule(e.frame, e.message);
        }
    }

    // Renders the lane's frames from `at` on, one chunk.
    void render(int64_t at) {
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

// Sound at the output's frames, the latest stretch of it: frame f lies at f modulo the
// capacity, a whole number of chunks, so that a chunk that starts on a multiple of kChunk
// is all in one piece. Frames are added to from zero, and zeroed again once used.
struct Ring {
    Ring(int channels, int64_t capacity)
        : channels(channels),
          capacity(capacity),
          data(static_cast<size_t>(channels * capacity), 0.0f) {}
    int channels;
    int64_t capacity;
    std::vector<float> data;
    // The first frame still wanted: frames from here to a capacity on may be written.
    int64_t oldest = 0;

    float* at(int64_t frame) { return data.data() + (frame % capacity) * channels; }
    // `piece(samples, first frame, count)` over the frames [from, to), piece by piece.
    template <class F>
    void pieces(int64_t from, int64_t to, F&& piece) {
        if (from < oldest || to > oldest + capacity)
            throw std::logic_error("a render's frames outside its ring");
        while (from < to) {
            const int64_t n = std::min(to - from, capacity - from % capacity);
            piece(at(from), from, n);
            from += n;
        }
    }
    // The frames below `frame` are no longer wanted.
    void release(int64_t frame) {
        if (frame <= oldest) return;
        pieces(oldest, frame,
               [this](float* p, int64_t, int64_t n) { std::fill(p, p + n * channels, 0.0f); });
        oldest = frame;
    }
};

// The reverb and chorus shared by the lanes, a part behind them: each part takes the sends
// of kChunk frames, all lanes' added up, and gives the effects' sound of those frames,
// SharedEffects::kDelay later.
struct Effects {
    SharedEffects unit{BuiltInSynth::kSampleRate};
    // The lanes' sends added up, at the output's frames.
    Ring reverb{1, kRingChunks*kChunk}, chorus{1, kRingChunks*kChunk};
    std::array<std::vector<float>, 2> back{std::vector<float>(kChunk), std::vector<float>(kChunk)};
    std::array<std::vector<float>, 2> front = back;

    void render(int64_t at) {
        std::fill(back[0].begin(), back[0].end(), 0.0f);
        std::fill(back[1].begin(), back[1].end(), 0.0f);
        unit.process(reverb.at(at), chorus.at(at), kChunk, back[0].data(), back[1].data());
    }
};

bool isNoteOn(const MidiMessage& m) {
    return (m.status & 0xF0) == 0x90 && m.data2 > 0;
}
bool isNoteOff(const MidiMessage& m) {
    return (m.status & 0xF0) == 0x80 || ((m.status & 0xF0) == 0x90 && m.data2 == 0);
}

// Shares the messages out among the lanes as they come, in frame order: a lane for each
// place inside a block that a note-on of the render falls on.
class Sharing {
  public:
    explicit Sharing(uint64_t places) {
        if (places == 0) places = 1;
        for (int place = 0; place < kBlock; ++place) {
            if (!(places & (uint64_t{1} << place))) continue;
            laneOfPlace_[static_cast<size_t>(place)] = static_cast<int>(lanes.size());
            places_ |= uint64_t{1} << place;
            lanes.push_back(std::make_unique<Lane>((kBlock - place) % kBlock));
        }
    }

    std::vector<std::unique_ptr<Lane>> lanes;

    // Hands `e` to its lanes (never while they render).
    void add(const RenderEvent& e) {
        const MidiMessage& m = e.message;
        std::pair<int, int> key{m.status & 0x0F, m.data1};
        if (isNoteOn(m)) {
            if (!(places_ & (uint64_t{1} << (e.frame % kBlock))))
                throw std::logic_error("a note-on on a place the render was not planned with");
            const auto lane =
                static_cast<size_t>(laneOfPlace_[static_cast<size_t>(e.frame % kBlock)]);
            // One synthesizer ends the sounding note of a key a new note of it starts;
            // a note of that key in another lane ends the same way.
            uint64_t others = sounding_[key] & ~(uint64_t{1} << lane);
            for (size_t i = 0; i < lanes.size(); ++i)
                if (others & (uint64_t{1} << i))
                    to(i, {e.frame, MidiMessage{static_cast<int16_t>(0x80 | key.first),
                                                static_cast<int16_t>(key.second), 0}});
            sounding_[key] = uint64_t{1} << lane;
            to(lane, e);
            for (size_t i = 0; i < lanes.size(); ++i) {
                if (i == lane) continue;
                Lane& l = *lanes[i];
                const int64_t at = e.frame + l.shift;
                l.cuts.push_back({(at + kBlock - 1) / kBlock * kBlock, m});
            }
        } else if (isNoteOff(m)) {
            uint64_t in = sounding_[key];
            for (size_t i = 0; i < lanes.size(); ++i)
                if (in & (uint64_t{1} << i)) to(i, e);
            sounding_[key] = 0;
        } else {
            for (size_t i = 0; i < lanes.size(); ++i)
                to(i, e);
        }
    }

  private:
    void to(size_t lane, const RenderEvent& e) {
        Lane& l = *lanes[lane];
        l.events.push_back({e.frame + l.shift, e.message});
    }
    std::array<int, kBlock> laneOfPlace_{};
    uint64_t places_ = 0;
    // Which lanes hold a sounding note, per channel and key (a bit per lane).
    std::map<std::pair<int, int>, uint64_t> sounding_;
};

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

// Adds the frames [first, last) of a chunk whose buffers start at the output's frame `base`.
void addStereo(Ring& to, int64_t first, int64_t last, const float* left, const float* right,
               int64_t base) {
    to.pieces(first, last, [&](float* p, int64_t from, int64_t n) {
        const float* l = left + (from - base);
        const float* r = right + (from - base);
        for (int64_t i = 0; i < n; ++i, p += 2) {
            p[0] += l[i];
            p[1] += r[i];
        }
    });
}
void addMono(Ring& to, int64_t first, int64_t last, const float* in, int64_t base) {
    to.pieces(first, last, [&](float* p, int64_t from, int64_t n) {
        const float* s = in + (from - base);
        for (int64_t i = 0; i < n; ++i)
            p[i] += s[i];
    });
}

float peakOf(const float* samples, size_t count) {
    float peak = 0;
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

}  // namespace

uint64_t notePlacesOf(const std::vector<RenderEvent>& events) {
    uint64_t places = 0;
    for (const RenderEvent& e : events)
        if (isNoteOn(e.message)) places |= uint64_t{1} << (e.frame % kBlock);
    return places;
}

namespace {

// A render's messages all made beforehand.
class EventList : public RenderSource {
  public:
    explicit EventList(const std::vector<RenderEvent>& events) : events_(events) {}
    bool more(int64_t, std::vector<RenderEvent>& into) override {
        if (done_) return false;
        into.insert(into.end(), events_.begin(), events_.end());
        done_ = true;
        return true;
    }

  private:
    const std::vector<RenderEvent>& events_;
    bool done_ = false;
};

}  // namespace

std::optional<RenderSummary> renderOffline(RenderSource& source, const RenderPlan& plan,
                                           const RenderSettings& settings, Progress* progress,
                                           const SoundSink& sink) {
    const int64_t end = plan.end;
    NoListener listener;
    Sharing sharing(plan.notePlaces);
    auto& lanes = sharing.lanes;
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
    // The other lanes one after the other, on this thread: making a synthesizer reads samples
    // into the store the library shares among all of them (see BuiltInSynth); after the
    // first, most of what they need is there already.
    for (size_t i = 1; i < lanes.size(); ++i)
        lanes[i]->make(listener, settings.soundFont, effects != nullptr);

    RenderSummary summary;
    summary.sampleRate = lanes.front()->synth->sampleRate();
    summary.end = std::max<int64_t>(end, 0);
    const auto tailMax =
        static_cast<int64_t>(std::llround(settings.tailSeconds * summary.sampleRate));
    const auto floor = static_cast<float>(std::pow(10.0, settings.tailFloorDb / 20.0));
    const int64_t limit = summary.end + tailMax;
    Ring out(2, kRingChunks * kChunk);

    // The messages are handed to the lanes a chunk ahead of their rendering; those made
    // beyond wait in `coming` from `shared` on.
    std::vector<RenderEvent> coming;
    size_t shared = 0;
    bool sourceLeft = true;
    auto shareBefore = [&](int64_t frame) {
        for (auto& lane : lanes)
            lane->forget();
        for (bool asked = false;; asked = true) {
            for (; shared < coming.size() && coming[shared].frame < frame; ++shared)
                sharing.add(coming[shared]);
            // One question hands over all the messages before the frame.
            if (shared < coming.size() || !sourceLeft || asked) return;
            coming.clear();
            shared = 0;
            sourceLeft = source.more(frame, coming);
        }
    };

    int64_t length = limit;
    int64_t tailChecked = summary.end;
    // The frames below `mixed` were handed to the sink.
    int64_t mixed = 0;
    auto hand = [&](int64_t upTo) {
        bool more = true;
        out.pieces(mixed, upTo, [&](float* p, int64_t, int64_t n) {
            summary.peak = std::max(summary.peak, peakOf(p, static_cast<size_t>(n) * 2));
            if (more) more = sink(p, n);
        });
        summary.frames += upTo - mixed;
        out.release(upTo);
        mixed = upTo;
        return more;
    };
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
        if (lanesRun) {
            shareBefore(laneAt + kChunk + kBlock);
            for (auto& lane : lanes)
                lane->handOver(laneAt);
        }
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
        if (effectsRan) {
            std::swap(effects->back, effects->front);
            // The sends of the part are used.
            effects->reverb.release(partDone + kChunk);
            effects->chorus.release(partDone + kChunk);
        }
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
                const int64_t last = laneDone + kChunk - lane->shift;
                // The lane's buffers hold the output's frames from first - skip on.
                const int64_t base = first - skip;
                addStereo(out, first, last, lane->front[0].data(), lane->front[1].data(), base);
                if (effects) {
                    addMono(effects->reverb, first, last, lane->front[2].data(), base);
                    addMono(effects->chorus, first, last, lane->front[3].data(), base);
                }
            }
            sent = laneDone + kChunk - (kBlock - 1);
        }
        if (effectsRan) {
            // The part's frame f is the output's frame f - kDelay.
            const int skip =
                static_cast<int>(std::max<int64_t>(0, SharedEffects::kDelay - partDone));
            const int64_t first = partDone + skip - SharedEffects::kDelay;
            addStereo(out, first, partDone + kChunk - SharedEffects::kDelay,
                      effects->front[0].data(), effects->front[1].data(), first - skip);
        }
        ready = effects ? (effectsRan ? partDone + kChunk - SharedEffects::kDelay : 0) : sent;
        lanesRan = lanesMore;
        effectsRan = effectsMore;

        const int64_t upToReady = std::min(ready, limit);
        bool quiet = false;
        while (tailChecked + kQuiet <= upToReady) {
            float loudest = 0;
            out.pieces(tailChecked, tailChecked + kQuiet, [&](float* p, int64_t, int64_t n) {
                loudest = std::max(loudest, peakOf(p, static_cast<size_t>(n) * 2));
            });
            if (loudest < floor) {
                quiet = true;
                break;
            }
            tailChecked += kBlock;
        }
        // No cut ever comes before the frame the tail has been found loud up to.
        if (const int64_t upTo = std::min(upToReady, tailChecked); upTo > mixed)
            if (!hand(upTo)) return std::nullopt;
        if (quiet) {
            length = tailChecked;
            break;
        }
        if (ready >= limit || !(lanesRan || effectsRan)) break;
        if (progress && !progress->advance(std::min(
                            0.99, static_cast<double>(ready) /
                                      static_cast<double>(std::max<int64_t>(summary.end + 1, 1)))))
            return std::nullopt;
    }
    if (length > mixed && !hand(length)) return std::nullopt;
    return summary;
}

double gainFor(float peak, const RenderSettings& settings) {
    return peak >= 1.0f ? std::pow(10.0, settings.ceilingDb / 20.0) / peak : 1.0;
}

std::optional<RenderedAudio> renderOffline(const std::vector<RenderEvent>& events, int64_t end,
                                           const RenderSettings& settings, Progress* progress) {
    RenderedAudio audio;
    EventList source(events);
    auto summary = renderOffline(source, {notePlacesOf(events), end}, settings, progress,
                                 [&](const float* p, int64_t frames) {
                                     audio.samples.insert(audio.samples.end(), p, p + frames * 2);
                                     return true;
                                 });
    if (!summary) return std::nullopt;
    audio.sampleRate = summary->sampleRate;
    audio.end = summary->end;
    audio.gain = gainFor(summary->peak, settings);
    if (audio.gain != 1)
        for (float& s : audio.samples)
            s = static_cast<float>(s * audio.gain);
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

namespace {

ProgramError unknownType(const std::string& path) {
    return ProgramError(75, "El archivo \"" + path +
                                "\" no es de un tipo de audio conocido: el nombre debe "
                                "terminar en .wav o .flac");
}

ProgramError cannotWrite(const std::string& path, int error) {
    return ProgramError(
        75, "No se pudo escribir el archivo \"" + path + "\": " + fileReason(error, path) + ".");
}

// An audio file being written: 24-bit stereo under a temporary name beside its path, which
// is renamed over the path only by commit(). Until then, and whatever fails, the temporary
// file goes when the writer does.
class AudioFile {
  public:
    AudioFile(const std::string& path, double sampleRate) : path_(path) {
        auto format = audioFormatOf(path);
        if (!format) throw unknownType(path);
        namespace fs = std::filesystem;
        std::error_code ec;
        if (fs::is_directory(fs::path(path), ec)) throw cannotWrite(path, EISDIR);
        // A run ended while writing leaves this name behind, for the next start to remove.
        std::string temp = temporaryPrefix(path) + "XXXXXX";
        std::vector<char> name(temp.begin(), temp.end());
        name.push_back('\0');
        fd_ = ::mkstemp(name.data());
        if (fd_ < 0) throw cannotWrite(path, errno);
        temp_ = name.data();
        ::fchmod(
            fd_, 0644 & ~[] {
                mode_t m = ::umask(0);
                ::umask(m);
                return m;
            }());
        SF_INFO info{};
        info.samplerate = static_cast<int>(sampleRate);
        info.channels = 2;
        info.format =
            (*format == AudioFormat::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_24;
        // The descriptor stays the program's: closed here, after the writer, so that the
        // reason a header or the last write failed is the system's own (a full disk when
        // the header does not fit).
        errno = 0;
        file_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
        if (!file_) {
            const int error = errno ? errno : EIO;
            discard();
            throw cannotWrite(path, error);
        }
    }
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;
    ~AudioFile() { discard(); }

    void write(const float* samples, int64_t frames) {
        errno = 0;
        if (sf_writef_float(file_, samples, frames) != frames)
            throw cannotWrite(path_, errno ? errno : EIO);
    }
    void commit() {
        errno = 0;
        sf_write_sync(file_);
        int closing = sf_close(std::exchange(file_, nullptr));
        if (closing != 0) throw cannotWrite(path_, errno ? errno : EIO);
        errno = 0;
        if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0)
            throw cannotWrite(path_, errno ? errno : EIO);
        if (::rename(temp_.c_str(), path_.c_str()) != 0) throw cannotWrite(path_, errno);
        temp_.clear();
    }

  private:
    void discard() {
        if (file_) sf_close(std::exchange(file_, nullptr));
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
    }
    std::string path_;
    std::string temp_;
    int fd_ = -1;
    SNDFILE* file_ = nullptr;
};

// The frames written at a time.
constexpr int64_t kFilePart = 48000;

// Frames kept on disk beside `path` with no name of their own, gone once closed or the
// program ends: the unscaled sound of a render, until it is known how loud it is.
class Spill {
  public:
    explicit Spill(const std::string& path) : path_(path) {
        namespace fs = std::filesystem;
        fs::path dir = fs::path(path).parent_path();
        if (dir.empty()) dir = ".";
        fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            // A file system without unnamed files: a name, taken back at once.
            std::string temp = temporaryPrefix(path) + "XXXXXX";
            std::vector<char> name(temp.begin(), temp.end());
            name.push_back('\0');
            fd_ = ::mkstemp(name.data());
            if (fd_ < 0) throw cannotWrite(path, errno);
            ::unlink(name.data());
        }
    }
    Spill(const Spill&) = delete;
    Spill& operator=(const Spill&) = delete;
    ~Spill() {
        if (fd_ >= 0) ::close(fd_);
    }

    void write(const float* samples, int64_t frames) {
        io(const_cast<float*>(samples), frames, written_, true);
        written_ += frames;
    }
    // Reads the frames from `frame` on into `samples`.
    void read(float* samples, int64_t frame, int64_t frames) { io(samples, frames, frame, false); }

  private:
    void io(float* samples, int64_t frames, int64_t frame, bool writing) {
        auto* bytes = reinterpret_cast<char*>(samples);
        size_t left = static_cast<size_t>(frames) * 2 * sizeof(float);
        auto at = static_cast<off_t>(frame * 2 * static_cast<int64_t>(sizeof(float)));
        while (left > 0) {
            errno = 0;
            const ssize_t n =
                writing ? ::pwrite(fd_, bytes, left, at) : ::pread(fd_, bytes, left, at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw cannotWrite(path_, n < 0 && errno ? errno : writing ? ENOSPC : EIO);
            bytes += n;
            left -= static_cast<size_t>(n);
            at += n;
        }
    }
    std::string path_;
    int fd_ = -1;
    int64_t written_ = 0;
};

}  // namespace

bool writeAudioFile(const std::string& path, const RenderedAudio& audio,
                    const std::function<bool(double done)>& keepGoing) {
    AudioFile file(path, audio.sampleRate);
    const int64_t total = audio.frames();
    for (int64_t done = 0; done < total;) {
        if (keepGoing && !keepGoing(static_cast<double>(done) / static_cast<double>(total)))
            return false;
        const int64_t n = std::min(kFilePart, total - done);
        file.write(audio.samples.data() + done * 2, n);
        done += n;
    }
    if (keepGoing && !keepGoing(1)) return false;
    file.commit();
    return true;
}

std::optional<RenderedFile> renderToFile(const std::vector<RenderEvent>& events, int64_t end,
                                         const RenderSettings& settings, const std::string& path,
                                         Progress* progress) {
    EventList source(events);
    return renderToFile(source, {notePlacesOf(events), end}, settings, path, progress);
}

std::optional<RenderedFile> renderToFile(RenderSource& source, const RenderPlan& plan,
                                         const RenderSettings& settings, const std::string& path,
                                         Progress* progress) {
    // The rendering takes most of the time; scaling and writing the file the rest.
    constexpr double kRenderShare = 0.95;
    struct Scaled : Progress {
        Progress* to = nullptr;
        bool advance(double done) override { return !to || to->advance(done * kRenderShare); }
    } scaled;
    scaled.to = progress;
    if (!audioFormatOf(path)) throw unknownType(path);
    Spill spill(path);
    auto summary = renderOffline(source, plan, settings, &scaled,
                                 [&spill](const float* samples, int64_t frames) {
                                     spill.write(samples, frames);
                                     return true;
                                 });
    if (!summary) return std::nullopt;
    RenderedFile result;
    result.sampleRate = summary->sampleRate;
    result.frames = summary->frames;
    result.gain = gainFor(summary->peak, settings);
    AudioFile file(path, summary->sampleRate);
    std::vector<float> part(static_cast<size_t>(kFilePart) * 2);
    for (int64_t done = 0; done < result.frames;) {
        if (progress &&
            !progress->advance(kRenderShare + (1 - kRenderShare) * static_cast<double>(done) /
                                                  static_cast<double>(result.frames)))
            return std::nullopt;
        const int64_t n = std::min(kFilePart, result.frames - done);
        spill.read(part.data(), done, n);
        if (result.gain != 1)
            for (size_t i = 0; i < static_cast<size_t>(n) * 2; ++i)
                part[i] = static_cast<float>(part[i] * result.gain);
        file.write(part.data(), n);
        done += n;
    }
    if (progress && !progress->advance(1)) return std::nullopt;
    file.commit();
    return result;
}

}  // namespace tamborel
