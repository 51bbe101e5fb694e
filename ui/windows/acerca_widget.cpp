#include "ui/windows/acerca_widget.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/bind_widget.h"
#include "ui/windows/acerca.h"

namespace tamborel::ui {

AcercaWidget::AcercaWidget(Acerca& logic, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      logic_(logic),
      verFaq_(new QPushButton) {
    setObjectName(q(logic_.form.name()));
    setWindowTitle(q(logic_.form.caption()));
    setAccessibleName(q(logic_.form.caption()));

    auto* layout = new QVBoxLayout(this);
    auto addLabel = [layout](TextControl& c, bool paragraph) {
        auto* l = new QLabel;
        bind(l, c);
        l->setWordWrap(paragraph);
        if (paragraph) l->setMinimumWidth(380);
        layout->addWidget(l);
        return l;
    };
    addLabel(logic_.Label6, false);
    layout->addSpacing(6);
    addLabel(logic_.Label1, true);
    layout->addSpacing(6);
    QLabel* name = addLabel(logic_.Label2, false);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    addLabel(logic_.Label3, false);
    addLabel(logic_.Label4, false);
    addLabel(logic_.Label5, false);
    bind(verFaq_, logic_.Command1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(verFaq_);
    layout->addLayout(buttons);
    // A fixed border: the box keeps the size of its contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QPointer<AcercaWidget> guard(this);
    logic_.form.refresh.connect([guard] {
        if (!guard) return;
        guard->setWindowTitle(q(guard->logic_.form.caption()));
        if (guard->isVisible() != guard->logic_.form.visible())
            guard->setVisible(guard->logic_.form.visible());
    });
    setVisible(logic_.form.visible());
}

void AcercaWidget::closeEvent(QCloseEvent* e) {
    runAction(this, [this] { logic_.form.setVisible(false); });
    e->accept();
}

}  // namespace tamborel::ui
