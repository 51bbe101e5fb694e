#pragma once

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace tamborel {
class App;
class WindowState;
namespace ui {

// The main frame: the multiple-document area with the program's windows and its menus.
class MainFrame : public QMainWindow {
public:
    explicit MainFrame(App& app);
    QMdiArea* area() const { return area_; }
    // The subwindow that holds a window of the program.
    QMdiSubWindow* addChild(QWidget* content, WindowState& state);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    App& app_;
    QMdiArea* area_;
};

}  // namespace ui
}  // namespace tamborel
