#include "windows/main_frame_widget.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <algorithm>

#include "core/bind_widget.h"
#include "desk/mesa.h"
#include "desk/mesa_widget.h"
#include "lines/bass/bajo1.h"
#include "lines/bass/bajo1_widget.h"
#include "lines/chords/bajo2.h"
#include "lines/chords/bajo2_widget.h"
#include "lines/percussion/percusion.h"
#include "lines/percussion/percusion_widget.h"
#include "windows/acerca.h"
#include "windows/acerca_widget.h"
#include "windows/app.h"
#include "windows/devices.h"
#include "windows/devices_widget.h"
#include "windows/mdiform.h"
#include "windows/patches.h"
#include "windows/session_widget.h"
#include "windows/sincronizacion.h"
#include "windows/sincronizacion_widget.h"

namespace tamborel::ui {

namespace {

constexpr const char* kKeepsSize = "tamborelKeepsSize";

// A child window of the frame. Its close box hides the window and keeps everything in it;
// a window without a close box (the device window) refuses to close at all.
class ChildWindow : public QMdiSubWindow {
  public:
    ChildWindow(WindowState& state, bool closable, Qt::WindowFlags flags)
        : QMdiSubWindow(nullptr, flags), state_(state), closable_(closable) {}

  protected:
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        if (closable_) runAction(this, [this] { state_.setVisible(false); });
    }

  private:
    WindowState& state_;
    bool closable_;
};

QIcon programIcon(const AppServices& services) {
    if (auto path = findDataFile(services, "tamborel.png")) return QIcon(q(*path));
    return QIcon::fromTheme("tamborel");
}

}  // namespace

MainFrame::MainFrame(App& app) : app_(app), area_(new QMdiArea(this)) {
    MDIForm1& mdi = app.mdi();
    setObjectName(q(mdi.form.name()));
    setWindowTitle(q(mdi.form.caption()));
    setAccessibleName(windowTitle());
    QIcon icon = programIcon(app.services);
    if (!icon.isNull()) {
        setWindowIcon(icon);
        QApplication::setWindowIcon(icon);
    }
    // The workspace takes the desktop's colour for application workspaces.
    area_->setBackground(QApplication::palette().brush(QPalette::Dark));
    setCentralWidget(area_);
    area_->viewport()->installEventFilter(this);
    // Space, Esc and the child windows' mnemonics are looked at before any widget gets them.
    QApplication::instance()->installEventFilter(this);

    addChild(new Bajo1Widget(app.bajo1()), app.bajo1().form, true);
    addChild(new Bajo2Widget(app.bajo2()), app.bajo2().form, true);
    addChild(new MesaWidget(app.mesa()), app.mesa().form, true);
    addChild(new PercusionWidget(app.percusion()), app.percusion().form, true);

    acerca_ = new AcercaWidget(app.acerca(), this);

    buildMenus();

    QPointer<MainFrame> guard(this);
    if (app.hasDevices()) addDevices();
    app.devicesCreated.connect([guard] {
        if (guard) guard->addDevices();
    });
    // The synchronization window is made when it is first shown.
    app.sincronizacion().form.refresh.connect([guard, this] {
        if (guard && app_.sincronizacion().form.visible()) addSync();
    });
    mdi.Arrange.connect([guard](int code) {
        if (guard) guard->arrange(code);
    });
    mdi.SetFocus.connect([guard](WindowState& s) {
        if (guard) guard->focusWindow(s);
    });
    // An edit that could not be done says why in the status line, for a few seconds; the
    // line appears with the first such note.
    mdi.Estado.connect([guard](const std::string& text) {
        if (guard) guard->statusBar()->showMessage(q(text), 4000);
    });

    // A window that becomes the active one raises its Activate event (once per change of
    // the active window, not when the frame itself comes back to the front).
    connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        if (!w || w == lastActive_) return;
        lastActive_ = w;
        for (auto& [state, sub] : subs_)
            if (sub == w) {
                WindowState* s = const_cast<WindowState*>(state);
                runAction(this, [s] { s->Activate(); });
            }
    });
}

QMdiSubWindow* MainFrame::subWindow(const WindowState& state) const {
    auto it = subs_.find(&state);
    return it == subs_.end() ? nullptr : it->second;
}

QMdiSubWindow* MainFrame::addChild(QWidget* content, WindowState& state, bool closable) {
    Qt::WindowFlags flags = Qt::SubWindow;
    if (!closable)
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;  // no buttons, no system menu
    auto* sub = new ChildWindow(state, closable, flags);
    // The window's controls keep their size; a child window made smaller than them (by a
    // tile of many windows) scrolls instead of pushing into its neighbours.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    sub->setWidget(scroll);
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->setWindowTitle(q(state.caption()));
    area_->addSubWindow(sub);
    sub->installEventFilter(this);
    sub->setVisible(state.visible());
    subs_[&state] = sub;

    QPointer<QMdiSubWindow> guard(sub);
    state.refresh.connect([this, guard, &state] {
        if (!guard) return;
        guard->setWindowTitle(q(state.caption()));
        if (guard->isHidden() == state.visible()) {
            guard->setVisible(state.visible());
            if (state.visible()) area_->setActiveSubWindow(guard);
        }
        if (guard->isMinimized() != state.minimized()) {
            if (state.minimized())
                guard->showMinimized();
            else
                guard->showNormal();
        }
    });
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            [this, &state](Qt::WindowStates, Qt::WindowStates now) {
                bool minimized = now.testFlag(Qt::WindowMinimized);
                runAction(this, [&state, minimized] { state.setMinimized(minimized); });
            });
    return sub;
}

void MainFrame::addDevices() {
    Devices& d = app_.devices();
    if (subWindow(d.form)) return;
    QMdiSubWindow* sub = addChild(new DevicesWidget(d), d.form, false);
    // It is small enough to need no scroll bars; a tile that makes it smaller cuts it off.
    auto* scroll = static_cast<QScrollArea*>(sub->widget());
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sub->resize(sub->sizeHint());
    // A small window with a fixed border: a cascade gives it back its own size (tiles still
    // size it, so that no two windows overlap).
    sub->setProperty(kKeepsSize, true);
}

void MainFrame::addSync() {
    Sincronizacion& w = app_.sincronizacion();
    if (subWindow(w.form)) return;
    QMdiSubWindow* sub = addChild(new SincronizacionWidget(w), w.form, true);
    sub->resize(sub->sizeHint());
    sub->setProperty(kKeepsSize, true);
    area_->setActiveSubWindow(sub);
}

void MainFrame::buildMenus() {
    MDIForm1& mdi = app_.mdi();
    for (const MDIForm1::Menu& m : mdi.menus()) {
        ButtonControl* title = m.title;
        if (m.entries.empty()) {
            // A title without entries acts when it is clicked.
            QAction* a = menuBar()->addAction(q(title->caption()));
            a->setObjectName(q(title->name()));
            connect(a, &QAction::triggered, this,
                    [this, title] { runAction(this, [title] { title->click(); }); });
            continue;
        }
        QMenu* menu = menuBar()->addMenu(q(title->caption()));
        menu->setObjectName(q(title->name()));
        menu->menuAction()->setObjectName(q(title->name()));
        connect(menu, &QMenu::aboutToShow, this,
                [this, title] { runAction(this, [title] { title->click(); }); });
        for (ButtonControl* entry : m.entries) {
            QAction* a = menu->addAction(q(entry->caption()));
            a->setObjectName(q(entry->name()));
            QList<QKeySequence> keys;
            for (const std::string& k : mdi.shortcutsOf(entry))
                keys << QKeySequence(q(k));
            if (!keys.isEmpty()) a->setShortcuts(keys);
            connect(a, &QAction::triggered, this,
                    [this, entry] { runAction(this, [entry] { entry->click(); }); });
        }
        if (title == &mdi.Archivos) new SessionActions(app_, menu, this);
        if (title == &mdi.windowListMenu()) {
            windowMenu_ = menu;
            connect(menu, &QMenu::aboutToShow, this, [this] { fillWindowList(); });
        }
    }
}

void MainFrame::fillWindowList() {
    for (QAction* a : windowList_) {
        windowMenu_->removeAction(a);
        a->deleteLater();
    }
    windowList_.clear();
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* w : area_->subWindowList(QMdiArea::CreationOrder))
        if (!w->isHidden()) shown << w;
    if (shown.isEmpty()) return;
    windowList_ << windowMenu_->addSeparator();
    int n = 0;
    for (QMdiSubWindow* w : shown) {
        ++n;
        QString text = (n < 10 ? QString("&%1 ").arg(n) : QString("%1 ").arg(n)) + w->windowTitle();
        QAction* a = windowMenu_->addAction(text);
        a->setCheckable(true);
        a->setChecked(w == area_->activeSubWindow());
        QPointer<QMdiSubWindow> guard(w);
        connect(a, &QAction::triggered, this, [this, guard] {
            if (!guard) return;
            if (guard->isMinimized()) guard->showNormal();
            area_->setActiveSubWindow(guard);
        });
        windowList_ << a;
    }
}

void MainFrame::focusWindow(WindowState& state) {
    if (&state == &app_.acerca().form) {
        acerca_->show();
        acerca_->raise();
        acerca_->activateWindow();
        return;
    }
    QMdiSubWindow* sub = subWindow(state);
    if (!sub) return;
    if (sub->isHidden()) sub->show();
    area_->setActiveSubWindow(sub);
    sub->raise();
}

void MainFrame::arrange(int code) {
    following_ = code;
    layOut(code);
}

int MainFrame::placeIcons(const QList<QMdiSubWindow*>& icons, const QRect& r) {
    int x = r.left();
    int rowBottom = r.bottom() + 1;
    int rowHeight = 0;
    int used = 0;
    for (QMdiSubWindow* w : icons) {
        QSize s = w->size();
        if (x > r.left() && x + s.width() > r.right() + 1) {
            // The row is full: the next row goes above it.
            rowBottom -= rowHeight;
            x = r.left();
            rowHeight = 0;
        }
        w->move(x, rowBottom - s.height());
        x += s.width();
        rowHeight = std::max(rowHeight, s.height());
        used = r.bottom() + 1 - (rowBottom - rowHeight);
    }
    return used;
}

void MainFrame::layOut(int code) {
    QScopedValueRollback<bool> busy(arranging_, true);
    QRect r = area_->viewport()->rect();
    if (r.isEmpty()) return;
    QList<QMdiSubWindow*> normal, icons;
    for (QMdiSubWindow* w : area_->subWindowList(QMdiArea::CreationOrder)) {
        if (w->isHidden()) continue;
        (w->isMinimized() ? icons : normal) << w;
    }
    int iconsHeight = placeIcons(icons, r);
    if (code == MDIForm1::kIcons || normal.isEmpty()) return;
    QRect free = r.adjusted(0, 0, 0, -iconsHeight);
    for (QMdiSubWindow* w : normal)
        if (w->isMaximized()) w->showNormal();
    const int n = static_cast<int>(normal.size());
    switch (code) {
        case MDIForm1::kTileHorizontal: {
            int h = free.height() / n;
            for (int i = 0; i < n; ++i) {
                int y = free.top() + i * h;
                int height = i == n - 1 ? free.bottom() + 1 - y : h;
                normal[i]->setGeometry(free.left(), y, free.width(), height);
            }
            break;
        }
        case MDIForm1::kTileVertical: {
            int w = free.width() / n;
            for (int i = 0; i < n; ++i) {
                int x = free.left() + i * w;
                int width = i == n - 1 ? free.right() + 1 - x : w;
                normal[i]->setGeometry(x, free.top(), width, free.height());
            }
            break;
        }
        case MDIForm1::kCascade: {
            // The active window comes last, in front, with every title bar visible behind.
            QMdiSubWindow* active = area_->activeSubWindow();
            if (normal.removeOne(active)) normal << active;
            int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, normal[0]) + 4;
            int width = std::max(free.width() - (n - 1) * step, free.width() / 2);
            int height = std::max(free.height() - (n - 1) * step, free.height() / 2);
            int fit = std::max(
                1, std::min((free.width() - width) / step, (free.height() - height) / step) + 1);
            for (int i = 0; i < n; ++i) {
                int k = i % fit;
                QPoint at(free.left() + k * step, free.top() + k * step);
                bool own = normal[i]->property(kKeepsSize).toBool();
                normal[i]->setGeometry(
                    QRect(at, own ? normal[i]->sizeHint() : QSize(width, height)));
                normal[i]->raise();
            }
            break;
        }
        default:
            break;
    }
}

WindowState* MainFrame::stateOf(const QMdiSubWindow* sub) const {
    for (auto& [state, w] : subs_)
        if (w == sub) return const_cast<WindowState*>(state);
    return nullptr;
}

bool MainFrame::frameKey(QWidget* focus, QKeyEvent* k) {
    if (focus->window() != this) return false;
    const bool press = k->type() == QEvent::KeyPress;
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    QMdiSubWindow* sub = nullptr;
    for (QWidget* w = focus; w && !sub; w = w->parentWidget())
        sub = qobject_cast<QMdiSubWindow*>(w);
    WindowState* state = sub ? stateOf(sub) : nullptr;

    if (k->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        if (press && !k->isAutoRepeat()) runAction(this, [this] { app_.mdi().Detener_todo(); });
        return true;
    }
    if (k->key() == Qt::Key_Space && mods == Qt::NoModifier) {
        // A text box keeps its spaces; the device window keeps its buttons' Space.
        const bool textBox = qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                             qobject_cast<QPlainTextEdit*>(focus) ||
                             qobject_cast<QAbstractSpinBox*>(focus);
        const bool player =
            state && (state == &app_.percusion().form || state == &app_.bajo1().form ||
                      state == &app_.bajo2().form || state == &app_.mesa().form);
        if (textBox || !player) return false;
        if (press && !k->isAutoRepeat())
            runAction(this, [this, state] { app_.mdi().Espacio(state); });
        return true;
    }
    if (mods == Qt::AltModifier && sub && sub->widget()) {
        // The active window's button with this underlined letter wins over a menu title
        // with the same letter.
        const QKeySequence pressed(QKeyCombination(Qt::AltModifier, Qt::Key(k->key())));
        for (QAbstractButton* b : sub->widget()->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(sub) || QKeySequence::mnemonic(b->text()) != pressed) continue;
            if (press && b->isEnabled()) b->click();
            return true;
        }
    }
    return false;
}

bool MainFrame::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
        // Key events reach the focus widget first; the filter looks at them there only.
        auto* focus = qobject_cast<QWidget*>(watched);
        if (focus && focus == QApplication::focusWidget() &&
            frameKey(focus, static_cast<QKeyEvent*>(e))) {
            e->accept();
            return true;
        }
        return QMainWindow::eventFilter(watched, e);
    }
    if (watched == area_->viewport() && e->type() == QEvent::Resize) {
        if (following_ >= 0 && !arranging_) layOut(following_);
    } else if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
        // The musician takes hold of a child window: from now on it stays where it is put.
        if (qobject_cast<QMdiSubWindow*>(watched)) following_ = -1;
    }
    return QMainWindow::eventFilter(watched, e);
}

void MainFrame::closeEvent(QCloseEvent* e) {
    int16_t Cancel = 0;
    runAction(this, [this, &Cancel] { app_.mdi().MDIForm_QueryUnload(Cancel); });
    if (Cancel)
        e->ignore();
    else
        e->accept();
}

}  // namespace tamborel::ui
