// What a screen reader hears: every control a musician can reach in a window has a name
// of its own there, and its objectName is the control's name in the program.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include "desk/mesa.h"
#include "fixture.h"
#include "lines/bass/bajo1.h"
#include "lines/chords/bajo2.h"
#include "lines/percussion/percusion.h"
#include "platform/knob_widget.h"
#include "windows/bind_widget.h"
#include "windows/main_frame_widget.h"
#include "windows/mdiform.h"

using namespace tamborel;

namespace {
bool reachable(QWidget* w) {
    // The scroll bars a scrolling area makes for itself belong to that area.
    QWidget* p = w->parentWidget();
    if (p && p->objectName().endsWith("container") && p->objectName().startsWith("qt_scrollarea"))
        return false;
    // A combo box's own parts (its line edit, its pop-up list) speak through the combo box.
    for (QObject* a = w->parent(); a; a = a->parent())
        if (qobject_cast<QComboBox*>(a)) return false;
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) ||
        qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w) ||
        dynamic_cast<ui::LampWidget*>(w) || dynamic_cast<ui::KnobWidget*>(w))
        return true;
    return qobject_cast<QLineEdit*>(w) != nullptr;
}
}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
  private slots:
    void everyControlHasAUniqueNameInItsWindow_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("least");  // controls the window has at the least
        QTest::newRow("Percusion") << "Percusion" << 11 * 16 + 16 + 16;
        QTest::newRow("Bajo1") << "Bajo1" << 16 * 4 + 16;
        QTest::newRow("Bajo2") << "Bajo2" << 16 * 5 + 16;
        QTest::newRow("Mesa") << "Mesa" << 18 + 3 + 16;
        QTest::newRow("Devices") << "Devices" << 2;
    }
    void everyControlHasAUniqueNameInItsWindow() {
        QFETCH(QString, window);
        QFETCH(int, least);
        QTemporaryDir dir;
        Fixture f(dir.path().toStdString());
        ui::MainFrame frame(*f.app);
        frame.resize(1200, 900);
        frame.show();
        f.app->mdi().Load();
        f.app->devices();
        QWidget* root = frame.findChild<QWidget*>(window);
        QVERIFY(root);
        QHash<QString, QString> seen;  // accessible name -> objectName
        int count = 0;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!reachable(w)) continue;
            ++count;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            QString name = a->text(QAccessible::Name);
            // On Linux a combo box is heard by the label it is the buddy of, and then its
            // value; its own name is its text.
            if (qobject_cast<QComboBox*>(w)) {
                const auto labels = a->relations(QAccessible::Label);
                QVERIFY2(!labels.isEmpty(), qPrintable(w->objectName() + " has no label"));
                name = labels.first().first->text(QAccessible::Name);
            }
            QVERIFY2(!name.isEmpty(),
                     qPrintable(w->objectName() + " (" + w->metaObject()->className() +
                                ") has no accessible name"));
            QVERIFY2(!w->objectName().isEmpty(), qPrintable(name + " has no objectName"));
            QVERIFY2(!seen.contains(name),
                     qPrintable(QString("\"%1\" names both %2 and %3")
                                    .arg(name, seen.value(name), w->objectName())));
            seen.insert(name, w->objectName());
        }
        QVERIFY2(count >= least, qPrintable(QString::number(count)));
    }

    // Arrays carry their index in the objectName, as the program names them.
    void arraysAreNamedByIndex_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("object");
        QTest::newRow("drum cell") << "Percusion"
                                   << "Inst1(4)";
        QTest::newRow("drum lamp") << "Percusion"
                                   << "Shape1(15)";
        QTest::newRow("pattern button") << "Percusion"
                                        << "Command1(0)";
        QTest::newRow("bass pitch") << "Bajo1"
                                    << "VScroll1(4)";
        QTest::newRow("bass mute") << "Bajo1"
                                   << "Check1(15)";
        QTest::newRow("chord type") << "Bajo2"
                                    << "Acord(4)";
        QTest::newRow("song list") << "Mesa"
                                   << "List1(2)";
    }
    void arraysAreNamedByIndex() {
        QFETCH(QString, window);
        QFETCH(QString, object);
        Fixture f;
        ui::MainFrame frame(*f.app);
        f.app->mdi().Load();
        QWidget* root = frame.findChild<QWidget*>(window);
        QVERIFY(root);
        QVERIFY2(root->findChild<QWidget*>(object), qPrintable(object));
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
