#include "windows/main_frame_widget.h"

#include <QCloseEvent>
#include <QPointer>

#include "desk/mesa.h"
#include "desk/mesa_widget.h"
#include "lines/bass/bajo1.h"
#include "lines/bass/bajo1_widget.h"
#include "lines/chords/bajo2.h"
#include "lines/chords/bajo2_widget.h"
#include "lines/percussion/percusion.h"
#include "lines/percussion/percusion_widget.h"
#include "windows/app.h"
#include "windows/bind_widget.h"
#include "windows/mdiform.h"

namespace tamborel::ui {

MainFrame::MainFrame(App& app) : app_(app), area_(new QMdiArea(this)) {
    setObjectName("MDIForm1");
    setWindowTitle(q(app.mdi().form.caption()));
    setAccessibleName(windowTitle());
    setCentralWidget(area_);
    addChild(new Bajo1Widget(app.bajo1()), app.bajo1().form);
    addChild(new Bajo2Widget(app.bajo2()), app.bajo2().form);
    addChild(new MesaWidget(app.mesa()), app.mesa().form);
    addChild(new PercusionWidget(app.percusion()), app.percusion().form);
    app.mdi().Arrange.connect([this](int) { area_->tileSubWindows(); });
}

QMdiSubWindow* MainFrame::addChild(QWidget* content, WindowState& state) {
    QMdiSubWindow* sub = area_->addSubWindow(content);
    sub->setWindowTitle(q(state.caption()));
    sub->setVisible(state.visible());
    QPointer<QMdiSubWindow> guard(sub);
    state.refresh.connect([guard, &state] {
        if (!guard) return;
        guard->setWindowTitle(q(state.caption()));
        if (guard->isVisible() != state.visible()) guard->setVisible(state.visible());
    });
    return sub;
}

void MainFrame::closeEvent(QCloseEvent* e) {
    if (app_.mdi().Salir_Click())
        e->accept();
    else
        e->ignore();
}

}  // namespace tamborel::ui
