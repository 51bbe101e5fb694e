#include "ui/windows/sincronizacion_widget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/bind_widget.h"
#include "ui/windows/sincronizacion.h"

namespace tamborel::ui {

SincronizacionWidget::SincronizacionWidget(Sincronizacion& logic, QWidget* parent)
    : QWidget(parent), logic_(logic) {
    setObjectName(q(logic_.form.name()));
    setWindowTitle(q(logic_.form.caption()));
    setAccessibleName(q(logic_.form.caption()));

    auto box = [](CheckControl& c, const char* caption) {
        auto* w = new QCheckBox(QString::fromUtf8(caption));
        bind(w, c, QString::fromUtf8(caption));
        return w;
    };
    auto* companeros = new QLabel;
    bind(companeros, logic_.Companeros, QStringLiteral("Companeros de la sesion Link"));
    auto* estado = new QLabel;
    bind(estado, logic_.Estado, QStringLiteral("Estado de la sincronizacion"));
    estado->setWordWrap(true);
    auto* fuente = new QLabel;
    bind(fuente, logic_.Fuente, QStringLiteral("Fuente del tiempo de los pasos"));

    auto* layout = new QVBoxLayout(this);
    auto* link = new QHBoxLayout;
    link->addWidget(box(logic_.Link, Sincronizacion::kLink));
    link->addSpacing(12);
    link->addWidget(companeros);
    link->addStretch();
    layout->addLayout(link);
    layout->addWidget(box(logic_.Inicio_fin, Sincronizacion::kInicioFin));
    auto* reloj = new QHBoxLayout;
    reloj->addWidget(box(logic_.Reloj_midi, Sincronizacion::kReloj));
    reloj->addSpacing(12);
    reloj->addWidget(box(logic_.Seguir_reloj, Sincronizacion::kSeguirReloj));
    reloj->addStretch();
    layout->addLayout(reloj);
    layout->addWidget(box(logic_.Seguir_jack, Sincronizacion::kSeguir));
    layout->addWidget(box(logic_.Maestro_jack, Sincronizacion::kMaestro));
    layout->addWidget(fuente);
    layout->addWidget(estado);
    layout->addStretch();
}

}  // namespace tamborel::ui
