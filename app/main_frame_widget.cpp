#include "app/main_frame_widget.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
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
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <vector>

#include "app/line_widgets_widget.h"
#include "io/patches.h"
#include "ui/bind_widget.h"
#include "ui/desk/mesa.h"
#include "ui/desk/mesa_widget.h"
#include "ui/line_window.h"
#include "ui/windows/acerca.h"
#include "ui/windows/acerca_widget.h"
#include "ui/windows/app.h"
#include "ui/windows/devices.h"
#include "ui/windows/devices_widget.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/midi_entrada_widget.h"
#include "ui/windows/midi_learn_widget.h"
#include "ui/windows/session_changes.h"
#include "ui/windows/session_widget.h"
#include "ui/windows/sincronizacion.h"
#include "ui/windows/sincronizacion_widget.h"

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

// The scroll area around a child window's content. A layout request that reaches it from
// the content only matters when what the content asks for changed: a label whose text
// changes (the pattern and row numbers, at every new row of a song) asks again for the
// same sizes, and taking that up lays out the scroll bars again and repaints them.
class ChildScrollArea : public QScrollArea {
  protected:
    bool viewportEvent(QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest && widget()) {
            QWidget* w = widget();
            const Asked now{w->sizeHint(),    w->minimumSizeHint(),
                            w->minimumSize(), w->maximumSize(),
                            w->sizePolicy(),  viewport()->size(),
                            w->size(),        w->heightForWidth(w->width())};
            if (asked_ && *asked_ == now) return true;
            asked_ = now;
        }
        return QScrollArea::viewportEvent(e);
    }

  private:
    struct Asked {
        QSize hint, minimumHint, minimum, maximum;
        QSizePolicy policy;
        QSize room, size;
        int heightForWidth;  // -1 when the height does not depend on the width
        bool operator==(const Asked&) const = default;
    };
    std::optional<Asked> asked_;
};

QIcon programIcon(const AppServices& services) {
    if (auto path = findDataFile(services.programDir, services.dataDir, "tamborel.png"))
        return QIcon(q(*path));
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

    for (const LineWindow* line : framed(app.lineWindows(), false))
        addChild(makeLineWidget(*line), line->form, true);
    addChild(new MesaWidget(app.mesa()), app.mesa().form, true);
    for (const LineWindow* line : framed(app.lineWindows(), true))
        addChild(makeLineWidget(*line), line->form, true);
    // A right click on a knob or a tempo bar learns a controller of the MIDI input.
    for (WindowState* w : mainWindows())
        addLearnMenus(subWindow(*w)->widget(), q(w->name()), app.midiLearn());
    for (const LineWindow& line : app.lineWindows())
        addLoopExport(line.form, line.frame.exportLoop);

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
    // The title names the session and shows an asterisk while the work is not saved; the
    // windows' edits bring it up to date at once, the other settings within a second.
    app.sessionChanges().TitleChanged.connect([guard, this] {
        if (guard) setWindowTitle(q(app_.sessionChanges().title()));
    });
    auto* look = new QTimer(this);
    look->setObjectName(QStringLiteral("CambiosSinGuardar"));
    connect(look, &QTimer::timeout, this, [this] { app_.sessionChanges().check(); });
    look->start(1000);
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

QList<WindowState*> MainFrame::mainWindows() const {
    QList<WindowState*> windows;
    for (const LineWindow* line : framed(app_.lineWindows(), false))
        windows << &line->form;
    windows << &app_.mesa().form;
    for (const LineWindow* line : framed(app_.lineWindows(), true))
        windows << &line->form;
    return windows;
}

void MainFrame::addLoopExport(const WindowState& state, const std::function<void()>& exportLoop) {
    QMdiSubWindow* sub = subWindow(state);
    QMenu* menu = sub ? sub->systemMenu() : nullptr;
    if (!menu) return;
    auto* action = new QAction(QStringLiteral("Exportar audio..."), sub);
    action->setObjectName("Exportar_audio");
    menu->addSeparator();
    menu->addAction(action);
    connect(action, &QAction::triggered, this, [this, exportLoop] { runAction(this, exportLoop); });
}

QMdiSubWindow* MainFrame::addChild(QWidget* content, WindowState& state, bool closable,
                                   bool scaled) {
    Qt::WindowFlags flags = Qt::SubWindow;
    if (!closable)
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;  // no buttons, no system menu
    auto* sub = new ChildWindow(state, closable, flags);
    // The window's controls keep their size; a child window made smaller than them (by a
    // tile of many windows) scrolls instead of pushing into its neighbours.
    auto* scroll = new ChildScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    sub->setWidget(scroll);
    if (scaled) {
        // The content grows and shrinks with the window (see rescale).
        scaled_[sub] = std::make_unique<ScaledContent>(content);
        scroll->installEventFilter(this);
    }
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
        bool moved = false;
        if (guard->isHidden() == state.visible()) {
            guard->setVisible(state.visible());
            if (state.visible()) area_->setActiveSubWindow(guard);
            moved = true;
        }
        if (guard->isMinimized() != state.minimized()) {
            if (state.minimized())
                guard->showMinimized();
            else
                guard->showNormal();
            moved = true;
        }
        if (moved) refit();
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
    QMdiSubWindow* sub = addChild(new DevicesWidget(d), d.form, false, false);
    // It is small enough to need no scroll bars; a tile that makes it smaller cuts it off.
    auto* scroll = static_cast<QScrollArea*>(sub->widget());
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sub->resize(sub->sizeHint());
    // A small window with a fixed border: a cascade gives it back its own size (tiles still
    // size it, so that no two windows overlap).
    sub->setProperty(kKeepsSize, true);
    if (!sub->isHidden()) refit();
}

void MainFrame::addSync() {
    Sincronizacion& w = app_.sincronizacion();
    if (subWindow(w.form)) return;
    QMdiSubWindow* sub = addChild(new SincronizacionWidget(w), w.form, true);
    sub->resize(sub->sizeHint());
    sub->setProperty(kKeepsSize, true);
    area_->setActiveSubWindow(sub);
    refit();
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
        if (title == &mdi.Cofigurar) addPatternChannelMenu(menu, app_.midiEntrada());
        if (title == &mdi.windowListMenu()) {
            addZoomMenu(menu);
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

void MainFrame::refit() {
    if (following_ == MDIForm1::kFit && !arranging_) layOut(following_);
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
        case MDIForm1::kFit:
            fitScreen(free, normal);
            break;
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

void MainFrame::addZoomMenu(QMenu* menu) {
    QMenu* zoom = menu->addMenu(QStringLiteral("&Zoom"));
    zoom->setObjectName(QStringLiteral("Zoom"));
    zoom->menuAction()->setObjectName(QStringLiteral("Zoom"));
    auto* levels = new QActionGroup(zoom);
    for (int z : kZooms) {
        QAction* a = zoom->addAction(QStringLiteral("%1 %").arg(z));
        a->setObjectName(QStringLiteral("Zoom_%1").arg(z));
        a->setCheckable(true);
        a->setChecked(z == zoom_);
        levels->addAction(a);
        connect(a, &QAction::triggered, this, [this, z] { setZoom(z); });
        zoomActions_ << a;
    }
    zoom->addSeparator();
    auto step = [this](int by) {
        auto at = std::find(kZooms.begin(), kZooms.end(), zoom_);
        const auto i =
            std::clamp<std::ptrdiff_t>((at - kZooms.begin()) + by, 0, std::ssize(kZooms) - 1);
        setZoom(kZooms[static_cast<size_t>(i)]);
    };
    QAction* in = zoom->addAction(QStringLiteral("&Acercar"));
    in->setObjectName(QStringLiteral("Zoom_acercar"));
    in->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(in, &QAction::triggered, this, [step] { step(1); });
    QAction* out = zoom->addAction(QStringLiteral("A&lejar"));
    out->setObjectName(QStringLiteral("Zoom_alejar"));
    out->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    connect(out, &QAction::triggered, this, [step] { step(-1); });
    // The shortcuts work with the menu closed, wherever the focus is in the frame.
    addAction(in);
    addAction(out);
}

void MainFrame::setZoom(int percent) {
    if (std::find(kZooms.begin(), kZooms.end(), percent) == kZooms.end()) return;
    chosen_ = percent;
    showZoom(percent);
}

void MainFrame::showZoom(int percent) {
    zoom_ = percent;
    for (QAction* a : zoomActions_)
        a->setChecked(a->objectName() == QStringLiteral("Zoom_%1").arg(percent));
    for (auto& [sub, content] : scaled_)
        rescale(const_cast<QMdiSubWindow*>(sub));
}

double MainFrame::scaleOf(const QMdiSubWindow* sub) const {
    auto it = scaled_.find(sub);
    return it == scaled_.end() ? 1.0 : it->second->factor();
}

void MainFrame::rescale(QMdiSubWindow* sub) {
    auto it = scaled_.find(sub);
    if (it == scaled_.end() || scaling_) return;
    QScopedValueRollback<bool> busy(scaling_, true);
    ScaledContent& content = *it->second;
    auto made = madeAt_.find(sub);
    if (made == madeAt_.end()) made = madeAt_.emplace(sub, content.minimumAt(1.0)).first;
    const QSize base = made->second;
    const QSize room = sub->widget()->size();
    if (base.isEmpty() || room.isEmpty()) return;
    // The share f of the size the content was made at that fills the window, between the
    // readable and the largest; the zoom z draws it at z times that, scrolling when larger.
    const double zoom = zoom_ / 100.0;
    const double fit =
        std::min(double(room.width()) / base.width(), double(room.height()) / base.height());
    auto stepped = [](double f) { return std::floor(f * 40) / 40; };  // steps of 2.5 %
    double f = std::max(kReadable, stepped(std::clamp(fit, kReadable, kLargest)));
    if (std::abs(zoom * f - content.factor()) < 0.01) return;
    content.apply(zoom * f);
    // Fonts and the style's own sizes do not scale exactly: a content still larger than its
    // share of the window is made smaller again, down to the readable share.
    auto* scroll = static_cast<QScrollArea*>(sub->widget());
    for (int i = 0; i < 6 && f > kReadable; ++i) {
        const QSize m = scroll->widget()->minimumSizeHint();
        const double w = room.width() * zoom, h = room.height() * zoom;
        if (m.width() <= w && m.height() <= h) break;
        const double smaller = stepped(f * std::min(w / m.width(), h / m.height()));
        f = std::max(kReadable, std::min(smaller, f - 0.025));
        content.apply(zoom * f);
    }
}

void MainFrame::fitScreen(QRect free, const QList<QMdiSubWindow*>& normal) {
    // The main windows of the program in the frame's order (the lines before the desk, the
    // desk, the lines at its side), by their place in the placings below, then the small
    // windows shown besides (the devices, the synchronization).
    const QList<WindowState*> main = mainWindows();
    QList<QMdiSubWindow*> w(main.size(), nullptr);
    for (int i = 0; i < main.size(); ++i) {
        QMdiSubWindow* sub = subWindow(*main[i]);
        if (normal.contains(sub)) w[i] = sub;
    }
    const int desk = static_cast<int>(main.indexOf(&app_.mesa().form));
    QList<int> left, right;  // the lines before the desk, the lines at its side
    for (int i = 0; i < main.size(); ++i)
        if (i != desk) (i < desk ? left : right) << i;
    QList<int> small;
    for (QMdiSubWindow* sub : normal)
        if (!w.contains(sub)) {
            small << static_cast<int>(w.size());
            w << sub;
        }
    // A window whose content does not scale (the devices) keeps its own height.
    auto fixed = [&](int i) { return !scaled_.contains(w[i]); };
    // The smallest size of each window with its content at the readable scale of a zoom.
    auto needs = [&](int zoom) {
        QList<QSize> n(w.size(), QSize(0, 0));  // a window not shown needs no room
        for (int i = 0; i < w.size(); ++i) {
            QMdiSubWindow* sub = w[i];
            if (!sub) continue;
            if (fixed(i)) {
                n[i] = sub->sizeHint();
                continue;
            }
            const QSize frame = sub->size() - sub->widget()->size();
            n[i] = scaled_.at(sub)->minimumAt(zoom / 100.0 * kReadable) + frame;
        }
        return n;
    };

    // A placing is rows from top to bottom, a row cells side by side, a cell windows stacked.
    // Three placings of the main windows: the line windows that need width stacked at the
    // left and the desk over the lines at its side at the right; the lines that need width
    // stacked at full width over the desk and the lines at its side, side by side; all of
    // them stacked. The small windows go stacked at the end of one of the rows, or side by
    // side in a row of their own at the bottom, wherever they leave the main ones the most
    // room.
    using Cell = QList<int>;
    using Row = QList<Cell>;
    using Placing = QList<Row>;
    Placing columns{Row{left, Cell{desk} + right}}, wide, stacked;
    for (int i : left)
        wide << Row{Cell{i}};
    Row besides{Cell{desk}};
    for (int i : right)
        besides << Cell{i};
    wide << besides;
    for (int i = 0; i < main.size(); ++i)
        stacked << Row{Cell{i}};
    QList<Placing> placings;
    for (const Placing& p : {columns, wide, stacked}) {
        if (small.isEmpty()) {
            placings << p;
            continue;
        }
        for (int r = 0; r < p.size(); ++r) {
            Placing beside = p;
            beside[r] << small;
            placings << beside;
        }
        Placing below = p;
        Row own;
        for (int i : small)
            own << Cell{i};
        below << own;
        placings << below;
    }
    auto cellNeed = [](const Cell& c, const QList<QSize>& n) {
        QSize need(0, 0);
        for (int i : c)
            need = QSize(std::max(need.width(), n[i].width()), need.height() + n[i].height());
        return need;
    };
    auto rowNeed = [&](const Row& r, const QList<QSize>& n) {
        QSize need(0, 0);
        for (const Cell& c : r) {
            const QSize cn = cellNeed(c, n);
            need = QSize(need.width() + cn.width(), std::max(need.height(), cn.height()));
        }
        return need;
    };
    auto placingNeed = [&](const Placing& p, const QList<QSize>& n) {
        QSize need(0, 0);
        for (const Row& r : p) {
            const QSize rn = rowNeed(r, n);
            need = QSize(std::max(need.width(), rn.width()), need.height() + rn.height());
        }
        return need;
    };
    auto room = [&](const Placing& p, const QList<QSize>& n) {
        const QSize need = placingNeed(p, n);
        if (need.isEmpty()) return 0.0;
        return std::min(double(free.width()) / need.width(), double(free.height()) / need.height());
    };
    // Parts of a length in proportion to what each needs, ending where the length ends.
    auto split = [](int from, int length, const QList<int>& parts) {
        QList<int> at{from};
        const qint64 whole = std::accumulate(parts.begin(), parts.end(), qint64(0));
        qint64 sum = 0;
        for (int part : parts) {
            sum += part;
            at << from +
                      (whole > 0 ? static_cast<int>(std::lround(double(length) * sum / whole)) : 0);
        }
        return at;
    };
    // Each row gets the height, each cell of a row the width, in proportion to its need; in
    // a cell a window that keeps its height has it and the others share the rest.
    auto place = [&](const Placing& p, const QList<QSize>& n) {
        QList<QRect> at(w.size());
        QList<int> heights;
        for (const Row& r : p)
            heights << rowNeed(r, n).height();
        const QList<int> ys = split(free.top(), free.height(), heights);
        for (int r = 0; r < p.size(); ++r) {
            QList<int> widths;
            for (const Cell& c : p[r])
                widths << cellNeed(c, n).width();
            const QList<int> xs = split(free.left(), free.width(), widths);
            for (int c = 0; c < p[r].size(); ++c) {
                const Cell& cell = p[r][c];
                int rest = ys[r + 1] - ys[r];
                QList<int> shares;
                for (int i : cell) {
                    if (fixed(i)) rest -= n[i].height();
                    shares << (fixed(i) ? 0 : n[i].height());
                }
                const QList<int> flexible = split(0, std::max(0, rest), shares);
                int y = ys[r];
                for (int k = 0; k < cell.size(); ++k) {
                    const int i = cell[k];
                    const int h = fixed(i) ? n[i].height() : flexible[k + 1] - flexible[k];
                    at[i] = QRect(xs[c], y, xs[c + 1] - xs[c], h);
                    y += h;
                }
            }
        }
        return at;
    };
    // The placing with the most room at the zoom the musician chose; a smaller zoom when
    // none leaves every control in sight. The search starts from the chosen zoom each time,
    // so that a frame made smaller for a while does not keep the zoom it lowered.
    Placing best;
    QList<QSize> bestNeeds;
    int zoom = chosen_;
    for (auto z = std::find(kZooms.begin(), kZooms.end(), chosen_);; --z) {
        const QList<QSize> n = needs(*z);
        double most = -1;
        for (const Placing& p : placings)
            if (room(p, n) > most) {
                most = room(p, n);
                best = p;
                bestNeeds = n;
            }
        zoom = *z;
        if (most >= 1.0 || z == kZooms.begin()) break;
    }
    if (zoom != zoom_) showZoom(zoom);
    const QList<QRect> at = place(best, bestNeeds);
    for (int i = 0; i < w.size(); ++i)
        if (w[i]) w[i]->setGeometry(at[i]);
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
        // A text box keeps its spaces (an editable combo box is one); the device window
        // keeps its buttons' Space.
        const auto* combo = qobject_cast<QComboBox*>(focus);
        const bool textBox = qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                             qobject_cast<QPlainTextEdit*>(focus) ||
                             qobject_cast<QAbstractSpinBox*>(focus) ||
                             (combo && combo->isEditable());
        const auto& players = app_.players();
        const bool player = std::any_of(players.begin(), players.end(),
                                        [state](const Player& p) { return &p.form == state; });
        if (textBox || !player) return false;
        if (press && !k->isAutoRepeat())
            runAction(this, [this, state] { app_.mdi().Espacio(state); });
        return true;
    }
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        // Return and Enter press the button, cell or check box with the focus, as a click.
        auto* button = qobject_cast<QAbstractButton*>(focus);
        if (!button || !sub) return false;
        if (press && !k->isAutoRepeat() && button->isEnabled()) button->click();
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
    if (e->type() == QEvent::Resize && qobject_cast<QScrollArea*>(watched)) {
        if (auto* sub =
                qobject_cast<QMdiSubWindow*>(static_cast<QWidget*>(watched)->parentWidget()))
            rescale(sub);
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
