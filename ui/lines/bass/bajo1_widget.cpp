#include "ui/lines/bass/bajo1_widget.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/bar_switch_widget.h"
#include "ui/bind_widget.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/midi_record_widget.h"
#include "ui/variations_widget.h"

namespace tamborel::ui {

namespace {

// Heights of the rows of a step column, shared by the row labels so that "Mudo",
// "Acento" and "Ligado" stand level with their boxes.
constexpr int kLampHeight = 10;
constexpr int kBarHeight = 120;
constexpr int kTextHeight = 22;
constexpr int kBoxHeight = 20;
constexpr int kRowSpacing = 4;
constexpr int kFrameMargin = 5;
constexpr int kColumnWidth = 30;

QLabel* bordered(QLabel* l) {
    l->setFrameShape(QFrame::Box);
    l->setAlignment(Qt::AlignCenter);
    l->setFont(lineFont(14.25));
    return l;
}

QString paso(const char* what, size_t i) {
    return QString("%1, paso %2").arg(what).arg(i);
}

}  // namespace

Bajo1Widget::Bajo1Widget(Bajo1& logic, QWidget* parent) : QWidget(parent), logic_(logic) {
    setObjectName(q(logic_.form.name()));
    setWindowTitle(q(logic_.form.caption()));
    setAccessibleName(q(logic_.form.caption()));

    auto* top = new QHBoxLayout(this);
    top->setSpacing(10);
    auto* middle = new QVBoxLayout;
    middle->setSpacing(8);

    // Left: the current pattern, the pattern buttons, Inicio and Fin.
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    auto* label7 = bordered(new QLabel(this));
    bind(label7, logic_.Label7);
    auto* patron = bordered(new QLabel(this));
    bind(patron, logic_.Patron, "Numero del patron actual");
    patron->setMinimumHeight(30);
    left->addWidget(label7);
    left->addWidget(patron);
    auto* patterns = new QGridLayout;
    patterns->setSpacing(2);
    for (size_t i = 0; i < 16; ++i) {
        auto* b = new QPushButton(this);
        bind(b, logic_.Command1[i]);
        b->setFont(lineFont(15));
        b->setFixedSize(46, 34);
        patterns->addWidget(b, static_cast<int>(i / 4), static_cast<int>(i % 4));
    }
    left->addLayout(patterns);
    auto* inicio = new QPushButton(this);
    bind(inicio, logic_.Inicio);
    inicio->setFont(lineFont(12));
    auto* fin = new QPushButton(this);
    bind(fin, logic_.Fin);
    fin->setFont(lineFont(12));
    left->addWidget(inicio);
    left->addWidget(fin);
    left->addStretch(1);
    top->addLayout(left, 0);

    // Middle: the row labels and the sixteen step columns in four frames.
    auto* steps = new QHBoxLayout;
    steps->setSpacing(6);
    auto* rowLabels = new QVBoxLayout;
    int inset = kFrameMargin + 1;  // the frame's margin and its line
    rowLabels->setContentsMargins(0, inset, 0, inset);
    rowLabels->setSpacing(kRowSpacing);
    // A spacer takes no spacing of its own, so it spans the three rows and their gaps.
    rowLabels->addSpacing(kLampHeight + kBarHeight + kTextHeight + 3 * kRowSpacing);
    auto* label4 = new GestureLabel(this);
    bind(label4, logic_.Label4);
    auto* label5 = new GestureLabel(this);
    bind(label5, logic_.Label5);
    for (GestureLabel* l : {label4, label5}) {
        l->setMouseTracking(true);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFixedHeight(kBoxHeight);
        rowLabels->addWidget(l);
    }
    auto* label8 = new QLabel(this);
    bind(label8, logic_.Label8);
    label8->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label8->setFixedHeight(kBoxHeight);
    rowLabels->addWidget(label8);
    rowLabels->addStretch(1);
    label4->mouseDown = [this](int16_t b) { logic_.Label4_MouseDown(b); };
    label4->mouseMove = [this](int16_t b) { logic_.Label4_MouseMove(b); };
    label4->dblClick = [this] { logic_.Label4_DblClick(); };
    label5->mouseDown = [this](int16_t b) { logic_.Label5_MouseDown(b); };
    label5->mouseMove = [this](int16_t b) { logic_.Label5_MouseMove(b); };
    label5->dblClick = [this] { logic_.Label5_DblClick(); };
    steps->addLayout(rowLabels);

    const QFont noteFont = stepNameFont();
    for (int g = 0; g < 4; ++g) {
        auto* frame = new QFrame(this);
        frame->setObjectName(QString("Shape%1").arg(g + 2));
        frame->setAccessibleName(QString("Pasos %1 a %2").arg(g * 4).arg(g * 4 + 3));
        frame->setFrameShape(QFrame::Box);
        frame->setLineWidth(1);
        auto* grid = new QGridLayout(frame);
        grid->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(kRowSpacing);
        for (int k = 0; k < 4; ++k) {
            size_t i = static_cast<size_t>(g * 4 + k);
            auto* lamp = new LampWidget(logic_.Shape1[i], paso("Luz", i), frame);
            lamp->setFixedSize(18, kLampHeight);
            grid->addWidget(lamp, 0, k, Qt::AlignHCenter);

            auto* bar = new QScrollBar(Qt::Vertical, frame);
            bar->setSingleStep(1);
            bar->setPageStep(1);
            bind(bar, logic_.VScroll1[i], paso("Tono", i));
            bar->setFixedHeight(kBarHeight);
            grid->addWidget(bar, 1, k, Qt::AlignHCenter);

            auto* name = new QLineEdit(frame);
            bind(name, logic_.Text1[i], paso("Nota", i));
            // The note box opens the step's menu of variations and shows them.
            stepVariationsBox(name, i, true, logic_);
            name->setAlignment(Qt::AlignCenter);
            name->setFont(noteFont);
            name->setFixedSize(kColumnWidth, kTextHeight);
            grid->addWidget(name, 2, k, Qt::AlignHCenter);

            auto* mute = new QCheckBox(frame);
            bind(mute, logic_.Check1[i], paso("Mudo", i));
            mute->setFixedHeight(kBoxHeight);
            grid->addWidget(mute, 3, k, Qt::AlignHCenter);

            auto* accent = new QCheckBox(frame);
            bind(accent, logic_.Check2[i], paso("Acento", i));
            accent->setFixedHeight(kBoxHeight);
            grid->addWidget(accent, 4, k, Qt::AlignHCenter);

            auto* tie = new QCheckBox(frame);
            bind(tie, logic_.Check3[i], paso("Ligado", i));
            tie->setFixedHeight(kBoxHeight);
            grid->addWidget(tie, 5, k, Qt::AlignHCenter);
        }
        steps->addWidget(frame, 0, Qt::AlignTop);
    }
    // Room to spare goes after the steps, so the generators keep to the right edge.
    steps->addStretch(1);
    middle->addLayout(steps);

    // Below the steps: program, octave, channel and tempo.
    auto* settings = new QHBoxLayout;
    settings->setSpacing(6);
    auto addCombo = [this, settings](TextControl& caption, ListControl& list, const QString& spoken,
                                     int width) {
        auto* l = new QLabel(this);
        bind(l, caption);
        auto* c = new QComboBox(this);
        bind(c, list, spoken);
        c->setMinimumWidth(width);
        l->setBuddy(c);
        settings->addWidget(l);
        settings->addWidget(c);
    };
    addCombo(logic_.Label2, logic_.Combo2, "Programa", 190);
    addCombo(logic_.Label1, logic_.Combo1, "Octava", 56);
    addCombo(logic_.Label3, logic_.Combo3, "Canal", 56);
    auto* label6 = new QLabel(this);
    bind(label6, logic_.Label6);
    auto* tempoBar = new QScrollBar(Qt::Horizontal, this);
    bind(tempoBar, logic_.tempo.HScroll2, "Tempo");
    tempoBar->setMinimumWidth(140);
    label6->setBuddy(tempoBar);
    auto* text3 = new QLineEdit(this);
    bind(text3, logic_.tempo.Text3, "Tempo actual");
    text3->setFixedWidth(44);
    auto* text2 = new QLineEdit(this);
    bind(text2, logic_.tempo.Text2, "Quinto del paso en milisegundos");
    settings->addWidget(label6);
    settings->addWidget(tempoBar, 1);
    settings->addWidget(text3);
    settings->addWidget(text2);
    // The swing beside them.
    auto* below = new QHBoxLayout;
    below->setSpacing(6);
    below->addLayout(settings, 1);
    below->addLayout(swingRow(logic_.swing, this, true));
    middle->addLayout(below);
    middle->addStretch(1);
    top->addLayout(middle, 1);

    // Right edge: the generators in two columns.
    auto* gens = new QGridLayout;
    gens->setSpacing(4);
    auto list = logic_.generators();
    for (size_t g = 0; g < list.size(); ++g) {
        auto* b = new QPushButton(this);
        bind(b, *list[g]);
        b->setMinimumWidth(78);
        gens->addWidget(b, static_cast<int>(g % 6), static_cast<int>(g / 6));
    }
    // Under them, where the window has room.
    gens->addWidget(barSwitchBox(logic_.cambio, patron, logic_.Patron, this, true), 6, 0, 1, 2);
    gens->addWidget(midiRecordBox(logic_.midi, this), 7, 0, 1, 2);
    // The pattern's length there too, so that the window is no taller than its steps.
    gens->addLayout(lengthRow(logic_.largo, this, true), 8, 0, 1, 2);
    gens->setRowStretch(9, 1);
    top->addLayout(gens, 0);
}

}  // namespace tamborel::ui
