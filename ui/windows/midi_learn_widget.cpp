#include "ui/windows/midi_learn_widget.h"

#include <QMenu>
#include <QScrollBar>
#include <QWidget>

#include "ui/bind_widget.h"
#include "ui/knob_widget.h"
#include "ui/windows/midi_learn.h"

namespace tamborel::ui {

namespace {

void learnMenu(QWidget* w, const std::string& control, MidiLearn& learn) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, w, [w, control, &learn](QPoint at) {
        QMenu menu(w);
        if (const auto b = learn.bindingOf(control))
            menu.addAction(QString("Control %1, canal %2").arg(b->controller).arg(b->channel))
                ->setEnabled(false);
        else if (learn.waiting() == control)
            menu.addAction("Esperando un control MIDI...")->setEnabled(false);
        QAction* aprender = menu.addAction("Aprender control MIDI");
        QAction* olvidar = menu.addAction("Olvidar control MIDI");
        olvidar->setEnabled(learn.bindingOf(control) || learn.waiting() == control);
        QObject::connect(aprender, &QAction::triggered, w,
                         [w, control, &learn] { runAction(w, [&] { learn.learn(control); }); });
        QObject::connect(olvidar, &QAction::triggered, w,
                         [w, control, &learn] { runAction(w, [&] { learn.forget(control); }); });
        menu.exec(w->mapToGlobal(at));
    });
}

}  // namespace

void addLearnMenus(QWidget* content, const QString& window, MidiLearn& learn) {
    for (KnobWidget* k : content->findChildren<KnobWidget*>())
        if (learn.isControl(s(k->objectName()))) learnMenu(k, s(k->objectName()), learn);
    const std::string tempo = s(window) + ".tempo";
    if (!learn.isControl(tempo)) return;
    for (QScrollBar* bar : content->findChildren<QScrollBar*>("HScroll2"))
        learnMenu(bar, tempo, learn);
}

}  // namespace tamborel::ui
