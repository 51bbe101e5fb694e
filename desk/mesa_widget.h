#pragma once

#include <QListWidget>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>
#include <array>

namespace tamborel {
class Mesa;
namespace ui {

// The widgets of the window Mesa, bound to its logic: the mixer of knobs at the left, the
// three song lists in the middle, the pattern buttons, the range, start and stop and the
// tempo at the right.
class MesaWidget : public QWidget {
  public:
    MesaWidget(Mesa& logic, QWidget* parent = nullptr);

  protected:
    bool event(QEvent* e) override;

  private:
    // Follows the frame's active child, to raise the desk's Activate when it becomes active.
    void watchActivation();

    Mesa& logic_;
    std::array<QListWidget*, 3> lists_{};
    QPointer<QMdiSubWindow> watched_;
    QPointer<QMdiSubWindow> lastActive_;
};

}  // namespace ui
}  // namespace tamborel
