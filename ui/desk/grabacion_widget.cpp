#include "ui/desk/grabacion_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "ui/bind_widget.h"
#include "ui/desk/mesa.h"

namespace tamborel::ui {

namespace {

// "Grabar Sesion", the desk's only option button: a click sets it (a click on it when set
// leaves it set), a double click clears it.
class RecordOption : public QRadioButton {
  public:
    RecordOption(Mesa& logic, QWidget* parent) : QRadioButton(parent), logic_(logic) {
        CheckControl& c = logic_.Option1;
        // A lone option button of its own group could not be cleared again.
        setAutoExclusive(false);
        setText("Grabar Sesion");
        bindCommon(this, c, "Grabar Sesion");
        auto show = [this, &c] {
            QSignalBlocker b(this);
            setChecked(c.value() == 1);
        };
        show();
        QPointer<QRadioButton> guard(this);
        c.refresh.connect([guard, show] {
            if (guard) show();
        });
        // A click sets it; the accessibility bridge's Toggle action sets or clears it. Either
        // way the change goes through the control, and the button shows the control's value
        // afterwards.
        QObject::connect(this, &QRadioButton::toggled, this, [this, &c, show](bool on) {
            runAction(this, [&c, on] { c.setValue(on ? 1 : 0); });
            show();
        });
    }

  protected:
    void nextCheckState() override { setChecked(true); }
    // The second press of a double click is the double click only: it does not click the
    // button again.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        runAction(this, [this] { logic_.Option1_DblClick(); });
    }

  private:
    Mesa& logic_;
};

}  // namespace

void addRecordingControls(Mesa& logic, QBoxLayout* layout, QWidget* parent) {
    auto* option = new RecordOption(logic, parent);
    layout->addWidget(option);

    auto* name = new QHBoxLayout;
    auto* label = new QLabel("Exportar a:", parent);
    name->addWidget(label);
    auto* text1 = new QLineEdit(parent);
    bind(text1, logic.Text1, "Exportar a");
    label->setBuddy(text1);
    // The full path the recording will have, on the box and on the option.
    auto showPath = [text1, option, &logic] {
        const QString where =
            QStringLiteral("Se grabara en: ") + QString::fromStdString(logic.rutaGrabacion());
        text1->setToolTip(where);
        text1->setAccessibleDescription(where);
        option->setToolTip(where);
    };
    showPath();
    QPointer<QLineEdit> guard(text1);
    logic.Text1.Change.connect([guard, showPath] {
        if (guard) showPath();
    });
    name->addWidget(text1, 1);
    layout->addLayout(name);

    auto* exportar = new QPushButton(parent);
    bind(exportar, logic.ExportarAudio, "Exportar audio");
    layout->addWidget(exportar);

    // "Crear" and "Cerrar" are never shown; Inicio and Fin run what they do.
    for (ButtonControl* c : {&logic.Command2, &logic.Command3}) {
        auto* b = new QPushButton(parent);
        bind(b, *c);
        layout->addWidget(b);
    }
}

}  // namespace tamborel::ui
