/*
 * Table-driven checks of two input validators, one for decimal numbers within a range and one for
 * text measured in encoded bytes. Each data function fills a table, and Qt Test runs the function
 * of the same name without the suffix once per row, building a fresh validator each time. The
 * default locale and the locale codec belong to the whole process, so tests that change them put
 * the old value back afterwards.
 */
#include "widgets/kit/doublevalidator.h"
#include "widgets/kit/lengthvalidator.h"

#include <QLocale>
#include <QTextCodec>
#include <QTest>

// Lets the enum serve as the type of a test data column; addColumn and QFETCH need a type known to
// the meta-type system.
Q_DECLARE_METATYPE(QValidator::State)

class TestValidators : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each data row too, also when the row failed; null brings back the
    // default codec.
    void cleanup() { QTextCodec::setCodecForLocale(nullptr); }

    void doubleValidator_data()
    {
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QValidator::State>("state");
        QTest::newRow("empty") << 0.0 << 10.0 << 2 << "" << QValidator::Intermediate;
        // A lone minus is a possible start only if the range holds negative numbers, so the next
        // row, with a range from 0 to 10, rejects the same text.
        QTest::newRow("lone minus, negative range") << -100.0 << -50.0 << 2 << "-" << QValidator::Intermediate;
        QTest::newRow("lone minus, positive range") << 0.0 << 10.0 << 2 << "-" << QValidator::Invalid;
        QTest::newRow("lone plus") << 0.0 << 10.0 << 2 << "+" << QValidator::Intermediate;
        // -2 is above the top of -50 but counts as unfinished, whereas -200 in a later row is
        // already past the bottom of -100 and is rejected.
        QTest::newRow("-2 above negative range") << -100.0 << -50.0 << 2 << "-2" << QValidator::Intermediate;
        QTest::newRow("-75.5 inside") << -100.0 << -50.0 << 2 << "-75.5" << QValidator::Acceptable;
        QTest::newRow("-75.555 too many decimals") << -100.0 << -50.0 << 2 << "-75.555" << QValidator::Invalid;
        QTest::newRow("20 positive for negative range") << -100.0 << -50.0 << 2 << "20" << QValidator::Invalid;
        QTest::newRow("below negative range") << -100.0 << -50.0 << 2 << "-200" << QValidator::Invalid;
        // Both 5 and 0 lie under the bottom of 10, yet they differ: 5 may still become 50, while 0
        // is refused at once.
        QTest::newRow("5 below range") << 10.0 << 100.0 << 2 << "5" << QValidator::Intermediate;
        QTest::newRow("500 above range") << 10.0 << 100.0 << 2 << "500" << QValidator::Invalid;
        QTest::newRow("0 outside range") << 10.0 << 100.0 << 2 << "0" << QValidator::Invalid;
        // The same text flips with the number of decimals: a dot is refused when none are allowed
        // and accepted when two are.
        QTest::newRow("trailing dot, no decimals") << 0.0 << 100.0 << 0 << "12." << QValidator::Invalid;
        QTest::newRow("trailing dot with decimals") << 0.0 << 100.0 << 2 << "12." << QValidator::Acceptable;
        QTest::newRow("not a number") << 0.0 << 100.0 << 2 << "1a" << QValidator::Invalid;
        QTest::newRow("leading dot") << 0.0 << 100.0 << 2 << ".5" << QValidator::Acceptable;
        QTest::newRow("bounds inclusive") << 0.0 << 100.0 << 2 << "100" << QValidator::Acceptable;
    }

    void doubleValidator()
    {
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(int, decimals);
        QFETCH(QString, input);
        QFETCH(QValidator::State, state);
        DoubleValidator validator(bottom, top, decimals);
        int pos = input.size();
        QCOMPARE(validator.validate(input, pos), state);
    }

    void doubleValidatorIgnoresLocale()
    {
        const QLocale old;
        // German writes the decimal sign as a comma. Both the default locale and the validator's
        // own are switched, so neither may influence the parsing.
        QLocale::setDefault(QLocale(QLocale::German));
        DoubleValidator validator(0, 100, 2);
        validator.setLocale(QLocale(QLocale::German));
        QString dot = QStringLiteral("1.5");
        QString comma = QStringLiteral("1,5");
        int pos = 0;
        QCOMPARE(validator.validate(dot, pos), QValidator::Acceptable);
        QCOMPARE(validator.validate(comma, pos), QValidator::Invalid);
        QLocale::setDefault(old);
    }

    // Bytes as the panels count them (GBK: two for a Chinese character),
    // whatever the process's locale encoding is.
    void lengthValidatorCountsGbk_data()
    {
        QTest::addColumn<QByteArray>("localeCodec");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("minimum");
        QTest::addColumn<uint>("maximum");
        QTest::addColumn<int>("state");
        // One UTF-16 unit that takes two bytes in GBK but three in UTF-8, so a count by characters
        // or by a UTF-8 locale gives a different result.
        const QString zhong(QChar(0x4E2D));
        for (const QByteArray codec : {QByteArray("UTF-8"), QByteArray("GBK"), QByteArray("ISO-8859-1")}) {
            const auto row = [&codec](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", codec.constData(), name);
            };
            row("empty") << codec << QString() << 1u << 20u << int(QValidator::Intermediate);
            row("10 Chinese in 20") << codec << zhong.repeated(10) << 1u << 20u << int(QValidator::Acceptable);
            // 11 characters make 22 bytes, over the limit of 20, although the text has only 11
            // QChars.
            row("11 Chinese in 20") << codec << zhong.repeated(11) << 1u << 20u << int(QValidator::Invalid);
            row("7 Chinese in 14") << codec << zhong.repeated(7) << 1u << 14u << int(QValidator::Acceptable);
            row("one Chinese is two") << codec << zhong << 2u << 2u << int(QValidator::Acceptable);
            // Two letters and two Chinese characters give 2 + 4 = 6 bytes; equal limits pin the
            // exact count.
            row("mixed") << codec << QStringLiteral("ab中文") << 6u << 6u << int(QValidator::Acceptable);
            row("ascii over") << codec << QStringLiteral("abcdefg") << 0u << 6u << int(QValidator::Invalid);
        }
    }
    void lengthValidatorCountsGbk()
    {
        QFETCH(QByteArray, localeCodec);
        QFETCH(QString, text);
        QFETCH(uint, minimum);
        QFETCH(uint, maximum);
        QFETCH(int, state);
        QTextCodec *codec = QTextCodec::codecForName(localeCodec);
        QVERIFY(codec);
        QTextCodec *old = QTextCodec::codecForLocale();
        QTextCodec::setCodecForLocale(codec);
        LengthValidator validator(minimum, maximum);
        int pos = 0;
        const QValidator::State result = validator.validate(text, pos);
        // Restored before the comparison, because a failing QCOMPARE returns from the function at
        // once.
        QTextCodec::setCodecForLocale(old);
        QCOMPARE(int(result), state);
    }

    void lengthValidatorUnlimited()
    {
        // The cast wraps to the largest uint; handled as a signed number it would be -1 and reject
        // every text.
        LengthValidator validator(0, uint(-1));
        QString text(5000, QLatin1Char('x'));
        int pos = 0;
        QCOMPARE(validator.validate(text, pos), QValidator::Acceptable);
    }
};

QTEST_GUILESS_MAIN(TestValidators)
#include "tst_validators.moc"
