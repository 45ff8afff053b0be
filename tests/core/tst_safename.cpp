/*
 * Checks that safePathComponent() turns arbitrary text into a single path component that cannot
 * lead out of its parent folder. One test compares exact results row by row; the other joins the
 * result to a real folder and looks where the path ends up.
 */
#include "core/safename.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSafeName : public QObject
{
    Q_OBJECT
private slots:
    void component_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "13800138000" << "13800138000";
        QTest::newRow("mail") << "a.b@c.com" << "a.b@c.com";
        QTest::newRow("empty") << "" << "";
        // Dots are replaced only when they are the whole name. In "../../etc/passwd" the slashes
        // alone become "_", which already makes it one harmless component.
        QTest::newRow("dot") << "." << "_";
        QTest::newRow("dotdot") << ".." << "__";
        QTest::newRow("traversal") << "../../etc/passwd" << ".._.._etc_passwd";
        QTest::newRow("backslash") << "..\\x" << ".._x";
        QTest::newRow("control") << QString("a\nb\x01") << "a_b_";
        QTest::newRow("chinese") << QString::fromUtf8("用户") << QString::fromUtf8("用户");
        // A lone surrogate is dropped when the name is encoded: ".." would remain.
        QTest::newRow("dotdot lone high") << (QStringLiteral("..") + QChar(0xD800)) << ".._";
        QTest::newRow("lone low first") << (QChar(0xDC00) + QStringLiteral("..")) << "_..";
        // A low surrogate before a high one is no pair, so each is replaced on its own and two
        // underscores appear.
        QTest::newRow("swapped pair") << (QStringLiteral(".") + QChar(0xDC00) + QChar(0xD800) + QStringLiteral("."))
                                      << ".__.";
        // These four bytes are one character, stored in QString as a valid surrogate pair, and it
        // must pass unchanged.
        QTest::newRow("paired") << QString::fromUtf8("a\xF0\x9F\x98\x80") << QString::fromUtf8("a\xF0\x9F\x98\x80");
    }
    void component()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(safePathComponent(input), expected);
    }
    void staysInsideParent()
    {
        QTemporaryDir dir;
        const QString parent = QDir(dir.path()).canonicalPath();
        const QString loneSurrogate = QStringLiteral("..") + QChar(0xD800);
        for (const QString &bad : {QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral("a/../../b"),
                                   loneSurrogate}) {
            // As the file system sees it: encoded, then decoded.
            const QString name = QFile::decodeName(QFile::encodeName(safePathComponent(bad)));
            const QString path = QDir::cleanPath(parent + QLatin1Char('/') + name);
            // The slash at the end matters: it rejects both a path that climbs out and one that
            // collapses to the parent itself.
            QVERIFY2(path.startsWith(parent + QLatin1Char('/')), qPrintable(path));
        }
    }
};

QTEST_GUILESS_MAIN(TestSafeName)
#include "tst_safename.moc"
