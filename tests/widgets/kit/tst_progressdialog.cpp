/*
 * Drives a progress dialog from the outside: a test builds its own dialog, calls its setters, and
 * reads the result back from the child widgets, found by object name. Where a test has rows, the
 * slot with the _data suffix fills them first and the test then runs once per row. The expected
 * texts are the Chinese ones unless the language setting says otherwise. That setting sits in a
 * singleton and outlives a dialog, so it is removed after each run.
 */
#include "core/applicationconfigmanager.h"
#include "tests/support/guitest.h"
#include "tests/widgets/kit/plaindrawing.h"
#include "widgets/kit/plaintext.h"
#include "widgets/kit/progressdialog.h"

#include <QApplication>
#include <QScreen>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {
// At namespace scope, so it is built before main, and with that before QTEST_MAIN creates the
// application object.
const TestSupport::Fixture fixture;
} // namespace

class TestProgressDialog : public QObject
{
    Q_OBJECT

    QProgressBar *bar(ProgressDialog &d) { return d.findChild<QProgressBar *>(QStringLiteral("progressBar")); }
    // findChild gives null when no child has this type and name, and the tests use the result
    // directly, so the dialog's object names have to be kept in step with these strings.
    QPushButton *cancel(ProgressDialog &d) { return d.findChild<QPushButton *>(QStringLiteral("pushButtonCancel")); }

private slots:
    void initTestCase()
    {
        // Qt builds its default settings and data locations from these two names, so they are set
        // before the first dialog exists.
        QCoreApplication::setOrganizationName(QStringLiteral("OstrelTestOrg"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_progressdialog"));
    }

    // Qt Test calls this after each data row as well, also when a check in the row failed. The
    // "absent" row of language() writes nothing itself and relies on the key being gone.
    void cleanup()
    {
        ApplicationConfigManager::instance()->removeKey(QStringLiteral("appLanguage"), false);
    }

    void construction()
    {
        ProgressDialog d(QStringLiteral("下载"), 0, 100);
        QCOMPARE(d.windowTitle(), QStringLiteral("下载"));
        QCOMPARE(bar(d)->minimum(), 0);
        QCOMPARE(bar(d)->maximum(), 100);
        // A QProgressBar without a value stands at minimum - 1, here 0 - 1 = -1.
        QCOMPARE(bar(d)->value(), -1); // no value yet
        QCOMPARE(d.topLevelStrategy(), Widget::AlawysTop);
        QVERIFY(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(d.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        // No close or minimise button in the frame.
        QVERIFY(!d.findChild<QPushButton *>(QStringLiteral("pushButtonClose")));
        QCOMPARE(cancel(d)->text(), QStringLiteral("取消"));
    }

    void ratio_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<double>("ratio");
        // -1 is a marker for "the bar has not moved", which ratio() turns into a check of its own.
        QTest::addColumn<int>("value");
        QTest::newRow("half") << 0 << 100 << 0.5 << 50;
        QTest::newRow("truncated") << 0 << 100 << 0.999 << 99;
        QTest::newRow("full") << 0 << 100 << 1.0 << 100;
        // The ratio is a share of the range, added to its minimum and truncated: 10 + 0.55 * (20 -
        // 10) = 15.5, so 15.
        QTest::newRow("offset range") << 10 << 20 << 0.55 << 15;
        QTest::newRow("above range keeps value") << 0 << 100 << 2.0 << -1;
        // NaN compares false with both limits, so a test for "below 0 or above 1" alone would let
        // it through.
        QTest::newRow("not a number keeps value") << 0 << 100 << std::numeric_limits<double>::quiet_NaN() << -1;
    }

    void ratio()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(double, ratio);
        QFETCH(int, value);
        ProgressDialog d(QString(), minimum, maximum);
        d.setValue(ratio);
        // The dialog is new, so a rejected ratio leaves the bar at minimum - 1, whatever the row's
        // minimum is.
        if (value == -1)
            QCOMPARE(bar(d)->value(), bar(d)->minimum() - 1);
        else
            QCOMPARE(bar(d)->value(), value);
        QCOMPARE(bar(d)->format(), QStringLiteral("%p%"));
    }

    void ratioText()
    {
        ProgressDialog d(QString(), 0, 100);
        d.setValue(0.5);
        QCOMPARE(bar(d)->text(), QStringLiteral("50%"));
    }

    // The steps are 1000, not 1024, so 2048 reads 2.048KB. The unit changes above 1000, not at it:
    // 1000 is still 1000B and 1001 is 1.001KB. TB is the last unit, so 5000000000000000 / 10^12
    // gives 5000TB.
    void byteCountText_data()
    {
        QTest::addColumn<qulonglong>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0ULL << "0B";
        QTest::newRow("1000") << 1000ULL << "1000B";
        QTest::newRow("1001") << 1001ULL << "1.001KB";
        QTest::newRow("2048") << 2048ULL << "2.048KB";
        QTest::newRow("1.5M") << 1500000ULL << "1.5MB";
        QTest::newRow("3G") << 3000000000ULL << "3GB";
        QTest::newRow("huge stays TB") << 5000000000000000ULL << "5000TB";
    }

    void byteCountText()
    {
        QFETCH(qulonglong, count);
        QFETCH(QString, text);
        QCOMPARE(ProgressDialog::byteCountText(count), text);
    }

    void byteCounts()
    {
        ProgressDialog d(QString(), 0, 100);
        // Two unsigned counts select the overload for bytes: 1500000 / 3000000 is half of 0..100,
        // so 50, and the format becomes the two sizes. The ratio call further down has to put the
        // percent format back, or the old sizes would stay beside the new value.
        d.setValue(1500000ULL, 3000000ULL);
        QCOMPARE(bar(d)->value(), 50);
        QCOMPARE(bar(d)->format(), QStringLiteral("1.5MB/3MB"));
        d.setValue(0.25);
        QCOMPARE(bar(d)->value(), 25);
        QCOMPARE(bar(d)->text(), QStringLiteral("25%"));
    }

    void byteCountsBothZero()
    {
        ProgressDialog d(QString(), 0, 100);
        d.setValue(0.3);
        // The expected warning has to be announced before the call that logs it; the test also
        // fails if it does not come. Value and format must then still be those of the 0.3 before.
        QTest::ignoreMessage(QtWarningMsg, "ProgressDialog::setValue: value and total is both zero");
        d.setValue(0ULL, 0ULL);
        QCOMPARE(bar(d)->value(), 30);
        QCOMPARE(bar(d)->format(), QStringLiteral("%p%"));
    }

    void byteCountsUnknownTotal()
    {
        ProgressDialog d(QString(), 0, 100);
        d.setValue(0.4);
        // The largest count stands for an unknown total. The bar gets the range 0..0, which
        // QProgressBar shows as a busy indicator, and the text has the received size alone.
        d.setValue(2048ULL, std::numeric_limits<qulonglong>::max());
        QCOMPARE(bar(d)->minimum(), 0);
        QCOMPARE(bar(d)->maximum(), 0);
        QCOMPARE(bar(d)->format(), QStringLiteral("2.048KB"));
        // A known total afterwards brings the stored range back.
        d.setValue(1ULL, 4ULL);
        QCOMPARE(bar(d)->maximum(), 100);
        QCOMPARE(bar(d)->value(), 25);
    }

    void byteCountsZeroTotal()
    {
        ProgressDialog d(QString(), 0, 100);
        d.setValue(0.1);
        // With a total of 0 there is no ratio to work out, so the bar stays at the 10 from before
        // while the text still follows the counts.
        d.setValue(5ULL, 0ULL);
        QCOMPARE(bar(d)->value(), 10);
        QCOMPARE(bar(d)->format(), QStringLiteral("5B/0B"));
    }

    void byteCountsUseStoredRange()
    {
        ProgressDialog d(QString(), 0, 1000);
        // Byte counts work on the range given to the constructor, and setRange() does not replace
        // that one: 1 of 2 is 500 in 0..1000, not 5 in 0..10.
        d.setRange(0, 10);
        d.setValue(1ULL, 2ULL);
        QCOMPARE(bar(d)->maximum(), 1000);
        QCOMPARE(bar(d)->value(), 500);
    }

    void cancelPressed()
    {
        ProgressDialog d(QStringLiteral("t"), 0, 100);
        QSignalSpy spy(&d, &ProgressDialog::canceled);
        d.show();
        // Press and release are sent apart because a full click could not tell a signal sent on
        // press from one sent on release. The dialog stays visible: cancelling reports the wish,
        // and closing is left to the receiver.
        QTest::mousePress(cancel(d), Qt::LeftButton);
        QCOMPARE(spy.count(), 1); // on press already
        QTest::mouseRelease(cancel(d), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QVERIFY(d.isVisible());
    }

    void cancelDisabled()
    {
        ProgressDialog d(QString(), 0, 100);
        d.setCancelButtonDisabled(true);
        QVERIFY(!cancel(d)->isEnabled());
        d.setCancelButtonDisabled(false);
        QVERIFY(cancel(d)->isEnabled());
        d.setCancelButtonVisible(false);
        // The dialog has not been shown, so isVisible() would be false in either case; isHidden()
        // tells that the button itself was hidden.
        QVERIFY(cancel(d)->isHidden());
    }

    void statusText()
    {
        ProgressDialog d(QString(), 0, 100);
        d.setText(QStringLiteral("正在解压"));
        QCOMPARE(d.findChild<QLabel *>(QStringLiteral("labelStatus"))->text(), QStringLiteral("正在解压"));
        // A server's text in the status line is never read as markup.
        QCOMPARE(d.findChild<QLabel *>(QStringLiteral("labelStatus"))->textFormat(), Qt::PlainText);
    }

    // A server's text in the status line draws as its characters.
    void statusDrawsAsPlainText_data()
    {
        QTest::addColumn<QString>("text");
        for (const QString &text : PlainDrawing::markupTexts())
            QTest::newRow(qPrintable(text)) << text;
    }

    void statusDrawsAsPlainText()
    {
        QFETCH(QString, text);
        ProgressDialog d(QString(), 0, 100);
        d.resize(800, 141); // wide enough for each text in one line
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.setText(text);
        auto *status = d.findChild<QLabel *>(QStringLiteral("labelStatus"));
        // An empty string means no difference, and otherwise the failure prints what came back. It
        // is tried repeatedly because the new text may not be laid out at once.
        QTRY_COMPARE(PlainDrawing::differs(status, text), QString());
    }

    // However long a status, and with or without blanks, the window and its
    // buttons stay on the screen; the status wraps, its whole text in its
    // tool tip, and a short text after it shows alone again.
    void longStatusStaysOnScreen_data()
    {
        // No place to break at a blank, so the wrapping has to split the word itself.
        QTest::addColumn<QString>("text");
        QTest::newRow("60000 without blanks") << QString(60000, QLatin1Char('W'));
        QString words;
        for (int i = 0; i < 6000; ++i)
            words += QStringLiteral("word%1 ").arg(i);
        QTest::newRow("with blanks") << words.trimmed();
        QTest::newRow("many lines") << QString(QStringLiteral("line\n")).repeated(2000);
        // The ellipsis at the end belongs to the text, so it must come back from the tool tip like
        // the other characters.
        QTest::newRow("one long word among short") << (QStringLiteral("服务器回复302 Found，Location：")
                                                        + QString(200, QLatin1Char('x')) + QChar(0x2026));
    }

    void longStatusStaysOnScreen()
    {
        QFETCH(QString, text);
        ProgressDialog d(QString(), 0, 100);
        d.resize(363, 141);
        d.setCancelButtonVisible(false);
        d.setConfirmButtonVisible(true);
        // The button starts disabled so that enableConfirmButton() below has something to change;
        // a disabled button would not answer Return.
        d.setConfirmButtonDisabled(true);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QRect area = d.screen()->availableGeometry();
        // On a screen no wider than the dialog's starting width, the checks against its area would
        // say nothing about the text.
        QVERIFY2(area.width() > 363, qPrintable(QString::number(area.width())));
        QSignalSpy confirmed(&d, &Widget::confirmed);
        auto *status = d.findChild<QLabel *>(QStringLiteral("labelStatus"));
        auto *confirm = d.findChild<QPushButton *>(QStringLiteral("pushButtonConfirm"));
        d.setText(text);
        d.enableConfirmButton();
        // The layout has taken the new text in.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTRY_VERIFY(confirm->isVisible());
        QCOMPARE(PlainDrawing::offScreen(&d, confirm), QString());
        QVERIFY2(d.frameGeometry().width() <= area.width(), qPrintable(QString::number(d.frameGeometry().width())));
        // The status lies inside the window, its lines no wider than the label.
        QVERIFY(d.rect().contains(QRect(status->mapTo(&d, QPoint(0, 0)), status->size())));
        // The label holds the text already broken into lines, so each one can be measured in the
        // label's own font.
        for (const QString &line : status->text().split(QLatin1Char('\n')))
            QVERIFY2(status->fontMetrics().horizontalAdvance(line) <= status->contentsRect().width(), qPrintable(line));
        QCOMPARE(PlainDrawing::toolTipShows(status->toolTip()), text);
        // status->text() has the added line breaks; PlainText::text() gives back the text as it
        // was set.
        QCOMPARE(PlainText::text(status), text);
        // The button answers Return.
        QTest::keyClick(&d, Qt::Key_Return);
        QCOMPARE(confirmed.count(), 1);

        // A short text must also clear what the long one left behind: the tool tip is empty again.
        d.setText(QStringLiteral("开始更新"));
        QCOMPARE(status->text(), QStringLiteral("开始更新"));
        QCOMPARE(status->toolTip(), QString());
        QCOMPARE(PlainDrawing::differs(status, QStringLiteral("开始更新")), QString());
    }

    void language_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << QVariant() << QStringLiteral("取消");
        QTest::newRow("english") << QVariant(QStringLiteral("english")) << QStringLiteral("Cancel");
        QTest::newRow("case matters") << QVariant(QStringLiteral("English")) << QStringLiteral("取消");
        QTest::newRow("chinese") << QVariant(QStringLiteral("chinese")) << QStringLiteral("取消");
    }

    void language()
    {
        QFETCH(QVariant, setting);
        QFETCH(QString, text);
        // An invalid QVariant stands for a key that is not there, so nothing is written. The
        // setting comes before the dialog because the button's text is checked right after
        // construction.
        if (setting.isValid())
            ApplicationConfigManager::instance()->setData(QStringLiteral("appLanguage"), setting, false);
        ProgressDialog d(QString(), 0, 100);
        QCOMPARE(cancel(d)->text(), text);
    }
};

QTEST_MAIN(TestProgressDialog)
#include "tst_progressdialog.moc"
