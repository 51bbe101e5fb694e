#include "ui/windows/acerca_widget.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/bind_widget.h"
#include "ui/windows/acerca.h"

namespace tamborel::ui {

AyudaWidget::AyudaWidget(Acerca& logic, QWidget* parent)
    : QWidget(parent, Qt::Window), logic_(logic), texto_(new QPlainTextEdit) {
    setObjectName(q(logic_.Ayuda.name()));
    texto_->setObjectName("Texto");
    texto_->setReadOnly(true);
    // Read only, the text still takes the keyboard: the arrows and Page Up and Down move
    // through it, and a selection can be copied.
    texto_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    texto_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    texto_->setLineWrapMode(QPlainTextEdit::NoWrap);
    texto_->setAccessibleName(QStringLiteral("Texto de la ayuda"));
    auto* cerrar = new QPushButton(QStringLiteral("&Cerrar"));
    cerrar->setObjectName("Cerrar");
    connect(cerrar, &QPushButton::clicked, this, [this] { close(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(texto_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cerrar);
    layout->addLayout(buttons);
    // About eighty columns by forty lines of the text.
    const QFontMetrics m(texto_->font());
    resize(m.horizontalAdvance(QLatin1Char('M')) * 84 + 40, m.lineSpacing() * 40 + 60);

    QPointer<AyudaWidget> guard(this);
    logic_.Ayuda.refresh.connect([guard] {
        if (guard) guard->show(guard->logic_.Ayuda.visible());
    });
    show(logic_.Ayuda.visible());
}

void AyudaWidget::show(bool visible) {
    setWindowTitle(q(logic_.Ayuda.caption()));
    setAccessibleName(windowTitle());
    if (!visible) {
        hide();
        return;
    }
    const QString text = QString::fromUtf8(logic_.ayuda());
    if (texto_->toPlainText() != text) texto_->setPlainText(text);
    QWidget::show();
    raise();
    activateWindow();
    texto_->setFocus();
}

void AyudaWidget::closeEvent(QCloseEvent* e) {
    runAction(this, [this] { logic_.Ayuda.setVisible(false); });
    e->accept();
}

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
    // The help window, with its fixed-width font, is made when it is first shown; from then
    // on it follows the help's state itself.
    logic_.Ayuda.refresh.connect([guard] {
        if (guard && !guard->ayuda_ && guard->logic_.Ayuda.visible())
            guard->ayuda_ = new AyudaWidget(guard->logic_, guard);
    });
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
