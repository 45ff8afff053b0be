/*
 * Checks that each control character in a text is replaced by U+FFFD, one for one, while tabs and
 * ordinary characters stay. Line breaks are replaced or kept depending on the mode. The table
 * drives replaced() and contains() together, so the two must agree on what counts as a control
 * character; a separate test covers raw bytes.
 */
#include "core/controlcharacters.h"

#include <QTest>

using ControlCharacters::LineBreaks;

class TestControlCharacters : public QObject
{
    Q_OBJECT
private slots:
    void replaced_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keepLineBreaks");
        QTest::addColumn<QString>("expected");
        const QString r(QChar::ReplacementCharacter);
        QTest::newRow("plain") << QStringLiteral("泵站 3 & <b>4</b>") << false << QStringLiteral("泵站 3 & <b>4</b>");
        QTest::newRow("empty") << QString() << false << QString();
        QTest::newRow("tab stays") << QStringLiteral("a\tb") << false << QStringLiteral("a\tb");
        // Just the escape character goes; the rest of the sequence stays as harmless visible text.
        QTest::newRow("escape sequence") << QStringLiteral("\x1b[31mred\x1b[0m") << false
                                         << (r + "[31mred" + r + "[0m");
        // The length is given because the text holds a zero character, at which it would otherwise
        // end.
        QTest::newRow("bell and nul") << QString::fromLatin1("a\ab\0c", 5) << false << (QStringLiteral("a") + r + "b" + r + "c");
        QTest::newRow("del") << QStringLiteral("a\x7f") << false << (QStringLiteral("a") + r);
        // C1: CSI (U+009B) starts a sequence on some terminals by itself.
        QTest::newRow("c1") << (QStringLiteral("a") + QChar(0x9b) + "31m" + QChar(0x85) + QChar(0x80)) << false
                            << (QStringLiteral("a") + r + "31m" + r + r);
        // The direct neighbours of the replaced range, which runs from 0x7f to 0x9f.
        QTest::newRow("just past c1") << (QStringLiteral("a") + QChar(0xa0) + QChar(0x7e)) << false
                                      << (QStringLiteral("a") + QChar(0xa0) + QChar(0x7e));
        QTest::newRow("line breaks, one line") << QStringLiteral("a\r\nb\nc\rd") << false
                                               << (QStringLiteral("a") + r + r + "b" + r + "c" + r + "d");
        // Kept breaks are "\n" and "\r\n". A carriage return without a line feed after it is
        // replaced, also at the very end.
        QTest::newRow("line breaks kept") << QStringLiteral("a\r\nb\nc\rd\r") << true
                                          << (QStringLiteral("a\r\nb\nc") + r + "d" + r);
        QTest::newRow("escape among kept lines") << QStringLiteral("a\n\x1b]0;x\a\n") << true
                                                 << (QStringLiteral("a\n") + r + "]0;x" + r + "\n");
        // The four bytes become a surrogate pair, two units in the QString, and neither half may
        // be taken for a control character.
        QTest::newRow("pair stays") << QString::fromUtf8("a\xF0\x9F\x98\x80\x1b") << false
                                    << (QString::fromUtf8("a\xF0\x9F\x98\x80") + r);
    }

    void replaced()
    {
        QFETCH(QString, text);
        QFETCH(bool, keepLineBreaks);
        QFETCH(QString, expected);
        const LineBreaks breaks = keepLineBreaks ? LineBreaks::Keep : LineBreaks::Replace;
        QCOMPARE(ControlCharacters::replaced(text, breaks), expected);
        QCOMPARE(ControlCharacters::contains(text, breaks), expected != text);
        // Replacing must leave nothing to replace, so the replacement character itself does not
        // count.
        QVERIFY(!ControlCharacters::contains(ControlCharacters::replaced(text, breaks), breaks));
    }

    // A reply line's bytes: every byte is one character, the C1 range too.
    void latin1Bytes()
    {
        static const char bytes[] = "302 \x1b[31m\x07\x9b\xe9";
        // Takes off the terminating zero, which would otherwise be one more character to replace.
        const QByteArray line(bytes, int(sizeof bytes) - 1);
        const QString r(QChar::ReplacementCharacter);
        QCOMPARE(ControlCharacters::replaced(line), QStringLiteral("302 ") + r + "[31m" + r + r + QChar(0xe9));
    }
};

QTEST_APPLESS_MAIN(TestControlCharacters)
#include "tst_controlcharacters.moc"
