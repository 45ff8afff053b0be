/*
 * Checks CSVCodec in both directions and then the two together. The writer has one form: each
 * field quoted, quotes doubled, each row closed by "\r\n". The reader takes much more, such as
 * bare fields, other line ends and stray quotes, so it has a table of its own. The round trip uses
 * rows that survive both ways unchanged.
 */
#include "core/csvcodec.h"

#include <QTest>

using Rows = QList<QStringList>;
Q_DECLARE_METATYPE(Rows)

class TestCsvCodec : public QObject
{
    Q_OBJECT
private slots:
    void coding_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("text");
        QTest::newRow("no rows") << Rows() << QString();
        // An empty field is written as a pair of quotes, which keeps it apart from a row without
        // fields, written as a bare line end.
        QTest::newRow("one empty field") << Rows{{QString()}} << QStringLiteral("\"\"\r\n");
        QTest::newRow("quote inside") << Rows{{"a", "x\"y"}} << QStringLiteral("\"a\",\"x\"\"y\"\r\n");
        QTest::newRow("comma, quote, line end")
            << Rows{{"1,\"2\"\r\n3"}} << QStringLiteral("\"1,\"\"2\"\"\r\n3\"\r\n");
        QTest::newRow("empty row between")
            << Rows{{"a", "b"}, {}, {"c"}} << QStringLiteral("\"a\",\"b\"\r\n\r\n\"c\"\r\n");
        // Each quote is doubled and two enclose the field: three quotes become eight, one becomes
        // four.
        QTest::newRow("only quotes, empty rows first")
            << Rows{{}, {}, {"\"\"\"", "\""}} << QStringLiteral("\r\n\r\n\"\"\"\"\"\"\"\",\"\"\"\"\r\n");
        QTest::newRow("chinese") << Rows{{QString::fromUtf8("温度"), "1.5"}}
                                 << QString::fromUtf8("\"温度\",\"1.5\"\r\n");
    }
    void coding()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, text);
        CSVCodec codec;
        QCOMPARE(codec.coding(rows), text);
    }

    void decoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Rows>("rows");
        QTest::newRow("plain") << QStringLiteral("a,b") << Rows{{"a", "b"}};
        QTest::newRow("plain with line end") << QStringLiteral("a,b\r\n") << Rows{{"a", "b"}};
        QTest::newRow("mixed line ends") << QStringLiteral("a\nb\rc") << Rows{{"a"}, {"b"}, {"c"}};
        // The first "\r" ends a row by itself and "\r\n" ends the next, so an empty row lies
        // between. The pair "\n\r" below likewise counts as two line ends.
        QTest::newRow("cr before crlf") << QStringLiteral("a\r\r\nb") << Rows{{"a"}, {""}, {"b"}};
        QTest::newRow("lf before cr") << QStringLiteral("a\n\rb") << Rows{{"a"}, {""}, {"b"}};
        // Empty text reads as one row with one empty field, although no rows are written as empty
        // text too. That case does not survive a round trip.
        QTest::newRow("empty text") << QString() << Rows{{QString()}};
        // Three separators make four fields, and the line end that closes the text adds no further
        // row.
        QTest::newRow("empty fields") << QStringLiteral(",a,,\r\n") << Rows{{"", "a", "", ""}};
        QTest::newRow("blank line") << QStringLiteral("a\r\n\r\nb") << Rows{{"a"}, {""}, {"b"}};
        QTest::newRow("doubled quote") << QStringLiteral("\"a\"\"b\"") << Rows{{"a\"b"}};
        // Inside a quoted field, a quote followed by an ordinary character is taken as part of the
        // text.
        QTest::newRow("single quote in quoted") << QStringLiteral("\"a\"b\"") << Rows{{"a\"b"}};
        QTest::newRow("quote in unquoted") << QStringLiteral("ab\"c") << Rows{{"ab\"c"}};
        // Line ends inside quotes are unified: a lone "\n" or "\r" is read as "\r\n".
        QTest::newRow("line end in quoted")
            << QStringLiteral("\"a\nb\",c\r\nd") << Rows{{"a\r\nb", "c"}, {"d"}};
        QTest::newRow("lone line ends in quoted")
            << QStringLiteral("\"a\rb\nc\r\nd\"") << Rows{{"a\r\nb\r\nc\r\nd"}};
        QTest::newRow("quote then lone cr") << QStringLiteral("\"a\"\rb") << Rows{{"a"}, {"b"}};
        QTest::newRow("quote then lone lf") << QStringLiteral("\"a\"\n\"b\"") << Rows{{"a"}, {"b"}};
        QTest::newRow("quote at the end") << QStringLiteral("x,\"a\"") << Rows{{"x", "a"}};
        QTest::newRow("separator at the end") << QStringLiteral("a,") << Rows{{"a", ""}};
        QTest::newRow("quoted, separator at the end") << QStringLiteral("\"a\",") << Rows{{"a", ""}};
        QTest::newRow("only a line end") << QStringLiteral("\r\n") << Rows{{""}};
        // The outer two of the six quotes enclose the field, and the four inside stand for two.
        QTest::newRow("doubled quotes only") << QStringLiteral("\"\"\"\"\"\"") << Rows{{"\"\""}};
        QTest::newRow("quoted separator") << QStringLiteral("\"a,b\",\"\"") << Rows{{"a,b", ""}};
        QTest::newRow("quoted and unquoted")
            << QStringLiteral("\"x\",y,\"z\"\r\n") << Rows{{"x", "y", "z"}};
        // A quoted field that is never closed takes in the rest of the text
        // and is dropped with its row; complete rows before it are kept.
        QTest::newRow("unterminated") << QStringLiteral("\"abc") << Rows();
        QTest::newRow("unterminated after a row")
            << QStringLiteral("x,y\r\n\"abc") << Rows{{"x", "y"}};
        QTest::newRow("unterminated takes later lines")
            << QStringLiteral("x\r\n1,\"abc\r\n2,3\r\n") << Rows{{"x"}};
        // The second quote is followed by "b", so it is text and does not close the field. No
        // other quote comes, so the rest is swallowed and the row dropped.
        QTest::newRow("lone quote keeps the field open")
            << QStringLiteral("\"a\"b,c\r\nd") << Rows();
    }
    void decoding()
    {
        QFETCH(QString, text);
        QFETCH(Rows, rows);
        CSVCodec codec;
        QCOMPARE(codec.decoding(text), rows);
    }

    // Leaves out what reading changes: rows without fields, which come back with one empty field,
    // and lone line ends inside a field.
    void roundTrip_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::newRow("simple") << Rows{{"a", "b"}, {"c", "d"}};
        QTest::newRow("awkward") << Rows{{"", "\"", "\"\""}, {",", "\r\n", "a\"b,c\r\nd"}, {" x "}};
        QTest::newRow("one empty field") << Rows{{QString()}};
        QTest::newRow("unicode") << Rows{{QString::fromUtf8("温度,℃"), QString::fromUtf8("\"压力\"")}};
        // The text grows many times while it is written: quotes only (each
        // doubled), line ends, long and empty fields.
        Rows many;
        // Fields run from 0 to 16 quotes and from 0 to 599 wide characters. The last column alone
        // adds up to 898500 characters over the 3000 rows.
        for (int r = 0; r < 3000; ++r) {
            many << QStringList{QString(r % 17, QLatin1Char('"')), QStringLiteral("%1,\r\n%2").arg(r).arg(r * 7),
                                QString(), QString(r % 600, QChar(0x6e29))};
        }
        QTest::newRow("many rows, growing text") << many;
    }
    void roundTrip()
    {
        QFETCH(Rows, rows);
        CSVCodec codec;
        QCOMPARE(codec.decoding(codec.coding(rows)), rows);
    }

    // Uses the codec through its base class, through which it is also deleted.
    void throughInterface()
    {
        QScopedPointer<InterfaceTextFileCodec> codec(new CSVCodec);
        const Rows rows{{"1", "2"}};
        QCOMPARE(codec->decoding(codec->coding(rows)), rows);
    }
};

QTEST_GUILESS_MAIN(TestCsvCodec)
#include "tst_csvcodec.moc"
