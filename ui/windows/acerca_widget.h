#pragma once

#include <QWidget>

class QPushButton;

namespace tamborel {
class Acerca;
namespace ui {

// The about box "Acerca de ....": a tool window of its own beside the frame, with the
// labels and "&Ver FAQ". Its close box hides it.
class AcercaWidget : public QWidget {
  public:
    AcercaWidget(Acerca& logic, QWidget* parent = nullptr);
    QPushButton* verFaq() const { return verFaq_; }

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    Acerca& logic_;
    QPushButton* verFaq_;
};

}  // namespace ui
}  // namespace tamborel
