#include "platform/builtin_synth.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "model/errors.h"

namespace tamborel {

namespace {

constexpr const char* kSoundFonts[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};

// How far the filter knob moves the cutoff (cents per step of the value) and the resonance
// knob the filter's Q (centibels per step): 127 lowers the cutoff by about five octaves
// (from the usual 20 kHz to about 600 Hz) and raises the resonance peak by 19 dB.
constexpr float kCutoffCentsPerStep = -50.0f;
constexpr float kResonanceCbPerStep = 1.5f;

// FluidSynth's SDL2 output needs SDL's audio started by the program. SDL comes into the
// process with FluidSynth, so it is reached where it is rather than linked again.
bool startSdlAudio() {
    // SDL's audio brings up its event system, which by default takes over SIGINT and
    // SIGTERM to queue a quit event that nobody here reads: the program would then no
    // longer end when the desktop asks it to.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
    using InitFn = int (*)(uint32_t);
    auto init = reinterpret_cast<InitFn>(dlsym(RTLD_DEFAULT, "SDL_InitSubSystem"));
    constexpr uint32_t kSdlInitAudio = 0x10;
    return init && init(kSdlInitAudio) == 0;
}

// How far the messages delivered must have gone past the time of one that selects a preset
// before it is taken as applied (or dropped by a stop): one handed over while a cycle was
// under way waits for the next (frames, more than any period).
constexpr int64_t kSettle = 8192;

// The library keeps one store of samples for all its synthesizers in the process: a sample
// read from a SoundFont's file serves every synthesizer that selects a preset using it, and
// goes once the last one lets go of it. Whatever may read or let go of samples (making and
// ending a synthesizer, selecting, pinning and unpinning presets) holds this lock, whichever
// thread it runs on, so that several synthesizers can be made and fed side by side. The
// audio thread never takes it: the presets it selects are in memory already (see
// preselect()), and those it lets go of are held until no voice plays them.
std::mutex& sampleStoreLock() {
    static std::mutex lock;
    return lock;
}

// The stand-in for the SoundFont's file, for the library's reading.
std::atomic<FontReader*> fontReader{nullptr};

void* readerOpen(const char* path) {
    return fontReader.load()->open(path);
}
int readerRead(void* into, fluid_long_long_t count, void* file) {
    return fontReader.load()->read(into, count, file) ? FLUID_OK : FLUID_FAILED;
}
int readerSeek(void* file, fluid_long_long_t offset, int origin) {
    return fontReader.load()->seek(file, offset, origin) ? FLUID_OK : FLUID_FAILED;
}
fluid_long_long_t readerTell(void* file) {
    return fontReader.load()->tell(file);
}
int readerClose(void* file) {
    fontReader.load()->close(file);
    return FLUID_OK;
}

}  // namespace

class BuiltInSynth::Turn {
  public:
    explicit Turn(BuiltInSynth& synth) : synth_(synth) {
        synth_.lent_.store(true, std::memory_order_seq_cst);
        // The callback reads the request on entering; one already inside may be in the
        // library, and is let finish its cycle.
        while (synth_.inside_.load(std::memory_order_seq_cst))
            std::this_thread::yield();
    }
    ~Turn() { synth_.lent_.store(false, std::memory_order_release); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

  private:
    BuiltInSynth& synth_;
};

std::string BuiltInSynth::bestSoundFont() {
    for (const char* path : kSoundFonts) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return {};
}

BuiltInSynth::BuiltInSynth(BackendListener& listener, Audio audio,
                           const std::vector<std::string>& drivers, const std::string& soundFont,
                           FontReader* reader)
    : listener_(listener), audio_(audio), reader_(reader) {
    std::fill(std::begin(nrpnMsb_), std::end(nrpnMsb_), 127);
    std::fill(std::begin(nrpnLsb_), std::end(nrpnLsb_), 127);
    std::unique_lock store(sampleStoreLock());
    // The program reports what matters through its own messages; the library's notes on
    // what it tried are left out.
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);

    std::string font = soundFont.empty() ? bestSoundFont() : soundFont;
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", kSampleRate);
    // Only the samples of the presets selected on some channel are kept in memory: the
    // General MIDI SoundFonts hold far more than one song plays. A preset's samples are read
    // when it is selected; the mirror channels below select it from the window thread as
    // soon as a program change is handed over (see preselect()), so neither the audio thread
    // nor a note waits for the disk.
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(settings_, "synth.midi-channels", 2 * kChannels);
    const bool sends = audio == Audio::OfflineSends;
    fluid_settings_setint(settings_, "synth.reverb.active", sends ? 0 : 1);
    fluid_settings_setint(settings_, "synth.chorus.active", sends ? 0 : 1);
    // With its own reverb and chorus off, the library mixes the effect sends only for an
    // effects chain of its own (which is left empty): that hands them out apart.
    if (sends) fluid_settings_setint(settings_, "synth.ladspa.active", 1);
    fluid_settings_setint(settings_, "audio.jack.autoconnect", 1);
    fluid_settings_setstr(settings_, "audio.jack.id", "Tamborel-sintetizador");
    synth_ = new_fluid_synth(settings_);
    if (synth_ && reader) {
        fontReader.store(reader);
        fluid_sfloader_t* loader = new_fluid_defsfloader(settings_);
        fluid_sfloader_set_callbacks(loader, readerOpen, readerRead, readerSeek, readerTell,
                                     readerClose);
        fluid_synth_add_sfloader(synth_, loader);
    }
    if (!synth_ || font.empty() || fluid_synth_sfload(synth_, font.c_str(), 1) == FLUID_FAILED) {
        if (synth_) delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
        throw ProgramError(3,
                           "No se encontro ningun SoundFont General MIDI para el "
                           "sintetizador interno");
    }
    sendsApart_ = sends && fluid_synth_get_ladspa_fx(synth_) != nullptr;
    // No channel holds a preset until it is given a program (or plays a note, which takes
    // the first program): a preset nobody plays costs no memory.
    for (int c = 0; c < kChannels; ++c) {
        fluid_synth_set_channel_type(synth_, kChannels + c,
                                     c == kDrumChannel ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
        fluid_synth_unset_program(synth_, c);
        fluid_synth_unset_program(synth_, kChannels + c);
    }
    // The drum kit is read now, before any start. The percussion line plays on the drum
    // channel at every step of every start and sends it no program change, so its first note
    // would read the kit; a start's first step lies only one audio buffer ahead, and the
    // reading (tens of ms) would make the first note of the first start late.
    fluid_synth_program_change(synth_, kChannels + kDrumChannel, 0);
    mirrored_[kDrumChannel] = true;
    store.unlock();
    openAudio(drivers);
}

bool BuiltInSynth::openAudio(const std::vector<std::string>& drivers) {
    if (audio_ != Audio::Devices) return false;
    if (driver_) return true;
    for (const std::string& name : drivers) {
        if (name == "sdl2" && !startSdlAudio()) continue;
        // A JACK output is taken only from a server that already runs. A client of its own,
        // with no ports, reads the server's clock for the stream to follow.
        if (name == "jack") {
            setenv("JACK_NO_START_SERVER", "1", 0);
            jack_status_t status{};
            serverClock_ = jack_client_open("Tamborel-reloj", JackNoStartServer, &status);
        }
        fluid_settings_setstr(settings_, "audio.driver", name.c_str());
        driver_ = new_fluid_audio_driver2(settings_, &BuiltInSynth::audioCallback, this);
        if (!driver_ && serverClock_) {
            jack_client_close(serverClock_);
            serverClock_ = nullptr;
        }
        if (driver_) {
            driverName_ = name;
            double rate = kSampleRate;
            fluid_settings_getnum(settings_, "synth.sample-rate", &rate);
            sampleRate_ = rate;
            return true;
        }
    }
    return false;
}

BuiltInSynth::~BuiltInSynth() {
    if (driver_) delete_fluid_audio_driver(driver_);
    if (serverClock_) jack_client_close(serverClock_);
    {
        std::lock_guard store(sampleStoreLock());
        delete_fluid_synth(synth_);
    }
    delete_fluid_settings(settings_);
    if (reader_) {
        FontReader* mine = reader_;
        fontReader.compare_exchange_strong(mine, nullptr);
    }
}

int BuiltInSynth::audioCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[]) {
    (void)nfx;
    (void)fx;
    auto* self = static_cast<BuiltInSynth*>(data);
    if (nout < 2) return FLUID_FAILED;
    self->cycle(len, out[0], out[1]);
    return FLUID_OK;
}

void BuiltInSynth::audioCycle(float* left, float* right, int frames) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    cycle(frames, left, right);
}

void BuiltInSynth::cycle(int len, float* left, float* right) {
    // On a JACK server the stream's clock is the server's: cycles the server skipped are
    // skipped here too, so the notes after them are on their frames again.
    if (serverClock_) {
        const int64_t move = follower_.follow(jack_last_frame_time(serverClock_), lastLen_);
        if (move != 0) position_.fetch_add(move, std::memory_order_acq_rel);
        lastLen_ = len;
    }
    lead_.store(len, std::memory_order_relaxed);
    process(len, left, right);
}

void BuiltInSynth::render(float* left, float* right, int frames, float* reverb, float* chorus) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    for (float* send : {reverb, chorus})
        if (send) std::fill(send, send + frames, 0.0f);
    process(frames, left, right, reverb, chorus);
    listener_.clockMoved(this);
}

void BuiltInSynth::process(int len, float* left, float* right, float* reverb, float* chorus) {
    inside_.store(true, std::memory_order_seq_cst);
    // While the window thread has its turn, the sound goes on and what falls due waits.
    const bool ours = !lent_.load(std::memory_order_seq_cst);
    int64_t pos = position_.load(std::memory_order_relaxed);
    int64_t delivered = 0;
    for (int done = 0; done < len;) {
        int n = std::min(kBlock, len - done);
        // A message lands at the start of the block nearest to its time.
        if (ours) {
            deliverBefore(pos + kBlock / 2, [this](const TimedEvent& e) {
                apply(e);
                return true;
            });
            delivered = pos + kBlock / 2;
        }
        float* outs[2] = {left + done, right + done};
        // Reverb and chorus are mixed into the two outputs; without them, their sends
        // are mono, on the first of each pair.
        float* effects[4] = {left + done, right + done, left + done, right + done};
        if (audio_ == Audio::OfflineSends) {
            effects[0] = reverb ? reverb + done : nullptr;
            effects[2] = chorus ? chorus + done : nullptr;
            effects[1] = effects[3] = nullptr;
        }
        fluid_synth_process(synth_, n, 4, effects, 2, outs);
        pos += n;
        done += n;
        position_.store(pos, std::memory_order_release);
    }
    if (ours) {
        if (len > 0) deliveredTo_.store(delivered, std::memory_order_release);
        const int voices = fluid_synth_get_active_voice_count(synth_);
        voices_.store(voices, std::memory_order_relaxed);
        if (voices == 0) quietCycles_.fetch_add(1, std::memory_order_acq_rel);
    }
    inside_.store(false, std::memory_order_release);
}

void BuiltInSynth::heard(int channel) {
    heard_[channel].store(fluid_synth_get_channel_preset(synth_, channel),
                          std::memory_order_release);
}

void BuiltInSynth::select(int channel, int program) {
    if (offline()) {
        // Offline synthesizers may render side by side, each on a thread of its own: a
        // selection reads its samples (when its mirror did not) under the lock, and every
        // preset selected stays in memory until the synthesizer goes, so that no voice that
        // ends while the sound is computed lets go of a sample.
        std::lock_guard store(sampleStoreLock());
        fluid_synth_program_change(synth_, channel, program);
        if (fluid_preset_t* chosen = fluid_synth_get_channel_preset(synth_, channel))
            fluid_synth_pin_preset(synth_, fluid_sfont_get_id(fluid_preset_get_sfont(chosen)),
                                   fluid_preset_get_banknum(chosen), fluid_preset_get_num(chosen));
    } else {
        fluid_synth_program_change(synth_, channel, program);
    }
    programmed_[channel] = true;
    heard(channel);
}

void BuiltInSynth::apply(const TimedEvent& e) {
    int channel = e.bytes[0] & 0x0F;
    int d1 = e.bytes[1];
    int d2 = e.bytes[2];
    switch (e.bytes[0] & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth_, channel, d1);
            break;
        case 0x90:
            if (d2 == 0) {
                fluid_synth_noteoff(synth_, channel, d1);
            } else {
                if (!programmed_[channel]) select(channel, 0);
                fluid_synth_noteon(synth_, channel, d1, d2);
            }
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth_, channel, d1, d2);
            break;
        case 0xB0:
            controlChange(channel, d1, d2);
            break;
        case 0xC0:
            select(channel, d1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth_, channel, d1);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(synth_, channel, d1 | (d2 << 7));
            break;
        default:
            break;
    }
}

void BuiltInSynth::cutOffBy(int channel, int key, int velocity) {
    if (!programmed_[channel]) select(channel, 0);
    // Most notes have no exclusive class: once a key of a preset showed none, its notes
    // are passed over.
    const void* preset = fluid_synth_get_channel_preset(synth_, channel);
    if (uncut_.count({preset, key})) return;
    // The note starts as any, which cuts off the notes of its voices' exclusive classes
    // (and ends the key's note, as the other synthesizers were told already); its own
    // voices, the newest of the key, are made inaudible before they sound, and let go.
    if (fluid_synth_noteon(synth_, channel, key, std::clamp(velocity, 1, 127)) != FLUID_OK) return;
    std::vector<fluid_voice_t*> voices(static_cast<size_t>(fluid_synth_get_polyphony(synth_)) + 1);
    fluid_synth_get_voicelist(synth_, voices.data(), static_cast<int>(voices.size()), -1);
    auto ofTheKey = [&](fluid_voice_t* v) {
        return fluid_voice_get_channel(v) == channel && fluid_voice_get_key(v) == key &&
               fluid_voice_is_on(v);
    };
    unsigned newest = 0;
    for (fluid_voice_t* v : voices) {
        if (!v) break;
        if (ofTheKey(v)) newest = std::max(newest, fluid_voice_get_id(v));
    }
    bool cuts = false;
    for (fluid_voice_t* v : voices) {
        if (!v) break;
        if (!ofTheKey(v) || fluid_voice_get_id(v) != newest) continue;
        cuts = cuts || fluid_voice_gen_get(v, GEN_EXCLUSIVECLASS) != 0;
        // Silent, and gone as soon as it is let go.
        fluid_voice_gen_set(v, GEN_ATTENUATION, 1440);
        fluid_voice_update_param(v, GEN_ATTENUATION);
        fluid_voice_gen_set(v, GEN_VOLENVRELEASE, -12000);
        fluid_voice_update_param(v, GEN_VOLENVRELEASE);
    }
    fluid_synth_noteoff(synth_, channel, key);
    if (!cuts) uncut_.insert({preset, key});
}

void BuiltInSynth::controlChange(int channel, int controller, int value) {
    switch (controller) {
        case 99:
            nrpnMsb_[channel] = value;
            break;
        case 98:
            nrpnLsb_[channel] = value;
            break;
        case 101:
        case 100:
            // Selecting a registered parameter deselects the non-registered one.
            nrpnMsb_[channel] = 127;
            nrpnLsb_[channel] = 127;
            break;
        case 38:
            if (nrpnMsb_[channel] == 127 && nrpnLsb_[channel] == 21)
                fluid_synth_set_gen(synth_, channel, GEN_FILTERFC,
                                    kCutoffCentsPerStep * static_cast<float>(value));
            else if (nrpnMsb_[channel] == 127 && nrpnLsb_[channel] == 22)
                fluid_synth_set_gen(synth_, channel, GEN_FILTERQ,
                                    kResonanceCbPerStep * static_cast<float>(value));
            break;
        default:
            break;
    }
    fluid_synth_cc(synth_, channel, controller, value);
}

int64_t BuiltInSynth::now() const {
    if (silent()) return monotonicNs();
    return position();
}

double BuiltInSynth::unitsPerMs() const {
    return silent() ? 1e6 : sampleRate_ / 1000.0;
}

void BuiltInSynth::preselect(const TimedEvent& e) {
    // A program change selects its preset on the channel's mirror first, which reads the
    // preset's samples here rather than on the audio thread, and keeps them while the
    // mirror holds it. A note on a channel that was never given a program plays the first
    // program, as General MIDI has it: its mirror selects that one.
    const int channel = e.bytes[0] & 0x0F;
    const int kind = e.bytes[0] & 0xF0;
    int program = -1;
    if (kind == 0xC0)
        program = e.bytes[1];
    else if (kind == 0x90 && !mirrored_[channel])
        program = 0;
    if (program < 0) return;
    const int64_t due = e.now ? now() : e.at;
    const int mirror = kChannels + channel;
    std::lock_guard store(sampleStoreLock());
    Turn turn(*this);
    // The preset the mirror lets go of may be what the channel plays until this message
    // is applied, and the audio thread must not be the one to let go of it last: letting
    // go of a preset unloads its samples.
    if (fluid_preset_t* was = fluid_synth_get_channel_preset(synth_, mirror))
        hold(was, std::max(due, dueOf_[was]));
    fluid_synth_program_change(synth_, mirror, program);
    mirrored_[channel] = true;
    if (fluid_preset_t* chosen = fluid_synth_get_channel_preset(synth_, mirror)) {
        int64_t& last = dueOf_[chosen];
        last = std::max(last, due);
        if (auto h = held_.find(chosen); h != held_.end()) hold(chosen, last);
    }
    letGoOfHeld();
}

void BuiltInSynth::hold(fluid_preset_t* preset, int64_t until) {
    auto [h, added] = held_.try_emplace(preset);
    if (added)
        fluid_synth_pin_preset(synth_, fluid_sfont_get_id(fluid_preset_get_sfont(preset)),
                               fluid_preset_get_banknum(preset), fluid_preset_get_num(preset));
    h->second.until = std::max(h->second.until, until);
    h->second.quiet = -1;
}

void BuiltInSynth::letGoOfHeld() {
    // Offline, every preset selected stays until the synthesizer goes (see select()).
    if (offline()) return;
    // A held preset is let go of once the last message handed over that selects it is
    // behind the stream, no channel plays it, and after that a cycle ended with no voice
    // sounding, so that no note of it is dying away.
    const int64_t at = deliveredTo_.load(std::memory_order_acquire);
    const int64_t quiet = quietCycles_.load(std::memory_order_acquire);
    for (auto it = held_.begin(); it != held_.end();) {
        fluid_preset_t* preset = it->first;
        Held& h = it->second;
        bool playing = at < h.until + kSettle;
        for (const auto& c : heard_)
            playing = playing || c.load(std::memory_order_acquire) == preset;
        if (playing) {
            h.quiet = -1;
        } else if (h.quiet < 0) {
            h.quiet = quiet;
        } else if (quiet > h.quiet) {
            fluid_synth_unpin_preset(synth_, fluid_sfont_get_id(fluid_preset_get_sfont(preset)),
                                     fluid_preset_get_banknum(preset),
                                     fluid_preset_get_num(preset));
            it = held_.erase(it);
            continue;
        }
        ++it;
    }
}

void BuiltInSynth::flush(std::chrono::milliseconds limit) {
    // Offline, the caller's next render delivers what is waiting.
    if (silent() || offline()) return;
    auto until = std::chrono::steady_clock::now() + limit;
    while (!drained() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int BuiltInSynth::activeVoices() const {
    return voices_.load(std::memory_order_relaxed);
}

}  // namespace tamborel
