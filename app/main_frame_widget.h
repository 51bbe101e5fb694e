#pragma once

#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <array>
#include <functional>
#include <map>
#include <memory>

#include "ui/windows/content_scale_widget.h"

namespace tamborel {
class App;
class WindowState;
namespace ui {

class AcercaWidget;

// The main frame: the multiple-document area with the program's windows and its menus.
// Each window of the program lives in a subwindow that follows the window's state
// (caption, shown or hidden, minimized); closing a line window or the desk with its close
// box only hides it, so the menu shows it again as it was.
class MainFrame : public QMainWindow {
  public:
    explicit MainFrame(App& app);
    QMdiArea* area() const { return area_; }
    // The subwindow that holds a window of the program (nullptr when it has none yet: the
    // device window gets its subwindow when it is first created).
    QMdiSubWindow* subWindow(const WindowState& state) const;
    AcercaWidget* acercaWidget() const { return acerca_; }
    // The line windows and the desk, in the frame's order: the lines that go before the
    // desk, the desk, the lines at its side.
    QList<WindowState*> mainWindows() const;
    // The "&Ventana" menu, which ends with the list of shown child windows.
    QMenu* windowMenu() const { return windowMenu_; }

    // Arranges the shown child windows: 0 cascade, 1 tile horizontally (stacked, full
    // width), 2 tile vertically (side by side, full height), 3 minimized windows in rows
    // along the bottom. Every arrangement first lines up the minimized windows along the
    // bottom and lays the others out above them. The arrangement follows the frame's
    // size until the musician takes hold of a child window.
    void arrange(int code);
    // The arrangement the child windows follow while the frame is resized, -1 when they
    // stay where they were put.
    int following() const { return following_; }
    void setFollowing(int code) { following_ = code; }

    // The zoom in percent, one of kZooms. The content of each of the four windows is drawn
    // at the share of the size it was made at that fills its window (at least kReadable,
    // below which the window scrolls, at most kLargest), times the zoom; a zoom above 100 %
    // makes the content larger than its window, which then scrolls.
    static constexpr std::array<int, 5> kZooms{75, 100, 125, 150, 200};
    static constexpr double kReadable = 0.7;
    static constexpr double kLargest = 2.5;
    // The zoom shown; a fit that finds no room at the zoom chosen shows a smaller one while
    // it lasts, and tries the chosen one again at the next fit.
    int zoom() const { return zoom_; }
    void setZoom(int percent);
    // The scale the content of a window is drawn at (1 is the size it was made at).
    double scaleOf(const QMdiSubWindow* sub) const;

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // The keys of the frame: Space and Esc, and the mnemonics of the active window's buttons
    // before the menu titles'. True when the key was taken.
    bool frameKey(QWidget* focus, QKeyEvent* k);
    // The window of the program in a subwindow (nullptr for none).
    WindowState* stateOf(const QMdiSubWindow* sub) const;
    QMdiSubWindow* addChild(QWidget* content, WindowState& state, bool closable,
                            bool scaled = true);
    void addZoomMenu(QMenu* menu);
    void showZoom(int percent);
    // Fits the windows again when the fit is followed (a window shown, hidden or minimized).
    void refit();
    // Draws a window's content at the scale that fills it.
    void rescale(QMdiSubWindow* sub);
    // "Ajustar a la pantalla": the main windows in the placing that leaves every control
    // in sight, the zoom lowered when no placing does at the chosen one; the small windows
    // shown besides placed with them, beside or below the main ones.
    void fitScreen(QRect free, const QList<QMdiSubWindow*>& normal);
    // "Exportar audio..." in the window menu of a line window (a right click on its title
    // bar): the line's own loop as an audio file.
    void addLoopExport(const WindowState& state, const std::function<void()>& exportLoop);
    void addDevices();
    void addSync();
    void buildMenus();
    void fillWindowList();
    void focusWindow(WindowState& state);
    void layOut(int code);
    int placeIcons(const QList<QMdiSubWindow*>& icons, const QRect& r);
    App& app_;
    QMdiArea* area_;
    QMenu* windowMenu_ = nullptr;
    QList<QAction*> windowList_;
    AcercaWidget* acerca_ = nullptr;
    std::map<const WindowState*, QMdiSubWindow*> subs_;
    QPointer<QMdiSubWindow> lastActive_;
    int following_ = -1;  // the arrangement kept while the frame is resized
    int zoom_ = 100;      // shown
    int chosen_ = 100;    // chosen by the musician
    std::map<const QMdiSubWindow*, std::unique_ptr<ScaledContent>> scaled_;
    std::map<const QMdiSubWindow*, QSize> madeAt_;  // each content's smallest size at scale 1
    QList<QAction*> zoomActions_;
    bool scaling_ = false;
    bool arranging_ = false;
};

}  // namespace ui
}  // namespace tamborel
