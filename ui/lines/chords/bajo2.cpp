#include "ui/lines/chords/bajo2.h"

#include <exception>
#include <vector>

#include "engine/comun.h"
#include "engine/player.h"
#include "engine/services.h"
#include "model/errors.h"
#include "model/generators.h"
#include "model/music.h"
#include "model/numbers.h"
#include "ui/lamps.h"
#include "ui/play_buttons.h"
#include "ui/show_model.h"

namespace tamborel {

const std::string Bajo2::kAyuda =
    "Los valores que puede tomar la opci\xc3\xb3n de acorde son los siguientes: 0 para ningun "
    "acorde, 1 para acorde de quinta,2 acorde mayor, 3 menor, 4 septima mayor, 5 septima "
    "menor.";

std::string Bajo2::Nombre_nota(int value) {
    return music::noteName(value, 11);
}

Bajo2::Bajo2(LineHost app)
    : edits(
          app.comun.chords.bank, [this] { return Patron.text(); },
          [this](int n) { Command1_Click(static_cast<int16_t>(n - 1)); },
          [](const Patron_bajo2& from, Patron_bajo2& to) {
              to.Programa = from.Programa;
              to.Octava = from.Octava;
          }),
      app_(app),
      linea_(app.comun.chords) {
    app.clock.add({PlayMode::Chords, &linea_, [this] { Toca_local_bajo2(); },
                   [this] { return swing.Swing.value(); }, [this] { return tempo.tempo(); },
                   [this] { return swing.eighths(); }});
    form.setCaption("Linea de Acordes");
    tempo.Refused.connect([this](const std::string& given) {
        app_.messages.show(TempoControls::refusal(form.caption(), given), Icon::Exclamation);
    });
    form.setVisible(false);
    Label7.setText("PATRON ACTUAL");
    Label1.setText("Octava:");
    Label2.setText("Programa:");
    Label3.setText("Canal:");
    Label10.setText("Tempo:");
    Label8.setText("Acorde:");
    Label4.setText("Mudo");
    Label5.setText("Acento");
    Label11.setText("Ligado");
    Label9.setText(kAyuda);

    nameArray(Command1, "Command1");
    nameArray(VScroll1, "VScroll1");
    nameArray(Text1, "Text1");
    nameArray(Check1, "Check1");
    nameArray(Check2, "Check2");
    nameArray(Check3, "Check3");
    nameArray(Shape1, "Shape1");
    nameArray(Acord, "Acord");

    // Values the window has before it is loaded: every step at C, chord type "0", clear
    // boxes, lamp 0 red.
    for (int i = 0; i < kSteps; ++i) {
        Command1[i].setCaption(num::format(i + 1));
        VScroll1[i].setRange(0, 11);
        VScroll1[i].setValue(0);
        Text1[i].setLocked(true);  // shows the root's name; nothing reads it
        Acord[i].setText("0");
        Shape1[i].setFillColor(i == 0 ? ShapeControl::kRed : ShapeControl::kBlack);
    }
    // The line's model follows the boxes and the pattern shown: the steps read only it.
    Patron.Change.connect([this] { linea_.pattern = numeroDePatron(Patron.text()); });
    Combo1.Change.connect([this] { linea_.octaveBox = Combo1.text(); });
    Combo2.Change.connect([this] { linea_.programBox = Combo2.text(); });
    Combo3.Change.connect([this] { linea_.channelBox = Combo3.text(); });
    // The tempo and swing bars, as a session keeps them.
    linea_.tempo = tempo.HScroll2.value();
    tempo.HScroll2.Change.connect([this] { linea_.tempo = tempo.HScroll2.value(); });
    linea_.swing = swing.Swing.value();
    swing.Swing.Change.connect([this] { linea_.swing = swing.Swing.value(); });
    swing.recordEighths(edits, linea_.swingEighths);
    largo.follow<decltype(edits), Patron_bajo2>(
        edits, [this]() -> Patron_bajo2& { return actual(); },
        [this] { showLength(Shape1, largo.steps()); });
    for (size_t i = 0; i < 16; ++i) {
        linea_.typeBoxes[i] = Acord[i].text();
        Acord[i].Change.connect([this, i] { linea_.typeBoxes[i] = Acord[i].text(); });
    }

    for (int o = 0; o <= 10; ++o)
        Combo1.addItem(num::format(o));
    Combo1.setListOnly(true);
    for (int c = 1; c <= 16; ++c)
        Combo3.addItem(num::format(c));
    Combo3.setListOnly(true);

    Inicio.setCaption("&Inicio");
    Fin.setCaption("&Fin");
    Fin.setEnabled(false);
    Command2.setCaption("R");
    Command3.setCaption("<");
    Command4.setCaption(">");
    Command5.setCaption("CM");
    Command6.setCaption("Cm");
    Command7.setCaption("R2");
    Command8.setCaption("R");
    Command9.setCaption("Harmonic m");
    Command10.setCaption("Melodic m");
    Command11.setCaption("Funky1");
    Command12.setCaption("Funky2");
    Command13.setCaption("Natural m");

    // This window shows Text2, and a change of it is recomputed from Text3, so the two
    // always agree.
    tempo.Text2.setVisible(true);
    tempo.Text2.Change.connect(
        [this] { tempo.Text2.setText(num::fifthOfStep(tempo.Text3.text())); });

    for (int i = 0; i < kSteps; ++i) {
        Command1[i].Click.connect([this, i] { Command1_Press(static_cast<int16_t>(i)); });
        VScroll1[i].Change.connect([this, i] { VScroll1_Change(i); });
        Acord[i].Change.connect([this, i] { Acord_Change(i); });
        Acord[i].LostFocus.connect([this, i] { Acord_LostFocus(i); });
        Check1[i].Click.connect([this, i] { Check1_Click(i); });
        Check2[i].Click.connect([this, i] { Check2_Click(i); });
        Check3[i].Click.connect([this, i] { Check3_Click(i); });
    }
    Combo1.Click.connect([this] { Combo1_Click(); });
    Combo2.Click.connect([this] { Combo2_Click(); });
    // A program typed into the box is sent at the line's next step, playing alone or in the
    // song (a pick from the list raises this first, then sends at once).
    Combo2.Change.connect(
        [this] { linea_.programShown(Comun::Programa_del_cuadro(Combo2.text())); });
    Inicio.Click.connect([this] { Inicio_Click(); });
    Fin.Click.connect([this] { Fin_Click(); });
    Command2.Click.connect([this] { Command2_Click(); });
    Command3.Click.connect([this] { Command3_Click(); });
    Command4.Click.connect([this] { Command4_Click(); });
    Command5.Click.connect([this] { Command5_Click(); });
    Command6.Click.connect([this] { Command6_Click(); });
    Command7.Click.connect([this] { Escala(music::kChordMajor); });
    Command8.Click.connect([this] { Command8_Click(); });
    Command9.Click.connect([this] { Escala(music::kChordHarmonicMinor); });
    Command10.Click.connect([this] { Escala(music::kChordMelodicMinor); });
    Command11.Click.connect([this] { Escala(music::kChordFunky1); });
    Command12.Click.connect([this] { Command12_Click(); });
    Command13.Click.connect([this] { Escala(music::kChordNaturalMinor); });
}

void Bajo2::Show() {
    if (!form.loaded()) Load();
    form.setVisible(true);
}

void Bajo2::Load() {
    // The octave's Click comes while the window is still hidden, so it stores nothing.
    Combo1.setListIndex(1);
    Combo3.setListIndex(1);
    Combo2.setText("0");
    // Every channel of a device starts at program 0.
    linea_.programHeard();
    for (auto& t : Text1)
        t.setText("C1");
    linea_.step = 0;
    form.setLoaded(true);
}

int16_t Bajo2::numeroDePatron(const std::string& texto) {
    // A text that rounds to 1 to 16 names a pattern.
    try {
        const int16_t n = num::toInt16(texto);
        return n >= 1 && n <= kPatterns ? n : int16_t(0);
    } catch (const ProgramError&) {
        return 0;
    }
}

Patron_bajo2& Bajo2::actual() {
    int16_t n = num::toInt16(Patron.text());
    if (n < 1 || n > kPatterns) throw err::subscript();
    return linea_.bank[static_cast<size_t>(n)];
}

void Bajo2::Command1_Press(int16_t Index) {
    pressPattern(*this, Index);
}

void Bajo2::Command1_Click(int16_t Index) {
    showPattern(*this, linea_.bank, Index, [this](const Patron_bajo2& rec) { carga(rec); });
    VariationChange();
}

void Bajo2::muestraModelo() {
    const ChordModel m = linea_;
    showLineModel(*this, linea_, m,
                  {{Combo1, m.octaveBox}, {Combo2, m.programBox}, {Combo3, m.channelBox}});
    // The chord-type boxes show what they showed; a text that is a chord type is the one
    // the pattern holds, so showing it changes nothing in the bank.
    for (size_t i = 0; i < kSteps; ++i)
        Acord[i].setText(m.typeBoxes[i]);
}

void Bajo2::Variar(int16_t Index, Variacion k, int value) {
    if (Index < 0 || Index > 15) throw err::subscript();
    if (k == Variacion::Repeticiones) return;
    {
        auto edit = edits.action();
        setVariation(actual().Var, static_cast<size_t>(Index), k, value);
    }
    VariationChange();
}

void Bajo2::Pegar(const Patron_bajo2& patron) {
    if (numeroActual() == 0) return;
    auto edit = edits.action();
    carga(patron);
    keepVariations(patron, actual());
    largo.show(actual());
    showLength(Shape1, largo.steps());
    VariationChange();
}

void Bajo2::carga(const Patron_bajo2& source, bool tipos) {
    const Patron_bajo2 r = source;
    for (int i = 0; i < kSteps; ++i)
        VScroll1[i].setValue(r.Nota[i]);
    for (int i = 0; i < kSteps; ++i)
        Check1[i].setValue(r.Mudo[i]);
    for (int i = 0; i < kSteps; ++i)
        Check2[i].setValue(r.Acento[i]);
    for (int i = 0; i < kSteps; ++i)
        Check3[i].setValue(r.Ligado[i]);
    if (!tipos) return;
    for (int i = 0; i < kSteps; ++i)
        Acord[i].setText(num::format(static_cast<int>(r.Acorde[i])));
}

Patron_bajo2 Bajo2::pasos() const {
    Patron_bajo2 p;
    for (int i = 0; i < kSteps; ++i) {
        p.Nota[i] = static_cast<uint8_t>(VScroll1[i].value());
        p.Mudo[i] = static_cast<uint8_t>(Check1[i].value());
        p.Acento[i] = static_cast<uint8_t>(Check2[i].value());
        p.Ligado[i] = static_cast<uint8_t>(Check3[i].value());
    }
    return p;
}

void Bajo2::genera(const std::function<void(Patron_bajo2&)>& regla, bool tipos) {
    auto edit = edits.action();
    Patron_bajo2 p = pasos();
    regla(p);
    carga(p, tipos);
}

void Bajo2::VScroll1_Change(int Index) {
    auto edit = edits.action();
    int16_t v = VScroll1[Index].value();
    Text1[Index].setText(Nombre_nota(v));
    actual().Nota[Index] = static_cast<uint8_t>(v);
}

void Bajo2::Acord_Change(int Index) {
    auto edit = edits.action();
    // Any text is accepted; only a number from 0 to 255 is stored. The musician may be
    // half-way through typing, so nothing else is said.
    // The step reads the box's type from the record, and stops while the box holds none.
    bool& unreadable = linea_.typeUnreadable.at(static_cast<size_t>(Index));
    unreadable = true;
    double v = 0;
    try {
        v = num::roundHalfEven(num::value(Acord[Index].text()));
    } catch (const ProgramError&) {
        return;
    }
    if (v < 0 || v > 255) return;
    unreadable = false;
    actual().Acorde[Index] = static_cast<uint8_t>(v);
}

void Bajo2::Acord_LostFocus(int Index) {
    auto edit = edits.action();
    if (Acord[Index].text().empty()) Acord[Index].setText("0");
}

void Bajo2::Check1_Click(int Index) {
    auto edit = edits.action();
    actual().Mudo[Index] = static_cast<uint8_t>(Check1[Index].value());
}

void Bajo2::Check2_Click(int Index) {
    auto edit = edits.action();
    actual().Acento[Index] = static_cast<uint8_t>(Check2[Index].value());
}

void Bajo2::Check3_Click(int Index) {
    auto edit = edits.action();
    actual().Ligado[Index] = static_cast<uint8_t>(Check3[Index].value());
}

void Bajo2::Combo1_Click() {
    // The octave is read at every step; the record only keeps the last one picked.
    if (!form.visible() || Combo1.listIndex() < 0) return;
    actual().Octava = static_cast<uint8_t>(Combo1.listIndex());
}

void Bajo2::Combo2_Click() {
    int position = Combo2.listIndex();
    // A list longer than the 128 programs has no program to send for its later lines.
    if (position < 0 || position > 127) return;
    app_.comun.Cambia_programa(static_cast<uint8_t>(position), num::toByte(Combo3.text()));
    linea_.programHeard();
    actual().Programa = static_cast<uint8_t>(position);
}

// ---- Playback ----------------------------------------------------------------------------

void Bajo2::Toca_local_acorde(int16_t Note, uint8_t Acorde, int16_t Velocidad, int16_t Channel) {
    playChord(linea_, app_.comun.device(), Note, Acorde, Velocidad, Channel, tempo.stepLength());
}

void Bajo2::Toca_local_bajo2() {
    // A pattern waiting for the bar comes in at step 0, before the step plays.
    if (const int16_t waiting = cambio.due(linea_.step); waiting >= 0) Command1_Click(waiting);
    try {
        lightStep(Shape1, linea_.step, linea_.shown().Pasos, linea_.shown().Tresillo);
        cambio.across(
            linea_, [&] { playChordStep(linea_, app_.comun.device(), tempo.stepLength()); },
            [&](int16_t index) { Command1_Click(index); });
    } catch (const std::exception&) {
        // The step ends where it failed; the counter stays, so the step is played again.
    }
}

void Bajo2::notaMidi(int note, int64_t ns) {
    if (!midi.on()) return;
    const bool playing = Fin.enabled();
    const std::optional<int> step =
        midi.stepFor(playing, linea_.step, app_.comun.output().stepNs(), tempo.tempo().stepMs(), ns,
                     linea_.shown().Pasos, lineGrid(linea_, linea_.shown().Tresillo));
    if (!step) return;
    const int value = note % 12;
    const auto i = static_cast<size_t>(*step);
    {
        auto edit = edits.action();
        VScroll1[i].setValue(static_cast<int16_t>(value));
        Check1[i].setValue(0);
    }
    if (!playing) midi.move(1);
}

void Bajo2::Inicio_Click() {
    // A box the steps could not read is named before anything starts; whatever plays goes
    // on.
    const std::string problem = music::lineBoxProblem(form.caption(), Label1.text(), Combo1.text(),
                                                      Label3.text(), Combo3.text());
    if (!problem.empty()) {
        app_.messages.show(problem, Icon::Exclamation);
        return;
    }
    app_.clock.startLine(playButtons(Inicio, Fin), PlayMode::Chords,
                         [this] { Toca_local_bajo2(); });
}

void Bajo2::Fin_Click() {
    app_.clock.stop(playButtons(Inicio, Fin));
}

// ---- Row gestures ------------------------------------------------------------------------

void Bajo2::Label4_MouseMove(int16_t Button) {
    auto edit = edits.action();
    if (Button != kRightButton) return;
    for (auto& b : Check1)
        b.setValue(0);
}

void Bajo2::Label5_MouseMove(int16_t Button) {
    auto edit = edits.action();
    if (Button != kRightButton) return;
    for (auto& b : Check2)
        b.setValue(0);
}

void Bajo2::Label4_DblClick() {
    genera([this](Patron_bajo2& p) { music::randomMutes(p, app_.random()); });
}

void Bajo2::Label5_DblClick() {
    genera([this](Patron_bajo2& p) { music::randomAccents(p, app_.random()); });
}

// ---- Generators --------------------------------------------------------------------------

void Bajo2::Command8_Click() {
    genera([this](Patron_bajo2& p) { music::randomSteps(p, app_.random()); });
}

void Bajo2::Command2_Click() {
    genera([this](Patron_bajo2& p) { music::randomChords(p, app_.random()); }, true);
}

void Bajo2::Command3_Click() {
    genera([](Patron_bajo2& p) { music::shiftDown(p); });
}

void Bajo2::Command4_Click() {
    genera([](Patron_bajo2& p) { music::shiftUp(p); });
}

void Bajo2::Command5_Click() {
    genera([this](Patron_bajo2& p) { music::arpeggio(p, music::kChordMajorTriad, app_.random()); });
}

void Bajo2::Command6_Click() {
    genera([this](Patron_bajo2& p) { music::arpeggio(p, music::kChordMinorTriad, app_.random()); });
}

void Bajo2::Escala(std::span<const uint8_t> roots) {
    genera([&](Patron_bajo2& p) { music::scale(p, roots, app_.random()); });
}

void Bajo2::Command12_Click() {
    app_.messages.show(kFunky2, Icon::None, Buttons::Ok);
}

}  // namespace tamborel
