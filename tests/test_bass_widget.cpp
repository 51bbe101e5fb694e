#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include "fixture.h"
#include "ui/bind_widget.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/bass/bajo1_widget.h"

using namespace tamborel;

namespace {

// The bass window after start-up, shown on screen.
struct Shown {
    // Members are initialised in this order and destroyed in reverse. The program in f must exist
    // before b can refer to its bass line, and the window w, built on that same bass line, goes
    // away before the fixture does.
    Fixture f;
    Bajo1& b;
    ui::Bajo1Widget w;
    Shown() : b(f.app->bajo1()), w(prepare(f.app->bajo1())) {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    // Called from w's initialiser, so the bass line is already shown and set to pattern "1" when
    // the window is built from it.
    static Bajo1& prepare(Bajo1& b) {
        b.Show();
        b.Patron.setText("1");
        return b;
    }
    template <class T>
    T* find(const QString& name) {
        T* c = w.findChild<T*>(name);
        if (!c) qWarning("missing %s", qPrintable(name));
        return c;
    }
    // Maps a widget's rectangle into window coordinates, so widgets with different parents can be
    // compared. QRect's right() and bottom() are the last pixel inside: left 10 and width 5 give
    // right 14.
    QRect at(QWidget* c) { return QRect(c->mapTo(&w, QPoint(0, 0)), c->size()); }
    // Finds a button by its caption, for buttons the tests don't look up by object name. Returns
    // null when no caption matches exactly.
    QPushButton* button(const QString& caption) {
        for (auto* p : w.findChildren<QPushButton*>())
            if (p->text() == caption) return p;
        return nullptr;
    }
};

// Builds the object name of one element of a control array: col("VScroll1", 4) gives
// "VScroll1(4)". Indexes start at 0.
QString col(const char* base, int i) {
    return QString("%1(%2)").arg(base).arg(i);
}

}  // namespace

class TestBassWidget : public QObject {
    Q_OBJECT
  private slots:
    void stepColumnsAreBoundAndNamed() {
        Shown s;
        for (int i = 0; i < 16; ++i) {
            auto* bar = s.find<QScrollBar>(col("VScroll1", i));
            auto* lamp = s.find<QWidget>(col("Shape1", i));
            auto* name = s.find<QLineEdit>(col("Text1", i));
            auto* mute = s.find<QCheckBox>(col("Check1", i));
            auto* accent = s.find<QCheckBox>(col("Check2", i));
            auto* tie = s.find<QCheckBox>(col("Check3", i));
            QVERIFY(bar && lamp && name && mute && accent && tie);
            QCOMPARE(tie->accessibleName(), QString("Ligado, paso %1").arg(i));
            QCOMPARE(bar->orientation(), Qt::Vertical);
            QCOMPARE(bar->minimum(), 0);
            QCOMPARE(bar->maximum(), 23);
            QCOMPARE(bar->accessibleName(), QString("Tono, paso %1").arg(i));
            QCOMPARE(lamp->accessibleName(), QString("Luz, paso %1").arg(i));
            QCOMPARE(name->accessibleName(), QString("Nota, paso %1").arg(i));
            QCOMPARE(mute->accessibleName(), QString("Mudo, paso %1").arg(i));
            QCOMPARE(accent->accessibleName(), QString("Acento, paso %1").arg(i));
            QCOMPARE(name->text(), QString("C1"));
            QVERIFY(name->isReadOnly());
        }
        // Every named widget a person can reach has a name of its own.
        QSet<QString> names;
        for (auto* c : s.w.findChildren<QWidget*>()) {
            if (c->objectName().isEmpty() || !c->isVisible() || qobject_cast<QLabel*>(c)) continue;
            QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName()));
            QVERIFY2(!names.contains(c->accessibleName()), qPrintable(c->accessibleName()));
            names.insert(c->accessibleName());
        }
        QCOMPARE(s.find<QComboBox>("Combo3")->currentText(), QString("1"));
        QCOMPARE(s.find<QComboBox>("Combo1")->currentText(), QString("1"));
        QCOMPARE(s.find<QComboBox>("Combo2")->currentText(), QString("0"));
        QVERIFY(!s.find<QLineEdit>("Text2")->isVisible());
    }

    void layoutFollowsTheWindow() {
        Shown s;
        int left = s.at(s.find<QPushButton>("Command1(15)")).right();
        QVERIFY(left < s.at(s.find<QLabel>("Label4")).left());
        QVERIFY(s.at(s.find<QLabel>("Label4")).right() <
                s.at(s.find<QCheckBox>("Check1(0)")).left());
        int lastRight = -1;
        for (int i = 0; i < 16; ++i) {
            QRect lamp = s.at(s.find<QWidget>(col("Shape1", i)));
            QRect bar = s.at(s.find<QWidget>(col("VScroll1", i)));
            QRect name = s.at(s.find<QWidget>(col("Text1", i)));
            QRect mute = s.at(s.find<QWidget>(col("Check1", i)));
            QRect accent = s.at(s.find<QWidget>(col("Check2", i)));
            QRect tie = s.at(s.find<QWidget>(col("Check3", i)));
            // Top to bottom: lamp, bar, name, mute, accent, tie, each clear of the next.
            QVERIFY(accent.bottom() < tie.top());
            QVERIFY(lamp.bottom() < bar.top());
            QVERIFY(bar.bottom() < name.top());
            QVERIFY(name.bottom() < mute.top());
            QVERIFY(mute.bottom() < accent.top());
            // Left to right, columns apart.
            QVERIFY(name.left() > lastRight);
            lastRight = name.right();
            QVERIFY(bar.height() >= 100);
        }
        // The row labels stand level with their boxes.
        auto level = [&](const char* label, const char* box) {
            int a = s.at(s.find<QWidget>(label)).center().y();
            int b = s.at(s.find<QWidget>(box)).center().y();
            if (qAbs(a - b) > 1) qWarning("%s at %d, %s at %d", label, a, box, b);
            return qAbs(a - b) <= 1;
        };
        QVERIFY(level("Label4", "Check1(0)"));
        QVERIFY(level("Label5", "Check2(0)"));
        QVERIFY(level("Label8", "Check3(0)"));
        QCOMPARE(s.find<QLabel>("Label8")->text(), QString("Ligado"));
        // Generators at the right, settings below the steps.
        int stepsRight = s.at(s.find<QWidget>("Text1(15)")).right();
        int stepsBottom = s.at(s.find<QWidget>("Check3(0)")).bottom();
        for (const char* g : {"R", "<", ">", "CM", "Cm", "Iolian", "Natural m", "Harmonic m",
                              "Melodic m", "Funky1", "Funky2"}) {
            QPushButton* b = s.button(g);
            QVERIFY2(b, g);
            QVERIFY(s.at(b).left() > stepsRight);
            QVERIFY(s.at(b).right() <= s.w.width());
        }
        QVERIFY(s.at(s.button("R")).left() < s.at(s.button("Natural m")).left());
        for (const char* c : {"Combo1", "Combo2", "Combo3", "HScroll2", "Text3"})
            QVERIFY2(s.at(s.find<QWidget>(c)).top() > stepsBottom, c);
        // A wider window gives its room to the space after the steps: the pattern buttons keep
        // their size and the generators stay at the right edge.
        s.w.resize(s.w.sizeHint());
        QApplication::processEvents();
        int buttonWidth = s.find<QPushButton>("Command1(0)")->width();
        stepsRight = s.at(s.find<QWidget>("Text1(15)")).right();
        s.w.resize(s.w.width() + 600, s.w.height());
        QApplication::processEvents();
        QCOMPARE(s.find<QPushButton>("Command1(0)")->width(), buttonWidth);
        QVERIFY(s.w.width() - s.at(s.button("Funky2")).right() < 30);
        QCOMPARE(s.at(s.find<QWidget>("Text1(15)")).right(), stepsRight);
        // Text fits its boxes.
        auto* name = s.find<QLineEdit>("Text1(3)");
        QVERIFY(name->fontMetrics().horizontalAdvance("Eb#") < name->width());
    }

    void musicianActionsReachThePattern() {
        Shown s;
        auto* bar = s.find<QScrollBar>("VScroll1(4)");
        bar->setValue(15);
        QCOMPARE(s.b.VScroll1[4].value(), int16_t(15));
        QCOMPARE(s.find<QLineEdit>("Text1(4)")->text(), QString("Eb#"));
        QCOMPARE(int(s.f.comun().bass.bank[1].Nota[4]), 15);

        QTest::mouseClick(s.find<QCheckBox>("Check2(7)"), Qt::LeftButton);
        QCOMPARE(s.b.Check2[7].value(), int16_t(1));
        QTest::mouseClick(s.find<QCheckBox>("Check3(8)"), Qt::LeftButton);
        QCOMPARE(int(s.f.comun().bass.bank[1].Ligado[8]), 1);

        s.f.random.setValues({(4 + 0.5) / 6});  // "CM": every step from index 4, pitch 19
        QTest::mouseClick(s.button("CM"), Qt::LeftButton);
        QCOMPARE(s.f.random.reseeds, 1);
        QCOMPARE(bar->value(), 19);
        QCOMPARE(s.find<QLineEdit>("Text1(4)")->text(), QString("G"));
        QCOMPARE(s.find<QScrollBar>("VScroll1(0)")->value(), 0);

        // Settings chosen by a procedure show in their boxes.
        s.b.Combo1.setListIndex(3);
        s.b.Combo3.setListIndex(8);
        QCOMPARE(s.find<QComboBox>("Combo1")->currentText(), QString("3"));
        QCOMPARE(s.find<QComboBox>("Combo3")->currentText(), QString("9"));

        QTest::mouseClick(s.find<QPushButton>("Command1(1)"), Qt::LeftButton);
        QCOMPARE(s.find<QLabel>("Patron")->text(), QString("2"));
        QCOMPARE(bar->value(), 0);
    }

    void rowGesturesFromTheMouse() {
        Shown s;
        // Sets mutes and accents on the even steps, so each gesture has something to clear and any
        // effect on the other row would show.
        for (size_t i = 0; i < 16; i += 2) {
            s.b.Check1[i].setValue(1);
            s.b.Check2[i].setValue(1);
        }
        auto* acento = s.find<QLabel>("Label5");
        auto* mudo = s.find<QLabel>("Label4");
        QTest::mousePress(acento, Qt::LeftButton);
        QTest::mouseRelease(acento, Qt::LeftButton);
        // A left click must leave the accents alone; only the right click that follows clears
        // them.
        QCOMPARE(s.b.Check2[2].value(), int16_t(1));
        QTest::mousePress(acento, Qt::RightButton);
        QTest::mouseRelease(acento, Qt::RightButton);
        for (auto& box : s.b.Check2)
            QCOMPARE(box.value(), int16_t(0));
        QCOMPARE(s.find<QCheckBox>("Check2(0)")->isChecked(), false);
        QCOMPARE(s.b.Check1[2].value(), int16_t(1));

        // A move over "Mudo" with the right button held clears the mutes.
        QPointF inside(mudo->width() / 2.0, mudo->height() / 2.0);
        // A move changes no button, so the button argument is NoButton and the held right button
        // is passed in the set of pressed buttons after it.
        QMouseEvent move(QEvent::MouseMove, inside, mudo->mapToGlobal(inside), Qt::NoButton,
                         Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(mudo, &move);
        for (auto& box : s.b.Check1)
            QCOMPARE(box.value(), int16_t(0));

        // A double click on "Mudo" draws the mutes and leaves step 0 sounding.
        s.f.random.setValues({0.9});
        QTest::mouseDClick(mudo, Qt::LeftButton);
        // One reseed is expected for the whole gesture, although QTest sends an ordinary press and
        // release before the double click itself.
        QCOMPARE(s.f.random.reseeds, 1);
        QCOMPARE(s.b.Check1[0].value(), int16_t(0));
        for (size_t i = 1; i < 16; ++i)
            QCOMPARE(s.b.Check1[i].value(), int16_t(1));
    }

    void inicioAndFinFollowThePlayState() {
        Shown s;
        auto* inicio = s.find<QPushButton>("Inicio");
        auto* fin = s.find<QPushButton>("Fin");
        QCOMPARE(inicio->accessibleName(), QString("Inicio"));
        QVERIFY(!fin->isEnabled());
        QTest::mouseClick(inicio, Qt::LeftButton);
        QVERIFY(!inicio->isEnabled());
        QVERIFY(fin->isEnabled());
        // Time is advanced by hand through the fixture's output, so the step reached does not
        // depend on how fast the test runs.
        s.f.out->advance(125);
        QCOMPARE(s.f.comun().bass.step, int16_t(2));
        QTest::mouseClick(fin, Qt::LeftButton);
        QVERIFY(inicio->isEnabled());
        QVERIFY(!fin->isEnabled());
    }

    // The box "Cambiar al final del compas" from the mouse: the pattern label shows the
    // pattern waiting beside the one that plays, and the pattern alone once it plays.
    void thePatternLabelShowsThePatternWaiting() {
        Shown s;
        auto* box = s.find<QCheckBox>("CambiarFinal");
        auto* label = s.find<QLabel>("Patron");
        QVERIFY(box && label);
        QCOMPARE(box->text().replace('\n', ' '), QString("Cambiar al final del compas"));
        QCOMPARE(box->accessibleName(), QString("Cambiar al final del compas"));
        QVERIFY(box->isVisible());
        QVERIFY(s.w.rect().contains(s.at(box)));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(s.b.cambio.CambiarFinal.value(), int16_t(1));
        QTest::mouseClick(s.find<QPushButton>("Inicio"), Qt::LeftButton);
        QTest::mouseClick(s.find<QPushButton>("Command1(4)"), Qt::LeftButton);
        QCOMPARE(label->text(), QString("1 > 5"));
        s.f.out->advance(125 * 15);  // steps 1 to 15
        QCOMPARE(label->text(), QString("1 > 5"));
        s.f.out->advance(125);
        QCOMPARE(label->text(), QString("5"));
        QTest::mouseClick(s.find<QPushButton>("Fin"), Qt::LeftButton);
    }

    // While "Grabar desde MIDI" is set the arrows choose the step notes go to; unset, they
    // are the controls' own.
    void arrowsChooseTheStepWhileRecording() {
        Shown s;
        auto* box = s.find<QCheckBox>("GrabarMidi");
        auto* paso = s.find<QLabel>("PasoMidi");
        QVERIFY(box && paso);
        QCOMPARE(paso->text(), QString("Paso 1"));
        auto* bar = s.find<QScrollBar>("HScroll2");
        QVERIFY(bar);
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_Right);
        QCOMPARE(s.b.midi.selected(), 0);
        const int16_t moved = s.b.tempo.HScroll2.value();
        QVERIFY(moved != 120);
        box->click();
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_Right);
        QTest::keyClick(bar, Qt::Key_Right);
        QTest::keyClick(bar, Qt::Key_Left);
        QCOMPARE(s.b.midi.selected(), 1);
        QCOMPARE(paso->text(), QString("Paso 2"));
        QCOMPARE(s.b.tempo.HScroll2.value(), moved);
    }
};

QTEST_MAIN(TestBassWidget)
#include "test_bass_widget.moc"
