#include <QTest>

#include "fixture.h"
#include "one_row_song.h"
#include "ui/windows/mdiform.h"

using namespace tamborel;

namespace {
// The Inicio and Fin of a window that plays, by the window's name.
std::pair<ButtonControl&, ButtonControl&> buttonsOf(App& app, const QString& window) {
    if (window == "Percusion") return {app.percusion().Inicio, app.percusion().Fin};
    if (window == "Bajo1") return {app.bajo1().Inicio, app.bajo1().Fin};
    if (window == "Bajo2") return {app.bajo2().Inicio, app.bajo2().Fin};
    return {app.mesa().Inicio, app.mesa().Fin};
}
}  // namespace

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
        QCOMPARE(f.app->output().deviceId(), int16_t(-1));
        // The first selection stopped the output and, with nothing open, closed nothing.
        QCOMPARE(f.out->count(action::kStop), 1);
        QCOMPARE(f.out->count(action::kClose), 0);
    }

    // The check with hasDevices() has to come before any call of devices(), which would itself
    // create the window. Closing the output is enough to create it, and it stays hidden.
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
        // Choosing an entry closes the output but does not open the new device. That waits for the
        // next Abrir_salida, which logs id 0 for entry 1.
        f.app->devices().Combo2.setListIndex(1);
        QCOMPARE(f.out->openState(), int16_t(0));
        f.comun().Abrir_salida();
        QCOMPARE(f.out->log.back().device, int16_t(0));
    }

    // A name set as text chooses the entry of that name, as picking it does: whatever
    // plays stops, and the next start opens that device.
    void aNameSetAsTextChoosesItsEntry() {
        Fixture f;
        f.systemDevices = {"ALSA: A", "ALSA: B"};
        Devices& d = f.app->devices();
        f.comun().Abrir_salida();
        d.Combo2.setText("ALSA: B");
        QCOMPARE(d.Combo2.listIndex(), 2);
        QCOMPARE(f.out->openState(), int16_t(0));
        f.comun().Abrir_salida();
        QCOMPARE(f.out->log.back().device, int16_t(1));
        QVERIFY(f.dialogs.shown.empty());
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
        // Only the text is emptied, and that alone makes the button show the error and leave the
        // window unminimized.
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

    // The list is read again when it opens and by "Reinicializar Puerto": ports that appeared
    // are offered, the chosen device stays chosen where it is still listed, else entry 0.
    // Opening the list leaves what plays playing unless the chosen device is gone;
    // "Reinicializar Puerto" always stops and closes, and tries the audio outputs again.
    void listReadAgain_data() {
        QTest::addColumn<bool>("reinicializar");
        QTest::addColumn<QStringList>("now");  // the system's devices afterwards
        QTest::addColumn<int>("chosen");       // the entry chosen afterwards
        QTest::addColumn<bool>("stops");
        const QStringList same{"ALSA: A", "ALSA: B"};
        const QStringList added{"JACK: nuevo", "ALSA: A", "ALSA: B"};
        const QStringList gone{"ALSA: A"};
        QTest::newRow("list opens, nothing new") << false << same << 2 << false;
        QTest::newRow("list opens, a port came before it") << false << added << 3 << false;
        QTest::newRow("list opens, the chosen port went") << false << gone << 0 << true;
        QTest::newRow("reinicializar, nothing new") << true << same << 2 << true;
        QTest::newRow("reinicializar, a port came") << true << added << 3 << true;
        QTest::newRow("reinicializar, the chosen port went") << true << gone << 0 << true;
    }
    void listReadAgain() {
        QFETCH(bool, reinicializar);
        QFETCH(QStringList, now);
        QFETCH(int, chosen);
        QFETCH(bool, stops);
        Fixture f;
        f.systemDevices = {"ALSA: A", "ALSA: B"};
        Devices& d = f.app->devices();
        d.Combo2.setListIndex(2);
        f.comun().Abrir_salida();
        QCOMPARE(f.out->openState(), int16_t(1));
        const int stopsBefore = f.out->count(action::kStop);
        std::vector<std::string> system;
        for (const QString& n : now)
            system.push_back(n.toStdString());
        f.out->setSystemDevices(system);
        if (reinicializar)
            f.app->mdi().Reinicializar_Puerto.click();
        else
            d.Combo2_DropDown();
        std::vector<std::string> listed{"Sintetizador interno (General MIDI)"};
        listed.insert(listed.end(), system.begin(), system.end());
        QCOMPARE(d.Combo2.items(), listed);
        QCOMPARE(d.Combo2.listIndex(), chosen);
        QCOMPARE(d.Combo2.text(), listed[size_t(chosen)]);
        QCOMPARE(f.out->openState(), int16_t(stops ? 0 : 1));
        QCOMPARE(f.out->count(action::kStop) > stopsBefore, stops);
        QCOMPARE(f.out->audioRetries, reinicializar ? 1 : 0);
        QVERIFY(f.dialogs.shown.empty());
        // The next start opens the device chosen.
        f.comun().Abrir_salida();
        QCOMPARE(f.out->log.back().device, int16_t(chosen - 1));
    }
    // Whatever stops the output other than a window's own Fin (another device picked, the
    // list finding the chosen device gone, "Reinicializar Puerto", the device lost while it
    // plays) leaves no window saying it plays: the one that played shows Inicio enabled and
    // Fin disabled, as its Fin leaves it, and its Inicio plays again.
    void theWindowThatPlayedShowsItselfStopped_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("how");
        for (const char* w : {"Percusion", "Bajo1", "Bajo2", "Mesa"})
            QTest::newRow(qPrintable(QString(w) + ", another device picked")) << w << "pick";
        for (const char* how : {"chosen device gone from the list", "reinicializar", "lost"})
            for (const char* w : {"Bajo2", "Mesa"})
                QTest::newRow(qPrintable(QString(w) + ", " + how)) << w << how;
    }
    void theWindowThatPlayedShowsItselfStopped() {
        QFETCH(QString, window);
        QFETCH(QString, how);
        Fixture f;
        f.systemDevices = {"ALSA: A", "ALSA: B"};
        App& app = *f.app;
        readyOneRowSong(app);
        Devices& d = app.devices();
        d.Combo2.setListIndex(1);
        auto [inicio, fin] = buttonsOf(app, window);
        inicio.click();
        QVERIFY(!inicio.enabled() && fin.enabled());
        QCOMPARE(f.out->runTicks(3), 3);
        if (window == "Mesa") QCOMPARE(app.mesa().filaEnCurso(), 0);

        if (how == "pick") {
            d.Combo2.setListIndex(2);
        } else if (how == "reinicializar") {
            app.mdi().Reinicializar_Puerto.click();
        } else if (how == "lost") {
            f.out->lose("El puerto se ha ido");
        } else {
            f.out->setSystemDevices({"ALSA: B"});
            d.Combo2_DropDown();
        }
        QCOMPARE(f.out->openState(), int16_t(0));
        QVERIFY(!f.out->nextTick());
        QVERIFY(inicio.enabled());
        QVERIFY(!fin.enabled());
        QCOMPARE(app.mesa().filaEnCurso(), -1);
        QCOMPARE(f.dialogs.shown.size(), size_t(how == "lost" ? 1 : 0));

        // Inicio plays again, through the device chosen now.
        inicio.click();
        QVERIFY(!inicio.enabled() && fin.enabled());
        QCOMPARE(f.out->openState(), int16_t(1));
        QCOMPARE(f.out->runTicks(2), 2);
        QCOMPARE(f.dialogs.shown.size(), size_t(how == "lost" ? 1 : 0));
    }

    // The input list: none first and chosen, then the inputs; a pick listens to it, and
    // none listens to nothing. Nothing of the output changes.
    void theInputList() {
        Fixture f;
        f.inputs.ports = {"teclado", "pads"};
        Devices& d = f.app->devices();
        QCOMPARE(d.Label3.text(), std::string("Entrada MIDI:"));
        QCOMPARE(d.Combo3.items(),
                 (std::vector<std::string>{"Ninguna", "PRUEBA: teclado", "PRUEBA: pads"}));
        QCOMPARE(d.entrada(), std::string("Ninguna"));
        QVERIFY(!f.port());
        const size_t actions = f.out->log.size();
        d.Combo3.setListIndex(2);
        QCOMPARE(f.input->listening(), std::string("PRUEBA: pads"));
        QCOMPARE(f.port()->port, std::string("pads"));
        QCOMPARE(f.out->log.size(), actions);
        d.Combo3.setListIndex(0);
        QVERIFY(!f.port());
        // A keyboard plugged in since shows when the list opens; the choice is kept.
        d.Combo3.setListIndex(1);
        f.inputs.ports = {"nuevo", "teclado"};
        d.Combo3_DropDown();
        QCOMPARE(d.Combo3.items(),
                 (std::vector<std::string>{"Ninguna", "PRUEBA: nuevo", "PRUEBA: teclado"}));
        QCOMPARE(d.entrada(), std::string("PRUEBA: teclado"));
        QCOMPARE(f.port()->port, std::string("teclado"));
        QVERIFY(f.dialogs.shown.empty());
    }

    // An input that cannot be opened, or that goes away, is told once and the list shows
    // none; the program goes on.
    void anInputThatFails_data() {
        QTest::addColumn<bool>("gone");
        QTest::newRow("cannot be opened") << false;
        QTest::newRow("goes away") << true;
    }
    void anInputThatFails() {
        QFETCH(bool, gone);
        Fixture f;
        f.inputs.ports = {"teclado"};
        Devices& d = f.app->devices();
        if (gone) {
            d.Combo3.setListIndex(1);
            f.port()->deliver({0x99, 36, 100});
            f.port()->lose("El teclado se ha ido");
            f.input->poll();
            f.input->poll();
        } else {
            f.inputs.ports.clear();
            d.Combo3.setListIndex(1);
        }
        QCOMPARE(f.dialogs.shown.size(), size_t{1});
        if (gone) QCOMPARE(f.dialogs.shown[0].text, std::string("El teclado se ha ido"));
        QCOMPARE(d.entrada(), std::string("Ninguna"));
        QCOMPARE(f.input->listening(), std::string("Ninguna"));
        QVERIFY(!f.port());
        f.app->percusion().Inicio_Click();
        QCOMPARE(f.out->runTicks(2), 2);
        QCOMPARE(f.dialogs.shown.size(), size_t{1});
    }
};

QTEST_GUILESS_MAIN(TestDevices)
#include "test_devices.moc"
