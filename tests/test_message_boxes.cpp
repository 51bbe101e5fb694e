// The program's message boxes as the desktop shows them: a box is never narrower than its
// title, which the window manager would cut short otherwise.
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "ui/windows/qt_services_widget.h"

using namespace tamborel;

class TestMessageBoxes : public QObject {
    Q_OBJECT
  private slots:
    // The three kinds of box the program asks with, each with a short text under the
    // program's long title.
    void theTitleFits_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("text");
        QTest::newRow("Aceptar") << int(Buttons::Ok) << "Listo";
        QTest::newRow("Si, No") << int(Buttons::YesNo) << "Esta seguro que desea salir";
        QTest::newRow("Guardar, No guardar, Cancelar")
            << int(Buttons::SaveDiscardCancel) << QString::fromUtf8("¿Guardar los cambios?");
    }
    void theTitleFits() {
        QFETCH(int, buttons);
        QFETCH(QString, text);
        const QString title = QString::fromStdString(kProgramTitle);
        ui::QtDialogs dialogs;
        int width = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            width = box->width();
            box->reject();
        });
        dialogs.show(MessageBox{text.toStdString(), static_cast<Buttons>(buttons), Icon::None,
                                title.toStdString()});
        // A title bar draws the title in bold beside the window's icon and its three
        // buttons.
        QFont bold = QApplication::font();
        bold.setBold(true);
        const int needed = QFontMetrics(bold).horizontalAdvance(title) + 100;
        QVERIFY2(width >= needed, qPrintable(QString("%1 < %2").arg(width).arg(needed)));
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "test_message_boxes.moc"
