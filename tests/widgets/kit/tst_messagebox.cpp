/*
 * Drives the kit's message box through real clicks and keys and checks its result, texts, layout,
 * stacking and drawing. The static calls such as question() return only once their box is
 * answered, so those cases first hand a callback to a ModalAnswerer, which inspects the open box
 * and clicks a button. The other cases build a box on the stack, some without showing it, and look
 * up its parts by object name. Renaming a label, button or layout in the box therefore breaks
 * these lookups.
 */
#include "tests/support/guitest.h"
#include "tests/widgets/kit/plaindrawing.h"
#include "widgets/kit/compositing.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/stylesheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <functional>

using TestSupport::buttonWithText;

namespace {
// At namespace scope, so it is constructed before QTEST_MAIN creates the application and destroyed
// after main has ended.
const TestSupport::Fixture fixture;

// Returns the captions in layout order, so index 0 is the first button of the row. A missing row
// gives an empty list, and spacers are skipped because their widget() is null.
QStringList rowTexts(QWidget *box)
{
    QStringList texts;
    auto *row = box->findChild<QHBoxLayout *>(QStringLiteral("horizontalLayoutButtons"));
    for (int i = 0; row && i < row->count(); ++i) {
        if (auto *b = qobject_cast<QAbstractButton *>(row->itemAt(i)->widget()))
            texts << b->text();
    }
    return texts;
}

// Copies of what the box showed, taken while it was open, since the box is gone by the time they
// are compared. The QPointer turns null when the box is deleted, which is how its self-deletion is
// observed.
struct Seen
{
    QString title;
    QString message;
    QStringList buttons;
    bool iconSet = false;
    QPointer<QWidget> box;
};
} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt derives application data paths and default settings locations from these two names,
        // so whatever is stored through them is kept under this test's own name.
        QCoreApplication::setOrganizationName(QStringLiteral("OstrelTestOrg"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_messagebox"));
    }

    void kinds_data()
    {
        // This number selects the static call in the switch of kinds(): 0 warning, 1 information,
        // 2 question, 3 error.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QStringList>("buttons");
        const QStringList one{QStringLiteral("确认")};
        // An empty title makes the box use the default of its kind. Information and question share
        // one default, while warning and error have their own.
        QTest::newRow("warning default title") << 0 << QString() << QStringLiteral("警告") << one;
        QTest::newRow("warning own title") << 0 << QStringLiteral("注意") << QStringLiteral("注意") << one;
        QTest::newRow("information") << 1 << QString() << QStringLiteral("提醒") << one;
        QTest::newRow("question") << 2 << QString() << QStringLiteral("提醒")
                                  << QStringList{QStringLiteral("确认"), QStringLiteral("取消")};
        QTest::newRow("error default title") << 3 << QString() << QStringLiteral("错误")
                                             << QStringList{QStringLiteral("知道了")};
        QTest::newRow("error own title") << 3 << QStringLiteral("登录失败") << QStringLiteral("登录失败")
                                         << QStringList{QStringLiteral("知道了")};
    }

    // Each kind shows its title and buttons, returns 1 on the first button
    // and deletes itself.
    void kinds()
    {
        TestSupport::ModalAnswerer answers;
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, expectedTitle);
        QFETCH(QStringList, buttons);
        Seen seen;
        // Must be registered before the call that opens the box, as that call does not return
        // until the box is answered. The callback runs inside it, so the reference to seen is
        // still valid.
        answers.expect([&seen](QWidget *box) {
            seen.box = box;
            seen.title = box->windowTitle();
            seen.message = box->findChild<QLabel *>(QStringLiteral("labelMessage"))->text();
            seen.buttons = rowTexts(box);
            seen.iconSet = !box->findChild<QLabel *>(QStringLiteral("labelIcon"))->pixmap(Qt::ReturnByValue).isNull();
            // value(0) yields an empty string for an empty row, where indexing with [0] would be
            // out of range.
            QTest::mouseClick(buttonWithText(box, seen.buttons.value(0)), Qt::LeftButton);
        });
        const QString text = QStringLiteral("消息正文");
        // Neither of the results a box gives here, 1 or 0, so a kind the switch does not handle
        // fails the comparison below.
        int result = -1;
        switch (kind) {
        case 0: result = MessageBox::warning(text, nullptr, title); break;
        case 1: result = MessageBox::information(text, nullptr, title); break;
        case 2: result = MessageBox::question(text, nullptr, title); break;
        case 3: result = MessageBox::error(text, nullptr, title); break;
        }
        QCOMPARE(result, 1);
        QCOMPARE(seen.title, expectedTitle);
        QCOMPARE(seen.message, text);
        QCOMPARE(seen.buttons, buttons);
        QVERIFY(seen.iconSet);
        // deleteLater() waits for an event loop, and none runs between the call above and the end
        // of this case. Sending the deferred deletes by hand lets the next line see the box gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(seen.box.isNull());
    }

    // A message or title quoting a server's or a panel's text shows it as
    // it stands, markup and all.
    void markupShowsAsText()
    {
        // A QLabel left at its default automatic format would take this for rich text and draw a
        // green heading.
        const QString markup = QStringLiteral("<h1 style=\"color:green\">Up to date</h1>");
        MessageBox box(markup, nullptr, markup);
        // Sets the same text again, so the check covers setText() as well as the constructor.
        box.setText(markup);
        auto *message = box.findChild<QLabel *>(QStringLiteral("labelMessage"));
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(message->text(), markup);
        auto *title = box.findChild<QLabel *>(QStringLiteral("labelTitle"));
        QVERIFY(title);
        QCOMPARE(title->textFormat(), Qt::PlainText);
    }

    // Message and title quoting outside text draw its characters, its
    // control characters replaced; however long the message, the box and its
    // button stay on the screen.
    void outsideTextDrawsAsIs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown"); // what the message shows of it
        // Markup is expected back unchanged, so the text serves as both input and expected output.
        for (const QString &text : PlainDrawing::markupTexts())
            QTest::newRow(qPrintable(text)) << text << text;
        const QString r(QChar::ReplacementCharacter);
        // The two escapes and the bell each become one replacement character, three in all. The
        // rest of the sequences, "[31m" and "[0m", is printable and stays visible.
        QTest::newRow("terminal controls") << QStringLiteral("Location：\x1b[31mred\x1b[0m\a")
                                           << (QStringLiteral("Location：") + r + "[31mred" + r + "[0m" + r);
        // Carriage return and line feed are control characters too, but they are kept as line
        // ends.
        QTest::newRow("lines stay") << QStringLiteral("当前软件版本：2.0\r\n目标软件版本：3.0\r\n")
                                    << QStringLiteral("当前软件版本：2.0\r\n目标软件版本：3.0\r\n");
    }

    void outsideTextDrawsAsIs()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        MessageBox box(text, nullptr, text);
        box.addButton(MessageBox::Confirm);
        box.resize(800, 200); // wide enough for each text in one line
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto *message = box.findChild<QLabel *>(QStringLiteral("labelMessage"));
        QCOMPARE(box.text(), shown);
        // An empty string means no difference. The comparison is retried, because a freshly shown
        // window may not have its final drawing yet.
        QTRY_COMPARE(PlainDrawing::differs(message, shown), QString());
        // The kept line ends are cut out first, as they would themselves count as control
        // characters.
        QVERIFY(!PlainDrawing::hasControls(box.text().remove(QLatin1String("\r\n"))));
    }

    void longMessageStaysOnScreen_data()
    {
        QTest::addColumn<QString>("text");
        // Offers word wrapping no place to break, unlike the next row, where there is a blank
        // after each word.
        QTest::newRow("60000 without blanks") << QString(60000, QLatin1Char('W'));
        QString words;
        // Runs from word0 to word5999, 52889 characters after trimming: 10 words of 6, 90 of 7,
        // 900 of 8 and 5000 of 9 with their blanks, less the last blank.
        for (int i = 0; i < 6000; ++i)
            words += QStringLiteral("word%1 ").arg(i);
        QTest::newRow("with blanks") << words.trimmed();
        QTest::newRow("a version of 200") << (QStringLiteral("当前软件版本：2.0\r\n目标软件版本：")
                                              + QString(200, QLatin1Char('9')) + QChar(0x2026) + "\r\n");
    }

    void longMessageStaysOnScreen()
    {
        QFETCH(QString, text);
        MessageBox box(text, nullptr, QStringLiteral("App<更新确认>"));
        QPushButton *confirm = box.addButton(MessageBox::Confirm);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Delivers the pending layout requests now, so the positions read below are those of the
        // finished layout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTRY_VERIFY(confirm->isVisible());
        QCOMPARE(PlainDrawing::offScreen(&box, confirm), QString());
        auto *message = box.findChild<QLabel *>(QStringLiteral("labelMessage"));
        // The label may be nested in other widgets, so its origin is mapped to box coordinates
        // before it is compared with the box's rectangle.
        QVERIFY(box.rect().contains(QRect(message->mapTo(&box, QPoint(0, 0)), message->size())));
        // However the label copes with the length, text() has to give back the whole message.
        QCOMPARE(box.text(), text);
    }

    void questionRejected_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel button") << QStringLiteral("cancel");
        QTest::newRow("frame close button") << QStringLiteral("close");
    }

    // Both ways of refusing must give 0, the counterpart of the 1 that confirming returns.
    void questionRejected()
    {
        TestSupport::ModalAnswerer answers;
        QFETCH(QString, how);
        answers.expect([how](QWidget *box) {
            QPushButton *b = how == QLatin1String("cancel")
                                 ? buttonWithText(box, QStringLiteral("取消"))
                                 : box->findChild<QPushButton *>(QStringLiteral("pushButtonClose"));
            QVERIFY(b);
            QTest::mouseClick(b, Qt::LeftButton);
        });
        QCOMPARE(MessageBox::question(QStringLiteral("删除设备？")), 0);
    }

    void escapeDoesNotClose()
    {
        TestSupport::ModalAnswerer answers;
        bool stillOpen = false;
        answers.expect([&stillOpen](QWidget *box) {
            // A plain QDialog rejects itself on Escape. The state is recorded right after the key,
            // and then the box is confirmed, since question() would otherwise not return. Had
            // Escape closed it, the result would not be 1.
            QTest::keyClick(box, Qt::Key_Escape);
            stillOpen = box->isVisible() && QApplication::activeModalWidget() == box;
            QTest::mouseClick(buttonWithText(box, QStringLiteral("确认")), Qt::LeftButton);
        });
        QCOMPARE(MessageBox::question(QStringLiteral("继续？")), 1);
        QVERIFY(stillOpen);
    }

    void buttonSizes()
    {
        MessageBox box;
        // A caption this short falls under the minimum, so the button gets the smallest size, 70
        // by 25.
        QPushButton *small = box.addButton(MessageBox::ButtonType(9), QStringLiteral("A"));
        QCOMPARE(small->size(), QSize(70, 25));
        const QString longText = QStringLiteral("这是一个非常非常非常长的按钮文字 with some more words");
        QPushButton *wide = box.addButton(MessageBox::Confirm, longText);
        const QRect bounds = QFontMetrics(wide->font()).boundingRect(longText);
        // The width is that of the text plus 10, but at least 70: a text 200 wide gives 210, one
        // 40 wide gives 70 and not 50. It is measured in the button's own font, so the expected
        // value follows the platform's font.
        QCOMPARE(wide->width(), qMax(bounds.width() + 10, 70));
        QCOMPARE(wide->text(), longText);
        // The cast picks the overload taking a button, which a bare nullptr would not name
        // clearly.
        QVERIFY(!box.addButton(static_cast<QAbstractButton *>(nullptr)));
        // One null entry is enough to make the call report failure, even after a valid button.
        QVERIFY(!box.addButtons(QList<QAbstractButton *>{new QPushButton(QStringLiteral("x")), nullptr}));
    }

    void applyButtonKeepsBoxOpen()
    {
        MessageBox box(QStringLiteral("text"), nullptr, QStringLiteral("title"));
        QPushButton *apply = box.addButton(MessageBox::Apply);
        QCOMPARE(apply->text(), QStringLiteral("应用"));
        // Both spies must exist before the click, as a spy records only signals emitted after its
        // construction. Apply reports through applied() and leaves the dialog unfinished.
        QSignalSpy applied(&box, &MessageBox::applied);
        QSignalSpy finished(&box, &QDialog::finished);
        box.show();
        QTest::mouseClick(apply, Qt::LeftButton);
        QCOMPARE(applied.count(), 1);
        QCOMPARE(finished.count(), 0);
        QVERIFY(box.isVisible());
    }

    void unknownButtonTypeHasNoAction()
    {
        MessageBox box;
        box.show();
        // A type without an action still gets a button with the given caption, but clicking it
        // does not finish the dialog.
        QPushButton *b = box.addButton(MessageBox::ButtonType(5), QStringLiteral("其他"));
        QSignalSpy finished(&box, &QDialog::finished);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(finished.count(), 0);
    }

    void iconOutOfRange()
    {
        MessageBox box;
        auto *label = box.findChild<QLabel *>(QStringLiteral("labelIcon"));
        box.setIcon(MessageBox::Error);
        // Taken as an image, because images compare by their pixels. An icon number outside the
        // range must leave the current icon as it is, not clear it.
        const QImage before = label->pixmap(Qt::ReturnByValue).toImage();
        QVERIFY(!before.isNull());
        QCOMPARE(before.size(), QSize(64, 64));
        box.setIcon(MessageBox::Icon(7));
        QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage(), before);
    }

    void placement()
    {
        MessageBox box;
        box.addButton(MessageBox::Confirm);
        // Much wider than a single button, so that left and right placement give clearly different
        // positions.
        box.resize(400, 152);
        box.setButtonPlacement(MessageBox::PlaceLeft);
        box.show();
        QApplication::processEvents();
        // Relies on the first item of the row being the button; for a spacer widget() would be
        // null.
        auto *b = box.findChild<QHBoxLayout *>(QStringLiteral("horizontalLayoutButtons"))->itemAt(0)->widget();
        const int leftX = b->mapTo(&box, QPoint()).x();
        box.setButtonPlacement(MessageBox::PlaceRight);
        // A placement change takes effect at the next layout pass, and activate() forces that pass
        // at once. The outer layout goes first, since it sets the size of widgetBottom within
        // which the inner one places the button.
        box.layout()->activate();
        box.findChild<QWidget *>(QStringLiteral("widgetBottom"))->layout()->activate();
        const int rightX = b->mapTo(&box, QPoint()).x();
        QVERIFY2(leftX < rightX, qPrintable(QStringLiteral("%1 %2").arg(leftX).arg(rightX)));
    }

    void alwaysTopMovesToNewestBox()
    {
        MessageBox first;
        QCOMPARE(first.topLevelStrategy(), Widget::AlawysTop);
        // Constructing a second box is enough, without showing it, to take AlawysTop from the
        // first. The first drops to TopMost but keeps its stays-on-top flag.
        MessageBox second;
        QCOMPARE(second.topLevelStrategy(), Widget::AlawysTop);
        QCOMPARE(first.topLevelStrategy(), Widget::TopMost);
        QVERIFY(first.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void frameButtonsStandOnTheStrip_data()
    {
        QTest::addColumn<bool>("composited");
        QTest::addColumn<QString>("title");
        QTest::newRow("no compositor") << false << QStringLiteral("警告");
        QTest::newRow("compositor") << true << QStringLiteral("警告");
        QTest::newRow("no compositor, long title") << false << QStringLiteral("请确认是否删除设备以及它的全部分组");
    }

    // In the kit's sheet the white "-" and "x" and the title stand on the
    // strip's blue, not on the window's plain grey (or nothing).
    void frameButtonsStandOnTheStrip()
    {
        QFETCH(bool, composited);
        QFETCH(QString, title);
        // The override outlives this box, so it is set before the box is built and has to be
        // undone afterwards.
        Compositing::setOverride(composited);
        // Its destructor also runs when a failed check returns early, so later cases do not
        // inherit the override or the sheet. Being declared before the box, it is destroyed after
        // it, and the box lives its whole life under both.
        struct Restore
        {
            ~Restore()
            {
                Compositing::clearOverride();
                qApp->setStyleSheet(QString());
            }
        } restore;
        QVERIFY(applyStyleSheet(qApp, QStringLiteral(":/style/widgetkit.qss")));
        MessageBox box(QStringLiteral("提示内容"), nullptr, title);
        box.show(false, false, Widget::Plain);
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // grab() renders the widget itself instead of copying the screen, so other windows cannot
        // cover the picture.
        const QImage picture = box.grab().toImage();
        for (const char *name : {"pushButtonClose", "pushButtonMinimize"}) {
            auto *button = box.findChild<QPushButton *>(QLatin1String(name));
            QVERIFY2(button && button->isVisible(), name);
            // Left of the button and in its corner, where its glyph does not reach.
            for (const QPoint &at : {button->mapTo(&box, QPoint(-2, button->height() / 2)),
                                     button->mapTo(&box, QPoint(1, button->height() - 2))}) {
                // For a button 20 high the two points are (-2, 10) and (1, 18), counted from its
                // top left corner.
                const QColor behind = picture.pixelColor(at);
                // The pixel must be opaque, strong in blue and weak in red. A light grey such as
                // 240, 240, 240 passes on blue but fails on red, and an unpainted pixel fails on
                // alpha.
                QVERIFY2(behind.alpha() == 255 && behind.blue() > 200 && behind.red() < 150,
                         qPrintable(QStringLiteral("%1 at %2,%3: %4").arg(name).arg(at.x()).arg(at.y()).arg(behind.name())));
            }
        }
    }
};

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
