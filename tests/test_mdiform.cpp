#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "fixture.h"
#include "io/patches.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/play_buttons.h"
#include "ui/windows/acerca.h"
#include "ui/windows/mdiform.h"

using namespace tamborel;

namespace {

// QVERIFY leaves only this helper when the open fails: the test is marked failed, but the caller
// runs on. The file is flushed and closed when f goes out of scope, so it is complete before the
// program reads it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Opened without QIODevice::Text, so the bytes reach the disk unchanged on every platform; the
    // CR LF row of patchList depends on that.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// QCOMPARE on two QStringLists reports the first index that differs and both values, which is why
// the program's lists are converted before they are compared.
QStringList toQt(const std::vector<std::string>& v) {
    QStringList l;
    for (const auto& s : v)
        l << QString::fromStdString(s);
    return l;
}

// An application whose installed data folder is given too (the fixture has none).
std::unique_ptr<App> appWithDataDir(Fixture& f, const QString& programDir, const QString& dataDir) {
    // The services and the output factory refer to the fixture, so f must outlive the application
    // returned here. The callers store it in f.app, which replaces the one the fixture made.
    return std::make_unique<App>(AppServices{f.dialogs, f.random, f.opener,
                                             [&f] {
                                                 auto o = std::make_unique<RecordingOutput>();
                                                 // f.out only borrows the output; ownership leaves
                                                 // with the return. The pointer is set when the
                                                 // application asks for an output, not when the
                                                 // application is built.
                                                 f.out = o.get();
                                                 return o;
                                             },
                                             programDir.toStdString(), dataDir.toStdString()});
}

// A line playing on the recording output: one timed note per step, step length 125 ms.
void startPlaying(Fixture& f, ButtonControl& Inicio, ButtonControl& Fin) {
    f.app->clock.step(PlayMode::Percussion) = [&f] { f.comun().Toca_nota(35, 127, 10, 125); };
    f.app->clock.start(playButtons(Inicio, Fin), PlayMode::Percussion,
                       [&f] { f.comun().Toca_nota(35, 127, 10, 125); });
}

// Looks at a menu's title before its entries, so a title that is itself clickable, such as
// Acerca_de, is found by the same call. The match is exact and case-sensitive, as in
// Linea_De_bajos_2, and no match gives nullptr, which the caller has to check.
ButtonControl* findEntry(MDIForm1& mdi, const QString& name) {
    for (auto& m : mdi.menus()) {
        if (QString::fromStdString(m.title->name()) == name) return m.title;
        for (ButtonControl* e : m.entries)
            if (QString::fromStdString(e->name()) == name) return e;
    }
    return nullptr;
}

}  // namespace

class TestMdiForm : public QObject {
    Q_OBJECT
  private slots:
    void startUpShowsTheWindowsInOrderThenPatternOneTileAndPrograms() {
        QTemporaryDir dir;
        writeFile(dir.filePath("patches.ini"), "0 Uno\n1 Dos\n");
        Fixture f(dir.path().toStdString());
        App& app = *f.app;
        QStringList events;
        for (WindowState* s :
             {&app.bajo1().form, &app.bajo2().form, &app.mesa().form, &app.percusion().form}) {
            // The refresh signal may come more than once while a window is visible, so each
            // handler keeps its own `was` and logs only the change from hidden to visible. The
            // lambda must be mutable for `was` to last from call to call.
            s->refresh.connect([s, &events, was = false]() mutable {
                if (s->visible() && !was) events << "show " + QString::fromStdString(s->name());
                was = s->visible();
            });
        }
        // The Patron handlers log the text at the moment of the change, which places the setting
        // of pattern 1 among the window events in one common list.
        app.bajo1().Patron.Change.connect(
            [&] { events << "Bajo1 " + QString::fromStdString(app.bajo1().Patron.text()); });
        app.bajo2().Patron.Change.connect(
            [&] { events << "Bajo2 " + QString::fromStdString(app.bajo2().Patron.text()); });
        app.percusion().Patron.Change.connect([&] {
            events << "Percusion " + QString::fromStdString(app.percusion().Patron.text());
        });
        // The number of programs is read while the signal is being handled. The file has two
        // lines, so a count of 0 shows that the windows are tiled before the patch list is filled.
        app.mdi().Arrange.connect([&](int code) {
            events
                << QString("arrange %1 with %2 programs").arg(code).arg(app.bajo1().Combo2.count());
        });

        // All handlers are connected before this call, since the events of interest happen inside
        // it.
        app.mdi().Load();

        QCOMPARE(events,
                 (QStringList{"show Bajo1", "show Bajo2", "show Mesa", "show Percusion", "Bajo1 1",
                              "Bajo2 1", "Percusion 1", "arrange 1 with 0 programs"}));
        for (WindowState* s :
             {&app.bajo1().form, &app.bajo2().form, &app.mesa().form, &app.percusion().form})
            QVERIFY(s->loaded());
        QCOMPARE(toQt(app.bajo1().Combo2.items()), (QStringList{"0 Uno", "1 Dos"}));
        QCOMPARE(toQt(app.bajo2().Combo2.items()), (QStringList{"0 Uno", "1 Dos"}));
        // The percussion line has its own program list; the patch list is not for it.
        QVERIFY(!toQt(app.percusion().Combo2.items()).contains("0 Uno"));
        // Start-up opens no device and asks nothing.
        QVERIFY(f.dialogs.shown.empty());
        QVERIFY(!app.devices().form.visible());
    }

    void patchList_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("kind");  // 0 a file, 1 no file, 2 a folder of that name
        QTest::addColumn<QStringList>("expected");
        QByteArray all;
        QStringList allLines;
        for (int i = 0; i < 128; ++i) {
            QString line = QString("%1 Programa propio %1").arg(i);
            all += line.toUtf8() + "\n";
            allLines << line;
        }
        QTest::newRow("128 lines in file order") << all << 0 << allLines;
        // The empty line must keep its place: if it were dropped, "2 Bajo" would move from
        // position 2 to position 1 and no longer agree with its own number.
        QTest::newRow("an empty line is an empty entry")
            << QByteArray("0 Piano\n\n2 Bajo\n") << 0 << QStringList{"0 Piano", "", "2 Bajo"};
        // The second line end closes an empty line, which counts, but nothing is added for what
        // follows the last line end: two entries, not three.
        QTest::newRow("empty last line")
            << QByteArray("0 Piano\n\n") << 0 << QStringList{"0 Piano", ""};
        QTest::newRow("CR LF line ends")
            << QByteArray("0 Piano\r\n1 Bajo\r\n") << 0 << QStringList{"0 Piano", "1 Bajo"};
        QTest::newRow("last line without line end")
            << QByteArray("0 Piano\n1 Bajo") << 0 << QStringList{"0 Piano", "1 Bajo"};
        // Leading spaces, the tab and the trailing space all survive; only the line end is taken
        // off.
        QTest::newRow("lines whole and unchanged") << QByteArray("  7  Cuerdas\t(lentas) \n") << 0
                                                   << QStringList{"  7  Cuerdas\t(lentas) "};
        // A file that exists but is empty still counts as found, so the lists stay empty and the
        // General MIDI list does not step in.
        QTest::newRow("an empty file gives empty lists") << QByteArray() << 0 << QStringList{};
        QStringList builtIn = toQt(generalMidiPrograms());
        QTest::newRow("missing file: the General MIDI list") << QByteArray() << 1 << builtIn;
        QTest::newRow("a folder of that name: the General MIDI list")
            << QByteArray() << 2 << builtIn;
    }
    void patchList() {
        QFETCH(QByteArray, content);
        QFETCH(int, kind);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        // Kind 1 matches neither condition, so the folder stays empty and the content column goes
        // unused.
        if (kind == 0) writeFile(dir.filePath("patches.ini"), content);
        // The name exists here but cannot be read as a file. The outcome must be the same as for a
        // missing file: the built-in list, and no message.
        if (kind == 2) QVERIFY(QDir(dir.path()).mkdir("patches.ini"));
        Fixture f(dir.path().toStdString());
        f.app->mdi().Load();
        QCOMPARE(toQt(f.app->bajo1().Combo2.items()), expected);
        QCOMPARE(toQt(f.app->bajo2().Combo2.items()), expected);
        QVERIFY(f.dialogs.shown.empty());
    }

    // Each source starts with a different first entry, so that one entry tells which list was
    // loaded.
    void patchListBesideTheProgramFirstThenTheDataFolder_data() {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("first");
        QTest::newRow("both: beside the program") << true << true << "0 Junto";
        QTest::newRow("only installed") << false << true << "0 Instalado";
        QTest::newRow("neither") << false << false << "0 Acoustic Grand Piano";
    }
    void patchListBesideTheProgramFirstThenTheDataFolder() {
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        QFETCH(QString, first);
        // Declared before the fixture, so both folders still exist while the application is being
        // destroyed.
        QTemporaryDir program, data;
        if (beside) writeFile(program.filePath("patches.ini"), "0 Junto\n");
        if (installed) writeFile(data.filePath("patches.ini"), "0 Instalado\n");
        Fixture f;
        f.app = appWithDataDir(f, program.path(), data.path());
        f.app->mdi().Load();
        QCOMPARE(QString::fromStdString(f.app->bajo1().Combo2.item(0)), first);
    }

    void installedDataLiesBesideTheProgramsFolder() {
        // Relative to the executable, so a moved installed tree finds its data.
        QCOMPARE(installedDataDir("/opt/caja/bin"), std::string("/opt/caja/share/tamborel"));
        // A closing slash makes no difference: the last folder, bin, is replaced by share/tamborel
        // in either form.
        QCOMPARE(installedDataDir("/tmp/movida/bin/"), std::string("/tmp/movida/share/tamborel"));
    }

    void shippedPatchListIsTheGeneralMidiList() {
        // The file the build puts beside the program, from the source tree.
        QString path = QFINDTESTDATA("../data/patches.ini");
        auto lines = readLines(path.toStdString());
        // An empty optional means the file could not be read; the path is printed to show where it
        // was looked for.
        QVERIFY2(lines.has_value(), qPrintable(path));
        QCOMPARE(toQt(*lines), toQt(generalMidiPrograms()));
        // Must hold before the loop below, which indexes 128 lines without checking.
        QCOMPARE(int(lines->size()), 128);
        // Line n begins with n and a space, so the position in the list and the number the
        // desk reads from the text agree.
        for (int i = 0; i < 128; ++i)
            QVERIFY2(QString::fromStdString((*lines)[size_t(i)]).startsWith(QString("%1 ").arg(i)),
                     (*lines)[size_t(i)].c_str());
        QCOMPARE(lines->front(), std::string("0 Acoustic Grand Piano"));
        QCOMPARE(lines->back(), std::string("127 Gunshot"));
    }

    void exitQuestion_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("playing");
        QTest::newRow("Salir, No, while playing") << false << false << true;
        QTest::newRow("close box, No, while playing") << true << false << true;
        QTest::newRow("Salir, Yes, while playing") << false << true << true;
        QTest::newRow("close box, Yes, while playing") << true << true << true;
        QTest::newRow("Salir, Yes, nothing ever played") << false << true << false;
    }
    // Both ways out, the Salir entry and the close box, must ask the same question once and act
    // alike on the answer. They differ only in Cancel, which the close box alone uses to keep the
    // window open.
    void exitQuestion() {
        QFETCH(bool, closeBox);
        QFETCH(bool, yes);
        QFETCH(bool, playing);
        QTemporaryDir dir;
        Fixture f(dir.path().toStdString());
        MDIForm1& mdi = f.app->mdi();
        mdi.Load();
        ButtonControl Inicio, Fin;
        if (playing) startPlaying(f, Inicio, Fin);
        // Queued first, because the question is asked and answered within the call below.
        f.dialogs.answers.push_back(yes ? Answer::Yes : Answer::No);
        // Passed by reference to the close box handler. The Salir path never touches it, so there
        // it stays 0 whatever the answer.
        int16_t Cancel = 0;
        if (closeBox)
            mdi.MDIForm_QueryUnload(Cancel);
        else
            mdi.Salir.click();

        QCOMPARE(f.dialogs.shown.size(), size_t(1));
        QCOMPARE(f.dialogs.shown[0], (MessageBox{"Esta seguro que desea salir", Buttons::YesNo,
                                                 Icon::None, "Caja de Ritmos Virtual Tamborel"}));
        QCOMPARE(f.quits, yes ? 1 : 0);
        // Cancel becomes 1 only for the close box answered No; answered Yes, it stays 0 and the
        // window may close.
        QCOMPARE(Cancel, int16_t(closeBox && !yes ? 1 : 0));
        // This return also keeps the lines below from using f.out, which is set only when an
        // output is made.
        if (!playing) {
            // Nothing was opened, so no output was made just to be closed.
            QVERIFY(!f.app->hasDevices());
            return;
        }
        // Counted after the answer, so that the comparison below covers only the steps that come
        // later.
        int marks = f.out->count(action::kStepMark);
        f.out->advance(250);
        if (yes) {
            QCOMPARE(f.out->openState(), int16_t(0));
            QCOMPARE(f.out->count(action::kStepMark), marks);
        } else {
            // Everything goes on: the device is open and the steps keep coming.
            QCOMPARE(f.out->openState(), int16_t(1));
            // 250 ms at 125 ms a step gives exactly two more marks.
            QCOMPARE(f.out->count(action::kStepMark), marks + 2);
            QVERIFY(!Inicio.enabled());
            QVERIFY(Fin.enabled());
        }
    }

    // "Reinicializar Puerto" stops what plays and closes the output, which tries its audio
    // outputs again; no tick comes after it, no message, and the next start plays.
    void reinicializarPuertoClosesAndTriesAgain() {
        QTemporaryDir dir;
        Fixture f(dir.path().toStdString());
        f.app->mdi().Load();
        ButtonControl Inicio, Fin;
        startPlaying(f, Inicio, Fin);
        f.app->mdi().Reinicializar_Puerto.click();
        QCOMPARE(f.out->openState(), int16_t(0));
        // Closing alone would leave this at 0; the entry has to ask for the retry as well, and
        // just once.
        QCOMPARE(f.out->audioRetries, 1);
        QVERIFY(f.dialogs.shown.empty());
        QVERIFY(!f.app->devices().form.visible());
        QCOMPARE(f.quits, 0);
        int marks = f.out->count(action::kStepMark);
        // Time enough for four steps of 125 ms, so a tick left over from the stopped line would
        // show up in the count.
        f.out->advance(500);
        QCOMPARE(f.out->count(action::kStepMark), marks);
    }

    void menuEntriesShowTheirWindowWithTheFocus_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("window");
        QTest::newRow("Linea de Bajos 1") << "Linea_de_bajos_1"
                                          << "Bajo1";
        QTest::newRow("Linea de Acordes") << "Linea_De_bajos_2"
                                          << "Bajo2";
        QTest::newRow("Linea de Percusiones") << "Linea_de_percusiones"
                                              << "Percusion";
        QTest::newRow("Ver Mezcladora") << "Ver_mezcladora"
                                        << "Mesa";
        QTest::newRow("Seleccionar Dispositivos") << "Seleccionar_dispositivos"
                                                  << "Devices";
        QTest::newRow("Acerca de (the title)") << "Acerca_de"
                                               << "Acerca";
    }
    void menuEntriesShowTheirWindowWithTheFocus() {
        QFETCH(QString, entry);
        QFETCH(QString, window);
        QTemporaryDir dir;
        Fixture f(dir.path().toStdString());
        App& app = *f.app;
        app.mdi().Load();
        // Evaluated again at each call, because the device window may come into being between two
        // calls. hasDevices() is asked first, and nullptr stands for a window that does not exist
        // yet.
        auto form = [&]() -> WindowState* {
            if (window == "Bajo1") return &app.bajo1().form;
            if (window == "Bajo2") return &app.bajo2().form;
            if (window == "Percusion") return &app.percusion().form;
            if (window == "Mesa") return &app.mesa().form;
            if (window == "Acerca") return &app.acerca().form;
            return app.hasDevices() ? &app.devices().form : nullptr;
        };
        // The device window does not exist until it is first needed.
        if (window == "Devices") QVERIFY(!app.hasDevices());
        // Load() has already shown the line windows and the desk, so without hiding the window
        // first the visibility check below would pass even if the click did nothing.
        if (form()) form()->setVisible(false);
        QStringList focused;
        // Connected after Load(), so focus changes during start-up are not counted. The list must
        // end with exactly one name, which also rules out a second window taking the focus.
        app.mdi().SetFocus.connect(
            [&](WindowState& s) { focused << QString::fromStdString(s.name()); });
        ButtonControl* e = findEntry(app.mdi(), entry);
        QVERIFY(e);
        e->click();
        QVERIFY(form());
        QVERIFY(form()->visible());
        QVERIFY(form()->loaded());
        QCOMPARE(focused, QStringList{window});
    }

    // "Ver FAQ" reads the help text itself, beside the program first, else the installed one,
    // and shows it in its own window; nothing outside the program is asked to open it.
    void verFaq_data() {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("shown");    // which folder's file is shown, empty: none
        QTest::addColumn<QString>("message");  // start of the message, empty: none
        QTest::newRow("beside the program") << true << false << "program"
                                            << "";
        QTest::newRow("both: the one beside the program") << true << true << "program"
                                                          << "";
        QTest::newRow("installed only") << false << true << "data"
                                        << "";
        QTest::newRow("missing") << false << false << ""
                                 << "No se encuentra el archivo de ayuda ";
    }
    void verFaq() {
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        QTemporaryDir program, data;
        if (beside) writeFile(program.filePath("faq.txt"), "ayuda de aqui\n");
        if (installed) writeFile(data.filePath("faq.txt"), "ayuda instalada\n");
        Fixture f;
        f.app = appWithDataDir(f, program.path(), data.path());
        f.app->acerca().Show();
        Acerca& acerca = f.app->acerca();
        QVERIFY(!acerca.Ayuda.visible());
        acerca.Command1.click();
        QVERIFY(f.opener.opened.empty());

        QString besidePath = QDir(program.path()).absoluteFilePath("faq.txt");
        QString dataPath = QDir(data.path()).absoluteFilePath("faq.txt");
        QCOMPARE(acerca.Ayuda.visible(), !shown.isEmpty());
        if (!shown.isEmpty()) {
            QCOMPARE(acerca.ayuda(),
                     std::string(shown == "program" ? "ayuda de aqui\n" : "ayuda instalada\n"));
            QVERIFY(QString::fromStdString(acerca.Ayuda.caption())
                        .endsWith(shown == "program" ? besidePath : dataPath));
            // Pressed again with the window up: the file as it is now, the window raised.
            const QString path = shown == "program" ? besidePath : dataPath;
            writeFile(path, "cambiada\n");
            int refreshed = 0;
            acerca.Ayuda.refresh.connect([&] { ++refreshed; });
            acerca.Command1.click();
            QCOMPARE(acerca.ayuda(), std::string("cambiada\n"));
            QVERIFY(refreshed > 0);
            QVERIFY(acerca.Ayuda.visible());
        }
        if (message.isEmpty()) {
            QVERIFY(f.dialogs.shown.empty());
        } else {
            QCOMPARE(f.dialogs.shown.size(), size_t(1));
            // The message names the file the musician should look for.
            QCOMPARE(QString::fromStdString(f.dialogs.shown[0].text), message + besidePath);
            QCOMPARE(f.dialogs.shown[0].icon, Icon::Exclamation);
            QCOMPARE(f.dialogs.shown[0].title, std::string("Caja de Ritmos Virtual Tamborel"));
        }
    }
};

// Runs on a QCoreApplication, without a display. The moc output is included below because the
// Q_OBJECT class is defined in this .cpp and its generated code needs the full definition.
QTEST_GUILESS_MAIN(TestMdiForm)
#include "test_mdiform.moc"
