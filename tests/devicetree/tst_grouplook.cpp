// A group row's name stays readable when its row is the current one, on the
// view's selection colour.

#include "tests/support/fixture.h"
#include "tests/support/looks.h"

#include "devicetree/treegroupitem.h"
#include "devicetree/treeitem.h"
#include "devicetree/treewidget.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPalette>
#include <QTest>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cmath>

// Draws a real tree, grabs it as an image and measures the contrast between a group name's pixels
// and the ground around them, so whatever palette, style sheet and selection do together is what
// gets judged. The data function crosses each sheet with current or not and active or not. The
// test installs palette and sheet, builds the tree, waits for visibility and focus to settle, and
// only then grabs. Palette and sheet belong to the whole application, so they are put back after
// each row.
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
        QTest::addColumn<bool>("active");
        // The plain tree, and the program's look of each edition on a
        // desktop's palette.
        QTest::addColumn<QString>("sheet");
        // Each sheet gets the four combinations of current and active, twelve rows in all; the tag
        // keeps their names apart.
        for (const char *sheet : {"", "appstyle.qss", "appstyleTesmira.qss"}) {
            const QString s = QString::fromLatin1(sheet);
            const QByteArray tag = *sheet ? QByteArray(", ") + sheet : QByteArray();
            QTest::newRow(("current" + tag).constData()) << true << true << s;
            QTest::newRow(("not current" + tag).constData()) << false << true << s;
            // Another window has the focus: the view draws its selection
            // in the inactive colours.
            QTest::newRow(("current, window inactive" + tag).constData()) << true << false << s;
            QTest::newRow(("not current, window inactive" + tag).constData()) << false << false << s;
        }
    }

    void currentGroupNameIsReadable()
    {
        QFETCH(bool, current);
        QFETCH(bool, active);
        QFETCH(QString, sheet);
        // A desktop's palette: its inactive selection is light, with dark text.
        const QPalette plain = QApplication::palette();
        if (!sheet.isEmpty()) {
            QPalette desktop = plain;
            desktop.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xe8, 0xe8, 0xe7));
            desktop.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0x2e, 0x34, 0x36));
            QApplication::setPalette(desktop);
        }
        // Runs on each way out, also when a failed check returns early. Being declared before the
        // tree and the other window, it is destroyed after them, so no widget is left to restyle.
        struct Restore
        {
            QPalette palette;
            ~Restore()
            {
                qApp->setStyleSheet(QString());
                QApplication::setPalette(palette);
            }
        } restore{plain};
        if (!sheet.isEmpty()) {
            QString sheets;
            // The shared sheet comes second: between rules of equal weight the later one wins.
            for (const QString &name : {sheet, QStringLiteral("widgetkit.qss")}) {
                QFile file(QStringLiteral(OSTREL_SOURCE_DIR "/resources/style/") + name);
                QVERIFY(file.open(QIODevice::ReadOnly));
                sheets += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
            }
            qApp->setStyleSheet(sheets);
        }
        TreeWidget tree;
        tree.enableGroup(true);
        // Two groups, so that the "not current" rows can make the other one current.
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
        QWidget other;
        if (active) {
            tree.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&tree));
        } else {
            other.resize(100, 100);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QTRY_VERIFY(!tree.isActiveWindow());
        }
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
        // The median is the ground as long as the glyphs cover less than half of the label.
        const double ground = levels.at(levels.size() / 2);
        // A ratio of 1 means no contrast, as when the text has the ground's colour. Levels 1.0 and
        // 0.25 give 1.05 / 0.30 = 3.5 and pass; 1.0 and 0.5 give 1.05 / 0.55, about 1.9, and fail.
        double best = 1;
        for (double l : levels)
            best = std::max(best, (std::max(l, ground) + 0.05) / (std::min(l, ground) + 0.05));
        QVERIFY2(best >= 3, qPrintable(QString::number(best)));
    }
};

QTEST_MAIN(TestGroupLook)
#include "tst_grouplook.moc"
