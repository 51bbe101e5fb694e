#include "ui/desk/mesa.h"

#include <algorithm>
#include <exception>

#include "engine/comun.h"
#include "io/recording_folder.h"
#include "model/errors.h"
#include "model/numbers.h"
#include "model/song.h"

namespace tamborel {

namespace {
constexpr int16_t kKeyInsert = 45;
constexpr int16_t kKeyDelete = 46;

// The one-character text of a character code: the code itself below 128, otherwise the
// character of that code in the Latin-1 range (written as UTF-8, as every text here is).
std::string characterText(int16_t code) {
    auto c = static_cast<uint16_t>(code);
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c < 0x800)
        return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

// The line windows left to right as the desk shows them: the song lists and the mixer's
// columns hold the lines in the order a recording numbers their tracks. Every list needs its
// line, once.
std::array<const LineWindow*, song::kLines> deskOrder(const LineWindows& lines) {
    static_assert(std::size(kLineTracks) == song::kLines);
    std::array<const LineWindow*, song::kLines> order{};
    for (const LineWindow& line : lines)
        for (size_t k = 0; k < order.size(); ++k)
            if (line.model.track == kLineTracks[k]) {
                if (order[k]) throw err::invalidCall();
                order[k] = &line;
            }
    for (const LineWindow* line : order)
        if (!line) throw err::invalidCall();
    return order;
}
}  // namespace

Mesa::Mesa(DeskHost app)
    : recorder(app.comun.songLines),
      edits(
          [this] {
              Cancion lists;
              for (size_t k = 0; k < lists.size(); ++k)
                  lists[k] = List1[k].items();
              return lists;
          },
          [this](const Cancion& c) { restaura(c); }),
      app_(app),
      columns_(deskOrder(app.lines)),
      player(SongParts{app.comun.songLines, song::view(model_.song), model_.from, model_.to,
                       app.comun.Posicion}) {
    // The song counts its steps on its own bar and swings as the desk says, whatever the
    // lines' own swing.
    app.clock.add({PlayMode::Song, &player.bar(), [this] { Paso_cancion(); },
                   [this] { return swing.Swing.value(); }, [this] { return tempo.tempo(); },
                   [this] { return swing.eighths(); }});
    form.setCaption("Mesa de Control");
    tempo.Refused.connect([this](const std::string& given) {
        app_.messages.show(TempoControls::refusal(form.caption(), given), Icon::Exclamation);
    });
    form.setVisible(false);
    form.Activate.connect([this] { Form_Activate(); });

    nameArray(List1, "List1");
    nameArray(Mudo, "Mudo");
    nameArray(Solo, "Solo");
    nameArray(TL, "TL");
    for (size_t i = 0; i < List1.size(); ++i) {
        auto index = static_cast<int16_t>(i);
        List1[i].GotFocus.connect([this, index] { List1_GotFocus(index); });
    }
    nameArray(Command1, "Command1");
    for (int i = 0; i < 16; ++i) {
        Command1[i].setCaption(num::format(i + 1));
        Command1[i].Click.connect([this, i] { Command1_Click(static_cast<int16_t>(i)); });
    }
    Desde.setText("0");
    Hasta.setText("0");
    HastaFinal.setCaption("Hasta el final");
    HastaFinal.Click.connect([this] { HastaFinal_Click(); });
    Text4.setText("0");

    Inicio.setCaption("&Inicio");
    Fin.setCaption("&Fin");
    Inicio.Click.connect([this] { Inicio_Click(); });
    Fin.Click.connect([this] { Fin_Click(); });

    // The desk's tempo bar sets the tempo of every line too; its Text2 and Text3 work
    // out each other and come to rest after one exchange, as neither changes the second
    // time.
    tempo.HScroll2.Change.connect([this] {
        int16_t v = tempo.HScroll2.value();
        for (const LineWindow& line : app_.lines)
            line.tempo.HScroll2.setValue(v);
    });
    tempo.Text2.Change.connect([this] {
        bool consistent = false;
        try {
            consistent = num::fifthOfStep(tempo.Text3.text()) == tempo.Text2.text();
        } catch (const std::exception&) {
        }
        if (!consistent) tempo.Text3.setText(num::fifthOfStep(tempo.Text2.text()));
    });

    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const mixer::Row& row = mixer::kMixerRows[static_cast<size_t>(r)];
            KnobControl& k = knob(r, c);
            k.setName(row.objectNames[static_cast<size_t>(c)]);
            k.setRange(row.lowest, row.highest);
            k.setValue(row.initial);
            k.Change.connect([this, r, c] { Knob_Change(r, c); });
        }

    Tap.setCaption("Tap");
    Tap.Click.connect([this] { Tap_Click(); });

    Inicia_grabacion();

    // A line that takes over the clock (its window activated, or started) ends the song's
    // play, and with it the mark of the row in play.
    for (const LineWindow& line : app_.lines) {
        line.form.Activate.connect([this] { marcaFila(-1); });
        const ButtonControl* start = &line.Inicio;
        line.Inicio.refresh.connect([this, start] {
            if (!start->enabled()) marcaFila(-1);
        });
    }

    CambiarFinal.Click.connect([this] {
        if (igualaCambio_) return;
        igualaCambio_ = true;
        for (const LineWindow& line : app_.lines)
            line.cambio.CambiarFinal.setValue(CambiarFinal.value());
        igualaCambio_ = false;
    });
    for (const LineWindow& each : app_.lines)
        each.cambio.CambiarFinal.Click.connect([this] {
            if (igualaCambio_) return;
            igualaCambio_ = true;
            bool all = true;
            for (const LineWindow& line : app_.lines)
                all = all && line.cambio.CambiarFinal.value() != 0;
            CambiarFinal.setValue(all ? 1 : 0);
            igualaCambio_ = false;
        });

    sigueModelo();
}

void Mesa::sigueModelo() {
    auto follow = [](auto& signal, auto take) {
        take();
        signal.connect(take);
    };
    for (size_t k = 0; k < List1.size(); ++k)
        // A list refreshes for its selection too; the rows are copied only when they changed.
        follow(List1[k].refresh, [this, k] {
            if (model_.song[k] != List1[k].items()) model_.song[k] = List1[k].items();
        });
    follow(Desde.Change, [this] { model_.from = Desde.text(); });
    follow(Hasta.Change, [this] { model_.to = Hasta.text(); });
    follow(Text1.Change, [this] { model_.exportName = Text1.text(); });
    follow(tempo.HScroll2.Change, [this] { model_.tempo = tempo.HScroll2.value(); });
    follow(swing.Swing.Change, [this] { model_.swing = swing.Swing.value(); });
    swing.recordEighths(edits, model_.swingEighths);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            KnobControl& k = knob(r, c);
            follow(k.Change, [this, r, c, &k] {
                model_.knobs[static_cast<size_t>(r)][static_cast<size_t>(c)] = k.value();
            });
        }
    for (size_t k = 0; k < Mudo.size(); ++k) {
        follow(Mudo[k].Click, [this, k] {
            model_.mute[k] = Mudo[k].value() == 1;
            aplicaMudos();
        });
        follow(Solo[k].Click, [this, k] {
            model_.solo[k] = Solo[k].value() == 1;
            aplicaMudos();
        });
    }
}

void Mesa::muestraBarras() {
    std::vector<int16_t> tempos;
    for (const LineWindow& line : app_.lines)
        tempos.push_back(line.model.tempo);
    tempo.HScroll2.setValue(static_cast<int16_t>(model_.tempo));
    swing.Swing.setValue(static_cast<int16_t>(model_.swing));
    swing.Corcheas.setValue(model_.swingEighths ? 1 : 0);
    for (size_t k = 0; k < tempos.size(); ++k)
        app_.lines[k].model.tempo = tempos[k];
}

void Mesa::muestraModelo() {
    const DeskModel m = model_;
    for (size_t k = 0; k < List1.size(); ++k) {
        List1[k].setItems(m.song[k]);
        TL[k].setText(num::format(static_cast<int>(m.song[k].size())));
    }
    Desde.setText(m.from);
    Hasta.setText(m.to);
    Text1.setText(m.exportName);
    for (int r = 0; r < kRows; ++r)
        for (int col = 0; col < kColumns; ++col)
            knob(r, col).setValue(m.knobs[static_cast<size_t>(r)][static_cast<size_t>(col)]);
    for (size_t k = 0; k < Mudo.size(); ++k) {
        Mudo[k].setValue(m.mute[k] ? 1 : 0);
        Solo[k].setValue(m.solo[k] ? 1 : 0);
    }
}

void Mesa::aplicaMudos() {
    const auto sounding = linesSounding(model_.mute, model_.solo);
    for (size_t k = 0; k < sounding.size(); ++k)
        column(k).model.silenced = !sounding[k];
}

void Mesa::marcaFila(int fila) {
    if (fila < 0) {
        compases_ = 0;
        pasoMostrado_ = -1;
        Posicion.setText("");
    }
    if (fila == filaEnCurso_) return;
    filaEnCurso_ = fila;
    FilaEnCursoChange();
}

void Mesa::muestraPosicion(int step) {
    // A step played again (the song held on a row whose entries are no patterns) is the
    // same place; a bar begins at its step 0.
    if (step == pasoMostrado_) return;
    if (step == 0 || pasoMostrado_ < 0) ++compases_;
    pasoMostrado_ = step;
    // The text, and with it the label, changes once a beat.
    Posicion.setText("Compas " + num::format(compases_) + " \u00b7 Tiempo " +
                     num::format(step / 4 + 1));
}

void Mesa::Tap_Click() {
    if (auto t = taps_.tap(app_.nowMs())) tempo.HScroll2.setValue(static_cast<int16_t>(*t));
}

void Mesa::Show() {
    if (!form.loaded()) Load();
    form.setVisible(true);
}

void Mesa::Load() {
    form.setLoaded(true);
    // A run ended mid-recording or mid-export (killed, a power cut) left its file being
    // written behind under a hidden temporary name; nothing will finish it any more.
    removeStaleTemporaries(carpetaGrabacion(), {".mid", ".wav", ".flac"});
}

void Mesa::Form_Activate() {
    Comun& c = app_.comun;
    c.Modo = PlayMode::Song;
    for (LineModel* line : c.lines()) {
        line->delta = 0;
        line->heldDelta = 0;
    }
}

// --- Song arrangement ---------------------------------------------------------------------

void Mesa::Command1_Click(int16_t Index) {
    if (Index < 0 || Index > 15) throw err::subscript();
    if (Lista_actual < 0 || Lista_actual >= kLines) throw err::subscript();
    auto edit = edits.action();
    const std::string text = Command1[Index].caption();
    if (FilaCompleta.value() != 0) {
        escribeFilaCompleta(text);
        FocusRequested(Lista_actual);
        return;
    }
    ListControl& list = List1[Lista_actual];
    int row = list.listIndex();
    if (row < 0 && !cabeOtraFila(Lista_actual)) return;
    if (row < 0) {
        // With no row selected the number goes into a new row at the end and still no row
        // is selected, so that the next button adds the next row: a song is built from the
        // buttons alone.
        list.addItem(text);
    } else {
        list.setItem(row, text);
    }
    TL[Lista_actual].setText(num::format(list.count()));
    FocusRequested(Lista_actual);
}

void Mesa::escribeFilaCompleta(const std::string& text) {
    const int row = List1[Lista_actual].listIndex();
    if (row < 0) {
        for (int16_t i = 0; i < kLines; ++i)
            if (!cabeOtraFila(i)) return;
        for (ListControl& list : List1)
            list.addItem(text);
    } else {
        for (ListControl& list : List1)
            if (row < list.count()) list.setItem(row, text);
    }
    for (size_t i = 0; i < TL.size(); ++i)
        TL[i].setText(num::format(List1[i].count()));
}

void Mesa::editaFilaCompleta(int16_t Index, int16_t KeyCode) {
    const int row = List1.at(static_cast<size_t>(Index)).listIndex();
    if (row < 0) return;
    if (KeyCode == kKeyInsert) {
        for (int16_t i = 0; i < kLines; ++i)
            if (row < List1[i].count() && !cabeOtraFila(i)) return;
    }
    for (size_t i = 0; i < List1.size(); ++i) {
        ListControl& list = List1[i];
        if (row >= list.count()) continue;
        if (KeyCode == kKeyInsert) {
            list.insertItem(row, list.item(row));
        } else {
            list.removeItem(row);
        }
    }
    for (size_t i = 0; i < TL.size(); ++i)
        TL[i].setText(num::format(List1[i].count()));
    // The copied row stays selected one row lower in every list; a removed row leaves none.
    const int selected = KeyCode == kKeyInsert ? row + 1 : -1;
    for (ListControl& list : List1)
        if (selected < list.count()) list.setListIndex(selected);
}

void Mesa::HastaFinal_Click() {
    Hasta.setText(num::format(std::max(song::rows(model_.song) - 1, 0)));
}

bool Mesa::cabeOtraFila(int16_t Index) {
    const ListControl& list = List1.at(static_cast<size_t>(Index));
    if (list.count() < kMaxListRows) return true;
    app_.messages.show("La lista \"" +
                           std::string(song::kListNames.at(static_cast<size_t>(Index))) +
                           "\" ya tiene " + num::format(kMaxListRows) +
                           " filas, las que caben en una cancion: no se anade otra.",
                       Icon::Exclamation);
    return false;
}

void Mesa::List1_GotFocus(int16_t Index) {
    Lista_actual = Index;
}

void Mesa::List1_KeyDown(int16_t Index, int16_t KeyCode, int16_t Shift) {
    auto edit = edits.action();
    // The first operation that fails ends the handling of the key, quietly.
    try {
        ListControl& list = List1.at(static_cast<size_t>(Index));
        if ((Shift & 2) != 0 && (KeyCode == kKeyInsert || KeyCode == kKeyDelete)) {
            editaFilaCompleta(Index, KeyCode);
            return;
        }
        if (KeyCode == kKeyInsert) {
            int row = list.listIndex();
            std::string copy = list.item(row);  // no row selected: nothing to copy
            if (!cabeOtraFila(Index)) return;
            list.insertItem(row, copy);
            TL[Index].setText(num::format(list.count()));
        } else if (KeyCode == kKeyDelete) {
            list.removeItem(list.listIndex());
            TL[Index].setText(num::format(list.count()));
        }
        for (auto& other : List1)
            other.setListIndex(list.listIndex());
    } catch (const std::exception&) {
    }
}

void Mesa::List1_KeyPress(int16_t Index, int16_t KeyAscii) {
    auto edit = edits.action();
    try {
        ListControl& list = List1.at(static_cast<size_t>(Index));
        int row = list.listIndex();
        if (row < 0) return;
        // A typed character replaces the whole entry; the row stays selected.
        list.setItem(row, characterText(KeyAscii));
        list.setListIndex(row);
    } catch (const std::exception&) {
    }
}

void Mesa::List1_KeyUp(int16_t Index, int16_t KeyCode, int16_t Shift) {
    (void)KeyCode;
    (void)Shift;
    if (Index < 0 || Index >= kLines) return;
    // Each update that fails is skipped: a list shorter than the row keeps its selection.
    const ListControl& list = List1[static_cast<size_t>(Index)];
    for (auto& other : List1) {
        try {
            other.setListIndex(list.listIndex());
        } catch (const std::exception&) {
        }
    }
    try {
        Text4.setText(num::format(list.listIndex()));
    } catch (const std::exception&) {
    }
}

}  // namespace tamborel

namespace tamborel {

void Mesa::restaura(const Cancion& cancion) {
    int row =
        List1.at(static_cast<size_t>(Lista_actual < 0 || Lista_actual >= kLines ? 0 : Lista_actual))
            .listIndex();
    for (size_t i = 0; i < List1.size(); ++i) {
        List1[i].setItems(cancion[i]);
        TL[i].setText(num::format(List1[i].count()));
    }
    for (auto& list : List1)
        if (row >= 0 && row < list.count()) list.setListIndex(row);
    FocusRequested(Lista_actual);
}

}  // namespace tamborel
