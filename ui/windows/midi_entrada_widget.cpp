#include "ui/windows/midi_entrada_widget.h"

#include <QActionGroup>
#include <QMenu>
#include <QPointer>

#include "ui/bind_widget.h"
#include "ui/windows/midi_entrada.h"

namespace tamborel::ui {

void addPatternChannelMenu(QMenu* menu, MidiEntrada& entrada) {
    QMenu* sub = menu->addMenu("Patrones por MIDI");
    sub->setObjectName(q(entrada.CanalPatrones.name()));
    sub->menuAction()->setObjectName(q(entrada.CanalPatrones.name()));
    sub->setToolTip(
        "Un cambio de programa 0 a 15 en este canal elige el patron 1 a 16 de la "
        "linea activa");
    sub->setToolTipsVisible(true);
    auto* group = new QActionGroup(sub);
    ListControl& list = entrada.CanalPatrones;
    QList<QAction*> actions;
    for (int i = 0; i < list.count(); ++i) {
        QAction* a = sub->addAction(i == 0 ? q(list.item(i)) : "Canal " + q(list.item(i)));
        a->setCheckable(true);
        a->setObjectName(QString("CanalPatrones%1").arg(i));
        group->addAction(a);
        actions << a;
        QObject::connect(a, &QAction::triggered, sub, [sub, &list, i] {
            runAction(sub, [&list, i] {
                if (list.listIndex() != i) list.setListIndex(i);
            });
        });
    }
    auto show = [guard = QPointer<QMenu>(sub), actions, &list] {
        if (!guard) return;
        for (int i = 0; i < actions.size(); ++i)
            actions[i]->setChecked(i == list.listIndex());
    };
    show();
    list.refresh.connect(show);
}

}  // namespace tamborel::ui
