#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/audio_export.h"
#include "frame_fixture.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/acerca.h"
#include "ui/windows/acerca_widget.h"
#include "ui/windows/session.h"

using namespace tamborel;

namespace {

// A song of `rows` bars at tempo 120 (two seconds a bar), pattern 1 on the three lines, with
// the drum line sounding; "Grabar Sesion" set when asked.
void readySong(App& app, int rows, bool record = false) {
    app.bajo1().Combo1.setText("3");
    app.bajo1().Combo3.setText("1");
    app.bajo1().Combo2.setText("33 Bajo electrico");
    app.bajo2().Combo1.setText("4");
    app.bajo2().Combo3.setText("2");
    app.bajo2().Combo2.setText("0 Piano");
    app.percusion().Combo2.setText("0");
    for (int k = 0; k < 16; k += 4)
        app.percusion().Inst(1)[k].setValue(1);
    Mesa& m = app.mesa();
    for (auto& list : m.List1) {
        list.clear();
        for (int r = 0; r < rows; ++r)
            list.addItem("1");
    }
    m.Desde.setText("0");
    m.Hasta.setText(std::to_string(rows - 1));
    m.tempo.HScroll2.setValue(120);
    m.Text1.setText("prueba");
    if (record) m.Option1.setValue(1);
}

}  // namespace

class TestFeedback : public QObject {
    Q_OBJECT
  private slots:
    void lengthText_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << 0.0 << "0 s";
        QTest::newRow("seconds, rounded") << 4.4 << "4 s";
        QTest::newRow("rounded up to a minute") << 59.6 << "1 min 0 s";
        QTest::newRow("minutes") << 128.0 << "2 min 8 s";
        QTest::newRow("hours") << 3725.0 << "1 h 2 min 5 s";
        QTest::newRow("an hour even") << 3600.0 << "1 h 0 min 0 s";
    }
    void lengthText() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(tamborel::lengthText(seconds)), text);
    }

    // Every file the program writes for the musician is confirmed in the frame's status
    // line, with its path; what fails is told in a box and confirmed nowhere.
    void confirmations_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("said");  // @: the folder of the test
        QTest::newRow("session saved") << "session"
                                       << "Sesion guardada en @/s.tamborel";
        QTest::newRow("session not saved") << "session nowhere"
                                           << "";
        QTest::newRow("audio export") << "audio"
                                      << "Audio exportado: 4 s en @/prueba.wav";
        QTest::newRow("audio export cancelled") << "audio cancelled"
                                                << "";
        QTest::newRow("midi export") << "midi"
                                     << "MIDI exportado en @/prueba.mid";
        QTest::newRow("recording") << "recording"
                                   << "Grabacion guardada en @/prueba.mid";
    }
    void confirmations() {
        QFETCH(QString, what);
        QFETCH(QString, said);
        StartedFrame s;
        const QString dir = s.dir.path();
        said.replace("@", dir);
        readySong(s.app, 2, what == "recording");
        s.f.output();
        s.f.dialogs.shown.clear();
        QStringList told;
        s.app.mdi().Estado.connect(
            [&](const std::string& text) { told << QString::fromStdString(text); });

        if (what == "session") QVERIFY(saveSession(s.app, (dir + "/s.tamborel").toStdString()));
        if (what == "session nowhere")
            QVERIFY(!saveSession(s.app, (dir + "/no/s.tamborel").toStdString()));
        if (what.startsWith("audio")) {
            s.f.dialogs.savePaths.push_back(what == "audio" ? (dir + "/prueba.wav").toStdString()
                                                            : std::string());
            s.app.mesa().ExportarAudio.click();
        }
        if (what == "midi") {
            s.f.dialogs.savePaths.push_back((dir + "/prueba.mid").toStdString());
            s.trigger("Exportar_MIDI");
        }
        if (what == "recording") {
            s.app.mesa().Inicio.click();
            s.f.out->runTicks(100);
        }
        QCOMPARE(told, said.isEmpty() ? QStringList{} : QStringList{said});
        QCOMPARE(s.f.dialogs.shown.size(), size_t(what == "session nowhere" ? 1 : 0));
        if (!said.isEmpty()) QCOMPARE(s.frame.statusBar()->currentMessage(), said);
    }

    // "Ver FAQ" shows the help text, accents and all, in a window of the program's own that
    // can be read and closed with the keyboard alone; no other program is started.
    void helpWindow() {
        StartedFrame s;
        QVERIFY(QFile::copy(
            QDir::cleanPath(qEnvironmentVariable("TAMBOREL_TEST_DATA") + "/../../data/faq.txt"),
            s.dir.filePath("faq.txt")));
        ui::AcercaWidget* box = s.frame.acercaWidget();
        s.trigger("Acerca_de");
        QTest::mouseClick(box->verFaq(), Qt::LeftButton);
        QVERIFY(s.f.dialogs.shown.empty());
        QVERIFY(s.f.opener.opened.empty());
        ui::AyudaWidget* ayuda = box->ayuda();
        QVERIFY(ayuda->isVisible());
        QVERIFY(ayuda->isWindow());
        QVERIFY(ayuda->windowTitle().endsWith(s.dir.filePath("faq.txt")));
        const QString text = ayuda->texto()->toPlainText();
        QVERIFY(text.startsWith("CAJA DE RITMOS VIRTUAL TAMBOREL"));
        QVERIFY2(text.contains(QString::fromUtf8("compás")), "the text is read as UTF-8");
        QVERIFY(ayuda->texto()->isReadOnly());

        ayuda->findChild<QPushButton*>("Cerrar")->click();
        QVERIFY(!ayuda->isVisible());
        QVERIFY(!s.app.acerca().Ayuda.visible());
        QTest::mouseClick(box->verFaq(), Qt::LeftButton);
        QVERIFY(ayuda->isVisible());
    }
};

QTEST_MAIN(TestFeedback)
#include "test_feedback.moc"
