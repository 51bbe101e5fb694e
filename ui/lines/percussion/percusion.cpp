#include "ui/lines/percussion/percusion.h"

#include <algorithm>

#include "engine/player.h"
#include "model/errors.h"
#include "model/generators.h"
#include "model/numbers.h"
#include "ui/lamps.h"
#include "ui/play_buttons.h"
#include "ui/show_model.h"

namespace tamborel {

namespace {
constexpr int16_t kChannel = 10;
}

int Percusion::rowOf(const std::string& caption) {
    for (int r = 1; r <= kRows; ++r)
        if (caption == kInstrumentos[static_cast<size_t>(r - 1)].caption) return r;
    return 0;
}

Percusion::Percusion(LineHost app)
    : edits(
          app.comun.drums.bank, [this] { return Patron.text(); },
          [this](int n) { Command1_Click(static_cast<int16_t>(n - 1)); }),
      app_(app),
      linea_(app.comun.drums) {
    app.clock.add({PlayMode::Percussion, &linea_, [this] { Toca_local_perc(); },
                   [this] { return swing.Swing.value(); }, [this] { return tempo.tempo(); },
                   [this] { return swing.eighths(); }});
    form.setCaption("Linea de Percusiones");
    tempo.Refused.connect([this](const std::string& given) {
        app_.messages.show(TempoControls::refusal(form.caption(), given), Icon::Exclamation);
    });
    form.setVisible(false);
    nameArray(Command1, "Command1");
    for (int i = 0; i < 16; ++i) {
        Command1[i].setCaption(num::format(i + 1));
        Command1[i].Click.connect([this, i] { Command1_Press(static_cast<int16_t>(i)); });
    }
    for (int r = 1; r <= kRows; ++r) {
        nameArray(Inst(r), "Inst" + std::to_string(r));
        for (int i = 0; i < 16; ++i)
            Inst(r)[i].Click.connect([this, r, i] { Inst_Click(r, static_cast<int16_t>(i)); });
        const Instrumento& ins = kInstrumentos[static_cast<size_t>(r - 1)];
        Label(r).setName(ins.label);
        Label(r).setText(ins.caption);
    }
    nameArray(Mudo, "Mudo");
    for (size_t r = 0; r < Mudo.size(); ++r)
        Mudo[r].Click.connect([this, r] { linea_.mutedRows[r] = Mudo[r].value() == 1; });
    nameArray(Shape1, "Shape1");
    Shape1[0].setFillColor(ShapeControl::kRed);
    Command2.setCaption("&Limpiar");
    Command2.Click.connect([this] { Command2_Click(); });
    Inicio.setCaption("&Inicio");
    Inicio.Click.connect([this] { Inicio_Click(); });
    Fin.setCaption("&Fin");
    Fin.setEnabled(false);
    Fin.Click.connect([this] { Fin_Click(); });
    // The line's model follows the program box and the pattern shown: the steps read only
    // it.
    Patron.Change.connect([this] { linea_.pattern = static_cast<int16_t>(actual()); });
    Combo2.Change.connect([this] { linea_.programBox = Combo2.text(); });
    // The tempo and swing bars, as a session keeps them.
    linea_.tempo = tempo.HScroll2.value();
    tempo.HScroll2.Change.connect([this] { linea_.tempo = tempo.HScroll2.value(); });
    linea_.swing = swing.Swing.value();
    swing.Swing.Change.connect([this] { linea_.swing = swing.Swing.value(); });
    swing.recordEighths(edits, linea_.swingEighths);
    largo.follow<decltype(edits), PatronPerc>(
        edits, [this]() -> PatronPerc& { return record(); },
        [this] { showLength(Shape1, largo.steps()); });
    Combo2.Click.connect([this] { Combo2_Click(); });
    // A program typed into the box is sent at the line's next step, playing alone or in the
    // song (a pick from the list raises this first, then sends at once).
    Combo2.Change.connect(
        [this] { linea_.programShown(Comun::Programa_del_cuadro(Combo2.text())); });
    Label2.setText("Programa:");
    Label6.setText("Tempo:");
    Label7.setText("PATRON ACTUAL");
}

void Percusion::Show() {
    if (!form.loaded()) Load();
    form.setVisible(true);
}

void Percusion::Load() {
    Combo2.setText("0");
    // Every channel of a device starts at program 0.
    linea_.programHeard();
    linea_.step = 0;
    for (int p = 0; p <= 127; ++p)
        Combo2.addItem(num::format(p));
    form.setLoaded(true);
}

void Percusion::Inst_Click(int row, int16_t Index) {
    auto edit = edits.action();
    // The caption of Patron says which pattern the grid is; while it names none (before the
    // main window has set it), a change of the grid goes into no pattern, only into the
    // bank's spare record 0, which the line then plays.
    const auto r = static_cast<size_t>(row), i = static_cast<size_t>(Index);
    PatronPerc& p = record();
    p.celda[r][i] = static_cast<uint8_t>(Inst(row)[i].value());
    // A cell cleared forgets its velocity: set again, it strikes at full velocity.
    if (p.celda[r][i] != 1) p.velocidad[r][i] = kFullVelocity;
    VelocityChange();
}

int Percusion::velocity(int row, int16_t Index) const {
    const PatronPerc& p = linea_.bank[static_cast<size_t>(actual())];
    const auto r = static_cast<size_t>(row), i = static_cast<size_t>(Index);
    return p.celda.at(r).at(i) == 1 ? p.velocidad[r][i] : 0;
}

void Percusion::setVelocity(int row, int16_t Index, int velocity) {
    const auto r = static_cast<size_t>(row), i = static_cast<size_t>(Index);
    if (record().celda.at(r).at(i) != 1) return;
    const auto v = static_cast<uint8_t>(std::clamp(velocity, 1, int{kFullVelocity}));
    if (record().velocidad[r][i] == v) return;
    auto edit = edits.action();
    record().velocidad[r][i] = v;
    VelocityChange();
}

void Percusion::notaMidi(int note, int velocity, int64_t ns) {
    if (!midi.on()) return;
    int row = 0;
    for (int r = 1; r <= kRows && !row; ++r)
        if (kInstrumentos[static_cast<size_t>(r - 1)].note == note) row = r;
    if (!row) return;
    const std::optional<int> step = midi.stepFor(
        Fin.enabled(), linea_.step, app_.comun.output().stepNs(), tempo.tempo().stepMs(), ns,
        linea_.shown().Pasos, lineGrid(linea_, linea_.shown().Tresillo));
    if (!step) return;
    auto edit = edits.action();
    const auto r = static_cast<size_t>(row), i = static_cast<size_t>(*step);
    Inst(row)[i].setValue(1);
    record().velocidad[r][i] = static_cast<uint8_t>(std::clamp(velocity, 1, int{kFullVelocity}));
    VelocityChange();
}

void Percusion::Command1_Press(int16_t Index) {
    pressPattern(*this, Index);
}

void Percusion::Command1_Click(int16_t Index) {
    showPattern(*this, linea_.bank, Index, [this](const PatronPerc& patron) {
        for (int i = 0; i < kSteps; ++i)
            for (int r = 1; r <= kRows; ++r)
                Inst(r)[static_cast<size_t>(i)].setValue(
                    patron.celda[static_cast<size_t>(r)][static_cast<size_t>(i)]);
    });
    VelocityChange();
}

void Percusion::muestraModelo() {
    const DrumModel m = linea_;
    showLineModel(*this, linea_, m, {{Combo2, m.programBox}});
    for (size_t r = 0; r < Mudo.size(); ++r)
        Mudo[r].setValue(m.mutedRows[r] ? 1 : 0);
}

void Percusion::Variar(int row, int16_t Index, Variacion k, int value) {
    if (row < 1 || row > kRows || Index < 0 || Index > 15) throw err::subscript();
    if (Inst(row)[static_cast<size_t>(Index)].value() == 0) return;
    {
        auto edit = edits.action();
        setVariation(record().Var.at(static_cast<size_t>(row)), static_cast<size_t>(Index), k,
                     value);
    }
    VelocityChange();
}

void Percusion::Command2_Click() {
    auto edit = edits.action();
    for (int i = 0; i < kSteps; ++i)
        for (int r = 1; r <= kRows; ++r)
            Inst(r)[static_cast<size_t>(i)].setValue(0);
}

void Percusion::Label_MouseDown(int row, int16_t Button) {
    if (Button != 2) return;
    auto edit = edits.action();
    for (auto& cell : Inst(row))
        cell.setValue(0);
}

void Percusion::Label_DblClick(int row) {
    auto edit = edits.action();
    auto& cells = Inst(row);
    PatronPerc p;
    music::randomDrumRow(p, row, app_.random());
    for (size_t i = 0; i < kSteps; ++i)
        cells[i].setValue(p.celda[static_cast<size_t>(row)][i]);
    record().velocidad[static_cast<size_t>(row)].fill(kFullVelocity);
    VelocityChange();
}

void Percusion::Pegar(const PatronPerc& patron) {
    if (actual() == 0) return;
    auto edit = edits.action();
    for (int i = 0; i < kSteps; ++i)
        for (int r = 1; r <= kRows; ++r)
            Inst(r)[static_cast<size_t>(i)].setValue(
                patron.celda[static_cast<size_t>(r)][static_cast<size_t>(i)]);
    record().velocidad = patron.velocidad;
    keepVariations(patron, record());
    largo.show(record());
    showLength(Shape1, largo.steps());
    VelocityChange();
}

void Percusion::Combo2_Click() {
    if (!form.visible()) return;
    // Picking an entry is what raises this; with nothing selected there is no program to
    // send.
    int programa = Combo2.listIndex();
    if (programa < 0) return;
    app_.comun.Cambia_programa(static_cast<uint8_t>(programa), static_cast<uint8_t>(kChannel));
    linea_.programHeard();
}

void Percusion::Inicio_Click() {
    app_.clock.startLine(playButtons(Inicio, Fin), PlayMode::Percussion,
                         [this] { Toca_local_perc(); });
}

void Percusion::Fin_Click() {
    app_.clock.stop(playButtons(Inicio, Fin));
}

void Percusion::Toca_local_perc() {
    // A pattern waiting for the bar comes in at step 0, before the step plays.
    if (const int16_t waiting = cambio.due(linea_.step); waiting >= 0) Command1_Click(waiting);
    lightStep(Shape1, linea_.step, linea_.shown().Pasos, linea_.shown().Tresillo);
    cambio.across(
        linea_, [&] { playDrumStep(linea_, app_.comun.device(), tempo.stepLength()); },
        [&](int16_t index) { Command1_Click(index); });
}

}  // namespace tamborel
