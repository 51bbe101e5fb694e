#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "ui/windows/file_chooser_widget.h"

using namespace tamborel::ui;

Q_DECLARE_METATYPE(tamborel::ui::FileChoice)

namespace {

FileChoice openSession(const QString& start) {
    FileChoice c;
    c.title = "Abrir sesion";
    c.start = start;
    c.filters = {"Sesiones de Tamborel (*.tamborel)", "Todos los archivos (*)"};
    return c;
}

FileChoice saveSession(const QString& start) {
    FileChoice c = openSession(start);
    c.mode = FileChoice::Mode::Save;
    c.title = "Guardar sesion";
    c.defaultSuffix = "tamborel";
    return c;
}

FileChoice exportAudio(const QString& start) {
    FileChoice c;
    c.mode = FileChoice::Mode::Save;
    c.objectName = "SaveDialog";
    c.title = "Exportar audio";
    c.start = start;
    c.filters = {"Audio WAV (*.wav)", "Audio FLAC (*.flac)", "Todos los archivos (*)"};
    c.suffixFromType = true;
    return c;
}

// What a musician meets in a file dialog, and what a name typed into it becomes.
struct Seen {
    QString title, objectName, folder, name;
    int acceptMode = -1, fileMode = -1;
    QStringList filters, suffixByType;
    QString chosen;
};

// Reads the modal file dialog once it shows (looked for at each turn of the event loop), goes
// through its types (the extension each gives a name typed without one), and answers it with
// `typed` (nothing: cancels it).
void answerTheDialog(Seen& seen, const QString& typed) {
    auto* look = new QTimer;
    QObject::connect(look, &QTimer::timeout, [look, &seen, typed] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        look->stop();
        look->deleteLater();
        seen.title = d->windowTitle();
        seen.objectName = d->objectName();
        seen.folder = d->directory().absolutePath();
        if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) seen.name = name->text();
        seen.acceptMode = d->acceptMode();
        seen.fileMode = d->fileMode();
        seen.filters = d->nameFilters();
        for (const QString& f : d->nameFilters()) {
            d->selectNameFilter(f);
            emit d->filterSelected(f);
            seen.suffixByType << d->defaultSuffix();
        }
        d->selectNameFilter(d->nameFilters().value(0));
        emit d->filterSelected(d->nameFilters().value(0));
        if (typed.isEmpty()) {
            d->reject();
            return;
        }
        d->selectFile(typed);
        QMetaObject::invokeMethod(d, "accept");
    });
    look->start(0);
}

// A stand-in for the dialog's own process: a shell script, given the program's argument
// and the request as $1 and $2.
FileChooser script(const QString& text) {
    FileChooser c;
    c.program = "/bin/sh";
    c.arguments = {"-c", text, "sh"};
    return c;
}

}  // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT
  private slots:
    // What the dialog's own process is told arrives whole: every field of the choice and
    // its place; a text that is no request is refused.
    void aRequestTravelsWhole_data() {
        QTest::addColumn<FileChoice>("choice");
        QTest::addColumn<qulonglong>("window");
        QTest::addColumn<QRect>("over");
        QTest::addColumn<QSize>("frame");
        QTest::newRow("open, no window") << openSession("/tmp") << 0ull << QRect() << QSize();
        QTest::newRow("save, a fixed extension")
            << saveSession("/home/músico/Música/ritmo ñ.tamborel") << 0x4000a1ull
            << QRect(4, 25, 1272, 995) << QSize(1, 22);
        QTest::newRow("save, the type's extension") << exportAudio("/tmp/x.wav") << 0xffffffffffull
                                                    << QRect(-1280, 0, 800, 600) << QSize(10, 40);
    }
    void aRequestTravelsWhole() {
        QFETCH(FileChoice, choice);
        QFETCH(qulonglong, window);
        QFETCH(QRect, over);
        QFETCH(QSize, frame);
        FileChoice read;
        DialogPlace place;
        QVERIFY(decodeChoice(encodeChoice(choice, {quintptr(window), over, frame}), read, place));
        QCOMPARE(int(read.mode), int(choice.mode));
        QCOMPARE(read.objectName, choice.objectName);
        QCOMPARE(read.title, choice.title);
        QCOMPARE(read.start, choice.start);
        QCOMPARE(read.filters, choice.filters);
        QCOMPARE(read.defaultSuffix, choice.defaultSuffix);
        QCOMPARE(read.suffixFromType, choice.suffixFromType);
        QCOMPARE(qulonglong(place.window), window);
        QCOMPARE(place.over, over);
        QCOMPARE(place.frame, frame);
    }

    void textsThatAreNoRequestOrAnswer_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("Abrir sesion");
        QTest::newRow("a list") << QByteArray("[\"open\"]");
        QTest::newRow("cut short") << QByteArray("{\"mode\":\"open\",\"chosen\":\"/a");
        QTest::newRow("no mode, no file") << QByteArray("{\"title\":\"Abrir\"}");
        QTest::newRow("another mode, a file not a text")
            << QByteArray("{\"mode\":\"delete\",\"chosen\":3}");
        QTest::newRow("a window that is no number")
            << QByteArray("{\"mode\":\"open\",\"above\":\"frame\",\"chosen\":null}");
    }
    void textsThatAreNoRequestOrAnswer() {
        QFETCH(QByteArray, text);
        FileChoice c;
        DialogPlace place;
        QVERIFY(!decodeChoice(text, c, place));
        QString chosen = "before";
        QVERIFY(!decodeAnswer(text, chosen));
        QCOMPARE(chosen, QString("before"));
    }

    void anAnswerTravelsWhole_data() {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("a file") << "/home/músico/Música/ritmo \"1\".tamborel";
        QTest::newRow("cancelled") << "";
    }
    void anAnswerTravelsWhole() {
        QFETCH(QString, chosen);
        QString read = "before";
        QVERIFY(decodeAnswer(encodeAnswer(chosen), read));
        QCOMPARE(read, chosen);
    }

    // The dialog its own process shows is the one this process would show: the same
    // title, name, start, types, mode and extensions, and the same file for the same
    // name typed, or none when cancelled.
    void theDialogOfItsOwnProcessIsTheSame_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("open a session") << "open"
                                        << "s.tamborel"
                                        << "s.tamborel";
        QTest::newRow("save a session under a new name") << "save"
                                                         << "nueva"
                                                         << "nueva.tamborel";
        QTest::newRow("export audio, the type's extension") << "export"
                                                            << "mezcla"
                                                            << "mezcla.wav";
        QTest::newRow("cancelled") << "save"
                                   << ""
                                   << "";
    }
    void theDialogOfItsOwnProcessIsTheSame() {
        QFETCH(QString, dialog);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        QFile session(dir.filePath("s.tamborel"));
        QVERIFY(session.open(QIODevice::WriteOnly) && session.write("{}\n") == 3);
        session.close();
        const FileChoice choice = dialog == "open"   ? openSession(dir.path())
                                  : dialog == "save" ? saveSession(dir.filePath("s.tamborel"))
                                                     : exportAudio(dir.path());

        Seen here;
        answerTheDialog(here, typed);
        here.chosen = chooseHere(nullptr, choice);

        Seen there;
        answerTheDialog(there, typed);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QCOMPARE(runFileChooser(encodeChoice(choice, {}), out, -1), 0);
        QVERIFY(decodeAnswer(out.data(), there.chosen));

        QCOMPARE(there.title, choice.title);
        QCOMPARE(there.acceptMode,
                 int(choice.mode == FileChoice::Mode::Save ? QFileDialog::AcceptSave
                                                           : QFileDialog::AcceptOpen));
        QCOMPARE(there.chosen, chosen.isEmpty() ? QString() : dir.filePath(chosen));
        QCOMPARE(there.title, here.title);
        QCOMPARE(there.objectName, here.objectName);
        QCOMPARE(there.folder, here.folder);
        QCOMPARE(there.name, here.name);
        QCOMPARE(there.acceptMode, here.acceptMode);
        QCOMPARE(there.fileMode, here.fileMode);
        QCOMPARE(there.filters, here.filters);
        QCOMPARE(there.suffixByType, here.suffixByType);
        QCOMPARE(there.chosen, here.chosen);
    }

    // The dialog's own process: what it answers, and when this process opens the dialog
    // itself instead (the other did not start, or ended without an answer).
    void whatTheDialogsProcessAnswers_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("a file") << "printf '{\"chosen\":\"/a/b.tamborel\"}\\n'" << true
                                << "/a/b.tamborel";
        QTest::newRow("cancelled") << "printf '{\"chosen\":\"\"}\\n'" << true << "";
        QTest::newRow("no display to show it on")
            << "echo 'could not connect to display' >&2; exit 1" << false << "";
        QTest::newRow("crashed") << "kill -SEGV $$" << false << "";
        QTest::newRow("answered nothing") << "exit 0" << false << "";
        QTest::newRow("answered nonsense") << "printf 'Abrir'" << false << "";
        QTest::newRow("an answer, then a failure")
            << "printf '{\"chosen\":\"/a\"}\\n'; exit 3" << false << "";
        QTest::newRow("not there") << "" << false << "";
    }
    void whatTheDialogsProcessAnswers() {
        QFETCH(QString, program);
        QFETCH(bool, answered);
        QFETCH(QString, chosen);
        FileChooser chooser = script(program);
        if (program.isEmpty()) chooser = {"/nonexistent/tamborel", {}};
        bool wasAnswered = !answered;
        QCOMPARE(chooser.chooseInProcess(nullptr, openSession("/tmp"), wasAnswered), chosen);
        QCOMPARE(wasAnswered, answered);
    }

    // It is started as this program's dialog, with the request whole.
    void theDialogsProcessIsToldTheChoice() {
        QTemporaryDir dir;
        const QString told = dir.filePath("told");
        bool answered = false;
        const FileChoice choice = exportAudio("/tmp/x");
        script(QString("[ \"$1\" = %1 ] && printf '%s' \"$2\" > '%2' && "
                       "printf '{\"chosen\":\"/x.wav\"}\\n'")
                   .arg(kChooserArgument, told))
            .chooseInProcess(nullptr, choice, answered);
        QVERIFY(answered);
        QFile f(told);
        QVERIFY(f.open(QIODevice::ReadOnly));
        FileChoice read;
        DialogPlace place;
        QVERIFY(decodeChoice(f.readAll(), read, place));
        QCOMPARE(read.title, choice.title);
        QCOMPARE(read.filters, choice.filters);
    }

    // Where that process gives no answer, the dialog opens in this process.
    void withoutItsProcessTheDialogOpensHere() {
        QTemporaryDir dir;
        Seen seen;
        answerTheDialog(seen, "nueva");
        const FileChooser broken = script("exit 1");
        QCOMPARE(broken.choose(nullptr, saveSession(dir.path())), dir.filePath("nueva.tamborel"));
        QCOMPARE(seen.title, QString("Guardar sesion"));
    }

    // While another process shows the dialog, the program's windows take none of the
    // musician's input, and their timers (the song) go on; afterwards the input is theirs.
    void theFrameWaitsForTheDialogsProcess() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("answer");
        QVERIFY(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
        QWidget frame;
        auto* edit = new QLineEdit(&frame);
        auto* layout = new QVBoxLayout(&frame);
        layout->addWidget(edit);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        edit->setFocus();
        int ticks = 0;
        QTimer clock;
        connect(&clock, &QTimer::timeout, [&ticks] { ++ticks; });
        clock.start(0);
        QString typedMeanwhile = "none";
        int ticksMeanwhile = 0;
        QTimer::singleShot(0, [&] {
            // The song's timer runs while the dialog is open.
            while (ticks < 3)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QTest::keyClicks(edit, "abc");
            typedMeanwhile = edit->text();
            ticksMeanwhile = ticks;
            // The dialog is answered.
            const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY);
            if (fd >= 0) {
                (void)!::write(fd, "x\n", 2);
                ::close(fd);
            }
        });
        bool answered = false;
        const QString chosen =
            script(QString("read x < '%1'; printf '{\"chosen\":\"/y\"}\\n'").arg(fifo))
                .chooseInProcess(&frame, openSession("/tmp"), answered);
        QVERIFY(answered);
        QCOMPARE(chosen, QString("/y"));
        QVERIFY(ticksMeanwhile >= 3);
        QCOMPARE(typedMeanwhile, QString());
        QTest::keyClicks(edit, "abc");
        QCOMPARE(edit->text(), QString("abc"));
    }

    // A window blocked takes no key, click or shortcut of the musician's; the block's end
    // gives them back.
    void aBlockedWindowTakesNoInput_data() {
        QTest::addColumn<QString>("input");
        QTest::newRow("a key") << "key";
        QTest::newRow("a click") << "click";
        QTest::newRow("a shortcut") << "shortcut";
        QTest::newRow("a close from the window manager") << "close";
    }
    void aBlockedWindowTakesNoInput() {
        QFETCH(QString, input);
        QWidget frame;
        auto* edit = new QLineEdit(&frame);
        auto* button = new QPushButton("Inicio", &frame);
        auto* layout = new QVBoxLayout(&frame);
        layout->addWidget(edit);
        layout->addWidget(button);
        auto* action = new QAction(&frame);
        action->setShortcut(QKeySequence("Ctrl+O"));
        frame.addAction(action);
        int clicks = 0, triggers = 0;
        connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
        connect(action, &QAction::triggered, [&triggers] { ++triggers; });
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QApplication::setActiveWindow(&frame);
        edit->setFocus();
        auto act = [&] {
            if (input == "key") QTest::keyClick(edit, Qt::Key_A);
            if (input == "click") QTest::mouseClick(button, Qt::LeftButton);
            if (input == "shortcut") QTest::keyClick(edit, Qt::Key_O, Qt::ControlModifier);
            if (input == "close") {
                QCloseEvent close;
                QSpontaneKeyEvent::setSpontaneous(&close);
                qApp->notify(frame.windowHandle(), &close);
            }
        };
        auto took = [&] {
            return edit->text().size() + clicks + triggers + (frame.isVisible() ? 0 : 1);
        };
        {
            const InputBlock block;
            act();
            QCOMPARE(took(), 0);
        }
        act();
        QCOMPARE(took(), 1);
    }

    // The program's own dialog process: a request it cannot read is refused, and the
    // dialog closes as cancelled when the program that asked goes away.
    void theProgramsDialogProcess_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("answered");
        QTest::newRow("the program that asked went away")
            << QString::fromUtf8(encodeChoice(openSession("/tmp"), {})) << 0 << true;
        QTest::newRow("no request") << "Abrir sesion" << 2 << false;
    }
    void theProgramsDialogProcess() {
        QFETCH(QString, request);
        QFETCH(int, exitCode);
        QFETCH(bool, answered);
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        p.setProcessEnvironment(env);
        p.start(TAMBOREL_PROGRAM, {kChooserArgument, request});
        QVERIFY(p.waitForStarted());
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        QString chosen = "before";
        QCOMPARE(decodeAnswer(p.readAllStandardOutput(), chosen), answered);
        if (answered) QCOMPARE(chosen, QString());
    }
};

QTEST_MAIN(TestFileDialogs)
#include "test_file_dialogs.moc"
