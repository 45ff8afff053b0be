// A group row's name stays readable when its row is the current one, on the
// view's selection colour.

#include "tests/support/fixture.h"
#include "tests/support/looks.h"

#include "devicetree/treegroupitem.h"
#include "devicetree/treeitem.h"
#include "devicetree/treewidget.h"

#include <QLabel>
#include <QTest>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cmath>

static const TestSupport::Fixture fixture;

namespace {

using TestSupport::luminance;

} // namespace

class TestGroupLook : public QObject
{
    Q_OBJECT

private slots:
    void currentGroupNameIsReadable_data()
    {
        QTest::addColumn<bool>("current");
        QTest::newRow("current") << true;
        QTest::newRow("not current") << false;
    }

    void currentGroupNameIsReadable()
    {
        QFETCH(bool, current);
        TreeWidget tree;
        tree.enableGroup(true);
        tree.addItem(new TreeItem, QStringLiteral("仓库"));
        tree.addItem(new TreeItem, QStringLiteral("车间"));
        tree.resize(360, 200);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        TreeGroupItem *group = tree.group(QStringLiteral("仓库"));
        QVERIFY(group && group->treeWidgetItem());
        if (current)
            tree.setCurrentItem(group->treeWidgetItem());
        else
            tree.setCurrentItem(tree.group(QStringLiteral("车间"))->treeWidgetItem());
        QTRY_VERIFY(group->widget(0) && group->widget(0)->isVisible());
        auto *name = group->widget(0)->findChild<QLabel *>(QStringLiteral("labelGroupName"));
        QVERIFY(name);
        // The name comes from the server: never read as markup.
        QCOMPARE(name->textFormat(), Qt::PlainText);
        const QImage shown = tree.grab().toImage();
        const QRect area(name->mapTo(&tree, QPoint(0, 0)), name->size());
        // The ground: the area's median; the text: the pixel farthest from it.
        QList<double> levels;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                levels << luminance(shown.pixelColor(x, y));
        }
        QVERIFY(!levels.isEmpty());
        std::sort(levels.begin(), levels.end());
        const double ground = levels.at(levels.size() / 2);
        double best = 1;
        for (double l : levels)
            best = std::max(best, (std::max(l, ground) + 0.05) / (std::min(l, ground) + 0.05));
        QVERIFY2(best >= 3, qPrintable(QString::number(best)));
    }
};

QTEST_MAIN(TestGroupLook)
#include "tst_grouplook.moc"
