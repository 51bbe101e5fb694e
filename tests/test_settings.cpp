// What the frame keeps between runs: its geometry, the child windows' places and states,
// the arrangement they follow and the chosen device and MIDI input; a missing or unreadable file
// starts as a first start does, with no message.
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/frame_settings_widget.h"
#include "app/main_frame_widget.h"
#include "fixture.h"
#include "soundfont_sample.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/devices.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/midi_entrada.h"
#include "ui/windows/sincronizacion.h"
#include "ui/windows/soundfonts.h"

using namespace tamborel;

namespace {

// One run of the program with its settings file: start-up as the program does it.
struct Run {
    Fixture f;
    App& app = *f.app;
    ui::MainFrame frame{app};
    ui::FrameSettings settings;
    bool restored = false;
    // With `interim`, the frame is shown at that size first and gets its own only after the
    // windows are restored, as a window manager that maximizes it later does.
    explicit Run(const QString& file, const std::string& programDir, QSize interim = {})
        : f(programDir), settings(frame, app, file) {
        f.systemDevices = {"Puerto uno", "Puerto dos"};
        f.inputs.ports = {"teclado"};
        app.mdi().Load();
        restored = settings.restoreFrame();
        if (!restored) frame.resize(1100, 860);
        const QSize own = frame.size();
        if (interim.isValid()) frame.resize(interim);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        settings.restoreWindows();
        if (interim.isValid()) {
            frame.resize(own);
            QCoreApplication::processEvents();
        }
    }
    QMdiSubWindow* sub(const WindowState& s) { return frame.subWindow(s); }
};

}  // namespace

class TestSettings : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString file() const { return dir_.filePath("tamborel.ini"); }

  private slots:
    // QTest calls this before every test function and every data row, so no row starts from the
    // file another one left.
    void init() { QFile::remove(file()); }

    void theFrameComesBackAsItWasLeft() {
        QRect bass(30, 20, 700, 300), drums(200, 340, 650, 420);
        QSize frameSize(1000, 760);
        {
            Run first(file(), dir_.path().toStdString());
            QVERIFY(!first.restored);
            first.frame.resize(frameSize);
            first.sub(first.app.bajo1().form)->setGeometry(bass);
            first.sub(first.app.percusion().form)->setGeometry(drums);
            first.frame.setFollowing(-1);
            first.app.mesa().form.setVisible(false);
            first.app.bajo2().form.setMinimized(true);
            first.app.devices().Combo2.setListIndex(2);
            first.app.devices().Combo3.setListIndex(1);
            first.app.midiEntrada().CanalPatrones.setListIndex(10);
            first.frame.setZoom(150);
            // Music is not kept.
            first.app.percusion().Inst(1)[0].setValue(1);
            first.app.percusion().tempo.HScroll2.setValue(200);
            first.settings.save();
        }
        Run second(file(), dir_.path().toStdString());
        QVERIFY(second.restored);
        QCOMPARE(second.frame.size(), frameSize);
        QCOMPARE(second.sub(second.app.bajo1().form)->geometry(), bass);
        QCOMPARE(second.sub(second.app.percusion().form)->geometry(), drums);
        QVERIFY(!second.app.mesa().form.visible());
        QVERIFY(second.sub(second.app.mesa().form)->isHidden());
        QVERIFY(second.app.bajo2().form.minimized());
        QVERIFY(second.sub(second.app.bajo2().form)->isMinimized());
        QCOMPARE(second.frame.following(), -1);
        QCOMPARE(second.frame.zoom(), 150);
        // The device window is still made on first use, with the device chosen last time.
        QVERIFY(!second.app.hasDevices());
        QCOMPARE(second.app.devices().Combo2.text(), std::string("Puerto dos"));
        QCOMPARE(second.app.devices().entrada(), std::string("PRUEBA: teclado"));
        QCOMPARE(second.f.input->listening(), std::string("PRUEBA: teclado"));
        QCOMPARE(second.app.midiEntrada().canalPatrones(), 10);
        QCOMPARE(second.app.percusion().Inst(1)[0].value(), int16_t(0));
        QCOMPARE(second.app.percusion().tempo.HScroll2.value(),
                 Run(QString(), dir_.path().toStdString()).app.percusion().tempo.HScroll2.value());
        QVERIFY(second.f.dialogs.shown.empty());
    }

    // The synchronization window is made when first shown; it comes back shown where it
    // was left, and a run that leaves it closed or never shows it keeps its place.
    void theSynchronizationWindowComesBackToItsPlace() {
        const QPoint place(320, 240);
        {
            Run first(file(), dir_.path().toStdString());
            first.app.mdi().Ver_sincronizacion.click();
            QMdiSubWindow* sub = first.sub(first.app.sincronizacion().form);
            QVERIFY(sub);
            sub->move(place);
            first.settings.save();
        }
        {
            Run second(file(), dir_.path().toStdString());
            QMdiSubWindow* sub = second.sub(second.app.sincronizacion().form);
            QVERIFY(sub && sub->isVisible());
            QCOMPARE(sub->pos(), place);
            second.app.sincronizacion().form.setVisible(false);
            second.settings.save();
        }
        {
            Run third(file(), dir_.path().toStdString());
            QVERIFY(!third.sub(third.app.sincronizacion().form));
            third.settings.save();
        }
        Run fourth(file(), dir_.path().toStdString());
        fourth.app.mdi().Ver_sincronizacion.click();
        QMdiSubWindow* sub = fourth.sub(fourth.app.sincronizacion().form);
        QVERIFY(sub);
        QCOMPARE(sub->pos(), place);
    }

    // A fit comes back after a restart as it was left, the device and synchronization
    // windows with it, though the frame has its own size only after the windows are back.
    void aFitComesBackAsItWasLeft_data() {
        QTest::addColumn<bool>("small");
        QTest::newRow("the four windows") << false;
        QTest::newRow("with the device and synchronization windows") << true;
    }
    void aFitComesBackAsItWasLeft() {
        QFETCH(bool, small);
        struct Shown {
            QString title;
            QRect place;
            double scale;
        };
        auto shown = [](Run& r) {
            QList<Shown> list;
            for (QMdiSubWindow* w : r.frame.area()->subWindowList(QMdiArea::CreationOrder))
                if (w->isVisible())
                    list << Shown{w->windowTitle(), w->geometry(), r.frame.scaleOf(w)};
            return list;
        };
        QList<Shown> before;
        {
            Run first(file(), dir_.path().toStdString());
            first.frame.resize(1280, 1000);
            QCoreApplication::processEvents();
            if (small) {
                first.app.mdi().Seleccionar_dispositivos.click();
                first.app.mdi().Ver_sincronizacion.click();
            }
            first.app.mdi().Ajustar_pantalla.click();
            QCoreApplication::processEvents();
            QCOMPARE(first.frame.zoom(), 100);
            before = shown(first);
            first.settings.save();
        }
        QCOMPARE(before.size(), small ? 6 : 4);
        Run second(file(), dir_.path().toStdString(), QSize(850, 680));
        QCOMPARE(second.frame.following(), int(MDIForm1::kFit));
        QCOMPARE(second.frame.zoom(), 100);
        const QList<Shown> after = shown(second);
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < before.size(); ++i) {
            QCOMPARE(after[i].title, before[i].title);
            QCOMPARE(after[i].place, before[i].place);
            QCOMPARE(after[i].scale, before[i].scale);
        }
    }

    void anArrangementKeepsBeingFollowed() {
        {
            Run first(file(), dir_.path().toStdString());
            first.app.mdi().Ajustar_pantalla.click();
            QCOMPARE(first.frame.following(), int(MDIForm1::kFit));
            // A second arrangement replaces the first, so the file must hold the vertical tiling
            // and not the fit.
            first.app.mdi().Mosaico_vertical.click();
            first.settings.save();
        }
        Run second(file(), dir_.path().toStdString());
        QCOMPARE(second.frame.following(), int(MDIForm1::kTileVertical));
        second.frame.resize(1200, 700);
        // The new layout may need the event loop to run, so the check is retried until the
        // percussion window's right edge meets the viewport's.
        QTRY_COMPARE(second.sub(second.app.percusion().form)->geometry().right(),
                     second.frame.area()->viewport()->rect().right());
    }

    // The SoundFont chosen comes back at the next run; the default one is not written, and
    // one no longer there leaves the default.
    void theSoundFontComesBack() {
        const QString font = dir_.filePath("propia.sf2");
        QVERIFY(sample::write(font, sample::soundFont(sample::kitsAndBass())));
        {
            Run first(file(), dir_.path().toStdString());
            first.settings.save();
            QVERIFY(!QSettings(file(), QSettings::IniFormat).contains("sonido"));
            QVERIFY(first.app.soundFonts().choose(font.toStdString()));
            first.settings.save();
        }
        {
            Run second(file(), dir_.path().toStdString());
            QCOMPARE(second.app.soundFonts().chosen(), font.toStdString());
        }
        QVERIFY(QFile::remove(font));
        Run third(file(), dir_.path().toStdString());
        QCOMPARE(third.app.soundFonts().chosen(), std::string());
        QVERIFY(third.f.dialogs.shown.empty());
    }

    // A place saved off the screen (another screen's, an edited file) comes back within it,
    // no larger than it and with its title bar in sight.
    void aPlaceOffTheScreenIsKeptWithinIt_data() {
        QTest::addColumn<QRect>("saved");
        QTest::newRow("larger than the screen") << QRect(0, 0, 99999, 99999);
        QTest::newRow("title bar above the screen") << QRect(-300, -200, 700, 400);
        QTest::newRow("past the right and the bottom") << QRect(790, 790, 700, 400);
        QTest::newRow("wholly off the screen") << QRect(5000, 5000, 700, 400);
    }
    void aPlaceOffTheScreenIsKeptWithinIt() {
        QFETCH(QRect, saved);
        {
            Run first(file(), dir_.path().toStdString());
            first.app.mdi().Ver_sincronizacion.click();
            first.frame.setFollowing(-1);  // placed by hand
            first.settings.save();
        }
        {
            QSettings edit(file(), QSettings::IniFormat);
            edit.setValue("ventanas/Bajo1/geometria", saved);
            edit.setValue("ventanas/Sincronizacion/geometria", saved);
        }
        Run second(file(), dir_.path().toStdString());
        QVERIFY(second.restored);
        second.app.mdi().Ver_sincronizacion.click();
        const QRect screen(QPoint(0, 0),
                           second.frame.screen()->availableGeometry().size().expandedTo(
                               second.frame.area()->viewport()->size()));
        for (WindowState* w : {&second.app.bajo1().form, &second.app.sincronizacion().form}) {
            QMdiSubWindow* sub = second.sub(*w);
            QVERIFY(sub);
            QVERIFY2(screen.contains(sub->geometry()),
                     qPrintable(QString("%1 %2,%3 %4x%5")
                                    .arg(QString::fromStdString(w->name()))
                                    .arg(sub->x())
                                    .arg(sub->y())
                                    .arg(sub->width())
                                    .arg(sub->height())));
        }
    }

    // A settings file that is no regular file (a named pipe in its place) is neither read
    // nor written, and leaving does not wait on it.
    void aSettingsFileThatIsNoFileIsLeftAlone() {
        QVERIFY(mkfifo(QFile::encodeName(file()).constData(), 0600) == 0);
        // A save that opened the pipe would wait for a writer for good: the alarm ends the
        // test instead.
        alarm(20);
        {
            Run run(file(), dir_.path().toStdString());
            QVERIFY(!run.restored);
            QCOMPARE(run.frame.following(), int(MDIForm1::kTileHorizontal));
            run.settings.save();
        }
        alarm(0);
        struct stat st {};
        QVERIFY(stat(QFile::encodeName(file()).constData(), &st) == 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        QFile::remove(file());
    }

    void aBadFileStartsAsTheFirstStart_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        // The length is given because the data starts with a zero byte; read as a plain C string
        // it would be empty and repeat the row above.
        QTest::newRow("not a settings file") << QByteArray("\x00\x01\xff\xfe[[[=\n\x7f", 10);
        QTest::newRow("another version")
            << QByteArray("[General]\nversion=7\n[marco]\narreglo=-1\n");
        // The version is the accepted one here, so the refusal has to come from the values
        // themselves.
        QTest::newRow("values of the wrong kind") << QByteArray(
            "[General]\nversion=1\n[marco]\ngeometria=abc\narreglo=x\n"
            "[ventanas]\nBajo1\\geometria=nada\nBajo1\\visible=quizas\n");
    }
    void aBadFileStartsAsTheFirstStart() {
        QFETCH(QByteArray, content);
        {
            // The block closes the file, which flushes the content before the run reads it.
            QFile f(file());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        Run run(file(), dir_.path().toStdString());
        QVERIFY(!run.restored);
        // Stacked at full width, the arrangement followed, every window shown.
        const QRect r = run.frame.area()->viewport()->rect();
        for (WindowState* w : {&run.app.bajo1().form, &run.app.bajo2().form, &run.app.mesa().form,
                               &run.app.percusion().form}) {
            QVERIFY(w->visible());
            QCOMPARE(run.sub(*w)->geometry().width(), r.width());
        }
        QCOMPARE(run.frame.following(), int(MDIForm1::kTileHorizontal));
        QVERIFY(run.f.dialogs.shown.empty());
        // Leaving writes a good file again.
        run.settings.save();
        // The previous run is still alive here, so what save() wrote must be readable as soon as
        // it returns.
        Run next(file(), dir_.path().toStdString());
        QVERIFY(next.restored);
    }
};

QTEST_MAIN(TestSettings)
#include "test_settings.moc"
