#include "widgets/kit/doublevalidator.h"
#include "widgets/kit/lengthvalidator.h"

#include <QLocale>
#include <QTextCodec>
#include <QTest>

Q_DECLARE_METATYPE(QValidator::State)

class TestValidators : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QTextCodec::setCodecForLocale(nullptr); }

    void doubleValidator_data()
    {
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QValidator::State>("state");
        QTest::newRow("empty") << 0.0 << 10.0 << 2 << "" << QValidator::Intermediate;
        QTest::newRow("lone minus, negative range") << -100.0 << -50.0 << 2 << "-" << QValidator::Intermediate;
        QTest::newRow("lone minus, positive range") << 0.0 << 10.0 << 2 << "-" << QValidator::Invalid;
        QTest::newRow("lone plus") << 0.0 << 10.0 << 2 << "+" << QValidator::Intermediate;
        QTest::newRow("-2 above negative range") << -100.0 << -50.0 << 2 << "-2" << QValidator::Intermediate;
        QTest::newRow("-75.5 inside") << -100.0 << -50.0 << 2 << "-75.5" << QValidator::Acceptable;
        QTest::newRow("-75.555 too many decimals") << -100.0 << -50.0 << 2 << "-75.555" << QValidator::Invalid;
        QTest::newRow("20 positive for negative range") << -100.0 << -50.0 << 2 << "20" << QValidator::Invalid;
        QTest::newRow("below negative range") << -100.0 << -50.0 << 2 << "-200" << QValidator::Invalid;
        QTest::newRow("5 below range") << 10.0 << 100.0 << 2 << "5" << QValidator::Intermediate;
        QTest::newRow("500 above range") << 10.0 << 100.0 << 2 << "500" << QValidator::Invalid;
        QTest::newRow("0 outside range") << 10.0 << 100.0 << 2 << "0" << QValidator::Invalid;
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

    void lengthValidatorGbk()
    {
        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        if (!gbk)
            QSKIP("no GBK codec");
        QTextCodec::setCodecForLocale(gbk);
        LengthValidator validator(1, 20);
        int pos = 0;
        QString empty;
        QString ten(10, QChar(0x4E2D));
        QString eleven(11, QChar(0x4E2D));
        QCOMPARE(validator.validate(empty, pos), QValidator::Intermediate);
        QCOMPARE(validator.validate(ten, pos), QValidator::Acceptable);
        QCOMPARE(validator.validate(eleven, pos), QValidator::Invalid);
    }

    void lengthValidatorUnlimited()
    {
        LengthValidator validator(0, uint(-1));
        QString text(5000, QLatin1Char('x'));
        int pos = 0;
        QCOMPARE(validator.validate(text, pos), QValidator::Acceptable);
    }
};

QTEST_GUILESS_MAIN(TestValidators)
#include "tst_validators.moc"
