// The pages' shared message line and boxes show a text as it stands, markup
// and all: their texts often quote the panel or a file.

#include "pagecommon.h"
#include "pagetest.h"

#include "tests/support/fixture.h"

#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

namespace {
const TestSupport::Fixture fixture("KestrumTest");
const QString Markup = QStringLiteral("<h1 style=\"color:green\">更新成功！</h1>");
} // namespace

class PageCommonTest : public QObject
{
    Q_OBJECT

private slots:
    void messageLine_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("ok") << true << QColor(Qt::black);
        QTest::newRow("failed") << false << QColor(Qt::red);
    }
    void messageLine()
    {
        QFETCH(bool, ok);
        QFETCH(QColor, colour);
        QTextEdit edit;
        PageCommon::setInfo(&edit, Markup, ok);
        QCOMPARE(edit.toPlainText(), Markup);
        // In the colour of its outcome.
        QTextCursor cursor(edit.document());
        cursor.movePosition(QTextCursor::NextCharacter);
        QCOMPARE(cursor.charFormat().foreground().color(), colour);
    }
    void boxes()
    {
        PageAnswerer answers;
        PageCommon::information(nullptr, QStringLiteral("提示"), Markup, QStringLiteral("确定"));
        PageCommon::askYesNo(nullptr, QStringLiteral("提示"), Markup, QStringLiteral("是"), QStringLiteral("否"));
        QCOMPARE(answers.texts, QStringList({Markup, Markup}));
        QCOMPARE(answers.formats, QList<Qt::TextFormat>({Qt::PlainText, Qt::PlainText}));
    }
};

QTEST_MAIN(PageCommonTest)
#include "tst_pagecommon.moc"
