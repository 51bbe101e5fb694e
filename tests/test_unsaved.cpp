// Work not saved: the frame's title, the question before the program ends or another
// session opens, and the recovery file, down to a program killed with SIGKILL and started
// again.
#include <signal.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/recovery_widget.h"
#include "fixture.h"
#include "frame_fixture.h"
#include "io/session_file.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/session.h"
#include "ui/windows/session_changes.h"
#include "ui/windows/session_widget.h"

using namespace tamborel;

namespace {

const std::string kCaption = "Caja de Ritmos Virtual Tamborel Version 5.0 beta";
const MessageBox kSaveQuestion{"¿Guardar los cambios en la sesion?", Buttons::SaveDiscardCancel,
                               Icon::Exclamation, kProgramTitle};

// The program after start-up, with a folder for its files.
struct Started {
    QTemporaryDir dir;
    Fixture f{dir.path().toStdString()};
    App& app = *f.app;
    SessionChanges& changes = app.sessionChanges();
    Started() { app.mdi().Load(); }
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    // A drum cell set, as a click sets it.
    void edit(int step = 5) { app.percusion().Inst(3)[static_cast<size_t>(step)].setValue(1); }
};

// The child run of the recovery cycle: the program with a change, keeping its recovery
// file in `folder` every few milliseconds, until it is killed.
int child(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    Fixture f;
    f.app->mdi().Load();
    ui::Recovery recovery(*f.app, QString::fromLocal8Bit(argv[2]), 20);
    recovery.offer();
    f.app->percusion().Inst(3)[5].setValue(1);
    f.app->bajo1().tempo.HScroll2.setValue(97);
    return qapp.exec();
}

}  // namespace

class TestUnsaved : public QObject {
    Q_OBJECT

  private slots:
    // The title names the session and shows an asterisk while the work differs from what
    // the session held; an edit undone back, or made again and saved, is none.
    void theTitle() {
        Started s;
        QCOMPARE(s.changes.title(), kCaption);
        s.edit();
        QCOMPARE(s.changes.title(), "Sin titulo* - " + kCaption);
        QVERIFY(s.app.percusion().edits.undo());
        QCOMPARE(s.changes.title(), kCaption);
        QVERIFY(s.app.percusion().edits.redo());
        QVERIFY(saveSession(s.app, s.path("ritmo.tamborel")));
        QCOMPARE(s.changes.title(), "ritmo - " + kCaption);
        // A setting no undo records (the tempo) counts once looked at.
        s.app.bajo1().tempo.HScroll2.setValue(97);
        s.changes.check();
        QCOMPARE(s.changes.title(), "ritmo* - " + kCaption);
        Started other;
        QVERIFY(openSession(other.app, s.path("ritmo.tamborel")));
        QCOMPARE(other.changes.title(), "ritmo - " + kCaption);
    }

    // The frame shows that title.
    void theFrameShowsIt() {
        StartedFrame s;
        QCOMPARE(s.frame.windowTitle(), QString::fromStdString(kCaption));
        s.app.percusion().Inst(1)[0].setValue(1);
        QCOMPARE(s.frame.windowTitle(), QString::fromStdString("Sin titulo* - " + kCaption));
    }

    // With changes, leaving asks whether to save them, and that is the only question:
    // Guardar saves (through the save dialog when the work is in no session yet) and ends,
    // No guardar ends, Cancelar and a save dialog cancelled leave everything as it was.
    // Without changes the question is the one of before.
    void leaving_data() {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("inSession");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("savedTo");  // the save dialog's answer
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("saved");
        QTest::newRow("Guardar, no session yet")
            << true << false << int(Answer::Save) << "nueva.tamborel" << true << true;
        QTest::newRow("Guardar, into the session")
            << true << true << int(Answer::Save) << "" << true << true;
        QTest::newRow("Guardar, the dialog cancelled")
            << true << false << int(Answer::Save) << "" << false << false;
        QTest::newRow("No guardar") << true << true << int(Answer::Discard) << "" << true << false;
        QTest::newRow("Cancelar") << true << true << int(Answer::Cancel) << "" << false << false;
        QTest::newRow("nothing changed")
            << false << true << int(Answer::Yes) << "" << true << false;
    }
    void leaving() {
        QFETCH(bool, edited);
        QFETCH(bool, inSession);
        QFETCH(int, answer);
        QFETCH(QString, savedTo);
        QFETCH(bool, ends);
        QFETCH(bool, saved);
        Started s;
        const std::string session = s.path("ritmo.tamborel");
        if (inSession) QVERIFY(saveSession(s.app, session));
        if (edited) s.edit(9);
        const std::string target = inSession ? session : s.path("nueva.tamborel");
        if (!savedTo.isEmpty()) s.f.dialogs.savePaths = {s.path(qPrintable(savedTo))};
        s.f.dialogs.shown.clear();
        s.f.dialogs.answers = {Answer(answer)};

        s.app.mdi().Salir.click();
        QCOMPARE(s.f.dialogs.shown.size(), size_t{1});
        const MessageBox leave{"Esta seguro que desea salir", Buttons::YesNo, Icon::None,
                               kProgramTitle};
        QCOMPARE(s.f.dialogs.shown[0], edited ? kSaveQuestion : leave);
        QCOMPARE(s.f.quits, ends ? 1 : 0);
        QCOMPARE(s.f.dialogs.saveRequests.size(),
                 size_t{!inSession && answer == int(Answer::Save)});
        const bool holdsEdit = QFileInfo::exists(QString::fromStdString(target)) &&
                               readSessionFile(target).drums.bank[1].celda[3][9] == 1;
        QCOMPARE(holdsEdit, saved);
    }

    // "Abrir sesion..." asks the same question first: Cancelar opens no file dialog.
    void openingAsksFirst_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("Cancelar") << int(Answer::Cancel) << false;
        QTest::newRow("No guardar") << int(Answer::Discard) << true;
    }
    void openingAsksFirst() {
        QFETCH(int, answer);
        QFETCH(bool, dialog);
        StartedFrame s;
        auto* sessions = s.frame.findChild<ui::SessionActions*>();
        QVERIFY(sessions);
        bool asked = false;
        sessions->chooseOpen = [&asked](const QString&) {
            asked = true;
            return QString();
        };
        s.app.percusion().Inst(1)[0].setValue(1);
        s.f.dialogs.shown.clear();
        s.f.dialogs.answers = {Answer(answer)};
        s.trigger("Abrir_sesion");
        QCOMPARE(s.f.dialogs.shown.size(), size_t{1});
        QCOMPARE(s.f.dialogs.shown[0], kSaveQuestion);
        QCOMPARE(asked, dialog);
    }

    // The recovery file is written only while something is changed and only when it
    // changed since the last write, and goes at a clean end.
    void theRecoveryFile() {
        Started s;
        const std::string file = s.path("datos/recuperacion.tamborel");
        s.changes.setRecoveryPath(file);
        QVERIFY(!s.changes.keepRecovery());
        QVERIFY(!QFile::exists(QString::fromStdString(file)));
        s.edit();
        QVERIFY(s.changes.keepRecovery());
        QCOMPARE(readSessionFile(file).drums.bank[1].celda[3][5], uint8_t{1});
        QVERIFY(!s.changes.keepRecovery());
        s.app.mesa().tempo.HScroll2.setValue(140);
        QVERIFY(s.changes.keepRecovery());
        QCOMPARE(readSessionFile(file).desk.tempo, 140);
        // Undone back to what start-up showed, nothing is left to keep.
        s.app.mesa().tempo.HScroll2.setValue(120);
        QVERIFY(s.app.percusion().edits.undo());
        QVERIFY(!s.changes.keepRecovery());
        QVERIFY(!QFile::exists(QString::fromStdString(file)));
        s.edit();
        QVERIFY(s.changes.keepRecovery());
        s.f.dialogs.answers = {Answer::Discard};
        s.app.mdi().Salir.click();
        QCOMPARE(s.f.quits, 1);
        QVERIFY(!QFile::exists(QString::fromStdString(file)));
    }

    // The whole cycle: a program with changes killed with SIGKILL, then started again: the
    // question with the file's date, and Si gives the work back, unsaved; No lets it go.
    void afterAKill_data() {
        QTest::addColumn<bool>("takeBack");
        QTest::newRow("Si") << true;
        QTest::newRow("No") << false;
    }
    void afterAKill() {
        QFETCH(bool, takeBack);
        QTemporaryDir folder;
        const QString file = folder.filePath("recuperacion.tamborel");
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QCoreApplication::applicationFilePath(), {"--hijo", folder.path()});
        QVERIFY(run.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(file) && readSessionFile(file.toStdString()).bass.tempo == 97, 20000);
        QCOMPARE(::kill(static_cast<pid_t>(run.processId()), SIGKILL), 0);
        QVERIFY(run.waitForFinished());
        QCOMPARE(run.exitStatus(), QProcess::CrashExit);
        const QString when =
            QFileInfo(file).lastModified().toString(QStringLiteral("dd/MM/yyyy HH:mm"));

        Started again;
        again.f.dialogs.shown.clear();
        again.f.dialogs.answers = {takeBack ? Answer::Yes : Answer::No};
        ui::Recovery recovery(*again.f.app, folder.path(), 20);
        QCOMPARE(recovery.offer(), takeBack);
        QCOMPARE(again.f.dialogs.shown.size(), size_t{1});
        QCOMPARE(QString::fromStdString(again.f.dialogs.shown[0].text),
                 "Se encontro trabajo sin guardar de " + when + ". ¿Recuperarlo?");
        QCOMPARE(again.f.dialogs.shown[0].buttons, Buttons::YesNo);
        QCOMPARE(again.app.comun.drums.bank[1].celda[3][5], uint8_t{takeBack});
        QCOMPARE(again.app.bajo1().tempo.HScroll2.value(), int16_t(takeBack ? 97 : 120));
        QCOMPARE(again.changes.changed(), takeBack);
        QCOMPARE(QFile::exists(file), takeBack);
        if (takeBack) QCOMPARE(again.changes.title(), "Trabajo recuperado* - " + kCaption);
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--hijo") return child(argc, argv);
    QApplication app(argc, argv);
    TestUnsaved test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_unsaved.moc"
