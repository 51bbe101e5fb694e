#include "ui/lines/chords/bajo2_widget.h"

#include <QFocusEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/bar_switch_widget.h"
#include "ui/bind_widget.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/midi_record_widget.h"
#include "ui/variations_widget.h"

namespace tamborel::ui {

namespace {

QLabel* label(TextControl& c, QWidget* parent,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter,
              const QString& accessible = {}) {
    auto* l = new QLabel(parent);
    bind(l, c, accessible);
    l->setAlignment(align);
    return l;
}

QPushButton* button(ButtonControl& c, QWidget* parent, const QFont& font) {
    auto* b = new QPushButton(parent);
    b->setFont(font);
    bind(b, c);
    return b;
}

const char* const kStepProperty = "tamborelStep";

}  // namespace

Bajo2Widget::Bajo2Widget(Bajo2& logic, QWidget* parent) : QWidget(parent), logic_(logic) {
    setObjectName(q(logic_.form.name()));
    setWindowTitle(q(logic_.form.caption()));
    setAccessibleName(q(logic_.form.caption()));

    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    top->setSpacing(10);

    // Left: the pattern buttons in four rows of four, Inicio, Fin and the "R" beside them.
    auto* left = new QVBoxLayout;
    auto* patterns = new QGridLayout;
    patterns->setSpacing(2);
    for (int i = 0; i < 16; ++i) {
        QPushButton* b = button(logic_.Command1[i], this, lineFont(15, true));
        b->setFixedSize(40, 32);
        patterns->addWidget(b, i / 4, i % 4);
    }
    left->addLayout(patterns);
    auto* play = new QHBoxLayout;
    play->setSpacing(2);
    QPushButton* inicio = button(logic_.Inicio, this, lineFont(12, true));
    QPushButton* fin = button(logic_.Fin, this, lineFont(12, true));
    QPushButton* r = button(logic_.Command2, this, lineFont(12, true));
    r->setAccessibleName("R, acordes al azar");
    r->setFixedWidth(34);
    play->addWidget(inicio);
    play->addWidget(fin);
    play->addWidget(r);
    left->addLayout(play);
    left->addStretch(1);
    top->addLayout(left);

    // Middle: heading and pattern number, the sixteen step columns, the line's settings.
    auto* middle = new QVBoxLayout;
    auto* heading = new QHBoxLayout;
    QLabel* label7 = label(logic_.Label7, this, Qt::AlignCenter);
    QLabel* patron = label(logic_.Patron, this, Qt::AlignCenter, "Numero del patron actual");
    for (QLabel* l : {label7, patron}) {
        l->setFont(lineFont(14.25, true));
        l->setFrameShape(QFrame::Box);
        l->setMargin(2);
    }
    patron->setMinimumWidth(56);
    heading->addStretch(1);
    heading->addWidget(label7);
    heading->addWidget(patron);
    heading->addSpacing(12);
    heading->addLayout(lengthRow(logic_.largo, this));
    heading->addStretch(1);
    middle->addLayout(heading);

    // The sixteen step columns in one grid, so that every row lines up with its heading:
    // column 0 holds the headings; each group of four columns has a spacer column after it
    // and an outline around it (Shape2 to Shape5); rows 0 and 8 are the outlines' margins.
    auto* steps = new QGridLayout;
    steps->setHorizontalSpacing(2);
    steps->setVerticalSpacing(2);
    const int lampHeight = 10, scrollHeight = 78, boxHeight = 22;
    auto column = [](int i) { return 1 + (i / 4) * 5 + i % 4; };
    for (int g = 0; g < 4; ++g) {
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("Shape%1").arg(g + 2));
        frame->setFrameShape(QFrame::Box);
        steps->addWidget(frame, 0, column(g * 4), 9, 4);
        if (g < 3) steps->setColumnMinimumWidth(column(g * 4) + 4, 4);
    }
    steps->setRowMinimumHeight(0, 1);
    steps->setRowMinimumHeight(8, 1);

    QLabel* acordeLabel = label(logic_.Label8, this, Qt::AlignRight | Qt::AlignVCenter);
    auto* mudo = new GestureLabel(this);
    bind(mudo, logic_.Label4);
    auto* acento = new GestureLabel(this);
    bind(acento, logic_.Label5);
    for (QLabel* l : {static_cast<QLabel*>(mudo), static_cast<QLabel*>(acento)}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setToolTip("Mover con el boton derecho: borrar la fila. Doble clic: llenarla al azar.");
    }
    mudo->mouseMove = [this](int16_t b) { logic_.Label4_MouseMove(b); };
    acento->mouseMove = [this](int16_t b) { logic_.Label5_MouseMove(b); };
    mudo->dblClick = [this] { logic_.Label4_DblClick(); };
    acento->dblClick = [this] { logic_.Label5_DblClick(); };
    steps->addWidget(acordeLabel, 4, 0);
    steps->addWidget(mudo, 5, 0);
    steps->addWidget(acento, 6, 0);
    steps->addWidget(label(logic_.Label11, this, Qt::AlignRight | Qt::AlignVCenter), 7, 0);

    for (int i = 0; i < 16; ++i) {
        int col = column(i);
        steps->setColumnMinimumWidth(col, 40);
        QString paso = QStringLiteral(", paso %1").arg(i);
        auto* lampw = new LampWidget(logic_.Shape1[i], "Luz" + paso, this);
        lampw->setFixedSize(26, lampHeight);
        auto* scroll = new QScrollBar(Qt::Vertical, this);
        bind(scroll, logic_.VScroll1[i], "Tono" + paso);
        scroll->setFixedHeight(scrollHeight);
        scroll->setPageStep(1);
        auto* name = new QLineEdit(this);
        bind(name, logic_.Text1[i], "Nota" + paso);
        // The note box opens the step's menu of variations and shows them.
        stepVariationsBox(name, i, false, logic_);
        auto* acord = new QLineEdit(this);
        bind(acord, logic_.Acord[i], "Tipo de acorde" + paso);
        acord->setProperty(kStepProperty, i);
        acord->installEventFilter(this);
        for (QLineEdit* e : {name, acord}) {
            e->setFont(stepNameFont());
            e->setAlignment(Qt::AlignCenter);
            e->setFixedSize(34, boxHeight);
        }
        auto* mute = new QCheckBox(this);
        bind(mute, logic_.Check1[i], "Mudo" + paso);
        auto* accent = new QCheckBox(this);
        bind(accent, logic_.Check2[i], "Acento" + paso);
        auto* tie = new QCheckBox(this);
        bind(tie, logic_.Check3[i], "Ligado" + paso);
        steps->addWidget(lampw, 1, col, Qt::AlignHCenter);
        steps->addWidget(scroll, 2, col, Qt::AlignHCenter);
        steps->addWidget(name, 3, col, Qt::AlignHCenter);
        steps->addWidget(acord, 4, col, Qt::AlignHCenter);
        steps->addWidget(mute, 5, col, Qt::AlignHCenter);
        steps->addWidget(accent, 6, col, Qt::AlignHCenter);
        steps->addWidget(tie, 7, col, Qt::AlignHCenter);
    }
    middle->addLayout(steps);

    // The line's settings under the columns.
    auto* settings = new QHBoxLayout;
    settings->setSpacing(6);
    auto* combo2 = new QComboBox(this);
    bind(combo2, logic_.Combo2, "Programa");
    combo2->setMinimumWidth(170);
    combo2->setMaximumWidth(220);
    combo2->setMaxVisibleItems(20);
    auto* combo1 = new QComboBox(this);
    bind(combo1, logic_.Combo1, "Octava");
    auto* combo3 = new QComboBox(this);
    bind(combo3, logic_.Combo3, "Canal");
    auto* hscroll = new QScrollBar(Qt::Horizontal, this);
    bind(hscroll, logic_.tempo.HScroll2, "Tempo");
    hscroll->setMinimumWidth(150);
    auto* text3 = new QLineEdit(this);
    bind(text3, logic_.tempo.Text3, "Tempo en negras por minuto");
    auto* text2 = new QLineEdit(this);
    bind(text2, logic_.tempo.Text2, "Quinta parte del paso en milisegundos");
    for (QLineEdit* e : {text3, text2})
        e->setFixedWidth(44);
    auto* tempoBoxes = new QHBoxLayout;
    tempoBoxes->setSpacing(2);
    tempoBoxes->addWidget(text3);
    tempoBoxes->addWidget(text2);
    // Each label is its control's buddy, which is how a screen reader names a combo box.
    auto labelled = [&](TextControl& caption, QWidget* control) {
        QLabel* l = label(caption, this);
        l->setBuddy(control);
        settings->addWidget(l);
        settings->addWidget(control, control == hscroll ? 1 : 0);
    };
    labelled(logic_.Label2, combo2);
    labelled(logic_.Label1, combo1);
    labelled(logic_.Label3, combo3);
    labelled(logic_.Label10, hscroll);
    settings->addLayout(tempoBoxes);
    settings->addLayout(swingRow(logic_.swing, this, false));
    middle->addLayout(settings);
    middle->addStretch(1);
    top->addLayout(middle, 1);

    // Right: the help on the chord types above the generators in two columns.
    auto* right = new QVBoxLayout;
    QLabel* help =
        label(logic_.Label9, this, Qt::AlignLeft | Qt::AlignTop, "Ayuda de los tipos de acorde");
    help->setWordWrap(true);
    help->setFixedWidth(210);
    right->addWidget(help);
    auto* gens = new QGridLayout;
    gens->setSpacing(3);
    ButtonControl* order[] = {&logic_.Command8,  &logic_.Command3, &logic_.Command4,
                              &logic_.Command5,  &logic_.Command6, &logic_.Command7,
                              &logic_.Command13, &logic_.Command9, &logic_.Command10,
                              &logic_.Command11, &logic_.Command12};
    for (int k = 0; k < 11; ++k) {
        QPushButton* b = button(*order[k], this, font());
        b->setMinimumWidth(96);
        gens->addWidget(b, k / 2, k % 2);
    }
    // Beside and under the last of them, where the window has room, so that the settings'
    // row stays narrow enough to be seen whole.
    gens->addWidget(barSwitchBox(logic_.cambio, patron, logic_.Patron, this, true), 5, 1);
    gens->addWidget(midiRecordBox(logic_.midi, this), 6, 0, 1, 2);
    right->addLayout(gens);
    right->addStretch(1);
    top->addLayout(right);

    // Names a person hears for the buttons whose captions are signs.
    findChild<QPushButton*>("Command3")->setAccessibleName("<, bajar un semitono");
    findChild<QPushButton*>("Command4")->setAccessibleName(">, subir un semitono");
    findChild<QPushButton*>("Command8")->setAccessibleName("R, tonos al azar");
}

bool Bajo2Widget::eventFilter(QObject* watched, QEvent* event) {
    QVariant step = watched->property(kStepProperty);
    if (step.isValid() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching to another program or opening the box's own menu (to paste) is no
        // loss of focus within the window.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            int i = step.toInt();
            TextControl& box = logic_.Acord[static_cast<size_t>(i)];
            auto* w = qobject_cast<QWidget*>(watched);
            // The focus that leaves a box may be going to another window.
            if (event->type() == QEvent::FocusIn)
                runAction(
                    w, [&box] { box.GotFocus(); }, false);
            else
                runAction(
                    w, [&box] { box.LostFocus(); }, false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tamborel::ui
