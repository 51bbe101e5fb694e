#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The program installed as a desktop has it: into a folder of its own with the build's
// install rules, then looked at as a file manager and a menu look at it.
class TestInstall : public QObject {
    Q_OBJECT
    QTemporaryDir root_;
    QString prefix_;

    QString installed(const QString& path) const { return prefix_ + "/" + path; }

  private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        prefix_ = root_.filePath("usr");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(TAMBOREL_CMAKE, {"--install", TAMBOREL_BUILD_DIR, "--prefix", prefix_});
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, p.readAll().constData());
    }

    // The menu entry hands the file it is given to the program and says which files it opens.
    void desktopEntry() {
        const QString path = installed("share/applications/tamborel.desktop");
        QVERIFY(QFile::exists(path));
        QSettings entry(path, QSettings::IniFormat);
        entry.beginGroup("Desktop Entry");
        QCOMPARE(entry.value("Exec").toString(), QString("tamborel %f"));
        QCOMPARE(entry.value("Icon").toString(), QString("tamborel"));
        QVERIFY(entry.value("MimeType").toString().contains("application/x-tamborel"));
        QVERIFY(QFile::exists(installed("share/icons/hicolor/256x256/apps/tamborel.png")));
    }

    // A ".tamborel" file is a session to the desktop's type database, named in Spanish too,
    // with an icon that is installed; other files are not.
    void sessionType_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("type");
        QTest::newRow("session") << "ritmo.tamborel"
                                 << "application/x-tamborel";
        QTest::newRow("upper case") << "RITMO.TAMBOREL"
                                    << "application/x-tamborel";
        QTest::newRow("midi file") << "ritmo.mid"
                                   << "audio/midi";
    }
    void sessionType() {
        QFETCH(QString, file);
        QFETCH(QString, type);
        QProcess p;
        p.start("update-mime-database", {installed("share/mime")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QFile::exists(installed("share/mime/application/x-tamborel.xml")));

        // The type database is read from the installed tree as from the desktop's own.
        qputenv("XDG_DATA_DIRS", (prefix_ + "/share:/usr/share").toLocal8Bit());
        QMimeDatabase db;
        const QMimeType t = db.mimeTypeForFile(file, QMimeDatabase::MatchExtension);
        QCOMPARE(t.name(), type);
        if (type != "application/x-tamborel") return;
        QVERIFY(t.inherits("application/json"));
        QCOMPARE(t.iconName(), QString("application-x-tamborel"));
        QVERIFY(QFile::exists(
            installed("share/icons/hicolor/256x256/mimetypes/application-x-tamborel.png")));
        QVERIFY(QFile::exists(
            installed("share/icons/hicolor/scalable/mimetypes/application-x-tamborel.svg")));
    }

    // The installed program finds its data beside it in share/ and exports with no window.
    void installedProgramExports() {
        QTemporaryDir out;
        QProcess p;
        p.start(installed("bin/tamborel"),
                {"--export-midi", out.filePath("o.mid"),
                 QDir::cleanPath(qEnvironmentVariable("TAMBOREL_TEST_DATA") +
                                 "/../../data/ejemplo.tamborel")});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QVERIFY(QFileInfo(out.filePath("o.mid")).size() > 0);
        QVERIFY(QFile::exists(installed("share/tamborel/patches.ini")));
        QVERIFY(QFile::exists(installed("share/tamborel/faq.txt")));
    }
};

QTEST_MAIN(TestInstall)
#include "test_install.moc"
