// Qt's own texts in Spanish: the buttons of the file dialogs and of the message boxes, the
// context menu of a text box, and every file dialog the program shows in its own words.
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/main_frame_widget.h"
#include "fixture.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/acerca.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/qt_services_widget.h"
#include "ui/windows/session_widget.h"
#include "ui/windows/sincronizacion.h"

namespace {
QStringList texts(const QList<QAbstractButton*>& buttons) {
    QStringList r;
    for (auto* b : buttons)
        r << b->text();
    r.sort();
    return r;
}

// What a file dialog shows of its own: its three labels, every other text of its widgets
// and actions (tooltips included), and the type column of the entries of its folder.
struct Shown {
    QStringList labels;
    QStringList texts;
    QMap<QString, QString> types;
};

// Runs `open`, which shows a file dialog and waits for it; reads the dialog once its folder
// is listed, then cancels it.
Shown shownBy(const std::function<void()>& open, int entries) {
    Shown r;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        auto* model = d->findChild<QFileSystemModel*>();
        const QModelIndex folder =
            model ? model->index(d->directory().absolutePath()) : QModelIndex();
        for (int i = 0; i < 100 && model; ++i) {
            r.types.clear();
            for (int row = 0; row < model->rowCount(folder); ++row) {
                const QString type = model->index(row, 2, folder).data().toString();
                if (!type.isEmpty()) r.types[model->index(row, 0, folder).data().toString()] = type;
            }
            if (r.types.size() >= entries) break;
            QTest::qWait(50);
        }
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            if (auto* l = d->findChild<QLabel*>(name)) r.labels << l->text();
        for (auto* w : d->findChildren<QWidget*>()) {
            if (auto* l = qobject_cast<QLabel*>(w)) r.texts << l->text();
            if (auto* b = qobject_cast<QAbstractButton*>(w)) r.texts << b->text();
            r.texts << w->toolTip() << w->accessibleName();
        }
        for (auto* a : d->findChildren<QAction*>())
            r.texts << a->text() << a->toolTip();
        if (model)
            for (int c = 0; c < model->columnCount(); ++c)
                r.texts << model->headerData(c, Qt::Horizontal).toString();
        d->reject();
    });
    open();
    return r;
}
}  // namespace

class TestTranslation : public QObject {
    Q_OBJECT
    tamborel::ui::QtSpanish translator_;

  private slots:
    // Qt Test runs this once before the other slots, and a QSKIP here skips them all, so a machine
    // without the translation reports a skip instead of wrong labels.
    void initTestCase() {
        const QString qm =
            QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath("qtbase_es.qm");
        if (!QFile::exists(qm))
            QSKIP(qPrintable("Qt's Spanish translation is not installed (" + qm +
                             "; Debian package qt6-translations-l10n)"));
        QVERIFY(tamborel::ui::installQtSpanish(translator_));
    }

    void fileDialogButtons_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("open a session")
            << int(QFileDialog::AcceptOpen) << QStringList{"&Abrir", "Cancelar"};
        QTest::newRow("save a session")
            << int(QFileDialog::AcceptSave) << QStringList{"&Guardar", "Cancelar"};
    }
    void fileDialogButtons() {
        QFETCH(int, mode);
        QFETCH(QStringList, buttons);
        // The dialog Qt draws itself, as on a desktop without a file dialog of its own.
        QFileDialog d(nullptr, "Abrir sesion", QDir::tempPath(), "Sesiones (*.tamborel)");
        // Set before the search below: a native dialog has no child button box to find. The accept
        // mode in turn has to be set before the labels are read, as it decides between "&Abrir"
        // and "&Guardar".
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setAcceptMode(QFileDialog::AcceptMode(mode));
        auto* box = d.findChild<QDialogButtonBox*>();
        QVERIFY(box);
        QCOMPARE(texts(box->buttons()), buttons);
    }

    // Every file dialog of the program: the same labels, in the program's words ("archivo",
    // "carpeta"), a mnemonic only where it leads somewhere, and the types of the entries
    // in Spanish.
    void fileDialogsInTheProgramsWords_data() {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Guardar sesion") << "save session";
        QTest::newRow("Abrir sesion") << "open session";
        QTest::newRow("Exportar audio") << "export";
    }
    void fileDialogsInTheProgramsWords() {
        QFETCH(QString, dialog);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        QFile session(dir.filePath("s.tamborel"));
        QVERIFY(session.open(QIODevice::WriteOnly) && session.write("{}\n") == 3);
        session.close();
        QFile wav(dir.filePath("a.wav"));
        QVERIFY(wav.open(QIODevice::WriteOnly) && wav.write("RIFF") == 4);
        wav.close();

        Fixture f;
        QMenu menu;
        QWidget parent;
        tamborel::ui::SessionActions actions(*f.app, &menu, &parent);
        tamborel::ui::QtDialogs dialogs(&parent);
        QMap<QString, QString> types{{"sub", "Carpeta"}};
        std::function<void()> open;
        if (dialog == "export") {
            types["a.wav"] = "audio WAV";
            open = [&] {
                dialogs.saveFile(
                    tamborel::SaveRequest{"Exportar audio",
                                          dir.path().toStdString(),
                                          "c.wav",
                                          {"Audio WAV (*.wav)", "Audio FLAC (*.flac)"}});
            };
        } else {
            types["s.tamborel"] = "documento de texto sencillo";
            open = [&] {
                if (dialog == "save session")
                    actions.chooseSave(dir.filePath("nueva.tamborel"));
                else
                    actions.chooseOpen(dir.path());
            };
        }
        const Shown shown = shownBy(open, static_cast<int>(types.size()));
        QCOMPARE(shown.labels,
                 (QStringList{"Buscar en:", "&Nombre del archivo:", "Tipo de archivo:"}));
        QCOMPARE(shown.types, types);
        for (const QString& t : shown.texts)
            for (const char* word : {"fichero", "directorio", "Folder", "File", "document"})
                QVERIFY2(!t.contains(word, Qt::CaseInsensitive), qPrintable(t));
    }

    // Qt's own messages and names in the file dialogs, as the program words them.
    void qtTextsInTheProgramsWords_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::newRow("replace a file") << "QFileDialog"
                                        << "%1 already exists.\nDo you want to replace it?"
                                        << "El archivo %1 ya existe.\n¿Desea reemplazarlo?";
        QTest::newRow("folder not found")
            << "QFileDialog"
            << "%1\nDirectory not found.\nPlease verify the correct directory name was given."
            << "%1\nCarpeta no encontrada.\nVerifique que el nombre de la carpeta es correcto.";
        QTest::newRow("folder deleted") << "QFileDialog"
                                        << "Could not delete directory."
                                        << "No fue posible borrar la carpeta.";
        QTest::newRow("parent folder") << "QFileDialog"
                                       << "Go to the parent directory"
                                       << "Ir a la carpeta superior";
        QTest::newRow("a folder's type") << "QAbstractFileIconProvider"
                                         << "Folder"
                                         << "Carpeta";
        QTest::newRow("a name refused")
            << "QFileSystemModel"
            << "<b>The name \"%1\" cannot be used.</b><p>Try using another name, with fewer "
               "characters or no punctuation marks."
            << "<b>El nombre «%1» no se puede usar.</b><p>Pruebe con otro nombre, con menos "
               "caracteres o sin signos de puntuación.";
        QTest::newRow("Qt's own words otherwise") << "QFileDialog"
                                                  << "Create New Folder"
                                                  << "Crear nueva carpeta";
    }
    void qtTextsInTheProgramsWords() {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, text);
        QCOMPARE(
            QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()),
            text);
    }

    // A label shows its "&" as such unless it leads to a box: no label of any window, nor
    // of the file dialogs, shows one; and one gesture is named with one word in every
    // window's tooltips.
    void labelsAndTooltips() {
        QTemporaryDir dir;
        Fixture f(dir.path().toStdString());
        tamborel::ui::MainFrame frame(*f.app);
        frame.show();
        f.app->mdi().Load();
        f.app->percusion().Show();
        f.app->bajo1().Show();
        f.app->bajo2().Show();
        f.app->mesa().Show();
        f.app->devices().Show();
        f.app->sincronizacion().Show();
        f.app->acerca().Show();
        QStringList tips;
        int labels = 0;
        for (auto* l : frame.findChildren<QLabel*>()) {
            ++labels;
            const QString t = QString(l->text()).remove("&&");
            QVERIFY2(!t.contains('&') || l->buddy() || l->textFormat() == Qt::RichText,
                     qPrintable(l->objectName() + ": " + l->text()));
        }
        QVERIFY(labels > 20);
        for (auto* w : frame.findChildren<QWidget*>())
            if (w->toolTip().contains("la fila")) tips << w->toolTip();
        QVERIFY(!tips.isEmpty());
        for (const QString& t : tips)
            QVERIFY2(!t.contains("limpiar la fila"), qPrintable(t));
    }

    void messageBoxButtons() {
        QMessageBox m;
        m.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes |
                             QMessageBox::No | QMessageBox::Save);
        QCOMPARE(texts(m.buttons()), (QStringList{"&No", "&Sí", "Aceptar", "Cancelar", "Guardar"}));
    }

    void textBoxContextMenu() {
        QLineEdit e;
        // The caller owns this menu. Declared after the line edit, it is destroyed before it.
        std::unique_ptr<QMenu> menu(e.createStandardContextMenu());
        QStringList entries;
        // Qt may append the shortcut after a tab, so "&Copiar\tCtrl+C" is cut to "&Copiar". The
        // entries are not sorted: their order is tested as well.
        for (auto* a : menu->actions())
            if (!a->isSeparator()) entries << a->text().section('\t', 0, 0);
        QCOMPARE(entries, (QStringList{"&Deshacer", "&Rehacer", "Cor&tar", "&Copiar", "&Pegar",
                                       "Borrar", "Seleccionar todo"}));
    }
};

QTEST_MAIN(TestTranslation)
#include "test_translation.moc"
