// What a screen reader hears: every control a musician can reach in a window has a name
// of its own there, and its objectName is the control's name in the program.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_frame_widget.h"
#include "fixture.h"
#include "ui/bind_widget.h"
#include "ui/desk/mesa.h"
#include "ui/knob_widget.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/devices.h"
#include "ui/windows/mdiform.h"

using namespace tamborel;

namespace {
// The program with its main frame shown, as a screen reader meets it.
struct Shown {
    QTemporaryDir dir;
    Fixture f{dir.path().toStdString()};
    ui::MainFrame frame{*f.app};
    RecordingOutput& out = f.output();
    Shown() {
        frame.resize(1200, 900);
        frame.show();
        f.app->mdi().Load();
    }
    QAccessibleInterface* bridge(const QString& window, const QString& object) {
        QWidget* root = frame.findChild<QWidget*>(window);
        QWidget* w = root ? root->findChild<QWidget*>(object) : nullptr;
        if (!w) qWarning("no widget %s in %s", qPrintable(object), qPrintable(window));
        return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    }
    template <class T>
    T* widget(const QString& window, const QString& object) {
        QWidget* root = frame.findChild<QWidget*>(window);
        return root ? root->findChild<T*>(object) : nullptr;
    }
};

void toggle(QAccessibleInterface* a) {
    QVERIFY(a && a->actionInterface());
    QVERIFY(
        a->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}
}  // namespace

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
        QTest::newRow("Sincronizacion") << "Sincronizacion" << 5;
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
        f.app->mdi().Ver_sincronizacion.click();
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

    // A screen reader changes a control through the bridge's actions, its text or its
    // value; the program must take each change as it takes a click or a key.
    void aCellToggledThroughTheBridgeIsStoredAndSounds() {
        Shown s;
        Percusion& p = s.f.app->percusion();
        const int steps[] = {0, 4, 8, 12};
        for (int step : steps)
            toggle(s.bridge("Percusion", QString("Inst1(%1)").arg(step)));
        for (int step : steps) {
            QCOMPARE(p.Inst(1)[size_t(step)].value(), int16_t(1));
            QCOMPARE(s.f.comun().drums.bank[1].celda[1][size_t(step)], uint8_t(1));
        }
        // A cell's value is its velocity, 0 while it is off; a value given is an edit.
        QAccessibleInterface* a = s.bridge("Percusion", "Inst1(4)");
        QVERIFY(a->valueInterface());
        QCOMPARE(a->text(QAccessible::Value), QString("127"));
        QCOMPARE(a->valueInterface()->currentValue().toInt(), 127);
        QVERIFY(a->state().checked);
        a->valueInterface()->setCurrentValue(50);
        QCOMPARE(s.f.comun().drums.bank[1].velocidad[1][4], uint8_t(50));
        QCOMPARE(a->text(QAccessible::Value), QString("50"));
        QCOMPARE(s.bridge("Percusion", "Inst1(5)")->valueInterface()->currentValue().toInt(), 0);
        // Toggled again, a cell is cleared in the program too.
        toggle(s.bridge("Percusion", "Inst1(8)"));
        QCOMPARE(s.f.comun().drums.bank[1].celda[1][8], uint8_t(0));
        QVERIFY(!s.widget<QCheckBox>("Percusion", "Inst1(8)")->isChecked());
        s.out.clearLog();
        p.Inicio_Click();
        for (int t = 1; t < 16; ++t)
            QVERIFY(s.out.nextTick());
        std::vector<int> kicks;
        for (const auto& e : s.out.notes())
            if (e.message.data1 == 35) kicks.push_back(e.message.data2);
        std::vector<int> want(16, 0);
        want[0] = want[12] = 127;
        want[4] = 50;
        QCOMPARE(kicks, want);
    }

    void anEditThroughTheBridgeMakesItsWindowTheActiveOne_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("before");  // the window active before
        QTest::newRow("a drum cell") << "Percusion"
                                     << "Inst2(4)"
                                     << "Bajo1";
        QTest::newRow("a bass mute box") << "Bajo1"
                                         << "Check1(3)"
                                         << "Percusion";
        QTest::newRow("a chord accent box") << "Bajo2"
                                            << "Check2(6)"
                                            << "Bajo1";
        QTest::newRow("the drums' Corcheas box") << "Percusion"
                                                 << "Corcheas"
                                                 << "Bajo1";
        QTest::newRow("the desk's Corcheas box") << "Mesa"
                                                 << "Corcheas"
                                                 << "Bajo2";
    }
    void anEditThroughTheBridgeMakesItsWindowTheActiveOne() {
        // "Edicion" acts on the window the screen reader changed, as after a click.
        QFETCH(QString, window);
        QFETCH(QString, object);
        QFETCH(QString, before);
        Shown s;
        auto sub = [&](const QString& name) {
            QMdiSubWindow* w = nullptr;
            for (QMdiSubWindow* each : s.frame.area()->subWindowList())
                if (each->findChild<QWidget*>(name)) w = each;
            return w;
        };
        QMdiSubWindow* other = sub(before);
        QVERIFY(other);
        s.frame.area()->setActiveSubWindow(other);
        QCOMPARE(s.frame.area()->activeSubWindow(), other);
        // The window active before has an edit of its own to undo.
        const QString otherBox = before == "Percusion" ? "Inst1(0)" : "Check1(0)";
        auto* kept = s.widget<QCheckBox>(before, otherBox);
        QVERIFY(kept);
        kept->click();
        QVERIFY(kept->isChecked());

        toggle(s.bridge(window, object));
        auto* box = s.widget<QCheckBox>(window, object);
        QVERIFY(box->isChecked());
        QCOMPARE(s.frame.area()->activeSubWindow(), sub(window));
        QCOMPARE(s.f.app->activeWindow()->name(), window.toStdString());
        s.f.app->mdi().Deshacer.click();
        QVERIFY(!box->isChecked());
        QVERIFY(kept->isChecked());
    }

    void recordingSetThroughTheBridgeRecords() {
        Shown s;
        Mesa& m = s.f.app->mesa();
        for (auto& list : m.List1)
            list.addItem("1");
        m.Text1.setText("toma");
        toggle(s.bridge("Mesa", "Option1"));
        QCOMPARE(m.Option1.value(), int16_t(1));
        m.Inicio_Click();
        QVERIFY(m.Midifile1.isOpen());
        // One row, recorded once: the song stops by itself and the file is there.
        int ticks = 0;
        while (s.out.nextTick() && ticks < 64)
            ++ticks;
        QVERIFY2(ticks < 64, "the recorded song did not stop");
        QVERIFY(m.Inicio.enabled());
        QVERIFY(QFileInfo(s.dir.filePath("toma.mid")).size() > 0);
    }

    void textSetThroughTheBridgeIsTheBoxsValue_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("value") << "value";
        QTest::newRow("replaced text") << "replace";
        QTest::newRow("inserted text") << "insert";
    }
    void textSetThroughTheBridgeIsTheBoxsValue() {
        QFETCH(QString, way);
        Shown s;
        Bajo1& b = s.f.app->bajo1();
        auto* combo = s.widget<QComboBox>("Bajo1", "Combo1");
        QVERIFY(combo && combo->lineEdit());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(combo->lineEdit());
        QVERIFY(a);
        if (way == "value") {
            a->setText(QAccessible::Value, "3");
        } else {
            QVERIFY(a->editableTextInterface() && a->textInterface());
            QAccessibleEditableTextInterface* e = a->editableTextInterface();
            const int count = a->textInterface()->characterCount();
            if (way == "replace") {
                e->replaceText(0, count, "3");
            } else {
                e->deleteText(0, count);
                e->insertText(0, "3");
            }
        }
        QCOMPARE(combo->currentText(), QString("3"));
        QCOMPARE(b.Combo1.text(), std::string("3"));
        // The line plays the octave the box shows: step 0 at pitch 0 is note 36.
        s.out.clearLog();
        b.Inicio_Click();
        auto notes = s.out.notes();
        QVERIFY(!notes.empty());
        QCOMPARE(int(notes.back().message.data1), 36);
    }

    // A locked box takes nothing from the bridge: the desk's tempo text stays the bar's,
    // and plays at it.
    void aLockedBoxTakesNoTextFromTheBridge() {
        Shown s;
        auto* box = s.widget<QLineEdit>("Mesa", "Text3");
        QVERIFY(box && box->isReadOnly());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
        QVERIFY(a);
        a->setText(QAccessible::Value, "9999");
        Mesa& m = s.f.app->mesa();
        QCOMPARE(m.tempo.Text3.text(), std::string("120"));
        QCOMPARE(box->text(), QString("120"));
        QCOMPARE(m.tempo.stepLength(), 125);
        QVERIFY(s.f.dialogs.shown.empty());
    }

    // The device box shows only what Inicio opens. It is a choice among its entries: the
    // keys pick one (an arrow, or the start of its name typed), and a text the bridge
    // gives is not taken, whatever it names.
    void theDeviceBoxShowsWhatInicioOpens_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("chosen");
        QTest::newRow("an entry's name through the bridge") << "bridge"
                                                            << "Grabadora de prueba" << 0;
        QTest::newRow("a name of no device through the bridge") << "bridge"
                                                                << "Puerto que no existe" << 0;
        QTest::newRow("the arrow key") << "keys"
                                       << "" << 1;
        QTest::newRow("the start of a name typed") << "keys"
                                                   << "Gr" << 1;
    }
    void theDeviceBoxShowsWhatInicioOpens() {
        QFETCH(QString, way);
        QFETCH(QString, given);
        QFETCH(int, chosen);
        Shown s;
        s.f.app->mdi().Seleccionar_dispositivos.click();
        Devices& d = s.f.app->devices();
        auto* combo = s.widget<QComboBox>("Devices", "Combo2");
        QVERIFY(combo);
        QCOMPARE(d.Combo2.listIndex(), 0);
        if (way == "bridge") {
            QWidget* w = combo->lineEdit() ? static_cast<QWidget*>(combo->lineEdit()) : combo;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            a->setText(QAccessible::Value, given);
        } else if (given.isEmpty()) {
            QTest::keyClick(combo, Qt::Key_Down);
        } else {
            QTest::keyClicks(combo, given);
        }
        QCOMPARE(d.Combo2.listIndex(), chosen);
        QCOMPARE(d.Combo2.text(), d.Combo2.item(chosen));
        QCOMPARE(combo->currentText(), QString::fromStdString(d.Combo2.item(chosen)));
        s.out.clearLog();
        s.f.app->percusion().Inicio_Click();
        QVERIFY(s.f.dialogs.shown.empty());
        QCOMPARE(s.out.openState(), int16_t(1));
        QCOMPARE(s.out.log.front().action, action::kStop);
        int16_t opened = -2;
        for (const auto& e : s.out.log)
            if (e.action == action::kOpen) opened = e.device;
        QCOMPARE(int(opened), chosen - 1);
        s.f.app->percusion().Fin_Click();
    }

    // A text given through the bridge is cut, as a typed one, to what a session keeps.
    void aLongTextThroughTheBridgeIsCut() {
        Shown s;
        auto* hasta = s.widget<QLineEdit>("Mesa", "Hasta");
        QVERIFY(hasta);
        QCOMPARE(hasta->maxLength(), kMaxText);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(hasta);
        a->setText(QAccessible::Value, "3" + QString(1500, ' '));
        QCOMPARE(int(s.f.app->mesa().Hasta.text().size()), kMaxText);
        QCOMPARE(hasta->text(), QString::fromStdString(s.f.app->mesa().Hasta.text()));
    }

    void aKnobSetThroughTheBridgeSendsItsController() {
        Shown s;
        Mesa& m = s.f.app->mesa();
        QAccessibleInterface* a = s.bridge("Mesa", "Knob12");  // volume of the bass line
        QVERIFY(a && a->valueInterface());
        QCOMPARE(a->valueInterface()->currentValue().toInt(), 127);
        QCOMPARE(a->valueInterface()->minimumValue().toInt(), 0);
        QCOMPARE(a->valueInterface()->maximumValue().toInt(), 127);
        s.out.clearLog();
        a->valueInterface()->setCurrentValue(100);
        QCOMPARE(m.knob(Mesa::kVolumen, Mesa::kBajo1).value(), 100.0);
        QCOMPARE(a->valueInterface()->currentValue().toInt(), 100);
        const int channel = std::stoi(s.f.app->bajo1().Combo3.text());
        auto msgs = s.out.messages();
        QCOMPARE(int(msgs.size()), 1);
        QCOMPARE(msgs[0].message, (MidiMessage{int16_t(175 + channel), 7, 100}));
        // A value outside the knob's range is held at its end.
        a->valueInterface()->setCurrentValue(500);
        QCOMPARE(m.knob(Mesa::kVolumen, Mesa::kBajo1).value(), 127.0);
    }

    // The box beside each swing bar is heard by what it does, and sets where that window's
    // swing falls.
    void theCorcheasBoxIsHeardByWhatItDoes_data() {
        QTest::addColumn<QString>("window");
        for (const char* w : {"Percusion", "Bajo1", "Bajo2", "Mesa"})
            QTest::newRow(w) << w;
    }
    void theCorcheasBoxIsHeardByWhatItDoes() {
        QFETCH(QString, window);
        Shown s;
        QAccessibleInterface* a = s.bridge(window, "Corcheas");
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QString("Swing en las corcheas a contratiempo"));
        toggle(a);
        App& app = *s.f.app;
        const bool eighths = window == "Percusion" ? app.comun.drums.swingEighths
                             : window == "Bajo1"   ? app.comun.bass.swingEighths
                             : window == "Bajo2"   ? app.comun.chords.swingEighths
                                                   : app.mesa().model().swingEighths;
        QVERIFY(eighths);
    }

    // A number label is heard by its name and then by the number it shows.
    void numberLabelsSayTheirNumber_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("name");
        QTest::newRow("Percusion") << "Percusion"
                                   << "Numero del patron actual";
        QTest::newRow("Bajo1") << "Bajo1"
                               << "Numero del patron actual";
        QTest::newRow("Bajo2") << "Bajo2"
                               << "Numero del patron actual";
        QTest::newRow("Mesa") << "Mesa"
                              << "Fila en curso";
    }
    void numberLabelsSayTheirNumber() {
        QFETCH(QString, window);
        QFETCH(QString, name);
        Shown s;
        App& app = *s.f.app;
        if (window == "Percusion") app.percusion().Command1_Click(6);
        if (window == "Bajo1") app.bajo1().Command1_Click(6);
        if (window == "Bajo2") app.bajo2().Command1_Click(6);
        if (window == "Mesa") app.mesa().Patron.setText("7");
        QAccessibleInterface* a = s.bridge(window, "Patron");
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), name);
        QCOMPARE(a->text(QAccessible::Value), QString("7"));
        QVERIFY(a->textInterface());
        QCOMPARE(a->textInterface()->text(0, a->textInterface()->characterCount()), QString("7"));
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
