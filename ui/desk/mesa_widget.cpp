#include "ui/desk/mesa_widget.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "model/mixer.h"
#include "model/song.h"
#include "ui/bind_widget.h"
#include "ui/desk/grabacion_widget.h"
#include "ui/desk/mesa.h"
#include "ui/knob_widget.h"

namespace tamborel::ui {

namespace {

// The classic virtual key code of a Qt key: letters and digits are their capital
// character, the others as the keyboard's key codes number them.
int16_t keyCode(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<int16_t>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<int16_t>(112 + (key - Qt::Key_F1));
    switch (key) {
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
            return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
            return 18;
        case Qt::Key_Pause:
            return 19;
        case Qt::Key_CapsLock:
            return 20;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Delete:
            return 46;
        default:
            return 0;
    }
}

int16_t shiftState(Qt::KeyboardModifiers m) {
    int16_t s = 0;
    if (m & Qt::ShiftModifier) s |= 1;
    if (m & Qt::ControlModifier) s |= 2;
    if (m & Qt::AltModifier) s |= 4;
    return s;
}

// A song list: the list box's own handling of a key comes between the desk's key-down and
// key-press handlers and its key-up handler.
class SongList : public QListWidget {
  public:
    SongList(Mesa& logic, int16_t index) : logic_(logic), index_(index) {
        // Every row is one line of the same height, and the row in play changes at every
        // bar (in bold): the rows are laid out from the first's size rather than each
        // measured anew, which in a long song took longer than all the rest of a step.
        setUniformItemSizes(true);
    }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        const int16_t code = keyCode(e->key());
        const int16_t shift = shiftState(e->modifiers());
        logic_.List1_KeyDown(index_, code, shift);
        // Keys that give a character, control characters such as Backspace included; Delete
        // gives none.
        const QString text = e->text();
        if (!text.isEmpty() && e->key() != Qt::Key_Delete && text.at(0).unicode() != 0x7F)
            logic_.List1_KeyPress(index_, static_cast<int16_t>(text.at(0).unicode()));
        QListWidget::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        QListWidget::keyReleaseEvent(e);
        // A key held down repeats its key down only; key up comes once, when it is let go.
        if (e->isAutoRepeat()) return;
        logic_.List1_KeyUp(index_, keyCode(e->key()), shiftState(e->modifiers()));
    }
    void focusInEvent(QFocusEvent* e) override {
        // A list with no row selected keeps none when it gets the focus (the item view
        // would make its first row current, and the next pattern button would replace that
        // row instead of adding one).
        if (logic_.List1[static_cast<size_t>(index_)].listIndex() < 0) {
            QSignalBlocker quiet(this);
            QListWidget::focusInEvent(e);
            setCurrentRow(-1);
        } else {
            QListWidget::focusInEvent(e);
        }
        logic_.List1[static_cast<size_t>(index_)].GotFocus();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QListWidget::focusOutEvent(e);
        logic_.List1[static_cast<size_t>(index_)].LostFocus();
    }

  private:
    Mesa& logic_;
    int16_t index_;
};

// The mark of the row in play: a colour of its own, apart from the selection's.
constexpr int kInPlayRole = Qt::UserRole + 1;
const QColor kInPlayColour(255, 196, 64);

QLabel* heading(const QString& text, QWidget* parent, bool framed = false) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    if (framed) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

}  // namespace

MesaWidget::MesaWidget(Mesa& logic, QWidget* parent) : QWidget(parent), logic_(logic) {
    marked_.fill(-1);
    setObjectName(q(logic_.form.name()));
    setWindowTitle(q(logic_.form.caption()));
    setAccessibleName(q(logic_.form.caption()));

    auto* top = new QHBoxLayout(this);

    // The mixer: a column per line, a row per sound setting, each knob above its label.
    auto* mixerBox = new QGroupBox(this);
    mixerBox->setAccessibleName("Mezcladora");
    auto* mixer = new QGridLayout(mixerBox);
    mixer->setVerticalSpacing(0);
    // Each column's heading, and below it its line's Mudo and Solo boxes.
    for (int c = 0; c < Mesa::kColumns; ++c) {
        const auto col = static_cast<size_t>(c);
        auto* head = new QVBoxLayout;
        head->setSpacing(0);
        head->addWidget(heading(mixer::kColumnLabels[col], mixerBox), 0, Qt::AlignCenter);
        for (auto [control, word] :
             {std::pair{&logic_.Mudo[col], "Mudo"}, std::pair{&logic_.Solo[col], "Solo"}}) {
            auto* box = new QCheckBox(word, mixerBox);
            bind(box, *control, QString(word) + " de " + mixer::kColumnLabels[col]);
            head->addWidget(box);
        }
        mixer->addLayout(head, 0, c, Qt::AlignHCenter | Qt::AlignTop);
    }
    for (int r = 0; r < Mesa::kRows; ++r) {
        const mixer::Row& row = mixer::kMixerRows[static_cast<size_t>(r)];
        for (int c = 0; c < Mesa::kColumns; ++c) {
            const QString spoken = QString(row.spoken) + " de " +
                                   QString(mixer::kColumnLabels[static_cast<size_t>(c)]);
            auto* k = new KnobWidget(logic_.knob(r, c), spoken, mixerBox);
            // The smallest a knob is drawn; the frame scales it with the window.
            k->setMinimumSize(40, 40);
            mixer->addWidget(k, 1 + 2 * r, c, Qt::AlignCenter);
            auto* label = new QLabel(row.label, mixerBox);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            mixer->addWidget(label, 2 + 2 * r, c);
        }
    }
    top->addWidget(mixerBox);

    // The song: a list per line side by side, each with its row count above and its name
    // below.
    auto* song = new QVBoxLayout;
    song->addWidget(heading("Secuencias de Patrones", this));
    auto* lists = new QGridLayout;
    const auto& listHeadings = tamborel::song::kListNames;
    for (int i = 0; i < Mesa::kLines; ++i) {
        auto* count = new QLineEdit(this);
        bind(count, logic_.TL[i], QString("Filas de ") + listHeadings[i]);
        count->setAlignment(Qt::AlignCenter);
        count->setMaximumWidth(64);
        lists->addWidget(count, 0, i, Qt::AlignCenter);

        auto* list = new SongList(logic_, static_cast<int16_t>(i));
        bind(list, logic_.List1[i], QString("Secuencia de ") + listHeadings[i]);
        list->setMinimumWidth(58);
        list->setMinimumHeight(200);
        lists_[i] = list;
        lists->addWidget(list, 1, i);
        lists->addWidget(heading(listHeadings[i], this), 2, i);
    }
    song->addLayout(lists, 1);
    auto* current = new QHBoxLayout;
    current->addWidget(new QLabel("Patron actual:", this));
    auto* text4 = new QLineEdit(this);
    bind(text4, logic_.Text4, "Patron actual");
    text4->setMaximumWidth(64);
    current->addWidget(text4);
    current->addStretch();
    auto* onTheBar = new QCheckBox("Cambiar al final del compas", this);
    bind(onTheBar, logic_.CambiarFinal, "Cambiar al final del compas en las tres lineas");
    onTheBar->setToolTip("Los botones de patron de las tres lineas esperan al compas siguiente");
    current->addWidget(onTheBar);
    song->addLayout(current);
    top->addLayout(song, 1);

    // The pattern buttons, the range to play, start and stop, and the tempo.
    auto* right = new QVBoxLayout;
    auto* playing = new QHBoxLayout;
    playing->addWidget(heading("Secuencia actual", this, true));
    auto* patron = new QLabel(this);
    bind(patron, logic_.Patron, "Fila en curso");
    patron->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    patron->setAlignment(Qt::AlignCenter);
    patron->setMinimumWidth(48);
    QFont big = patron->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    patron->setFont(big);
    playing->addWidget(patron);
    // Where the song is, beside its row; wide enough for "Compas 999 · Tiempo 4" so that
    // the row beside it does not move as the count grows.
    auto* posicion = new QLabel(this);
    bind(posicion, logic_.Posicion, "Posicion en la cancion");
    posicion->setMinimumWidth(
        posicion->fontMetrics().horizontalAdvance(QStringLiteral("Compas 999 \u00b7 Tiempo 4")));
    playing->addWidget(posicion);
    right->addLayout(playing);

    auto* buttons = new QGridLayout;
    buttons->setSpacing(3);
    for (int i = 0; i < 16; ++i) {
        auto* b = new QPushButton(this);
        bind(b, logic_.Command1[i]);
        b->setFont(big);
        b->setMinimumSize(40, 34);
        buttons->addWidget(b, i / 4, i % 4);
    }
    right->addLayout(buttons);

    auto* range = new QGridLayout;
    range->addWidget(new QLabel("Desde:", this), 0, 0);
    auto* desde = new QLineEdit(this);
    bind(desde, logic_.Desde, "Desde");
    range->addWidget(desde, 0, 1);
    // Right under the pattern buttons it acts on, on Desde's line.
    auto* fullRow = new QCheckBox("Fila completa", this);
    bind(fullRow, logic_.FilaCompleta, "Fila completa");
    range->addWidget(fullRow, 0, 2);
    range->addWidget(new QLabel("Hasta:", this), 1, 0);
    auto* hasta = new QLineEdit(this);
    bind(hasta, logic_.Hasta, "Hasta");
    range->addWidget(hasta, 1, 1);
    auto* toEnd = new QPushButton(this);
    bind(toEnd, logic_.HastaFinal, "Hasta el final de la cancion");
    range->addWidget(toEnd, 1, 2);
    right->addLayout(range);

    auto* startStop = new QHBoxLayout;
    for (ButtonControl* c : {&logic_.Inicio, &logic_.Fin}) {
        auto* b = new QPushButton(this);
        bind(b, *c);
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        startStop->addWidget(b);
    }
    right->addLayout(startStop);

    auto* tempo = new QHBoxLayout;
    tempo->addWidget(new QLabel("Tempo:", this));
    auto* bar = new QScrollBar(Qt::Horizontal, this);
    bind(bar, logic_.tempo.HScroll2, "Tempo");
    bar->setMinimumWidth(100);
    tempo->addWidget(bar, 1);
    auto* shown = new QLineEdit(this);
    bind(shown, logic_.tempo.Text3, "Tempo en negras por minuto");
    shown->setMaximumWidth(44);
    tempo->addWidget(shown);
    auto* fifth = new QLineEdit(this);
    bind(fifth, logic_.tempo.Text2, "Quinta parte del paso en milisegundos");
    tempo->addWidget(fifth);
    auto* tap = new QPushButton(this);
    bind(tap, logic_.Tap, "Tap: marcar el tempo a golpes");
    tempo->addWidget(tap);
    right->addLayout(tempo);
    right->addLayout(swingRow(logic_.swing, this));

    addRecordingControls(logic_, right, this);
    right->addStretch();
    top->addLayout(right);

    logic_.FocusRequested.connect([guard = QPointer<MesaWidget>(this)](int16_t i) {
        if (guard && i >= 0 && i < Mesa::kLines) guard->lists_[static_cast<size_t>(i)]->setFocus();
    });
    // The row in play is marked in every list; a list refilled gets the mark back.
    auto mark = [guard = QPointer<MesaWidget>(this)](bool everyRow) {
        if (guard) guard->markRowInPlay(everyRow);
    };
    logic_.FilaEnCursoChange.connect([mark] { mark(false); });
    for (auto& list : logic_.List1)
        list.refresh.connect([mark] { mark(true); });
    markRowInPlay(true);
}

void MesaWidget::markRowInPlay(bool everyRow) {
    const int playing = logic_.filaEnCurso();
    for (size_t k = 0; k < lists_.size(); ++k) {
        QListWidget* list = lists_[k];
        auto show = [list, playing](int r) {
            if (r < 0 || r >= list->count()) return;
            QListWidgetItem* item = list->item(r);
            const bool inPlay = r == playing;
            if (item->data(kInPlayRole).toBool() == inPlay) return;
            item->setData(kInPlayRole, inPlay);
            item->setBackground(inPlay ? QBrush(kInPlayColour) : QBrush());
            QFont f = item->font();
            f.setBold(inPlay);
            item->setFont(f);
            item->setToolTip(inPlay ? "En curso" : QString());
            item->setData(Qt::AccessibleDescriptionRole, inPlay ? "en curso" : QString());
        };
        if (everyRow) {
            for (int r = 0; r < list->count(); ++r)
                show(r);
        } else {
            show(marked_[k]);
            show(playing);
        }
        const bool shown = playing >= 0 && playing < list->count();
        marked_[k] = shown ? playing : -1;
        if (shown) list->scrollToItem(list->item(playing));
    }
}

}  // namespace tamborel::ui
