// Playing with others, measured (bench/README.md, "Playing with others"): the program and a real,
// independent Link peer in one Link session, both sounding into one private dummy JACK
// server, inside a network namespace of the benchmark's own with only loopback up (Link's
// discovery never reaches the machine's networks). Needs root for the namespace; without
// it the benchmark says so and measures nothing.
//
//   tamborel_link_bench [bars]
//
// Part 1: LinkHut (Debian's ableton-link-utils, a JACK client) plays its metronome; the
// program plays its percussion line, the bass drum on step 0 only, through a MIDI capture
// port. Phase error: the frame of each step-0 note against the onset of LinkHut's bar
// click (its higher click) in the recorded audio, at tempo 120 and after LinkHut raises
// the tempo.
// Part 2: a second instance of the program as the peer, both playing into capture ports:
// step-0 notes of the two against each other; the second one started by the first one's
// start (start/stop sync) at the next bar; a tempo change in one seen in the other.
#include <jack/jack.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/run_file.h"
#include "platform/device_output.h"
#include "platform/link_session.h"
#include "testing/jack_capture.h"
#include "testing/jack_server.h"
#include "testing/test_services.h"
#include "tests/one_row_song.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/app.h"
#include "ui/windows/devices.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/sincronizacion.h"

using namespace tamborel;

namespace {

constexpr const char* kInside = "TAMBOREL_LINK_NETNS";
constexpr int kRate = 48000;
// The bars a full run plays beside LinkHut.
constexpr int kFullBars = 200;

bool run(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(args.first(), args.mid(1));
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool waitFor(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(done, ms);
}

// A JACK client with one audio input that notes every click's onset: the first sample
// above a threshold after a stretch of silence, and whether it is the high click (LinkHut
// sounds the bar's first beat higher than the others), by its zero crossings.
class ClickRecorder {
  public:
    struct Click {
        int64_t frame = 0;
        bool high = false;
    };
    ClickRecorder() {
        jack_status_t status{};
        client_ = jack_client_open("oido", JackNoStartServer, &status);
        if (!client_) return;
        port_ = jack_port_register(client_, "entrada", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        clicks_.resize(1 << 16);
        xrunFrames_.resize(1 << 14);
        cycles_.resize(1 << 19);
        jack_set_process_callback(client_, &ClickRecorder::process, this);
        jack_set_xrun_callback(client_, &ClickRecorder::xrun, this);
        jack_activate(client_);
    }
    ~ClickRecorder() {
        if (!client_) return;
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    bool ok() const { return client_ && port_; }
    bool listenTo(const std::string& port) {
        return jack_connect(client_, port.c_str(), jack_port_name(port_)) == 0;
    }
    // How far ahead of its sounding a client's audio leaves through the playback port it
    // feeds: a client that plays in time renders that much early.
    int64_t playbackLatency(const std::string& port) const {
        jack_port_t* p = jack_port_by_name(client_, port.c_str());
        if (!p) return 0;
        jack_latency_range_t range{};
        jack_port_get_latency_range(p, JackPlaybackLatency, &range);
        return range.max;
    }
    std::vector<Click> clicks() const {
        size_t n = count_.load(std::memory_order_acquire);
        return {clicks_.begin(), clicks_.begin() + static_cast<long>(n)};
    }
    // The server's frame about when each of its missed cycles (xruns) was reported.
    std::vector<int64_t> xruns() const {
        size_t n = xrunCount_.load(std::memory_order_acquire);
        return {xrunFrames_.begin(), xrunFrames_.begin() + static_cast<long>(n)};
    }
    int64_t period() const { return jack_get_buffer_size(client_); }
    // Where frames sounded on the monotonic clock (ns), as the server's cycles came: each
    // cycle's frame 0 at the earliest of the moments the cycles around it were processed
    // (a late wake-up says nothing of the server's clock; a missed cycle moves it).
    std::vector<int64_t> timesOf(const std::vector<int64_t>& frames) const {
        const size_t n = cycleCount_.load(std::memory_order_acquire);
        std::vector<int64_t> ties(n);
        const double rate = jack_get_sample_rate(client_);
        for (size_t i = 0; i < n; ++i)
            ties[i] = cycles_[i].second -
                      std::llround(static_cast<double>(cycles_[i].first) * 1e9 / rate);
        std::vector<int64_t> out;
        for (int64_t f : frames) {
            auto it = std::upper_bound(cycles_.begin(), cycles_.begin() + static_cast<long>(n),
                                       std::pair<int64_t, int64_t>{f, INT64_MAX});
            if (it == cycles_.begin()) {
                out.push_back(INT64_MIN);
                continue;
            }
            const size_t i = static_cast<size_t>(it - cycles_.begin()) - 1;
            const size_t lo = i >= 16 ? i - 16 : 0, hi = std::min(n, i + 17);
            const int64_t tie = *std::min_element(ties.begin() + static_cast<long>(lo),
                                                  ties.begin() + static_cast<long>(hi));
            out.push_back(tie + std::llround(static_cast<double>(f) * 1e9 / rate));
        }
        return out;
    }

  private:
    static int xrun(void* data) {
        auto* self = static_cast<ClickRecorder*>(data);
        size_t n = self->xrunCount_.load(std::memory_order_relaxed);
        if (n < self->xrunFrames_.size()) {
            self->xrunFrames_[n] = jack_frame_time(self->client_);
            self->xrunCount_.store(n + 1, std::memory_order_release);
        }
        return 0;
    }
    static int process(jack_nframes_t frames, void* data) {
        auto* self = static_cast<ClickRecorder*>(data);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self->port_, frames));
        const int64_t start = jack_last_frame_time(self->client_);
        const size_t c = self->cycleCount_.load(std::memory_order_relaxed);
        if (c < self->cycles_.size()) {
            self->cycles_[c] = {start, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count()};
            self->cycleCount_.store(c + 1, std::memory_order_release);
        }
        for (jack_nframes_t i = 0; i < frames; ++i)
            self->sample(start + i, in[i]);
        return 0;
    }
    void sample(int64_t frame, float x) {
        const float a = std::abs(x);
        if (counting_ > 0) {
            if ((x >= 0) != (last_ >= 0)) ++crossings_;
            last_ = x;
            if (--counting_ == 0) {
                size_t n = count_.load(std::memory_order_relaxed);
                if (n < clicks_.size()) {
                    // 10 ms: the high click (about 1570 Hz) crosses zero about 31 times, the
                    // low one (about 1110 Hz) about 22.
                    clicks_[n] = {onset_, crossings_ > 27};
                    count_.store(n + 1, std::memory_order_release);
                }
            }
        }
        if (a > 0.05f && quiet_ >= 2400 && counting_ == 0) {
            onset_ = frame;
            counting_ = kRate / 100;
            crossings_ = 0;
            last_ = x;
        }
        quiet_ = a < 0.001f ? quiet_ + 1 : 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::vector<Click> clicks_;
    std::atomic<size_t> count_{0};
    std::vector<int64_t> xrunFrames_;
    std::atomic<size_t> xrunCount_{0};
    std::vector<std::pair<int64_t, int64_t>> cycles_;  // frame, monotonic ns when processed
    std::atomic<size_t> cycleCount_{0};
    int64_t quiet_ = 1 << 20;
    int64_t onset_ = 0;
    int counting_ = 0;
    int crossings_ = 0;
    float last_ = 0;
};

// One instance of the program: its own application over a real output, the percussion
// line with the bass drum on step 0, playing into a capture port, Link on.
struct Instance {
    RecordingDialogs dialogs;
    SequenceRandom random;
    RecordingFileOpener opener;
    std::unique_ptr<App> app;
    std::unique_ptr<JackCapture> capture;
    explicit Instance(const std::string& name) {
        capture = std::make_unique<JackCapture>(name);
        app = std::make_unique<App>(AppServices{dialogs, random, opener,
                                                [] { return std::make_unique<DeviceOutput>(); },
                                                ".", std::string()});
        app->services.makeLink = [](double bpm) { return std::make_unique<LinkSession>(bpm); };
        app->quit = [] {};
        readyOneRowSong(*app);
        // Pattern 1: the bass drum on step 0 only.
        app->percusion().Inst(1)[0].setValue(1);
        auto& list = app->devices().Combo2;
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i) == "JACK: " + capture->portName()) list.setListIndex(i);
        app->sincronizacion().Link.setValue(1);
    }
    ~Instance() { app->comun.Detener_salida(); }
    Sincronizacion& sync() { return app->sincronizacion(); }
    int peers() {
        const std::string t = sync().Companeros.text();
        return std::atoi(t.c_str() + t.find(':') + 1);
    }
    // The frames of the step-0 notes: the bass drum sounding.
    std::vector<int64_t> downbeats() const {
        std::vector<int64_t> f;
        for (const auto& e : capture->events())
            if (e.noteOn() && e.bytes[1] == 35) f.push_back(e.frame);
        return f;
    }
};

struct Stats {
    size_t n = 0;
    double p50 = 0, p99 = 0, max = 0, mean = 0;
    size_t beyond = 0;  // errors above the goal of 48 frames (1 ms)
};

Stats stats(std::vector<double> errors) {
    Stats s;
    s.n = errors.size();
    if (errors.empty()) return s;
    double sum = 0;
    for (double e : errors)
        sum += e;
    s.mean = sum / static_cast<double>(errors.size());
    for (double& e : errors) {
        e = std::abs(e);
        if (e > 48) ++s.beyond;
    }
    std::sort(errors.begin(), errors.end());
    auto at = [&](double q) {
        return errors[std::min(errors.size() - 1,
                               static_cast<size_t>(std::ceil(q * errors.size())) - 1)];
    };
    s.p50 = at(0.5);
    s.p99 = at(0.99);
    s.max = errors.back();
    return s;
}

void row(const char* what, const Stats& s, const char* note = "") {
    bench::RunFile::instance().print("| %s | %zu | %.0f | %.0f | %.0f | %+.1f | %zu | %s |\n", what,
                                     s.n, s.p50, s.p99, s.max, s.mean, s.beyond, note);
    std::fflush(stdout);
}

// One bar of the program: its step-0 note against the nearest of the other's downbeats.
struct Bar {
    int64_t frame = 0;  // the program's step-0 note
    double error = 0;   // frames, positive when the program's note comes after the other's
    int64_t ref = 0;    // the other's downbeat
    bool nearXrun = false;
};

// Each program downbeat in [from, until) against the nearest of `ref` (frames). A bar is
// near an xrun when the server missed a cycle within `memory` frames before either
// downbeat, or right after (the server's frame clock and the clients' ties to it move at a
// missed cycle, and a client that filters its tie remembers the old one for a while).
std::vector<Bar> barsAgainst(const std::vector<int64_t>& mine, const std::vector<int64_t>& ref,
                             int64_t from, int64_t until, const std::vector<int64_t>& xruns = {},
                             int64_t memory = 0, int64_t after = 0) {
    std::vector<Bar> bars;
    for (int64_t f : mine) {
        if (f < from || f >= until || ref.empty()) continue;
        auto it = std::lower_bound(ref.begin(), ref.end(), f);
        int64_t best = INT64_MAX;
        if (it != ref.end()) best = *it - f;
        if (it != ref.begin() && std::abs(*(it - 1) - f) < std::abs(best)) best = *(it - 1) - f;
        Bar b;
        b.frame = f;
        b.ref = f + best;
        b.error = static_cast<double>(-best);
        const int64_t lo = std::min(f, b.ref) - memory, hi = std::max(f, b.ref) + after;
        b.nearXrun =
            std::any_of(xruns.begin(), xruns.end(), [&](int64_t x) { return x >= lo && x <= hi; });
        bars.push_back(b);
    }
    return bars;
}

std::vector<double> errorsOf(const std::vector<Bar>& bars, int nearXrun = -1) {
    std::vector<double> e;
    for (const Bar& b : bars)
        if (nearXrun < 0 || b.nearXrun == (nearXrun == 1)) e.push_back(b.error);
    return e;
}

// How far each bar between two clear ones is from the bar's length at `tempo`: the bars of
// one side alone, which show whose downbeat moved when the two disagree.
std::vector<double> barLengths(const std::vector<int64_t>& downbeats, const std::vector<Bar>& clear,
                               double tempo) {
    const double length = 4 * 60.0 / tempo * kRate;
    std::vector<double> e;
    for (size_t i = 1; i < downbeats.size(); ++i) {
        auto isClear = [&](int64_t f) {
            return std::any_of(clear.begin(), clear.end(), [&](const Bar& b) {
                return !b.nearXrun && (b.frame == f || b.ref == f);
            });
        };
        if (isClear(downbeats[i - 1]) && isClear(downbeats[i]))
            e.push_back(static_cast<double>(downbeats[i] - downbeats[i - 1]) - length);
    }
    return e;
}

// How far each of a side's downbeats (monotonic ns, one a bar at `tempo`) lies from an even
// grid of bars through them, in frames: which side moved when the two disagree.
std::vector<double> offGrid(const std::vector<int64_t>& times, double tempo) {
    std::vector<double> r;
    if (times.empty()) return r;
    const double bar = 4 * 60.0 / tempo * 1e9;
    for (int64_t t : times) {
        const double since = static_cast<double>(t - times.front());
        r.push_back(since - std::round(since / bar) * bar);
    }
    std::vector<double> sorted = r;
    std::sort(sorted.begin(), sorted.end());
    const double middle = sorted[sorted.size() / 2];
    for (double& x : r)
        x = (x - middle) * kRate / 1e9;
    return r;
}

std::string loadAverage() {
    char text[128] = {0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, f)) text[0] = 0;
        std::fclose(f);
    }
    std::string s(text);
    // The three averages only (1, 5, 15 minutes).
    size_t cut = 0;
    for (int i = 0; i < 3 && cut != std::string::npos; ++i)
        cut = s.find(' ', cut + 1);
    return cut == std::string::npos ? s : s.substr(0, cut);
}

// The rows of one tempo beside LinkHut: every bar, the bars clear of the server's missed
// cycles, and those near one; each side's own bar lengths; and the bars beyond the goal.
void reportLinkHut(const char* what, double tempo, const std::vector<int64_t>& mine,
                   const std::vector<int64_t>& high, const std::vector<Bar>& bars,
                   const ClickRecorder& ear) {
    const std::string all = std::string(what) + ", every bar";
    const std::string clear = std::string(what) + ", bars clear of xruns";
    const std::string near = std::string(what) + ", bars near an xrun";
    row(all.c_str(), stats(errorsOf(bars)));
    row(clear.c_str(), stats(errorsOf(bars, 0)), "the goal's reading");
    row(near.c_str(), stats(errorsOf(bars, 1)),
        "an xrun in the 512 cycles before (LinkHut's host-time filter)");
    const Stats own = stats(barLengths(mine, bars, tempo));
    const Stats hut = stats(barLengths(high, bars, tempo));
    bench::RunFile::instance().print(
        "(bar lengths between clear bars, less %.0f frames: the program's p99 %.0f max %.0f "
        "over %zu; LinkHut's p99 %.0f max %.0f over %zu)\n",
        4 * 60.0 / tempo * kRate, own.p99, own.max, own.n, hut.p99, hut.max, hut.n);
    // Each side's downbeats taken to the monotonic clock through the server's own cycles.
    std::vector<int64_t> programFrames, hutFrames;
    for (const Bar& b : bars) {
        programFrames.push_back(b.frame);
        hutFrames.push_back(b.ref);
    }
    const auto programOff = offGrid(ear.timesOf(programFrames), tempo);
    const auto hutOff = offGrid(ear.timesOf(hutFrames), tempo);
    auto split = [&](const std::vector<double>& off, bool near) {
        std::vector<double> e;
        for (size_t i = 0; i < bars.size() && i < off.size(); ++i)
            if (bars[i].nearXrun == near) e.push_back(off[i]);
        return stats(e);
    };
    const Stats pc = split(programOff, false), pn = split(programOff, true);
    const Stats hc = split(hutOff, false), hn = split(hutOff, true);
    bench::RunFile::instance().print(
        "(each side's downbeats on the monotonic clock, through the server's cycles as they "
        "came, against an even grid of bars, in frames: the program p99 %.0f max %.0f clear "
        "of xruns, p99 %.0f max %.0f near one; LinkHut p99 %.0f max %.0f clear, p99 %.0f "
        "max %.0f near one)\n",
        pc.p99, pc.max, pn.p99, pn.max, hc.p99, hc.max, hn.p99, hn.max);
    int shown = 0;
    for (size_t i = 0; i < bars.size() && shown < 20; ++i) {
        if (std::abs(bars[i].error) <= 48) continue;
        ++shown;
        bench::RunFile::instance().print(
            "(  bar %zu: error %+.0f frames, %s; off the grid: the program %+.0f, "
            "LinkHut %+.0f)\n",
            i, bars[i].error, bars[i].nearXrun ? "near an xrun" : "clear of xruns",
            i < programOff.size() ? programOff[i] : NAN, i < hutOff.size() ? hutOff[i] : NAN);
    }
    std::fflush(stdout);
}

int measure(int bars) {
    JackServer server(JackServer::uniqueName("tamborel-link"), kRate, 256);
    if (!server.start()) {
        bench::RunFile::instance().print("the JACK server did not start: %s\n",
                                         server.error().c_str());
        return 1;
    }
    server.makeDefault();
    bench::RunFile::instance().print("(load average at the start: %s)\n", loadAverage().c_str());
    bench::RunFile::instance().print(
        "| case | bars | p50 | p99 | max | mean (signed) | above 48 | note |\n"
        "|---|---|---|---|---|---|---|---|\n");

    // ---- Part 1: LinkHut as the peer ----
    {
        QProcess hut;
        hut.setProcessChannelMode(QProcess::MergedChannels);
        hut.start("LinkHut", {});
        ClickRecorder ear;
        Instance a("captura");
        if (!hut.waitForStarted(5000) || !ear.ok()) {
            bench::RunFile::instance().print("LinkHut did not start: %s\n",
                                             qPrintable(hut.errorString()));
        } else {
            hut.write("a");  // Link on
            hut.waitForBytesWritten(1000);
            waitFor([&] { return a.peers() == 1; }, 10000);
            waitFor([&] { return ear.listenTo("LinkHut:out_1"); }, 5000);
            hut.write(" ");  // its metronome starts
            hut.waitForBytesWritten(1000);
            QTest::qWait(500);
            a.app->percusion().Inicio.click();
            const double bar = 4 * 60.0 / 120 * kRate;
            QTest::qWait(static_cast<int>((bars + 2) * 2000));
            const int64_t change =
                a.capture->events().empty() ? 0 : a.capture->events().back().frame;
            for (int i = 0; i < 20; ++i) {
                hut.write("e");  // LinkHut's tempo up, one a key press: 140
                hut.waitForBytesWritten(1000);
                QTest::qWait(60);
            }
            waitFor([&] { return a.app->mesa().tempo.HScroll2.value() == 140; }, 10000);
            QTest::qWait(static_cast<int>((bars + 2) * 4 * 60000.0 / 140));
            a.app->percusion().Fin.click();
            // LinkHut renders each click early by its output's latency, so that it sounds at
            // its time; the program's notes are at their time at the capture port. Clicks are
            // compared where they sound.
            const int64_t latency = ear.playbackLatency("LinkHut:out_1");
            std::vector<int64_t> high;
            for (const auto& c : ear.clicks())
                if (c.high) high.push_back(c.frame + latency);
            auto mine = a.downbeats();
            const int64_t settle = static_cast<int64_t>(2 * bar);
            const auto xruns = ear.xruns();
            const int64_t memory = 512 * ear.period();
            reportLinkHut("LinkHut as the peer, tempo 120", 120, mine, high,
                          barsAgainst(mine, high, mine.empty() ? 0 : mine.front() + settle, change,
                                      xruns, memory, 2 * ear.period()),
                          ear);
            reportLinkHut("LinkHut as the peer, after LinkHut moved the tempo to 140", 140, mine,
                          high,
                          barsAgainst(mine, high, change + settle, INT64_MAX, xruns, memory,
                                      2 * ear.period()),
                          ear);
            bench::RunFile::instance().print(
                "(LinkHut clicks heard: %zu, of them bar clicks: %zu; the program's "
                "step-0 notes: %zu; the desk's tempo bar at the end: %d; LinkHut's playback "
                "latency added to its clicks: %lld frames; the server's xruns: %zu; load "
                "average at the end: %s)\n",
                ear.clicks().size(), high.size(), mine.size(), a.app->mesa().tempo.HScroll2.value(),
                static_cast<long long>(latency), xruns.size(), loadAverage().c_str());
        }
        hut.write("q");
        hut.waitForBytesWritten(1000);
        if (!hut.waitForFinished(3000)) {
            hut.kill();
            hut.waitForFinished(3000);
        }
    }

    // ---- Part 2: a second instance of the program as the peer ----
    {
        Instance a("captura_a");
        Instance b("captura_b");
        waitFor([&] { return a.peers() == 1 && b.peers() == 1; }, 10000);
        a.sync().Inicio_fin.setValue(1);
        b.sync().Inicio_fin.setValue(1);
        QTest::qWait(300);
        // Start/stop sync: the desk of one starts the other's at the next bar.
        a.app->mesa().Inicio.click();
        waitFor([&] { return !a.downbeats().empty() && !b.downbeats().empty(); }, 10000);
        const bool bStarted = !b.app->mesa().Inicio.enabled();
        const double first =
            a.downbeats().empty() || b.downbeats().empty()
                ? NAN
                : static_cast<double>(b.downbeats().front() - a.downbeats().front());
        // A quarter of the bars: the two instances keep one clock, the frames of one server.
        const int barsHere = std::max(4, bars / 4);
        QTest::qWait(barsHere * 2000);
        // A tempo change in one: how long until the other's bar shows it.
        const auto t0 = std::chrono::steady_clock::now();
        a.app->mesa().tempo.HScroll2.setValue(150);
        const bool seen =
            waitFor([&] { return b.app->mesa().tempo.HScroll2.value() == 150; }, 5000);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        const int64_t change = a.capture->events().back().frame;
        QTest::qWait(static_cast<int>(barsHere * 4 * 60000.0 / 150));
        a.app->mesa().Fin.click();
        waitFor([&] { return b.app->mesa().Inicio.enabled(); }, 5000);
        const bool bStopped = b.app->mesa().Inicio.enabled();
        auto da = a.downbeats();
        auto db = b.downbeats();
        const int64_t settle = 2 * 4 * kRate / 2;
        row("second instance as the peer, tempo 120",
            stats(errorsOf(barsAgainst(db, da, db.empty() ? 0 : db.front() + settle, change))),
            "frames; the two instances' step-0 notes at their capture ports");
        row("second instance as the peer, after the first moved the tempo to 150",
            stats(errorsOf(barsAgainst(db, da, change + settle, INT64_MAX))), "");
        bench::RunFile::instance().print(
            "(start/stop sync: the second started with the first: %s, its first step 0 "
            "%.0f frames after the first's; stopped with it: %s; the first's tempo 150 "
            "showed on the second's bar after %.0f ms: %s, one bar at 150 is 1600 ms; the "
            "server's xruns seen at a capture port: %d; load average at the end: %s)\n",
            bStarted ? "yes" : "no", first, bStopped ? "yes" : "no", ms, seen ? "yes" : "no",
            a.capture->xruns(), loadAverage().c_str());
    }

    // ---- Faults ----
    {
        Instance a("captura_c");
        a.app->mesa().Inicio.click();
        QTest::qWait(4000);
        auto before = a.downbeats();
        {
            Instance leaving("captura_d");
            waitFor([&] { return a.peers() == 1; }, 10000);
            QTest::qWait(4000);
        }
        waitFor([&] { return a.peers() == 0; }, 10000);
        QTest::qWait(4000);
        a.app->mesa().Fin.click();
        auto all = a.downbeats();
        std::vector<double> gaps;
        for (size_t i = 1; i < all.size(); ++i)
            gaps.push_back(static_cast<double>(all[i] - all[i - 1] - 4 * kRate / 2));
        row("a peer joining and leaving mid-song: bar lengths less 96000 frames", stats(gaps),
            "the program's own downbeats, one after another");
    }
    return 0;
}

// Inside the namespace: the measuring, then its figures into a file of their own (a run of
// the full number of bars into bench/results/ of the source tree, a shorter one into the
// build folder).
int insideNamespace(int bars) {
    if (!JackServer::installed()) {
        std::printf("jackd is not installed: nothing measured\n");
        return 0;
    }
    bench::RunFile& file = bench::RunFile::instance();
    const int rc = measure(bars);
    const bool full = bars == kFullBars;
    file.write(full ? QStringLiteral(TAMBOREL_BENCH_RESULTS)
                    : QStringLiteral(TAMBOREL_BENCH_BUILD_RESULTS),
               QStringLiteral(TAMBOREL_SOURCE_DIR), "Benchmark: playing with others (Link)",
               full ? QString("`build/bench/tamborel_link_bench` (`make bench`)")
                    : QString("`build/bench/tamborel_link_bench %1`").arg(bars),
               "link");
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    const int bars = argc > 1 ? std::max(4, std::atoi(argv[1])) : kFullBars;
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kInside)) return insideNamespace(bars);
    if (geteuid() != 0) {
        std::printf(
            "Link benchmark: needs root to make a network namespace of its own; "
            "nothing measured\n");
        return 0;
    }
    const QString ns = QString("tamborel-linkbench-%1").arg(getpid());
    if (!run({"ip", "netns", "add", ns})) return 1;
    int rc = 1;
    if (run({"ip", "netns", "exec", ns, "ip", "link", "set", "lo", "up"}) &&
        run({"ip", "netns", "exec", ns, "ip", "route", "add", "224.0.0.0/4", "dev", "lo"})) {
        QProcess inside;
        inside.setProcessChannelMode(QProcess::ForwardedChannels);
        inside.start("ip", {"netns", "exec", ns, "env", QString(kInside) + "=1",
                            QCoreApplication::applicationFilePath(), QString::number(bars)});
        inside.waitForFinished(-1);
        rc = inside.exitStatus() == QProcess::NormalExit ? inside.exitCode() : 1;
    }
    run({"ip", "netns", "delete", ns});
    return rc;
}
