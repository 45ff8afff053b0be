// What the device details window shows, rendered in the program's own style
// sheets: its frame buttons, its left pane's texts and pictures.

#include "tests/support/fixture.h"
#include "tests/support/looks.h"

#include "core/deviceinfo.h"
#include "devicetree/deviceinfowidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>

static const TestSupport::Fixture fixture;

namespace {

using TestSupport::contrast;
using TestSupport::onPlainScreen;

DeviceInfo record()
{
    DeviceInfo info;
    info.setDeviceSn(QStringLiteral("VL0001"));
    info.setDeviceName(QStringLiteral("一号泵站"));
    info.setBindStatus(1);
    info.setIccid(QStringLiteral("89860019000000000001"));
    return info;
}

} // namespace

class TestDeviceInfoLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString sheets;
        for (const char *name : {"/resources/style/appstyle.qss", "/resources/style/widgetkit.qss"}) {
            QFile file(QStringLiteral(OSTREL_SOURCE_DIR) + QLatin1String(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            sheets += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
        }
        qApp->setStyleSheet(sheets);
    }

    void looks_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::newRow("maker") << QStringLiteral("velmora");
        QTest::newRow("other") << QStringLiteral("tesmira");
    }

    void looks()
    {
        QFETCH(QString, edition);
        fixture.writeProgramIni("version.ini", {{"version", edition}});
        DeviceInfoWidget view(record());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage shown = onPlainScreen(&view);

        // The frame's minimise and close glyphs, without the pointer over them.
        for (const char *name : {"pushButtonMinimize", "pushButtonClose"}) {
            auto *button = view.findChild<QPushButton *>(QLatin1String(name));
            QVERIFY(button);
            QVERIFY(!button->underMouse());
            // Its middle, where the glyph lies, clear of the window's edge.
            const QRect area = QRect(button->mapTo(&view, QPoint(0, 0)), button->size()).adjusted(5, 5, -5, -5);
            const double c = contrast(shown, area);
            QVERIFY2(c >= 3, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(c)));
        }

        // The left pane's texts against the ground they stand on.
        QWidget *bottom = view.findChild<QWidget *>(QStringLiteral("widgetLeftBottom"));
        QVERIFY(bottom);
        for (const char *name : {"labelDeviceName", "labelUserLevel", "checkBoxOnTop", "labelSimState",
                                 "lineEditSerialNumber"}) {
            auto *text = bottom->findChild<QWidget *>(QLatin1String(name));
            QVERIFY(text);
            const QRect area(text->mapTo(&view, QPoint(0, 0)), text->size());
            const double c = contrast(shown, area);
            QVERIFY2(c >= 7, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(c)));
        }

        // The device's texts come from the server: never read as markup.
        for (const char *name : {"labelDeviceName", "labelSimNumber", "labelAddress", "labelGroupName",
                                 "labelFirmwareVersion", "labelSerialNumber"}) {
            auto *label = view.findChild<QLabel *>(QLatin1String(name));
            QVERIFY2(label && label->textFormat() == Qt::PlainText, name);
        }

        // The pane's picture is painted once, by its frame: a text widget on
        // it paints no ground of its own, so most of its own rendering is
        // see-through.
        const QList<QWidget *> texts = {bottom->findChild<QLabel *>(QStringLiteral("labelDeviceName")),
                                        bottom->findChild<QLabel *>(QStringLiteral("labelUserLevel")),
                                        bottom->findChild<QLabel *>(QStringLiteral("labelSimNumber")),
                                        bottom->findChild<QCheckBox *>(QStringLiteral("checkBoxOnTop")),
                                        bottom->findChild<QLineEdit *>(QStringLiteral("lineEditSerialNumber"))};
        for (QWidget *text : texts) {
            QVERIFY(text);
            const QImage own = text->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            int painted = 0;
            for (int y = 0; y < own.height(); ++y) {
                for (int x = 0; x < own.width(); ++x)
                    painted += qAlpha(own.pixel(x, y)) > 0;
            }
            const double share = double(painted) / (own.width() * own.height());
            QVERIFY2(share < 0.5, qPrintable(text->objectName() + QStringLiteral(": ") + QString::number(share)));
        }
    }
};

QTEST_MAIN(TestDeviceInfoLook)
#include "tst_deviceinfolook.moc"
