#include "ui/lines/bass/bajo1.h"

#include "engine/player.h"
#include "model/errors.h"
#include "model/generators.h"
#include "model/music.h"
#include "model/numbers.h"
#include "ui/lamps.h"
#include "ui/play_buttons.h"
#include "ui/show_model.h"

namespace tamborel {

Bajo1::Bajo1(LineHost app)
    : edits(
          app.comun.bass.bank, [this] { return Patron.text(); },
          [this](int n) { Command1_Click(static_cast<int16_t>(n - 1)); }),
      app_(app),
      linea_(app.comun.bass) {
    app.clock.add({PlayMode::Bass, &linea_, [this] { Toca_local_bajo1(); },
                   [this] { return swing.Swing.value(); }, [this] { return tempo.tempo(); },
                   [this] { return swing.eighths(); }});
    form.setCaption("Linea de Bajos uno");
    tempo.Refused.connect([this](const std::string& given) {
        app_.messages.show(TempoControls::refusal(form.caption(), given), Icon::Exclamation);
    });
    form.setVisible(false);
    Label7.setText("PATRON ACTUAL");
    Label1.setText("Octava:");
    Label2.setText("Programa:");
    Label3.setText("Canal:");
    Label4.setText("Mudo");
    Label5.setText("Acento");
    Label6.setText("Tempo:");
    Label8.setText("Ligado");

    nameArray(Command1, "Command1");
    for (int i = 0; i < 16; ++i) {
        Command1[i].setCaption(num::format(i + 1));
        Command1[i].Click.connect([this, i] { Command1_Press(static_cast<int16_t>(i)); });
    }
    nameArray(VScroll1, "VScroll1");
    nameArray(Text1, "Text1");
    nameArray(Check1, "Check1");
    nameArray(Check2, "Check2");
    nameArray(Check3, "Check3");
    nameArray(Shape1, "Shape1");
    for (size_t i = 0; i < 16; ++i) {
        // Min at the top, Max at the bottom: moving the thumb down raises the pitch.
        VScroll1[i].setRange(0, 23);
        VScroll1[i].Change.connect([this, i] {
            auto edit = edits.action();
            Text1[i].setText(Nombre_nota(VScroll1[i].value()));
            registro().Nota[i] = static_cast<uint8_t>(VScroll1[i].value());
        });
        Text1[i].setLocked(true);
        Check1[i].Click.connect([this, i] {
            auto edit = edits.action();
            registro().Mudo[i] = static_cast<uint8_t>(Check1[i].value());
        });
        Check2[i].Click.connect([this, i] {
            auto edit = edits.action();
            registro().Acento[i] = static_cast<uint8_t>(Check2[i].value());
        });
        Check3[i].Click.connect([this, i] {
            auto edit = edits.action();
            registro().Ligado[i] = static_cast<uint8_t>(Check3[i].value());
        });
    }
    Shape1[0].setFillColor(ShapeControl::kRed);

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
    largo.follow<decltype(edits), Patron_bajo1>(
        edits, [this]() -> Patron_bajo1& { return registro(); },
        [this] { showLength(Shape1, largo.steps()); });

    for (int o = 0; o <= 10; ++o)
        Combo1.addItem(num::format(o));
    for (int c = 1; c <= 16; ++c)
        Combo3.addItem(num::format(c));
    Combo3.setListOnly(true);
    // A channel set as text selects its entry, so the box shows it.
    Combo3.Change.connect([this] {
        for (int i = 0; i < Combo3.count(); ++i)
            if (Combo3.item(i) == Combo3.text() && Combo3.listIndex() != i) {
                Combo3.setListIndex(i);
                return;
            }
    });
    // Picking a program sends it on the line's channel at once, playing or not. The number
    // sent is the line's position in the list; a position past 127 names no program and
    // sends nothing.
    Combo2.Click.connect([this] {
        int position = Combo2.listIndex();
        if (position < 0 || position > 127) return;
        uint8_t channel = num::toByte(Combo3.text());
        app_.comun.Cambia_programa(static_cast<uint8_t>(position), channel);
        linea_.programHeard();
    });
    // A program typed into the box is sent at the line's next step, playing alone or in the
    // song (a pick from the list raises this first, then sends at once).
    Combo2.Change.connect(
        [this] { linea_.programShown(Comun::Programa_del_cuadro(Combo2.text())); });
    // A new octave is heard from the next step; nothing else happens.

    Inicio.setCaption("&Inicio");
    Inicio.Click.connect([this] { Inicio_Click(); });
    Fin.setCaption("&Fin");
    Fin.setEnabled(false);
    Fin.Click.connect([this] { Fin_Click(); });

    const char* captions[] = {"R",         "<",          ">",         "CM",     "Cm",    "Iolian",
                              "Natural m", "Harmonic m", "Melodic m", "Funky1", "Funky2"};
    auto gens = generators();
    for (size_t g = 0; g < gens.size(); ++g)
        gens[g]->setCaption(captions[g]);
    Command2.Click.connect([this] { Command2_Click(); });
    Command3.Click.connect([this] { Command3_Click(); });
    Command4.Click.connect([this] { Command4_Click(); });
    Command5.Click.connect([this] { Command5_Click(); });
    Command6.Click.connect([this] { Command6_Click(); });
    Command7.Click.connect([this] { Command7_Click(); });
    Command8.Click.connect([this] { Command8_Click(); });
    Command9.Click.connect([this] { Command9_Click(); });
    Command10.Click.connect([this] { Command10_Click(); });
    Command11.Click.connect([this] { Command11_Click(); });
    Command12.Click.connect([this] { Command12_Click(); });
}

std::array<ButtonControl*, 11> Bajo1::generators() {
    return {&Command2, &Command3, &Command4,  &Command5,  &Command6, &Command7,
            &Command8, &Command9, &Command10, &Command11, &Command12};
}

void Bajo1::Show() {
    if (!form.loaded()) Load();
    form.setVisible(true);
}

void Bajo1::Load() {
    Combo1.setText("1");
    Combo3.setText("1");
    Combo2.setText("0");
    // Every channel of a device starts at program 0.
    linea_.programHeard();
    // "C1" is C in the default octave; a box shows the bare name once its bar moves.
    for (auto& t : Text1)
        t.setText("C1");
    linea_.step = 0;
    form.setLoaded(true);
}

std::string Bajo1::Nombre_nota(int v) {
    return music::noteName(v, 23);
}

int16_t Bajo1::numeroDePatron(const std::string& texto) {
    // Any number that rounds to 1 to 16 names a pattern.
    double n = 0;
    try {
        n = num::value(texto);
    } catch (const ProgramError&) {
        return 0;
    }
    if (n < 1 || n > kPatterns) return 0;
    return num::toInt16(n);
}

Patron_bajo1& Bajo1::registro() {
    // Before the main window names a pattern there is no record to write to.
    const int16_t n = numeroDePatron(Patron.text());
    if (n == 0) throw err::subscript();
    return linea_.bank[static_cast<size_t>(n)];
}

void Bajo1::Command1_Press(int16_t Index) {
    pressPattern(*this, Index);
}

void Bajo1::Command1_Click(int16_t Index) {
    // Nothing is saved on leaving a pattern because the bank already holds it.
    showPattern(*this, linea_.bank, Index, [this](const Patron_bajo1& rec) { carga(rec); });
    VariationChange();
}

void Bajo1::muestraModelo() {
    const BassModel m = linea_;
    showLineModel(*this, linea_, m,
                  {{Combo1, m.octaveBox}, {Combo2, m.programBox}, {Combo3, m.channelBox}});
}

void Bajo1::Variar(int16_t Index, Variacion k, int value) {
    if (Index < 0 || Index > 15) throw err::subscript();
    {
        auto edit = edits.action();
        setVariation(registro().Var, static_cast<size_t>(Index), k, value);
    }
    VariationChange();
}

void Bajo1::Pegar(const Patron_bajo1& patron) {
    if (actual() == 0) return;
    auto edit = edits.action();
    carga(patron);
    keepVariations(patron, registro());
    largo.show(registro());
    showLength(Shape1, largo.steps());
    VariationChange();
}

void Bajo1::carga(const Patron_bajo1& source) {
    const Patron_bajo1 rec = source;
    for (size_t i = 0; i < 16; ++i)
        VScroll1[i].setValue(rec.Nota[i]);
    for (size_t i = 0; i < 16; ++i)
        Check1[i].setValue(rec.Mudo[i]);
    for (size_t i = 0; i < 16; ++i)
        Check2[i].setValue(rec.Acento[i]);
    for (size_t i = 0; i < 16; ++i)
        Check3[i].setValue(rec.Ligado[i]);
}

void Bajo1::Toca_local_bajo1() {
    // A pattern waiting for the bar comes in at step 0, before the step plays.
    if (const int16_t waiting = cambio.due(linea_.step); waiting >= 0) Command1_Click(waiting);
    lightStep(Shape1, linea_.step, linea_.shown().Pasos, linea_.shown().Tresillo);
    cambio.across(
        linea_, [&] { playBassStep(linea_, app_.comun.device(), tempo.stepLength()); },
        [&](int16_t index) { Command1_Click(index); });
}

void Bajo1::notaMidi(int note, int64_t ns) {
    if (!midi.on()) return;
    const bool playing = Fin.enabled();
    const std::optional<int> step =
        midi.stepFor(playing, linea_.step, app_.comun.output().stepNs(), tempo.tempo().stepMs(), ns,
                     linea_.shown().Pasos, lineGrid(linea_, linea_.shown().Tresillo));
    if (!step) return;
    int value = note % 12;
    try {
        const int fromC = note - 12 * static_cast<int>(num::value(Combo1.text()));
        if (fromC >= 0 && fromC <= 23) value = fromC;
    } catch (const ProgramError&) {
        // An octave box that names no octave: the note by its name.
    }
    const auto i = static_cast<size_t>(*step);
    {
        auto edit = edits.action();
        VScroll1[i].setValue(static_cast<int16_t>(value));
        Check1[i].setValue(0);
    }
    if (!playing) midi.move(1);
}

void Bajo1::Inicio_Click() {
    // A box the steps could not read is named before anything starts; whatever plays goes
    // on.
    const std::string problem = music::lineBoxProblem(form.caption(), Label1.text(), Combo1.text(),
                                                      Label3.text(), Combo3.text());
    if (!problem.empty()) {
        app_.messages.show(problem, Icon::Exclamation);
        return;
    }
    app_.clock.startLine(playButtons(Inicio, Fin), PlayMode::Bass, [this] { Toca_local_bajo1(); });
}

void Bajo1::Fin_Click() {
    app_.clock.stop(playButtons(Inicio, Fin));
}

void Bajo1::limpia_mudos() {
    auto edit = edits.action();
    for (auto& box : Check1)
        box.setValue(0);
}

void Bajo1::limpia_acentos() {
    auto edit = edits.action();
    for (auto& box : Check2)
        box.setValue(0);
}

void Bajo1::Label4_MouseDown(int16_t Button) {
    if (Button == kRightButton) limpia_mudos();
}

void Bajo1::Label4_MouseMove(int16_t Button) {
    if (Button == kRightButton) limpia_mudos();
}

void Bajo1::Label4_DblClick() {
    genera([this](Patron_bajo1& p) { music::randomMutes(p, app_.random()); });
}

void Bajo1::Label5_MouseDown(int16_t Button) {
    if (Button == kRightButton) limpia_acentos();
}

void Bajo1::Label5_MouseMove(int16_t Button) {
    if (Button == kRightButton) limpia_acentos();
}

void Bajo1::Label5_DblClick() {
    genera([this](Patron_bajo1& p) { music::randomAccents(p, app_.random()); });
}

Patron_bajo1 Bajo1::mostrado() const {
    Patron_bajo1 p;
    for (size_t i = 0; i < 16; ++i) {
        p.Nota[i] = static_cast<uint8_t>(VScroll1[i].value());
        p.Mudo[i] = static_cast<uint8_t>(Check1[i].value());
        p.Acento[i] = static_cast<uint8_t>(Check2[i].value());
        p.Ligado[i] = static_cast<uint8_t>(Check3[i].value());
    }
    return p;
}

void Bajo1::genera(const std::function<void(Patron_bajo1&)>& regla) {
    auto edit = edits.action();
    Patron_bajo1 p = mostrado();
    regla(p);
    carga(p);
}

void Bajo1::Command2_Click() {
    genera([this](Patron_bajo1& p) { music::randomSteps(p, app_.random()); });
}

void Bajo1::Command3_Click() {
    genera([](Patron_bajo1& p) { music::shiftDown(p); });
}

void Bajo1::Command4_Click() {
    genera([](Patron_bajo1& p) { music::shiftUp(p); });
}

void Bajo1::triada(std::span<const uint8_t> tabla) {
    genera([&](Patron_bajo1& p) { music::arpeggio(p, tabla, app_.random()); });
}

void Bajo1::escala(std::span<const uint8_t> tabla) {
    genera([&](Patron_bajo1& p) { music::scale(p, tabla, app_.random()); });
}

void Bajo1::Command5_Click() {
    triada(music::kBassMajorTriad);
}
void Bajo1::Command6_Click() {
    triada(music::kBassMinorTriad);
}
void Bajo1::Command7_Click() {
    escala(music::kBassIonian);
}
void Bajo1::Command8_Click() {
    escala(music::kBassNaturalMinor);
}
void Bajo1::Command9_Click() {
    escala(music::kBassHarmonicMinor);
}
void Bajo1::Command10_Click() {
    escala(music::kBassMelodicMinor);
}
void Bajo1::Command11_Click() {
    escala(music::kBassFunky1);
}

void Bajo1::Command12_Click() {
    app_.messages.show(kFunky2Text, Icon::None, Buttons::Ok);
    genera([](Patron_bajo1& p) { music::soundStep0(p); });
}

}  // namespace tamborel
