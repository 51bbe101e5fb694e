#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "app/command_line.h"
#include "frame_fixture.h"
#include "ui/desk/mesa.h"
#include "ui/windows/recent_sessions.h"
#include "ui/windows/session.h"
#include "ui/windows/session_changes.h"
#include "ui/windows/session_widget.h"

using namespace tamborel;

Q_DECLARE_METATYPE(tamborel::CommandKind)

namespace {

QString example() {
    return QDir::cleanPath(qEnvironmentVariable("TAMBOREL_TEST_DATA") +
                           "/../../data/ejemplo.tamborel");
}

// The program as a desktop without any display starts it: no X, no Wayland, no Qt platform
// chosen for it.
QProcessEnvironment noDisplay(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    return env;
}

std::vector<std::string> strings(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

ui::SessionActions& sessionsOf(ui::MainFrame& frame) {
    auto* s = frame.findChild<ui::SessionActions*>();
    if (!s) qFatal("the frame has no session entries");
    return *s;
}

// The entries "Sesiones recientes" shows, by the paths they open.
QStringList listed(ui::SessionActions& sessions) {
    emit sessions.recientes()->aboutToShow();
    QStringList paths;
    for (QAction* a : sessions.recientes()->actions())
        paths << a->data().toString();
    return paths;
}

}  // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
  private slots:
    // What the arguments ask for; the windowing toolkit's own options are let through to
    // the windows, with their values.
    void parse_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<CommandKind>("kind");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("said");
        using K = CommandKind;
        QTest::newRow("nothing") << QStringList{} << K::Window << ""
                                 << "";
        QTest::newRow("a session") << QStringList{"a.tamborel"} << K::Window << "a.tamborel"
                                   << "";
        QTest::newRow("toolkit options around it")
            << QStringList{"-platform", "offscreen", "a.tamborel", "--style", "Fusion", "-reverse"}
            << K::Window << "a.tamborel"
            << "";
        QTest::newRow("a session that looks like an option")
            << QStringList{"--", "-raro.tamborel"} << K::Window << "-raro.tamborel"
            << "";
        QTest::newRow("help wins") << QStringList{"a.tamborel", "--help"} << K::Help << ""
                                   << "";
        QTest::newRow("short help") << QStringList{"-h"} << K::Help << ""
                                    << "";
        QTest::newRow("version") << QStringList{"--version"} << K::Version << ""
                                 << "";
        QTest::newRow("midi export")
            << QStringList{"--export-midi", "o.mid", "a.tamborel"} << K::ExportMidi << "a.tamborel"
            << "";
        QTest::newRow("audio export") << QStringList{"--export-audio", "o.flac", "a.tamborel"}
                                      << K::ExportAudio << "a.tamborel"
                                      << "";
        QTest::newRow("unknown option") << QStringList{"--exportar"} << K::Wrong << ""
                                        << "opcion desconocida: --exportar";
        QTest::newRow("toolkit option without its value")
            << QStringList{"-platform"} << K::Wrong << ""
            << "le falta su valor";
        QTest::newRow("two sessions") << QStringList{"a.tamborel", "b.tamborel"} << K::Wrong << ""
                                      << "una sola sesion";
        QTest::newRow("export without its session")
            << QStringList{"--export-midi", "o.mid"} << K::Wrong << ""
            << "Uso: tamborel --export-midi SALIDA.mid SESION.tamborel";
        QTest::newRow("export with one file too many")
            << QStringList{"--export-audio", "o.wav", "a.tamborel", "b.tamborel"} << K::Wrong << ""
            << "lleva solo el archivo de salida y la sesion";
        QTest::newRow("export after a session")
            << QStringList{"a.tamborel", "--export-midi", "o.mid", "b.tamborel"} << K::Wrong << ""
            << "va primera";
        QTest::newRow("audio of no known kind")
            << QStringList{"--export-audio", "o.mp3", "a.tamborel"} << K::Wrong << ""
            << "debe terminar en .wav o .flac";
    }
    void parse() {
        QFETCH(QStringList, args);
        QFETCH(CommandKind, kind);
        QFETCH(QString, session);
        QFETCH(QString, said);
        const CommandLine c = parseCommandLine(strings(args));
        QCOMPARE(c.kind, kind);
        QCOMPARE(QString::fromStdString(c.session), session);
        QVERIFY2(QString::fromStdString(c.problem).contains(said), c.problem.c_str());
        QCOMPARE(c.problem.empty(), kind != CommandKind::Wrong);
    }

    // The program itself where there is no display at all: what needs no window runs, says
    // what it should on the right stream and ends with its status; nothing aborts.
    void withoutDisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("written");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Uso: tamborel [SESION.tamborel]"
                              << ""
                              << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "version 5.0 beta"
                                 << ""
                                 << "";
        QTest::newRow("midi export")
            << QStringList{"--export-midi", "@/o.mid", example()} << 0 << ""
            << ""
            << "o.mid";
        QTest::newRow("audio export")
            << QStringList{"--export-audio", "@/o.flac", example()} << 0 << ""
            << ""
            << "o.flac";
        QTest::newRow("missing session")
            << QStringList{"--export-audio", "@/o.wav", "@/nada.tamborel"} << 1 << ""
            << "No se pudo abrir la sesion \"@/nada.tamborel\": no existe el archivo"
            << "";
        QTest::newRow("missing folder of the session")
            << QStringList{"--export-midi", "@/o.mid", "@/no/nada.tamborel"} << 1 << ""
            << "no existe la carpeta @/no"
            << "";
        QTest::newRow("missing folder of the file")
            << QStringList{"--export-midi", "@/no/o.mid", example()} << 1 << ""
            << "la carpeta no existe"
            << "";
        QTest::newRow("not a session") << QStringList{"--export-midi", "@/o.mid", "@"} << 1 << ""
                                       << "no es un archivo comun"
                                       << "";
        QTest::newRow("wrong arguments") << QStringList{"--export-midi", "@/o.mid"} << 2 << ""
                                         << "Uso: tamborel --export-midi SALIDA.mid SESION.tamborel"
                                         << "";
        QTest::newRow("unknown option") << QStringList{"--ayuda"} << 2 << ""
                                        << "opcion desconocida: --ayuda"
                                        << "";
    }
    void withoutDisplay() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, written);
        QTemporaryDir dir;
        for (QString& a : args)
            a.replace("@", dir.path());
        err.replace("@", dir.path());
        QProcess p;
        p.setProcessEnvironment(noDisplay(dir.path()));
        p.start(TAMBOREL_PROGRAM, args);
        QVERIFY(p.waitForFinished(120000));
        const QString said = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitStatus() == QProcess::NormalExit, qPrintable(said));
        QVERIFY2(p.exitCode() == status, qPrintable(said));
        QVERIFY2(QString::fromUtf8(p.readAllStandardOutput()).contains(out), qPrintable(said));
        if (err.isEmpty())
            QCOMPARE(said, QString());
        else
            QVERIFY2(said.contains(err), qPrintable(said));
        if (!written.isEmpty()) QVERIFY(QFileInfo(dir.filePath(written)).size() > 0);
        // A refusal writes nothing.
        if (status != 0)
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{});
    }

    // `tamborel SESION` opens the session in the windows as "Abrir sesion..." does: work
    // not saved (taken back from the recovery file) is asked about first, then the windows
    // show the session and it heads the recent sessions; a missing one is told as such and
    // changes nothing.
    void sessionAtStart() {
        StartedFrame s;
        QTemporaryDir dir;
        const QString path = dir.filePath("ritmo.tamborel");
        s.app.mesa().Text1.setText("de la sesion");
        QVERIFY(saveSession(s.app, path.toStdString()));
        s.app.mesa().Text1.setText("otra cosa");
        s.app.sessionChanges().startedEmpty();
        s.app.mesa().Text1.setText("sin guardar");
        s.f.dialogs.shown.clear();

        const CommandLine c = parseCommandLine({"-platform", "offscreen", path.toStdString()});
        QCOMPARE(c.kind, CommandKind::Window);
        ui::SessionActions& sessions = sessionsOf(s.frame);
        s.f.dialogs.answers.push_back(Answer::Cancel);
        sessions.openAsking(QString::fromStdString(c.session));
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        QCOMPARE(s.f.dialogs.shown[0].text, std::string("¿Guardar los cambios en la sesion?"));
        QCOMPARE(s.app.mesa().Text1.text(), std::string("sin guardar"));
        QCOMPARE(listed(sessions), QStringList{});

        s.f.dialogs.shown.clear();
        s.f.dialogs.answers.push_back(Answer::Discard);
        sessions.openAsking(QString::fromStdString(c.session));
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        s.f.dialogs.shown.clear();
        QCOMPARE(s.app.mesa().Text1.text(), std::string("de la sesion"));
        QCOMPARE(sessions.lastPath(), path);
        QCOMPARE(listed(sessions), QStringList{path});

        sessions.openAsking(dir.filePath("nada.tamborel"));
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        const QString told = QString::fromStdString(s.f.dialogs.shown[0].text);
        QVERIFY2(told.contains("no existe el archivo", Qt::CaseInsensitive), qPrintable(told));
        QCOMPARE(s.app.mesa().Text1.text(), std::string("de la sesion"));
        QCOMPARE(listed(sessions), QStringList{path});
    }

    // The list keeps the last eight, newest first, each once by its absolute path, and is
    // read back by the next run.
    void recentList() {
        QTemporaryDir dir;
        const std::string file = dir.filePath("recientes.ini").toStdString();
        RecentSessions r(file);
        for (int i = 1; i <= 10; ++i)
            r.add(dir.filePath(QString("s%1.tamborel").arg(i)).toStdString());
        r.add(dir.filePath("s5.tamborel").toStdString());
        QDir::setCurrent(dir.path());
        r.add("s9.tamborel");
        std::vector<std::string> expected;
        for (int i : {9, 5, 10, 8, 7, 6, 4, 3})
            expected.push_back(dir.filePath(QString("s%1.tamborel").arg(i)).toStdString());
        QCOMPARE(r.paths(), expected);
        r.remove(dir.filePath("s4.tamborel").toStdString());
        expected.erase(expected.begin() + 6);
        QCOMPARE(RecentSessions(file).paths(), expected);
        // A file in the settings' place that is none, or holds nothing readable: no list.
        QCOMPARE(RecentSessions(dir.path().toStdString()).paths(), std::vector<std::string>{});
        QFile bad(dir.filePath("mal.ini"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("\x01\x02[sesiones]\nrecientes=\n");
        bad.close();
        QCOMPARE(RecentSessions(bad.fileName().toStdString()).paths(), std::vector<std::string>{});
    }

    // In the menu: a session saved or opened is listed, one chosen there opens, one that has
    // gone leaves the list once tried; the next run's menu shows the same list.
    void recentMenu() {
        QTemporaryDir dir;
        const QString settings = dir.filePath("recientes.ini");
        const QString a = dir.filePath("a.tamborel"), b = dir.filePath("b.tamborel");
        {
            StartedFrame s;
            ui::SessionActions& sessions = sessionsOf(s.frame);
            sessions.setRecentFile(settings);
            QVERIFY(!sessions.recientes()->isEnabled());
            sessions.chooseSave = [&](const QString&) { return a; };
            s.app.mesa().Text1.setText("primera");
            sessions.guardar()->trigger();
            sessions.chooseSave = [&](const QString&) { return b; };
            s.app.mesa().Text1.setText("segunda");
            sessions.guardar()->trigger();
            QVERIFY(sessions.recientes()->isEnabled());
            QCOMPARE(listed(sessions), (QStringList{b, a}));
            QCOMPARE(sessions.recientes()->actions()[0]->text(),
                     "&1 b.tamborel  (" + dir.path() + ")");

            sessions.recientes()->actions()[1]->trigger();
            QCOMPARE(s.app.mesa().Text1.text(), std::string("primera"));
            QCOMPARE(listed(sessions), (QStringList{a, b}));
            QVERIFY(s.f.dialogs.shown.empty());
        }
        QVERIFY(QFile::remove(b));
        StartedFrame s;
        ui::SessionActions& sessions = sessionsOf(s.frame);
        sessions.setRecentFile(settings);
        QCOMPARE(listed(sessions), (QStringList{a, b}));
        sessions.recientes()->actions()[1]->trigger();
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        QCOMPARE(listed(sessions), QStringList{a});
    }
};

QTEST_MAIN(TestCommandLine)
#include "test_command_line.moc"
