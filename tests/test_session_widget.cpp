#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_frame_widget.h"
#include "fixture.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/session_widget.h"

using namespace tamborel;

namespace {

// The program's main frame after start-up, with its file dialogs answered by the test.
struct Frame : Fixture {
    ui::MainFrame frame{*app};
    ui::SessionActions* sessions = nullptr;
    QString answer;         // what the next file dialog returns
    QStringList startedAt;  // where each dialog started
    Frame() {
        app->mdi().Load();
        sessions = frame.findChild<ui::SessionActions*>("SessionActions");
        if (!sessions) return;
        auto choose = [this](const QString& from) {
            startedAt << from;
            return answer;
        };
        sessions->chooseOpen = choose;
        sessions->chooseSave = choose;
    }
    QMenu* archivos() { return frame.menuBar()->findChild<QMenu*>("Archivos"); }
};

}  // namespace

class TestSessionWidget : public QObject {
    Q_OBJECT
  private slots:
    // The session entries stand at the top, with their shortcuts; the rest of the menu is as it
    // was.
    void entriesOfArchivos() {
        Frame f;
        QMenu* menu = f.archivos();
        QVERIFY(menu);
        QVERIFY(f.sessions);
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(texts, (QStringList{"&Abrir sesion...", "&Guardar sesion...",
                                     "Sesiones &recientes", "Exportar &MIDI...", "-", "&Salir"}));
        QCOMPARE(f.sessions->abrir()->shortcut(), QKeySequence("Ctrl+O"));
        QCOMPARE(f.sessions->guardar()->shortcut(), QKeySequence("Ctrl+S"));
        QCOMPARE(f.sessions->abrir()->objectName(), QString("Abrir_sesion"));
        QCOMPARE(f.sessions->guardar()->objectName(), QString("Guardar_sesion"));
    }

    // Saving and opening from the menu; a dialog cancelled does nothing; each dialog starts
    // at the session last saved or opened.
    void saveAndOpenFromTheMenu() {
        QTemporaryDir dir;
        QString path = dir.filePath("ritmo.tamborel");
        Frame a;
        a.app->percusion().Command1_Click(4);
        a.app->percusion().Inst(3)[2].setValue(1);
        a.answer = "";
        a.sessions->guardar()->trigger();
        QVERIFY(!QFile::exists(path));
        a.answer = path;
        a.sessions->guardar()->trigger();
        QVERIFY(QFile::exists(path));
        QCOMPARE(a.sessions->lastPath(), path);

        Frame b;
        b.answer = path;
        b.sessions->abrir()->trigger();
        QCOMPARE(b.dialogs.shown.size(), size_t(0));
        QCOMPARE(b.app->percusion().Patron.text(), std::string("5"));
        QCOMPARE(b.app->percusion().Inst(3)[2].value(), int16_t(1));
        b.answer = "";
        b.sessions->guardar()->trigger();
        QCOMPARE(b.startedAt.last(), path);
    }

    // A file that is refused leaves the dialogs where they were.
    void aRefusedFileIsNotRemembered() {
        QTemporaryDir dir;
        QString path = dir.filePath("mala.tamborel");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{");
        file.close();
        Frame f;
        f.answer = path;
        f.sessions->abrir()->trigger();
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
        QCOMPARE(f.sessions->lastPath(), QString());
    }
};

QTEST_MAIN(TestSessionWidget)
#include "test_session_widget.moc"
