#pragma once

#include <QJsonObject>
#include <QStringList>

// The benchmark's parts, each run in a process of its own (a fresh program, as a musician
// would start it), each printing one line "RESULT {json}" for the table.
namespace bench {

struct JackRunOptions {
    QString caseName = "perc120";
    bool naive = false;
    int steps = 500;
    int stallMs = 0;    // the window thread is stalled this long ...
    int everyMs = 200;  // ... this often
};

// Plays a case through a JACK port on the server named by JACK_DEFAULT_SERVER and judges
// every event a capture port of its own received.
QJsonObject runJack(const JackRunOptions& o);
// Renders the built-in synthesizer offline and finds the onset of every note.
QJsonObject runSynthOnsets(int steps);
// The built-in synthesizer's sound on the JACK server named by JACK_DEFAULT_SERVER, heard
// by an audio capture of the same server: where its notes begin on the server's clock,
// across the cycles the server missed.
QJsonObject runSynthJack(int steps);
// The built-in synthesizer's stream at 64 frames a cycle while the window thread chooses
// `programs` programs in turn on two channels (their samples read as each is chosen): the
// longest cycle, against the period.
QJsonObject runSynthLoading(int programs);
// The synthesizer's own share of the footprint's song, rendered offline.
QJsonObject runSynthCost(double seconds);
// A song of `bars` bars at tempo 120 exported as audio, and FluidSynth's command-line render
// of the program's recording of it: how long each took.
QJsonObject runExport(int bars);
// The command-line audio export as a musician runs it, `tamborel --export-audio OUT SESSION`
// in a process of its own, its wall time (start-up included) and its peak resident memory:
// the example session; its song made `rows` rows long, the best of `runs` runs; and its song
// made `longRows` rows long, stopped after `longSeconds` (its memory up to then).
QJsonObject runExportCommand(int rows, int runs, int longRows, double longSeconds);
// The MIDI export of the same song, timed over `runs` runs, and its file against the
// recording.
QJsonObject runMidiExport(int bars, int runs);
// Start-up of the program with all windows shown, up to its idle event loop.
QJsonObject runStartup();
// A song at tempo 250 on the built-in synthesizer with all windows shown: CPU, peak
// resident memory, and the most memory resident outside shared memory (a JACK server's
// maps into every client) while it plays. `font` is a SoundFont's path, or "default" for
// the one the program picks itself.
QJsonObject runPlayFootprint(double seconds, const QString& audio, const QString& font);
// The same song as a musician plays it, measured from outside the process: build/tamborel
// on the X display `display`, made to play with the keyboard, or on "offscreen" the
// footprint part above; its resident memory by mapping (JACK's shared memory apart) and its
// CPU over `seconds`, with what an audio capture of its synthesizer heard meanwhile.
QJsonObject runOutside(const QString& display, double seconds);

// The desk's song of `rows` rows in each list, `edits` entries typed into it one by one,
// then every step undone and made again, with the desk on Qt's offscreen platform: the
// resident memory each stage added, and the time an edit and an undo took.
QJsonObject runUndo(int rows, int edits);

// The desk's song of `rows` rows in each list, `steps` of it stepped one after the other with
// the three line windows and the desk on Qt's offscreen platform, everything painted after
// each step: the window thread's time a step, in microseconds.
QJsonObject runDeskSteps(int rows, int steps);

// A song of the desk at `tempo` for `minutes` of music, recorded as it plays, on a port whose
// frame clock the benchmark moves: how far its notes, its MIDI clock and the JACK transport's
// position at its steps lie from the exact grid of the tempo and from one another, and the
// recorded file's notes from the port's, in frames. With `changeTo` the tempo goes there at
// a third of the song and back at two thirds.
QJsonObject runAgreement(int tempo, double minutes, int changeTo);

// The program following the MIDI clock of jack_midi_clock at `tempo` for `seconds`, on the
// JACK server named by JACK_DEFAULT_SERVER: its steps' distance in frames from the master's
// clocks that begin their sixteenths (p50, p99, max), and from the master's Start and first
// clock to its first step.
QJsonObject runClockFollow(int tempo, double seconds);

// Prints the result line.
void report(const QJsonObject& o);

}  // namespace bench
