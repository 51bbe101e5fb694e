// Qt's own texts in Spanish: the buttons of the file dialogs and of the message boxes, and
// the context menu of a text box.
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "windows/qt_services_widget.h"

namespace {
// Returns the labels sorted, because the order in which a button box lists its buttons can differ
// with the platform's style. Expected lists must therefore be sorted too: "&" comes before the
// letters, so "&Sí" stands ahead of "Aceptar".
QStringList texts(const QList<QAbstractButton*>& buttons) {
    QStringList r;
    for (auto* b : buttons)
        r << b->text();
    r.sort();
    return r;
}
}  // namespace

// translator_ is a member because the application does not take ownership of an installed
// translator; it has to live as long as the tests that read its texts.
class TestTranslation : public QObject {
    Q_OBJECT
    QTranslator translator_;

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
