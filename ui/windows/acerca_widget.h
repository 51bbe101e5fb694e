#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace tamborel {
class Acerca;
namespace ui {

// The help text faq.txt in a window of its own: read only, in a fixed-width font so that its
// underlined titles and tables stand as written. Its close box and "&Cerrar" hide it.
class AyudaWidget : public QWidget {
  public:
    AyudaWidget(Acerca& logic, QWidget* parent);
    QPlainTextEdit* texto() const { return texto_; }

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    void show(bool visible);
    Acerca& logic_;
    QPlainTextEdit* texto_;
};

// The about box "Acerca de ....": a tool window of its own beside the frame, with the
// labels and "&Ver FAQ". Its close box hides it.
class AcercaWidget : public QWidget {
  public:
    AcercaWidget(Acerca& logic, QWidget* parent = nullptr);
    QPushButton* verFaq() const { return verFaq_; }
    // The help window; none until the help is first shown.
    AyudaWidget* ayuda() const { return ayuda_; }

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    Acerca& logic_;
    QPushButton* verFaq_;
    AyudaWidget* ayuda_ = nullptr;
};

}  // namespace ui
}  // namespace tamborel
