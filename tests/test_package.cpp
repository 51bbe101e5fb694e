#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// make deb: the Debian package built as the command builds it, then what it holds, what it
// depends on and what lintian says of it.
class TestPackage : public QObject {
    Q_OBJECT
    QTemporaryDir out_;
    QString said_;

    // The part of the script's report after a heading "== what".
    QString part(const QString& what) const {
        const qsizetype from = said_.indexOf("== " + what);
        if (from < 0) return {};
        const qsizetype to = said_.indexOf("\n== ", from + 1);
        return said_.mid(from, to < 0 ? -1 : to - from);
    }

  private slots:
    void initTestCase() {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("bash", {TAMBOREL_SOURCE_DIR "/scripts/deb.sh", TAMBOREL_BUILD_DIR, out_.path()});
        QVERIFY(p.waitForFinished(600000));
        said_ = QString::fromUtf8(p.readAll());
        QVERIFY2(p.exitCode() == 0, qPrintable(said_));
    }

    void oneFileNamedAsDebianNamesThem() {
        const QStringList debs = QDir(out_.path()).entryList({"*.deb"}, QDir::Files);
        QVERIFY(QRegularExpression("^tamborel_[0-9][0-9.]*_[a-z0-9]+\\.deb$")
                    .match(debs.value(0))
                    .hasMatch());
        QCOMPARE(debs.size(), 1);
    }

    // What the package holds: the program, its data, the desktop's entry, icons and type,
    // the manual page and the documents Debian asks for, all under /usr.
    void contents_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mode");
        for (const char* f : {"usr/bin/tamborel"})
            QTest::newRow(f) << f << "-rwxr-xr-x";
        for (const char* f :
             {"usr/share/tamborel/patches.ini", "usr/share/tamborel/faq.txt",
              "usr/share/tamborel/tamborel.png", "usr/share/applications/tamborel.desktop",
              "usr/share/icons/hicolor/256x256/apps/tamborel.png",
              "usr/share/icons/hicolor/scalable/apps/tamborel.svg",
              "usr/share/icons/hicolor/256x256/mimetypes/application-x-tamborel.png",
              "usr/share/mime/packages/tamborel.xml", "usr/share/man/man1/tamborel.1.gz",
              "usr/share/doc/tamborel/copyright", "usr/share/doc/tamborel/changelog.gz"})
            QTest::newRow(f) << f << "-rw-r--r--";
    }
    void contents() {
        QFETCH(QString, path);
        QFETCH(QString, mode);
        const QRegularExpression line("^" + QRegularExpression::escape(mode) +
                                          " root/root .* \\./" + QRegularExpression::escape(path) +
                                          "$",
                                      QRegularExpression::MultilineOption);
        QVERIFY2(line.match(part("contents")).hasMatch(), qPrintable(part("contents")));
    }

    void nothingOutsideUsr() {
        const QStringList lines = part("contents").split('\n', Qt::SkipEmptyParts).mid(1);
        QVERIFY(!lines.isEmpty());
        for (const QString& l : lines)
            QVERIFY2(l.contains(" ./usr/"), qPrintable(l));
    }

    // Each dependency by its Debian package's name: the libraries the program links and the
    // platform plugin and SoundFont it needs at run time.
    void dependencies_data() {
        QTest::addColumn<QString>("package");
        for (const char* p :
             {"libqt6widgets6", "libfluidsynth3", "librtmidi6", "libsndfile1", "libjack-jackd2-0",
              "qt6-qpa-plugins", "fluid-soundfont-gm | timgm6mb-soundfont"})
            QTest::newRow(p) << p;
    }
    void dependencies() {
        QFETCH(QString, package);
        const QRegularExpression depends("^ Depends: (.*)$", QRegularExpression::MultilineOption);
        const QString list = depends.match(said_).captured(1);
        QVERIFY2(list.contains(package), qPrintable(list));
    }

    // lintian finds no error and no warning (its notes for information may stay).
    void lintianClean() {
        const QString report = part("lintian");
        QVERIFY2(said_.contains("== lintian: no errors"), qPrintable(report));
        QVERIFY2(!QRegularExpression("^[EW]: ", QRegularExpression::MultilineOption)
                      .match(report)
                      .hasMatch(),
                 qPrintable(report));
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
