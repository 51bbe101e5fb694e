#include "windows/main_frame_widget.h"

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
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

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
#include "windows/audio_export.h"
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
    addLoopExport(app.percusion().form, ExportSource::Percussion);
    addLoopExport(app.bajo1().form, ExportSource::Bass);
    addLoopExport(app.bajo2().form, ExportSource::Chords);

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

void MainFrame::addLoopExport(const WindowState& state, ExportSource source) {
    QMdiSubWindow* sub = subWindow(state);
    QMenu* menu = sub ? sub->systemMenu() : nullptr;
    if (!menu) return;
    auto* action = new QAction(QStringLiteral("Exportar audio..."), sub);
    action->setObjectName("Exportar_audio");
    menu->addSeparator();
    menu->addAction(action);
    connect(action, &QAction::triggered, this,
            [this, source] { runAction(this, [&] { app_.audioExport().exportLine(source); }); });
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
    QMdiSubWindow* sub = addChild(new DevicesWidget(d), d.form, false, false);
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
    // The four windows of the program by their place in the placings below.
    enum { kBass, kChords, kDesk, kDrums, kWindows };
    std::array<QMdiSubWindow*, kWindows> w{};
    const std::array<const WindowState*, kWindows> states{
        &app_.bajo1().form, &app_.bajo2().form, &app_.mesa().form, &app_.percusion().form};
    for (int i = 0; i < kWindows; ++i) {
        QMdiSubWindow* sub = subWindow(*states[static_cast<size_t>(i)]);
        if (normal.contains(sub)) w[static_cast<size_t>(i)] = sub;
    }
    // The small windows shown besides (the devices, the synchronization) keep their own
    // size, side by side along the bottom; the four share the room above them.
    QList<QMdiSubWindow*> small;
    int row = 0;
    for (QMdiSubWindow* sub : normal)
        if (std::find(w.begin(), w.end(), sub) == w.end()) {
            small << sub;
            row = std::max(row, sub->sizeHint().height());
        }
    if (!small.isEmpty() && row < free.height() / 2) {
        int x = free.left();
        for (QMdiSubWindow* sub : small) {
            const QSize own = sub->sizeHint();
            sub->setGeometry(QRect(QPoint(x, free.bottom() + 1 - own.height()), own));
            x += own.width();
        }
        free.setBottom(free.bottom() - row);
    }
    // The smallest size of each window with its content at the readable scale of a zoom.
    auto needs = [&](int zoom) {
        std::array<QSize, kWindows> n;
        n.fill(QSize(0, 0));  // a window not shown needs no room
        for (int i = 0; i < kWindows; ++i) {
            QMdiSubWindow* sub = w[static_cast<size_t>(i)];
            if (!sub) continue;
            const QSize frame = sub->size() - sub->widget()->size();
            n[static_cast<size_t>(i)] =
                scaled_.at(sub)->minimumAt(zoom / 100.0 * kReadable) + frame;
        }
        return n;
    };
    // Three placings: the two line windows that need width stacked at the left and the
    // desk over the drums at the right; the bass and chord lines stacked at full width over
    // the desk and the drums side by side; all four stacked. Each gets its room in
    // proportion to what its windows need.
    struct Placing {
        QSize needed;
        std::array<QRect, kWindows> at;
    };
    auto share = [](int total, int part, int whole) {
        return whole > 0 ? static_cast<int>(std::lround(double(total) * part / whole)) : 0;
    };
    auto placings = [&](const std::array<QSize, kWindows>& n) {
        const QRect r = free;
        std::vector<Placing> p;
        {
            Placing a;
            const int left = std::max(n[kBass].width(), n[kChords].width());
            const int right = std::max(n[kDesk].width(), n[kDrums].width());
            const int leftH = n[kBass].height() + n[kChords].height();
            const int rightH = n[kDesk].height() + n[kDrums].height();
            a.needed = QSize(left + right, std::max(leftH, rightH));
            const int lw = right == 0 ? r.width() : share(r.width(), left, left + right);
            const int bh = share(r.height(), n[kBass].height(), leftH);
            const int dh = share(r.height(), n[kDesk].height(), rightH);
            a.at[kBass] = QRect(r.left(), r.top(), lw, bh);
            a.at[kChords] = QRect(r.left(), r.top() + bh, lw, r.height() - bh);
            a.at[kDesk] = QRect(r.left() + lw, r.top(), r.width() - lw, dh);
            a.at[kDrums] = QRect(r.left() + lw, r.top() + dh, r.width() - lw, r.height() - dh);
            p.push_back(a);
        }
        {
            Placing b;
            const int bottom = std::max(n[kDesk].height(), n[kDrums].height());
            const int rows = n[kBass].height() + n[kChords].height() + bottom;
            const int pair = n[kDesk].width() + n[kDrums].width();
            b.needed = QSize(std::max({n[kBass].width(), n[kChords].width(), pair}), rows);
            const int bh = share(r.height(), n[kBass].height(), rows);
            const int ch = share(r.height(), n[kChords].height(), rows);
            const int dw = share(r.width(), n[kDesk].width(), pair);
            const int y = r.top() + bh + ch;
            b.at[kBass] = QRect(r.left(), r.top(), r.width(), bh);
            b.at[kChords] = QRect(r.left(), r.top() + bh, r.width(), ch);
            b.at[kDesk] = QRect(r.left(), y, dw, r.bottom() + 1 - y);
            b.at[kDrums] = QRect(r.left() + dw, y, r.width() - dw, r.bottom() + 1 - y);
            p.push_back(b);
        }
        {
            Placing c;
            int rows = 0, width = 0;
            for (const QSize& s : n) {
                rows += s.height();
                width = std::max(width, s.width());
            }
            c.needed = QSize(width, rows);
            int y = r.top();
            for (int i = 0; i < kWindows; ++i) {
                const int h = share(r.height(), n[static_cast<size_t>(i)].height(), rows);
                c.at[static_cast<size_t>(i)] = QRect(r.left(), y, r.width(), h);
                y += h;
            }
            p.push_back(c);
        }
        return p;
    };
    auto room = [&](const Placing& p) {
        if (p.needed.isEmpty()) return 0.0;
        return std::min(double(free.width()) / p.needed.width(),
                        double(free.height()) / p.needed.height());
    };
    // The placing with the most room at the present zoom; a smaller zoom when none leaves
    // every control in sight.
    Placing best;
    int zoom = zoom_;
    for (auto z = std::find(kZooms.begin(), kZooms.end(), zoom_);; --z) {
        double most = -1;
        for (const Placing& p : placings(needs(*z)))
            if (room(p) > most) {
                most = room(p);
                best = p;
            }
        zoom = *z;
        if (most >= 1.0 || z == kZooms.begin()) break;
    }
    if (zoom != zoom_) setZoom(zoom);
    for (int i = 0; i < kWindows; ++i)
        if (QMdiSubWindow* sub = w[static_cast<size_t>(i)]) {
            sub->setGeometry(best.at[static_cast<size_t>(i)]);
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
