#include "core/applicationconfigmanager.h"
#include "tests/support/guitest.h"
#include "widgets/kit/progressdialog.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {
const TestSupport::Fixture fixture;
} // namespace

class TestProgressDialog : public QObject
{
    Q_OBJECT

    QProgressBar *bar(ProgressDialog &d) { return d.findChild<QProgressBar *>(QStringLiteral("progressBar")); }
    QPushButton *cancel(ProgressDialog &d) { return d.findChild<QPushButton *>(QStringLiteral("pushButtonCancel")); }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("OstrelTestOrg"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_progressdialog"));
    }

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
        QTest::addColumn<int>("value");
        QTest::newRow("half") << 0 << 100 << 0.5 << 50;
        QTest::newRow("truncated") << 0 << 100 << 0.999 << 99;
        QTest::newRow("full") << 0 << 100 << 1.0 << 100;
        QTest::newRow("offset range") << 10 << 20 << 0.55 << 15;
        QTest::newRow("above range keeps value") << 0 << 100 << 2.0 << -1;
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
        QTest::ignoreMessage(QtWarningMsg, "ProgressDialog::setValue: value and total is both zero");
        d.setValue(0ULL, 0ULL);
        QCOMPARE(bar(d)->value(), 30);
        QCOMPARE(bar(d)->format(), QStringLiteral("%p%"));
    }

    void byteCountsUnknownTotal()
    {
        ProgressDialog d(QString(), 0, 100);
        d.setValue(0.4);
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
        d.setValue(5ULL, 0ULL);
        QCOMPARE(bar(d)->value(), 10);
        QCOMPARE(bar(d)->format(), QStringLiteral("5B/0B"));
    }

    void byteCountsUseStoredRange()
    {
        ProgressDialog d(QString(), 0, 1000);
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
        if (setting.isValid())
            ApplicationConfigManager::instance()->setData(QStringLiteral("appLanguage"), setting, false);
        ProgressDialog d(QString(), 0, 100);
        QCOMPARE(cancel(d)->text(), text);
    }
};

QTEST_MAIN(TestProgressDialog)
#include "tst_progressdialog.moc"
