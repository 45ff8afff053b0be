/*
 * Checks the chain that turns text items into CSV files and back: TextItemCodec converts items to
 * rows of strings, CSVCodec handles the file format, and TextFileStream joins the two with a file.
 * Items are labelled by TextHeader objects, which form a tree with "::" between sections and sit
 * in a registry shared by the whole process. Because of that shared state, cleanup() empties the
 * registry after each test. The tests go from the headers through the item codec to complete
 * files, including failures to open and write.
 */
#include "core/csvcodec.h"
#include "core/csvtextitem.h"
#include "core/textfilestream.h"
#include "core/textheader.h"
#include "core/textitemcodec.h"
#include "tests/support/guitest.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>

using Rows = QList<QStringList>;
// Needed so that Rows can be stored in a QVariant, which is how QTest keeps the values of a data
// column.
Q_DECLARE_METATYPE(Rows)

class TestTextFileStream : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { TextHeader::clearHeaders(); }

    // Header tree and registry.
    void headerTree()
    {
        // Asking for a deep path also creates and registers the headers above it, as the two
        // lookups that follow show.
        TextHeader *leaf = TextHeader::getHeader(QStringLiteral("a::b::c"));
        QVERIFY(leaf);
        TextHeader *a = TextHeader::findHeader(QStringLiteral("a"));
        TextHeader *ab = TextHeader::findHeader(QStringLiteral("a::b"));
        QVERIFY(a && ab);
        QCOMPARE(leaf->name(), QStringLiteral("c"));
        QCOMPARE(leaf->path(), QStringLiteral("a::b::c"));
        QCOMPARE(leaf->parentHeader(), ab);
        QCOMPARE(ab->parentHeader(), a);
        QCOMPARE(a->parentHeader(), nullptr);
        QCOMPARE(leaf->rootHeader(), a);
        QCOMPARE(a->rootHeader(), a);
        QCOMPARE(a->childHeaders(), QList<TextHeader *>{ab});

        QCOMPARE(TextHeader::getHeader(QStringLiteral("a::b::c")), leaf);
        // With true as second argument a path that is already registered gives null instead of the
        // existing header.
        QCOMPARE(TextHeader::getHeader(QStringLiteral("a::b::c"), true), nullptr);

        TextHeader *ax = TextHeader::createHeader(QStringLiteral("x"), a);
        QCOMPARE(ax->path(), QStringLiteral("a::x"));
        QCOMPARE(ax->parentHeader(), a);
        QCOMPARE(TextHeader::createHeader(QStringLiteral("top"), nullptr)->path(), QStringLiteral("top"));

        // Deleting a header takes everything below it along, and each one leaves the registry. A
        // stale entry would be a dangling pointer for the next lookup. The separate root "top" is
        // not affected.
        delete a;
        for (const char *path : {"a", "a::b", "a::b::c", "a::x"})
            QVERIFY2(!TextHeader::findHeader(QString::fromLatin1(path)), path);
        QVERIFY(TextHeader::findHeader(QStringLiteral("top")));

        // A header made by hand under a registered path leaves the
        // registered one in place when it goes.
        TextHeader *top = TextHeader::findHeader(QStringLiteral("top"));
        delete new TextHeader(QStringLiteral("top"));
        QCOMPARE(TextHeader::findHeader(QStringLiteral("top")), top);
    }
    void clearHeaders()
    {
        TextHeader::getHeader(QStringLiteral("p::q"));
        TextHeader::getHeader(QStringLiteral("r"));
        // A header made outside the registry with a registered child.
        QScopedPointer<TextHeader> loose(new TextHeader(QStringLiteral("p")));
        // The child is registered but belongs to a header that is not, so clearing has to reach it
        // through the registry and not only through the registered roots.
        TextHeader::createHeader(QStringLiteral("s"), loose.data())->setParent(loose.data());
        TextHeader::clearHeaders();
        for (const char *path : {"p", "p::q", "r", "p::s"})
            QVERIFY2(!TextHeader::findHeader(QString::fromLatin1(path)), path);
        // The loose header itself survives, and its deleted child must no longer be listed.
        QVERIFY(loose->childHeaders().isEmpty());
    }
    void colonRuns()
    {
        // The parent path ends before the last "::" of the path.
        TextHeader *leaf = TextHeader::getHeader(QStringLiteral("a:::b"));
        // In "a:::b" the last "::" begins at the second colon, so the parent is "a:" and the name
        // "b". A split from the left would give "a" and ":b".
        QCOMPARE(leaf->parentHeader()->path(), QStringLiteral("a:"));
        QCOMPARE(leaf->parentHeader()->parentHeader(), nullptr);
        QCOMPARE(leaf->name(), QStringLiteral("b"));
        // Nothing stands before the separator, so the parent is a header with an empty path, not a
        // missing parent.
        QCOMPARE(TextHeader::getHeader(QStringLiteral("::x"))->parentHeader()->path(), QString());
    }
    // Titles read from a file may be very deep: at most 1000 headers in a
    // chain, the deeper sections stay in the path of the last one.
    void deepTitle_data()
    {
        QTest::addColumn<int>("sections");
        QTest::addColumn<int>("sectionLength");
        // The first two rows lie on either side of the limit: 1000 sections pass silently, 1001
        // cause the warning.
        QTest::newRow("1000 sections") << 1000 << 1;
        QTest::newRow("1001 sections") << 1001 << 1;
        // 32768 letters and 32767 separators of two characters make 98302 characters. One nested
        // object per section would make a very deep tree to build and delete.
        QTest::newRow("96 KB of short sections") << 32768 << 1;
        QTest::newRow("long sections") << 2000 << 100;
    }
    void deepTitle()
    {
        QFETCH(int, sections);
        QFETCH(int, sectionLength);
        QStringList parts;
        for (int i = 0; i < sections; ++i)
            parts << QString(sectionLength, QLatin1Char('a' + i % 26));
        const QString title = parts.join(QStringLiteral("::"));

        QString log;
        TextHeader *leaf = nullptr;
        {
            TestSupport::LogCapture capture;
            leaf = TextHeader::getHeader(title);
            // The lines are fetched while the capture still exists; it ends with the block, before
            // the checks.
            log = capture.lines().join(QLatin1Char('\n'));
        }
        QCOMPARE(log.contains(QLatin1String("TextHeader::getHeader: more than 1000 sections")), sections > 1000);

        QVERIFY(leaf);
        QCOMPARE(leaf->path(), title);
        // However deep the title is, the full text has to find the same header again, so cutting
        // the chain may not change the path.
        QCOMPARE(TextHeader::findHeader(title), leaf);
        QCOMPARE(TextHeader::getHeader(title), leaf);
        int depth = 1;
        for (TextHeader *up = leaf->parentHeader(); up; up = up->parentHeader())
            ++depth;
        QCOMPARE(depth, qMin(sections, 1000));
        QCOMPARE(leaf->rootHeader()->path(), parts.first());
        if (sections > 1000) {
            // The first 999 sections get a header each, and the thousandth header holds all the
            // others. With 1001 sections that last one stands for two.
            const QString top = QStringList(parts.mid(0, 999)).join(QStringLiteral("::"));
            QCOMPARE(leaf->parentHeader()->path(), top);
            QCOMPARE(TextHeader::findHeader(top), leaf->parentHeader());
        }
        TextHeader::clearHeaders();
        QVERIFY(!TextHeader::findHeader(title));
        QVERIFY(!TextHeader::findHeader(parts.first()));
    }
    void itemHeaders()
    {
        TextHeader *parent = TextHeader::getHeader(QStringLiteral("plant"));
        CSVTextItem byPath(Rows{{"1"}}, QStringLiteral("plant::line"));
        QCOMPARE(byPath.header()->parentHeader(), parent);
        // A name with a parent leads to the same header as the full path, so items can share one
        // header.
        CSVTextItem byName(Rows{}, QStringLiteral("line"), parent);
        QCOMPARE(byName.header(), byPath.header());
        // The cast selects the overload that takes a header pointer and not the one that takes a
        // path.
        CSVTextItem none(Rows{}, static_cast<TextHeader *>(nullptr));
        QCOMPARE(none.header(), nullptr);
        none.setHeader(QStringLiteral("other"));
        QCOMPARE(none.header()->path(), QStringLiteral("other"));
        // The item does not own its header and notices when it goes away.
        TextHeader::clearHeaders();
        QCOMPARE(byPath.header(), nullptr);
    }

    // Item codec.
    void codingOneItem_data()
    {
        QTest::addColumn<QStringList>("columnTitles");
        QTest::addColumn<QStringList>("rowTitles");
        QTest::addColumn<Rows>("expected");
        const QStringList r0{"a", "b", "c"}, r1{"d", "e", "f"};
        QTest::newRow("one column title")
            << QStringList{"c0"} << QStringList()
            << Rows{{"t", "2"}, {"", "c0", "1", "2"}, QStringList{"0"} + r0, QStringList{"1"} + r1};
        QTest::newRow("too many titles are cut")
            << QStringList{"x", "y", "z", "w"} << QStringList{"first", "second", "third"}
            << Rows{{"t", "2"}, {"", "x", "y", "z"}, QStringList{"first"} + r0, QStringList{"second"} + r1};
        // Without any column title the title row is empty but still written, so the data keeps its
        // place as third row.
        QTest::newRow("no column titles")
            << QStringList() << QStringList{"only"}
            << Rows{{"t", "2"}, {}, QStringList{"only"} + r0, QStringList{"1"} + r1};
    }
    void codingOneItem()
    {
        QFETCH(QStringList, columnTitles);
        QFETCH(QStringList, rowTitles);
        QFETCH(Rows, expected);
        TextItemCodec codec;
        codec.setTitles(columnTitles, 0);
        codec.setTitles(rowTitles, 1);
        // The second argument selects columns (0) or rows (1); another value must be ignored and
        // leave the titles set before untouched.
        codec.setTitles(QStringList{"ignored"}, 2);
        const auto item = CSVTextItemPtr::create(Rows{{"a", "b", "c"}, {"d", "e", "f"}}, QStringLiteral("t"));
        QCOMPARE(codec.coding(item), expected);
    }
    void codingEdgeItems()
    {
        TextItemCodec codec;
        QTest::ignoreMessage(QtWarningMsg, "TextItemCodec::coding: The textItem is empty");
        QCOMPARE(codec.coding(CSVTextItemPtr()), Rows());
        // An item without rows gives no output at all, not even its title row.
        QCOMPARE(codec.coding(CSVTextItemPtr::create(Rows{}, QStringLiteral("t"))), Rows());
        // An item without a header writes an empty path.
        const auto loose = CSVTextItemPtr::create(Rows{{"v"}}, static_cast<TextHeader *>(nullptr));
        QCOMPARE(codec.coding(loose).first(), (QStringList{"", "1"}));
    }
    void codingList()
    {
        TextItemCodec codec;
        codec.setTitles(QStringList{"c"}, 0);
        const auto one = CSVTextItemPtr::create(Rows{{"1", "2"}, {"3", "4"}, {"5", "6"}}, QStringLiteral("one"));
        const auto two = CSVTextItemPtr::create(Rows{{"x"}}, QStringLiteral("two"));
        const Rows rows = codec.coding(QList<CSVTextItemPtr>{one, two});
        const Rows first = codec.coding(one);
        const Rows second = codec.coding(two);
        // In a list, each item is followed by a row with one empty field as separator.
        QCOMPARE(rows, first + Rows{{""}} + second + Rows{{""}});
        // The longer first item does not leave its row numbers behind.
        QCOMPARE(second.last().first(), QStringLiteral("0"));
    }

    void decodingCodedItem()
    {
        TextItemCodec codec;
        codec.setTitles(QStringList{"c0"}, 0);
        const Rows itemRows{{"a", "b", "c"}, {"d", "e", "f"}};
        const auto item = CSVTextItemPtr::create(itemRows, QStringLiteral("t"));
        const QList<CSVTextItemPtr> items = codec.decoding(codec.coding(QList<CSVTextItemPtr>{item}));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()->header(), TextHeader::findHeader(QStringLiteral("t")));
        // Decoding drops the first cell of each data row, since that is the row title. The
        // separator {""} is treated the same way and becomes {}, so a coded list returns one extra
        // empty row. Code that compares items after a round trip must allow for it.
        QCOMPARE(items.first()->rows(), itemRows + Rows{{}});
    }
    void decoding_data()
    {
        QTest::addColumn<Rows>("input");
        QTest::addColumn<bool>("hasItem");
        QTest::addColumn<Rows>("rows");
        // Rows starting with "//" and blank rows before the title are skipped; then the column
        // titles and the leading "0" are dropped, which leaves {"v"}.
        QTest::newRow("comments and blanks skipped")
            << Rows{{"// note"}, {"", ""}, {"t", "1"}, {"", "c"}, {"0", "v"}} << true << Rows{{"v"}};
        // The count in the title row is not enforced: "5" with nothing after it still gives an
        // item, with no rows. Once a column title row follows, at least one data row is required,
        // as the next case shows.
        QTest::newRow("title line only") << Rows{{"t", "5"}} << true << Rows();
        QTest::newRow("no rows after the column titles") << Rows{{"t", "1"}, {"", "c"}} << false << Rows();
        QTest::newRow("count missing") << Rows{{"t"}, {""}, {"0", "v"}} << false << Rows();
        // A row with no fields at all has no title cell to drop, and the whole item is rejected. A
        // row with one empty field is accepted, as the separator shows.
        QTest::newRow("row without fields") << Rows{{"t", "1"}, {""}, {"0", "v"}, {}} << false << Rows();
        QTest::newRow("nothing") << Rows() << false << Rows();
        QTest::newRow("blanks only") << Rows{{""}, {}} << false << Rows();
    }
    void decoding()
    {
        QFETCH(Rows, input);
        QFETCH(bool, hasItem);
        QFETCH(Rows, rows);
        TextItemCodec codec;
        const QList<CSVTextItemPtr> items = codec.decoding(input);
        QCOMPARE(items.size(), hasItem ? 1 : 0);
        if (hasItem) {
            QCOMPARE(items.first()->rows(), rows);
            QCOMPARE(items.first()->header()->path(), QStringLiteral("t"));
        }
    }

    // File stream.
    void writeAndRead()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("items.csv"));
        auto itemCodec = QSharedPointer<TextItemCodec>::create();
        itemCodec->setTitles(QStringList{"value", "unit"}, 0);
        TextFileStream stream(path, itemCodec, QSharedPointer<CSVCodec>::create());

        // Comma, quotes and line break are the characters that would break the CSV structure if a
        // field were not quoted and escaped.
        const Rows itemRows{{"1,5", "\"bar\""}, {"2", "line\nbreak"}};
        const auto item = CSVTextItemPtr::create(itemRows, QStringLiteral("plant::tank"));
        QVERIFY(stream.write({item}));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // All fields are quoted, even numbers and empty ones, and rows end with CR LF.
        QVERIFY(content.startsWith("\"plant::tank\",\"2\"\r\n\"\",\"value\",\"unit\"\r\n"));
        file.close();

        const QList<CSVTextItemPtr> items = stream.read();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()->header()->path(), QStringLiteral("plant::tank"));
        Rows expected = itemRows;
        // A line break inside a field is not returned as it was: "\n" comes back as "\r\n".
        expected[1][1] = QStringLiteral("line\r\nbreak");
        // The separator row after the item is read back as an empty row.
        expected << QStringList();
        QCOMPARE(items.first()->rows(), expected);

        // Writing again replaces the earlier content.
        QVERIFY(stream.write({CSVTextItemPtr::create(Rows{{"z"}}, QStringLiteral("x"))}));
        QCOMPARE(stream.read().first()->header()->path(), QStringLiteral("x"));
    }
    void openFailures()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The parent folders are missing and the stream does not create them, so reading and
        // writing both fail to open.
        const QString missing = dir.filePath(QStringLiteral("no/such/folder/items.csv"));
        TextFileStream stream(missing, QSharedPointer<TextItemCodec>::create(), QSharedPointer<CSVCodec>::create());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Fail to open the file:")));
        // read() has no separate error result: a file that cannot be opened looks like one without
        // items, apart from the warning.
        QVERIFY(stream.read().isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Fail to open the file:")));
        QVERIFY(!stream.write({CSVTextItemPtr::create(Rows{{"v"}}, QStringLiteral("t"))}));
    }
    void writeFailureIsReported()
    {
        // /dev/full opens for writing but every write fails (ENOSPC).
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full");
        TextFileStream stream(QStringLiteral("/dev/full"), QSharedPointer<TextItemCodec>::create(),
                              QSharedPointer<CSVCodec>::create());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^TextFileStream::save: cannot write")));
        // The open succeeds here, so the failure appears only once data is written out. write()
        // must still return false, or a full disk would pass as a saved file.
        QVERIFY(!stream.write({CSVTextItemPtr::create(Rows{{"v"}}, QStringLiteral("t"))}));
    }
    void sharedCodecs()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        auto fileCodec = QSharedPointer<CSVCodec>::create();
        // The weak pointer watches the codec without keeping it alive.
        QWeakPointer<CSVCodec> watch = fileCodec;
        {
            TextFileStream first(dir.filePath(QStringLiteral("1.csv")), QSharedPointer<TextItemCodec>::create(), fileCodec);
            TextFileStream second(dir.filePath(QStringLiteral("2.csv")), QSharedPointer<TextItemCodec>::create(), fileCodec);
            // From here on the two streams are the only owners, and the write that follows shows
            // that the codec still works.
            fileCodec.reset();
            QVERIFY(first.write({CSVTextItemPtr::create(Rows{{"v"}}, QStringLiteral("t"))}));
        }
        // Both streams are gone, so the shared codec must be gone too; a stream that kept or
        // leaked a reference would leave it alive.
        QVERIFY(watch.isNull());
    }
};

QTEST_GUILESS_MAIN(TestTextFileStream)
#include "tst_textfilestream.moc"
