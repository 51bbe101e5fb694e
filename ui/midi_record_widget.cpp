#include "ui/midi_record_widget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QShortcut>

#include "ui/bind_widget.h"

namespace tamborel::ui {

QWidget* midiRecordBox(MidiRecord& record, QWidget* window, bool arrows) {
    auto* row = new QWidget(window);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* box = new QCheckBox("Grabar desde MIDI", row);
    bind(box, record.Grabar, "Grabar desde MIDI");
    box->setToolTip(
        "Las notas de la entrada MIDI se escriben en el paso que suena, o con la linea "
        "parada en el paso elegido (flechas izquierda y derecha)");
    auto* step = new QLabel(row);
    bind(step, record.Paso, "Paso elegido para la entrada MIDI");
    layout->addWidget(box);
    layout->addWidget(step);
    layout->addStretch(1);
    if (!arrows) return row;

    auto* left = new QShortcut(QKeySequence(Qt::Key_Left), window);
    auto* right = new QShortcut(QKeySequence(Qt::Key_Right), window);
    for (QShortcut* s : {left, right}) {
        s->setContext(Qt::WidgetWithChildrenShortcut);
        s->setEnabled(record.on());
    }
    QObject::connect(left, &QShortcut::activated, row,
                     [row, &record] { runAction(row, [&record] { record.move(-1); }); });
    QObject::connect(right, &QShortcut::activated, row,
                     [row, &record] { runAction(row, [&record] { record.move(1); }); });
    record.Grabar.refresh.connect(
        [l = QPointer<QShortcut>(left), r = QPointer<QShortcut>(right), &record] {
            if (l) l->setEnabled(record.on());
            if (r) r->setEnabled(record.on());
        });
    return row;
}

}  // namespace tamborel::ui
