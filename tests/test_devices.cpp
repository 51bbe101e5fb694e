#include <QTest>

#include "fixture.h"

using namespace tamborel;

class TestDevices : public QObject {
    Q_OBJECT
  private slots:
    void listsBuiltInThenSystemDevices_data() {
        QTest::addColumn<QStringList>("system");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("two") << QStringList{"ALSA: Midi Through", "JACK: capture"};
    }
    void listsBuiltInThenSystemDevices() {
        QFETCH(QStringList, system);
        Fixture f;
        f.systemDevices.clear();
        for (const auto& s : system)
            f.systemDevices.push_back(s.toStdString());
        Devices& d = f.app->devices();
        QCOMPARE(d.Combo2.count(), int(system.size()) + 1);
        QCOMPARE(d.Combo2.item(0), std::string("Sintetizador interno (General MIDI)"));
        for (int i = 0; i < system.size(); ++i)
            QCOMPARE(QString::fromStdString(d.Combo2.item(i + 1)), system[i]);
        QCOMPARE(d.Combo2.listIndex(), 0);
        QCOMPARE(d.MIDIOutput1().deviceId(), int16_t(-1));
        // The first selection stopped the output and, with nothing open, closed nothing.
        QCOMPARE(f.out->count(action::kStop), 1);
        QCOMPARE(f.out->count(action::kClose), 0);
    }

    void createdOnFirstUseByTheMessageLayer() {
        Fixture f;
        QVERIFY(!f.app->hasDevices());
        f.comun().Cerrar_salida();
        QVERIFY(f.app->hasDevices());
        QVERIFY(!f.app->devices().form.visible());
    }

    void pickingADeviceStopsAndCloses() {
        Fixture f;
        f.comun().Abrir_salida();
        QCOMPARE(f.out->openState(), int16_t(1));
        f.app->devices().Combo2.setListIndex(1);
        QCOMPARE(f.out->openState(), int16_t(0));
        f.comun().Abrir_salida();
        QCOMPARE(f.out->log.back().device, int16_t(0));
    }

    void continuar_data() {
        QTest::addColumn<bool>("clear");
        QTest::newRow("a device chosen") << false;
        QTest::newRow("empty text") << true;
    }
    void continuar() {
        QFETCH(bool, clear);
        Fixture f;
        Devices& d = f.app->devices();
        if (clear) d.Combo2.setText("");
        d.Command1.click();
        QCOMPARE(d.form.minimized(), !clear);
        if (clear) {
            QCOMPARE(f.dialogs.shown.size(), size_t(1));
            QCOMPARE(f.dialogs.shown[0],
                     (MessageBox{"No se ha especificado ningun componente MIDI", Buttons::Ok,
                                 Icon::Critical, "Caja de Ritmos Virtual Tamborel"}));
        } else {
            QVERIFY(f.dialogs.shown.empty());
        }
    }
};

QTEST_GUILESS_MAIN(TestDevices)
#include "test_devices.moc"
