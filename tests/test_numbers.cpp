#include <QTest>
#include <clocale>

#include "model/errors.h"
#include "model/numbers.h"
#include "model/undo_history.h"

using namespace tamborel;

class TestNumbers : public QObject {
    Q_OBJECT
  private slots:
    // The pattern a window's caption names: only 1 to 16 as written plainly; anything else
    // (a pattern waiting, "3 > 5", or a caption not yet set) names none.
    void patternCaption_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("pattern");
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("9") << "9" << 9;
        QTest::newRow("10") << "10" << 10;
        QTest::newRow("16") << "16" << 16;
        QTest::newRow("17") << "17" << 0;
        QTest::newRow("20") << "20" << 0;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("leading zero") << "01" << 0;
        QTest::newRow("sign") << "+1" << 0;
        QTest::newRow("negative") << "-1" << 0;
        QTest::newRow("space before") << " 1" << 0;
        QTest::newRow("space after") << "1 " << 0;
        QTest::newRow("three digits") << "116" << 0;
        QTest::newRow("waiting") << "3 > 5" << 0;
        QTest::newRow("letter") << "1a" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void patternCaption() {
        QFETCH(QString, caption);
        QFETCH(int, pattern);
        QCOMPARE(patternNumber(caption.toStdString()), pattern);
    }

    // The text is 3000 / tempo and the length is five times that, rounded. Tempo 16 gives 187.5,
    // then 937.5, which goes up to the even 938; tempo 48 gives 62.5, then 312.5, which goes down
    // to the even 312.
    void tempoRule_data() {
        QTest::addColumn<int>("tempo");
        QTest::addColumn<QString>("text2");
        QTest::addColumn<int>("length");
        QTest::newRow("1") << 1 << "3000" << 15000;
        QTest::newRow("7") << 7 << "428.571428571429" << 2143;
        QTest::newRow("16") << 16 << "187.5" << 938;
        QTest::newRow("48") << 48 << "62.5" << 312;
        QTest::newRow("60") << 60 << "50" << 250;
        QTest::newRow("120") << 120 << "25" << 125;
        QTest::newRow("140") << 140 << "21.4285714285714" << 107;
        QTest::newRow("240") << 240 << "12.5" << 62;
        QTest::newRow("250") << 250 << "12" << 60;
    }
    void tempoRule() {
        QFETCH(int, tempo);
        QFETCH(QString, text2);
        QFETCH(int, length);
        std::string t2 = num::fifthOfStep(num::format(tempo));
        QCOMPARE(QString::fromStdString(t2), text2);
        QCOMPARE(num::stepLength(t2), length);
    }

    // For every tempo the step is a sixteenth note: 15000 / tempo, halves to even.
    void everyTempoIsASixteenth() {
        // The expected length is computed directly, while the tested one passes through decimal
        // text, so digits lost in the text must not change the rounding. Exact halves occur at
        // tempos 16, 48, 80 and 240.
        for (int tempo = 1; tempo <= 250; ++tempo) {
            int32_t len = num::stepLength(num::fifthOfStep(num::format(tempo)));
            QCOMPARE(len, static_cast<int32_t>(num::roundHalfEven(15000.0 / tempo)));
        }
    }

    void tempoTextIgnoresLocale() {
        const char* old = std::setlocale(LC_NUMERIC, nullptr);
        // Copied because a later setlocale call may overwrite the string that the pointer refers
        // to.
        std::string saved = old ? old : "C";
        // Both locales write decimals with a comma. The second is tried only if the first is not
        // installed; with neither, the slot passes without checking anything.
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") ||
            std::setlocale(LC_NUMERIC, "es_ES.UTF-8")) {
            QCOMPARE(num::fifthOfStep("16"), std::string("187.5"));
            QCOMPARE(num::value("187.5"), 187.5);
        }
        std::setlocale(LC_NUMERIC, saved.c_str());
    }

    void value_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("expected");
        QTest::newRow("whole") << "3" << true << 3.0;
        QTest::newRow("blanks") << "  12 " << true << 12.0;
        QTest::newRow("sign") << "-3" << true << -3.0;
        QTest::newRow("plus") << "+4" << true << 4.0;
        QTest::newRow("fraction") << "187.5" << true << 187.5;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("trailing point") << "5." << true << 5.0;
        QTest::newRow("exponent") << "1e3" << true << 1000.0;
        QTest::newRow("exponent sign") << "2.5E-1" << true << 0.25;
        // From here on the rows are refused, and their expected value is not used.
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blank") << "   " << false << 0.0;
        QTest::newRow("letter") << "x" << false << 0.0;
        QTest::newRow("trailing letter") << "12a" << false << 0.0;
        QTest::newRow("comma") << "1,5" << false << 0.0;
        QTest::newRow("two numbers") << "1 2" << false << 0.0;
        QTest::newRow("bare sign") << "-" << false << 0.0;
        QTest::newRow("bare point") << "." << false << 0.0;
        QTest::newRow("half exponent") << "1e" << false << 0.0;
    }
    void value() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, expected);
        if (valid) {
            QCOMPARE(num::value(text.toStdString()), expected);
        } else {
            QVERIFY_THROWS_EXCEPTION(ProgramError, num::value(text.toStdString()));
        }
    }

    // The range applies to the rounded value, not the raw one: -0.5 becomes 0 and fits a byte,
    // while 255.5 becomes 256 and does not.
    void wholeNumbers_data() {
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("int16");  // 99999 marks overflow
        QTest::addColumn<int>("byte");   // 999 marks overflow
        QTest::newRow("half down to even") << 2.5 << 2 << 2;
        QTest::newRow("half up to even") << 3.5 << 4 << 4;
        QTest::newRow("negative half") << -2.5 << -2 << 999;
        QTest::newRow("near") << 2.4999 << 2 << 2;
        QTest::newRow("byte top") << 255.0 << 255 << 255;
        QTest::newRow("byte over") << 255.5 << 256 << 999;
        QTest::newRow("byte half below") << -0.5 << 0 << 0;
        QTest::newRow("int16 top") << 32767.0 << 32767 << 999;
        QTest::newRow("int16 over") << 32767.5 << 99999 << 999;
        QTest::newRow("int16 bottom") << -32768.0 << -32768 << 999;
        QTest::newRow("int16 under") << -32769.0 << 99999 << 999;
    }
    void wholeNumbers() {
        QFETCH(double, v);
        QFETCH(int, int16);
        QFETCH(int, byte);
        // The markers lie outside the range of their type, so they cannot be mistaken for a real
        // result.
        if (int16 == 99999)
            QVERIFY_THROWS_EXCEPTION(ProgramError, num::toInt16(v));
        else
            QCOMPARE(int(num::toInt16(v)), int16);
        if (byte == 999)
            QVERIFY_THROWS_EXCEPTION(ProgramError, num::toByte(v));
        else
            QCOMPARE(int(num::toByte(v)), byte);
    }

    // Unlike value, which refuses "12a", leading takes the number at the start and ignores what
    // follows; with no number there it gives 0 instead of throwing.
    void leading_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("number") << "3" << 3.0;
        QTest::newRow("with name") << "33 Electric Bass" << 33.0;
        QTest::newRow("blanks first") << "  7x" << 7.0;
        QTest::newRow("letter") << "a" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("fraction") << "2.5 y" << 2.5;
        QTest::newRow("negative") << "-4" << -4.0;
    }
    void leading() {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(num::leading(text.toStdString()), expected);
    }

    void format_data() {
        QTest::addColumn<double>("v");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 25.0 << "25";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative") << -1.5 << "-1.5";
        // 3000 / 7 has no finite decimal form, so it is rounded to 15 significant digits, three
        // before the point and twelve after.
        QTest::newRow("fifteen digits") << 3000.0 / 7 << "428.571428571429";
        QTest::newRow("large") << 1e20 << "1E+20";
    }
    void format() {
        QFETCH(double, v);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(num::format(v)), text);
    }
};

// Runs the slots without a GUI, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestNumbers)
#include "test_numbers.moc"
