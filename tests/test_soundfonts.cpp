// The built-in synthesizer's SoundFont: the names of its presets in the program lists, the
// files refused, the choice under "Configurar > Sonido...", the session key "sonido" and
// the audio export that plays it.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/audio_export.h"
#include "fixture.h"
#include "io/session_codec.h"
#include "io/session_file.h"
#include "io/soundfont.h"
#include "platform/builtin_synth.h"
#include "platform/device_output.h"
#include "soundfont_sample.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/bass/bajo1_widget.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/lines/percussion/percusion_widget.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/session.h"
#include "ui/windows/soundfonts.h"

using namespace tamborel;

namespace {

// An application started as the program starts, with the lists that name the SoundFont's
// presets, and a folder for the files of the test.
struct Started {
    QTemporaryDir dir;
    Fixture f;
    Started() {
        f.app->services.soundFontLists = true;
        f.app->mdi().Load();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // A SoundFont of the kits and presets given, written into the folder.
    std::string font(const QString& name, const std::vector<sample::Preset>& presets,
                     bool silent = false) {
        const QString p = path(name);
        if (!sample::write(p, sample::soundFont(presets, silent))) return {};
        return p.toStdString();
    }
    ListControl& drums() { return f.app->percusion().Combo2; }
    ListControl& bass() { return f.app->bajo1().Combo2; }
    ListControl& chords() { return f.app->bajo2().Combo2; }
};

// The bass line's list as start-up fills it, from the patch list.
std::vector<std::string> patchList() {
    Fixture plain;
    plain.app->mdi().Load();
    return plain.app->bajo1().Combo2.items();
}

std::vector<std::string> numbers() {
    std::vector<std::string> n;
    for (int i = 0; i <= 127; ++i)
        n.push_back(std::to_string(i));
    return n;
}

}  // namespace

class TestSoundFonts : public QObject {
    Q_OBJECT

  private slots:
    // The entries of a program list from a SoundFont the test builds: a name where the bank
    // has a preset of that number, the bare number elsewhere; bank 128 for the kits.
    void programListsFromItsPresets_data() {
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("program");
        QTest::addColumn<QString>("entry");
        QTest::newRow("first kit") << 128 << 0 << "0 Standard";
        QTest::newRow("a later kit") << 128 << 25 << "25 TR-808";
        QTest::newRow("no kit of that number") << 128 << 1 << "1";
        QTest::newRow("last kit number") << 128 << 127 << "127";
        QTest::newRow("melodic") << 0 << 33 << "33 Bajo de dedo";
        QTest::newRow("a kit is no melodic preset") << 0 << 25 << "25";
        QTest::newRow("a bank with nothing") << 1 << 0 << "0";
    }
    void programListsFromItsPresets() {
        QFETCH(int, bank);
        QFETCH(int, program);
        QFETCH(QString, entry);
        Started s;
        std::string problem;
        auto presets = readSoundFontPresets(s.font("prueba.sf2", sample::kitsAndBass()), problem);
        QVERIFY2(presets, problem.c_str());
        const std::vector<std::string> list = programList(*presets, bank);
        QCOMPARE(list.size(), size_t{128});
        QCOMPARE(QString::fromStdString(list[static_cast<size_t>(program)]), entry);
    }

    // A name as the file holds it: padded with NULs or spaces, in Latin-1, the same number
    // named twice (the first one counts).
    void presetNamesAsTheFileHoldsThem() {
        Started s;
        const std::string latin1 = std::string("Guitarra ") + char(0xF1) + "u";
        std::string problem;
        auto presets = readSoundFontPresets(
            s.font("nombres.sf2", {{0, 0, "  Piano  "}, {0, 1, latin1}, {0, 0, "Otro piano"}}),
            problem);
        QVERIFY2(presets, problem.c_str());
        const auto list = programList(*presets, 0);
        QCOMPARE(QString::fromStdString(list[0]), QString("0 Piano"));
        QCOMPARE(QString::fromStdString(list[1]), QString::fromUtf8("1 Guitarra \u00f1u"));
    }

    // The General MIDI SoundFonts Debian ships name their kits on bank 128.
    void debiansSoundFontsNameTheirKits_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("program");
        QTest::addColumn<QString>("entry");
        QTest::newRow("FluidR3_GM standard")
            << "/usr/share/sounds/sf2/FluidR3_GM.sf2" << 0 << "0 Standard";
        QTest::newRow("FluidR3_GM 808")
            << "/usr/share/sounds/sf2/FluidR3_GM.sf2" << 25 << "25 TR-808";
        QTest::newRow("TimGM6mb standard")
            << "/usr/share/sounds/sf2/TimGM6mb.sf2" << 0 << "0 Standard";
    }
    void debiansSoundFontsNameTheirKits() {
        QFETCH(QString, path);
        QFETCH(int, program);
        QFETCH(QString, entry);
        if (!QFile::exists(path)) QSKIP("that SoundFont is not installed");
        std::string problem;
        auto presets = readSoundFontPresets(path.toStdString(), problem);
        QVERIFY2(presets, problem.c_str());
        QCOMPARE(QString::fromStdString(programList(*presets, kDrumKitBank)[program]), entry);
    }

    // What is no SoundFont is refused with a message naming the file; the SoundFont, the
    // output and the lists stay as they were.
    void refusesWhatIsNoSoundFont_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");
        const QByteArray good = sample::soundFont(sample::kitsAndBass());
        QByteArray wave = good;
        wave.replace(8, 4, "WAVE");
        QTest::newRow("a text") << QByteArray("[programas]\n0 Piano\n") << "no es un SoundFont";
        QTest::newRow("a WAV file") << wave << "no es un SoundFont";
        QTest::newRow("cut short") << good.left(good.size() - 200) << "incompleto";
        QTest::newRow("empty") << QByteArray() << "no es un SoundFont";
        QTest::newRow("no file") << QByteArray("-") << "no existe";
    }
    void refusesWhatIsNoSoundFont() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        Started s;
        const std::string good = s.font("buena.sf2", sample::kitsAndBass());
        QVERIFY(s.f.app->soundFonts().choose(good));
        s.f.output().soundFont = "";
        const auto drums = s.drums().items();
        const QString bad = s.path("mala.sf2");
        if (bytes != "-") QVERIFY(sample::write(bad, bytes));
        s.f.dialogs.shown.clear();

        QVERIFY(!s.f.app->soundFonts().choose(bad.toStdString()));
        QCOMPARE(s.f.dialogs.shown.size(), size_t{1});
        const QString text = QString::fromStdString(s.f.dialogs.shown[0].text);
        QVERIFY2(text.contains(bad) && text.contains(said) && text.contains("buena.sf2"),
                 qPrintable(text));
        QCOMPARE(s.f.app->soundFonts().chosen(), good);
        QCOMPARE(s.f.out->soundFont, std::string());
        QCOMPARE(s.drums().items(), drums);
    }

    // The lists name the presets of the SoundFont while the built-in synthesizer is the
    // device, and are those of start-up with any other device. A box showing an entry
    // picked shows the entry of the same number in the new list; a box with a text of its
    // own keeps it.
    void listsFollowTheSoundFontAndTheDevice() {
        Started s;
        s.bass().setText("33 Bajo");
        s.f.app->comun.bass.programHeard();
        QVERIFY(s.f.app->soundFonts().choose(s.font("prueba.sf2", sample::kitsAndBass())));
        // The new synthesizer hears each line's program again at its next step.
        QCOMPARE(s.f.app->comun.bass.program, int16_t{33});
        QCOMPARE(s.f.app->comun.drums.program, int16_t{0});
        QCOMPARE(s.drums().item(25), std::string("25 TR-808"));
        QCOMPARE(s.bass().item(33), std::string("33 Bajo de dedo"));
        QCOMPARE(s.chords().item(0), std::string("0 Piano de prueba"));
        QCOMPARE(s.bass().item(34), std::string("34"));
        // The boxes still read what start-up put in them: sessions of before stay as they were.
        QCOMPARE(s.drums().text(), std::string("0"));

        s.drums().setListIndex(25);
        s.bass().setText("mi programa 7");
        ListControl& devices = s.f.app->devices().Combo2;
        QCOMPARE(devices.listIndex(), 0);
        devices.setListIndex(1);  // the recording port
        QCOMPARE(s.drums().items(), numbers());
        QCOMPARE(s.bass().items(), patchList());
        QCOMPARE(s.drums().text(), std::string("25"));
        QCOMPARE(s.bass().text(), std::string("mi programa 7"));
        devices.setListIndex(0);
        QCOMPARE(s.drums().text(), std::string("25 TR-808"));
        // The output plays the SoundFont chosen; the default one is no choice.
        QCOMPARE(s.f.out->soundFont, s.path("prueba.sf2").toStdString());
        const std::string best = BuiltInSynth::bestSoundFont();
        if (best.empty()) return;
        QVERIFY(s.f.app->soundFonts().choose(best));
        QCOMPARE(s.f.app->soundFonts().chosen(), std::string());
        QCOMPARE(s.f.out->soundFont, std::string());
    }

    // The windows show the lists of the SoundFont taken, even where the one before had
    // as many entries and began and ended alike: a kit renamed in the middle is seen.
    void theWindowsShowTheNewNames_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("bank");
        QTest::newRow("percussion") << "Percusion" << 128;
        QTest::newRow("bass") << "Bajo1" << 0;
    }
    void theWindowsShowTheNewNames() {
        QFETCH(QString, window);
        QFETCH(int, bank);
        Started s;
        ui::PercusionWidget drums(s.f.app->percusion());
        ui::Bajo1Widget bass(s.f.app->bajo1());
        QWidget& w = window == "Percusion" ? static_cast<QWidget&>(drums) : bass;
        auto* box = w.findChild<QComboBox*>("Combo2");
        QVERIFY(box);
        QVERIFY(s.f.app->soundFonts().choose(
            s.font("una.sf2", {{bank, 0, "Primero"}, {bank, 25, "Viejo"}, {bank, 127, "Ultimo"}})));
        QCOMPARE(box->itemText(25), QString("25 Viejo"));
        QVERIFY(s.f.app->soundFonts().choose(s.font(
            "otra.sf2", {{bank, 0, "Primero"}, {bank, 25, "Nuevo"}, {bank, 127, "Ultimo"}})));
        QCOMPARE(box->count(), 128);
        QCOMPARE(box->itemText(25), QString("25 Nuevo"));
        QCOMPARE(box->itemText(26), QString("26"));
    }

    // A SoundFont that names nothing leaves the lists of start-up.
    void aSoundFontWithoutNamesLeavesTheListsOfStartUp() {
        Started s;
        QVERIFY(s.f.app->soundFonts().choose(s.font("sin.sf2", {{0, 0, ""}, {128, 0, ""}})));
        QCOMPARE(s.bass().items(), patchList());
        QCOMPARE(s.drums().items(), numbers());
    }

    // "Configurar > Sonido...": the SoundFonts installed by name, the default marked, and
    // any other file through the open dialog; cancelling either changes nothing.
    void theMenuEntry() {
        Started s;
        RecordingDialogs& d = s.f.dialogs;
        const std::string mine = s.font("propia.sf3", sample::kitsAndBass());
        d.picks = {-1};
        s.f.app->mdi().Sonido.click();
        QCOMPARE(d.offered.size(), size_t{1});
        const std::vector<std::string> offered = d.offered[0];
        QCOMPARE(offered.back(), std::string("Otro archivo..."));
        for (const InstalledSoundFont& i : installedSoundFonts()) {
            const bool listed = std::any_of(offered.begin(), offered.end(),
                                            [&](const auto& o) { return o.rfind(i.name, 0) == 0; });
            QVERIFY2(listed, i.name.c_str());
        }
        QCOMPARE(s.f.app->soundFonts().chosen(), std::string());

        d.picks = {static_cast<int>(offered.size()) - 1};  // another file, then cancelled
        s.f.app->mdi().Sonido.click();
        QCOMPARE(s.f.app->soundFonts().chosen(), std::string());
        d.picks = {static_cast<int>(offered.size()) - 1};
        d.openPaths = {mine};
        s.f.app->mdi().Sonido.click();
        QCOMPARE(s.f.app->soundFonts().chosen(), mine);
        // Chosen once, it is offered by its file's name and picked at first.
        d.picks = {-1};
        s.f.app->mdi().Sonido.click();
        QVERIFY(std::find(d.offered.back().begin(), d.offered.back().end(), "propia.sf3") !=
                d.offered.back().end());
    }

    // The key "sonido": written only for a SoundFont chosen, read back as it was, refused
    // like any other key when it is no text.
    void sessionKey_data() {
        QTest::addColumn<QString>("value");  // as JSON
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a path") << "\"/usr/share/sounds/sf2/TimGM6mb.sf2\""
                                << "";
        QTest::newRow("a number") << "7"
                                  << "el SoundFont debe ser un texto y es un numero, en sonido.";
        QTest::newRow("empty") << "\"\""
                               << "El SoundFont no puede ser un texto vacio, en sonido.";
    }
    void sessionKey() {
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        Started s;
        SessionData plain = captureSession(*s.f.app);
        QVERIFY(!encodeSession(plain).contains("\"sonido\""));
        QByteArray text = encodeSession(plain);
        text.insert(text.lastIndexOf('}'), ",\n    \"sonido\": " + value.toUtf8() + "\n");
        if (refusal.isEmpty()) {
            SessionData d = decodeSession(text);
            QCOMPARE(QString::fromStdString(d.soundFont),
                     QJsonDocument::fromJson("[" + value.toUtf8() + "]").array()[0].toString());
            QCOMPARE(decodeSession(encodeSession(d)), d);
            return;
        }
        try {
            decodeSession(text);
            QFAIL("refused nothing");
        } catch (const SessionError& e) {
            QCOMPARE(QString::fromStdString(e.message()).toLower(), refusal.toLower());
        }
    }

    // A session keeps the SoundFont chosen; one this machine lacks plays with the default,
    // said once, and the lists name the default's presets.
    void sessionsKeepTheSoundFont() {
        Started s;
        const std::string font = s.font("prueba.sf2", sample::kitsAndBass());
        QVERIFY(s.f.app->soundFonts().choose(font));
        const std::string saved = s.path("con.tamborel").toStdString();
        QVERIFY(saveSession(*s.f.app, saved));
        QCOMPARE(readSessionFile(saved).soundFont, font);

        Started other;
        other.f.dialogs.shown.clear();
        QVERIFY(openSession(*other.f.app, saved));
        QCOMPARE(other.f.app->soundFonts().chosen(), font);
        QCOMPARE(other.drums().item(25), std::string("25 TR-808"));
        QVERIFY(other.f.dialogs.shown.empty());

        QVERIFY(QFile::remove(QString::fromStdString(font)));
        Started third;
        third.f.dialogs.shown.clear();
        QVERIFY(openSession(*third.f.app, saved));
        QCOMPARE(third.f.app->soundFonts().chosen(), std::string());
        QCOMPARE(third.f.dialogs.shown.size(), size_t{1});
        QVERIFY(QString::fromStdString(third.f.dialogs.shown[0].text).contains("prueba.sf2"));
        // Saved again, it has the default: no key.
        const std::string again = third.path("sin.tamborel").toStdString();
        QVERIFY(saveSession(*third.f.app, again));
        QCOMPARE(readSessionFile(again).soundFont, std::string());
        std::string problem;
        const auto best = readSoundFontPresets(BuiltInSynth::bestSoundFont(), problem);
        QCOMPARE(third.drums().items(), best ? programList(*best, kDrumKitBank) : numbers());
    }

    // The built-in synthesizer takes another SoundFont from its next opening, also when it
    // was open: a note on the silent SoundFont is silent where the default one sounds.
    void theSynthesizerTakesAnotherSoundFont() {
        if (BuiltInSynth::bestSoundFont().empty()) QSKIP("no General MIDI SoundFont installed");
        Started s;
        DeviceOutputOptions o;
        o.offlineSynth = true;
        o.systemPorts = false;
        DeviceOutput out(o);
        auto noteAndPeak = [&out] {
            out.setDeviceId(-1);
            out.action(action::kOpen);
            out.setStatus(0x99);
            out.setData1(36);
            out.setData2(127);
            out.action(action::kSendNow);
            float peak = 0, l[256], r[256];
            for (int i = 0; i < 40; ++i) {
                out.renderBuiltIn(l, r, 256);
                for (int k = 0; k < 256; ++k)
                    peak = std::max({peak, std::fabs(l[k]), std::fabs(r[k])});
            }
            return peak;
        };
        QVERIFY(noteAndPeak() > 0.01f);
        out.setSoundFont(s.font("muda.sf2", {{128, 0, "Standard"}}, true));
        QCOMPARE(out.openState(), int16_t{0});
        QCOMPARE(noteAndPeak(), 0.0f);
    }

    // The command line's audio export of a session naming a SoundFont this machine lacks,
    // or a file that is no SoundFont, plays the default one and says so once.
    void theCommandLineSaysWhenTheSoundFontCannotPlay_data() {
        QTest::addColumn<QString>("font");  // "" for one that is nowhere
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << ""
                                 << "no se encontro";
        QTest::newRow("no SoundFont") << "Falsa.sf2"
                                      << "no es un SoundFont";
    }
    void theCommandLineSaysWhenTheSoundFontCannotPlay() {
        QFETCH(QString, font);
        QFETCH(QString, reason);
        if (BuiltInSynth::bestSoundFont().empty()) QSKIP("no General MIDI SoundFont installed");
        Started s;
        SessionData d = captureSession(*s.f.app);
        d.soundFont = "/no/esta/aqui/Perdida.sf2";
        if (!font.isEmpty()) {
            QVERIFY(sample::write(s.path(font), "esto no es un SoundFont\n"));
            d.soundFont = s.path(font).toStdString();
        }
        const QString name = QString::fromStdString(std::filesystem::path(d.soundFont).filename());
        for (auto& list : d.desk.song)
            list = {"1"};
        d.desk.from = "0";
        d.desk.to = "0";
        QVERIFY(writeSessionFile(s.path("s.tamborel").toStdString(), d).empty());
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + "/../tamborel",
                {"--export-audio", s.path("o.wav"), s.path("s.tamborel")});
        QVERIFY(p.waitForFinished(60000));
        const QString said = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(p.exitCode() == 0, qPrintable(said));
        QCOMPARE(said.count(name), 1);
        QVERIFY2(said.contains(reason) && said.contains("suena el predeterminado"),
                 qPrintable(said));
        QVERIFY(QFile::exists(s.path("o.wav")));
    }

    // A session naming a file that is there but is no SoundFont opens with the default one,
    // and says so once, as for one that is missing.
    void aSessionsSoundFontThatIsNoSoundFont() {
        Started s;
        const QString bad = s.path("Falsa.sf2");
        QVERIFY(sample::write(bad, "esto no es un SoundFont\n"));
        SessionData d = captureSession(*s.f.app);
        d.soundFont = bad.toStdString();
        const std::string saved = s.path("mala.tamborel").toStdString();
        QVERIFY(writeSessionFile(saved, d).empty());
        s.f.dialogs.shown.clear();
        QVERIFY(openSession(*s.f.app, saved));
        QCOMPARE(s.f.app->soundFonts().chosen(), std::string());
        QCOMPARE(s.f.dialogs.shown.size(), size_t{1});
        const QString told = QString::fromStdString(s.f.dialogs.shown[0].text);
        QVERIFY2(told.contains(bad) && told.contains("no es un SoundFont") &&
                     told.contains("suena el predeterminado"),
                 qPrintable(told));
    }

    // The audio export plays the SoundFont chosen: one whose only sample is silence gives
    // a silent file where the default one sounds.
    void theAudioExportPlaysTheSoundFontChosen() {
        if (BuiltInSynth::bestSoundFont().empty()) QSKIP("no General MIDI SoundFont installed");
        if (QStandardPaths::findExecutable("sox").isEmpty()) QSKIP("sox is not installed");
        Started s;
        for (int k = 0; k < 16; k += 4)
            s.f.app->percusion().Inst(1)[static_cast<size_t>(k)].setValue(1);
        auto peak = [&](const QString& name) {
            ExportJob job;
            job.source = ExportSource::Percussion;
            job.bars = 1;
            job.programDir = s.dir.path().toStdString();
            ExportResult r =
                exportAudio(captureSession(*s.f.app), job, s.path(name).toStdString(), nullptr);
            if (r.outcome != ExportOutcome::Written) return -1.0;
            QProcess sox;
            sox.start("sox", {s.path(name), "-n", "stat"});
            sox.waitForFinished();
            for (const QString& line : QString(sox.readAllStandardError()).split('\n'))
                if (line.startsWith("Maximum amplitude:"))
                    return line.section(':', 1).trimmed().toDouble();
            return -1.0;
        };
        QVERIFY(peak("predeterminado.wav") > 0.05);
        const std::string silent =
            s.font("muda.sf2", {{128, 0, "Standard"}, {0, 0, "Piano"}}, true);
        QVERIFY(s.f.app->soundFonts().choose(silent));
        QCOMPARE(peak("muda.wav"), 0.0);
    }
};

QTEST_MAIN(TestSoundFonts)
#include "test_soundfonts.moc"
