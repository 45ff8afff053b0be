// The full cloud row's action panel: every button carries its action's tool
// tip and a picture that can be told apart from every other one.

#include "tests/support/fixture.h"

#include "devicetree/deviceitemfactory.h"
#include "devicetree/devicetreeitem.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <memory>

static const TestSupport::Fixture fixture;

namespace {

// The picture's shape: where it is light (the sign) and where it is not.
QVector<bool> signOf(const QIcon &icon)
{
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    QVector<bool> sign;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            sign.append(c.alpha() > 128 && c.lightness() > 200);
        }
    return sign;
}

// How far two pictures' signs differ: the pixels in one sign only, over the
// pixels in either (a colour alone does not tell an action).
double difference(const QIcon &a, const QIcon &b)
{
    const QVector<bool> sa = signOf(a);
    const QVector<bool> sb = signOf(b);
    if (sa.size() != sb.size() || sa.isEmpty())
        return 1;
    int either = 0;
    int one = 0;
    for (int i = 0; i < sa.size(); ++i) {
        either += sa.at(i) || sb.at(i);
        one += sa.at(i) != sb.at(i);
    }
    return either ? double(one) / either : 0;
}

} // namespace

class TestRowIcons : public QObject
{
    Q_OBJECT

private slots:
    void panelButtonsSayWhatTheyDo();
};

void TestRowIcons::panelButtonsSayWhatTheyDo()
{
    DeviceInfo info;
    info.setDeviceSn("QX1");
    info.setDeviceName("Press");
    info.setDeviceStatus(1);
    info.setBindStatus(1);
    std::unique_ptr<DeviceTreeItem> row(DeviceItemFactory::createDeviceItem("internet2", info));
    QVERIFY(row && row->widget(0));
    const QList<QAction *> actions = row->actions();
    QCOMPARE(actions.size(), 13);
    QList<QToolButton *> buttons;
    for (QToolButton *button : row->widget(0)->findChildren<QToolButton *>())
        if (button->defaultAction() && actions.contains(button->defaultAction()))
            buttons << button;
    QCOMPARE(buttons.size(), 13);
    for (QToolButton *button : qAsConst(buttons)) {
        QAction *action = button->defaultAction();
        QVERIFY2(!action->icon().pixmap(32, 32).isNull(), qPrintable(action->objectName()));
        QCOMPARE(action->toolTip(), action->text());
        QCOMPARE(button->toolTip(), action->text());
        QVERIFY(!button->toolTip().isEmpty());
    }
    // No two pictures alike: a fifth of their signs' pixels at least lie in one only.
    for (int i = 0; i < actions.size(); ++i)
        for (int j = i + 1; j < actions.size(); ++j) {
            const double d = difference(actions.at(i)->icon(), actions.at(j)->icon());
            QVERIFY2(d > 0.2, qPrintable(QStringLiteral("%1 and %2 differ in %3 of their signs")
                                             .arg(actions.at(i)->objectName(), actions.at(j)->objectName())
                                             .arg(d)));
        }
}

QTEST_MAIN(TestRowIcons)
#include "tst_rowicons.moc"
