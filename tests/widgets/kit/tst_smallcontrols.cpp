/*
 * Tests the kit's small controls and its helpers for text from outside: tool tips, fitting into
 * lines, rows of a message list, the count-down button, the signal icon and the warning badge.
 * Controls are driven through their own methods, signals and simulated clicks, and read back
 * through properties or, where drawing matters, through grabbed pixels. Small helper classes
 * record opened files and count paints. The desktop's handler for file URLs is shared by the whole
 * process, so the test that replaces it also takes it away again.
 */
#include "tests/widgets/kit/plaindrawing.h"
#include "widgets/kit/buttonrequestverificationcode.h"
#include "widgets/kit/messagelistwidget.h"
#include "widgets/kit/plaintext.h"
#include "widgets/kit/signalbutton.h"
#include "widgets/kit/warningmessagebutton.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QTest>

// Records the local files the desktop would be asked to open.
class OpenRecorder : public QObject
{
    Q_OBJECT
public:
    QStringList opened;
public slots:
    // QDesktopServices calls this by the name given as a string to setUrlHandler(), so it has to
    // stay a slot that takes one QUrl, and a new name must be changed there too.
    void open(const QUrl &url) { opened << url.toLocalFile(); }
};

// Counts the paint events and passes them on, so that the badge is still drawn. That way a test
// can tell whether setting the same number twice repaints.
class CountingWarningButton : public WarningMessageButton
{
public:
    using WarningMessageButton::WarningMessageButton;
    int paints = 0;
protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        WarningMessageButton::paintEvent(event);
    }
};

namespace {

// Columns of the badge colour in the button's top rows.
int badgeWidth(QWidget &button)
{
    // grab() renders the widget through its paintEvent, so a call adds to
    // CountingWarningButton::paints; read that counter before measuring.
    const QImage image = button.grab().toImage();
    // The start values are an empty span: the first match pulls both ends in, and without one
    // right stays -1 and the width is 0.
    int left = image.width(), right = -1;
    for (int y = 0; y < qMin(image.height(), 18); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // An exact match, so blended pixels at a smooth edge do not count.
            if (image.pixelColor(x, y) == QColor(247, 76, 46)) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    // Both ends are included: columns 40 to 55 make 55 - 40 + 1 = 16.
    return right < 0 ? 0 : right - left + 1;
}

} // namespace

class TestSmallControls : public QObject
{
    Q_OBJECT
private slots:
    // A tool tip of a text from outside shows the text as it stands: Qt
    // reads a tip as markup whenever it looks like markup.
    void plainToolTip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shows"); // empty: the text itself
        QTest::newRow("plain") << QStringLiteral("泵站 3 & 4") << QString();
        QTest::newRow("markup") << QStringLiteral("<h1 style=\"color:green\">Up to date</h1>") << QString();
        QTest::newRow("markup over lines") << QStringLiteral("<b>a</b>\n  b  <i>") << QString();
        QTest::newRow("empty") << QString() << QString();
        // A terminal's controls never reach the screen; the lines stay.
        const QString r(QChar::ReplacementCharacter);
        // ESC and BEL become one replacement character each. The printable rest of the sequence,
        // "[31m", stays, and so does the line break.
        QTest::newRow("controls") << QStringLiteral("\x1b[31m泵站\a\r\n3") << (r + QStringLiteral("[31m泵站") + r + "\r\n3");
        QTest::newRow("controls in markup") << QStringLiteral("<b>\x1b]0;x\x07</b>") << (QStringLiteral("<b>") + r + "]0;x" + r + "</b>");
    }

    void plainToolTip()
    {
        QFETCH(QString, text);
        QFETCH(QString, shows);
        if (shows.isEmpty())
            shows = text;
        const QString tip = PlainText::toolTip(text);
        // Qt decides by this same check how it shows a tip. A tip that does not look like markup
        // appears as it is and is compared directly; another one is first laid out as HTML, and
        // the text read from that must be the original.
        if (!Qt::mightBeRichText(tip)) {
            QCOMPARE(tip, shows);
            return;
        }
        QTextDocument shown;
        shown.setHtml(tip);
        QCOMPARE(shown.toPlainText(), shows);
    }

    // Outside text fitted into a few lines of a width: a word too long for a
    // line is broken anywhere, what is past the last line is elided.
    void fittedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << QStringLiteral("任务完成") << 1 << false;
        // The width is that of 12 W, so 500 of them need 42 lines and 3 are not enough. The 30 of
        // the next row need 3 of their 10.
        QTest::newRow("one long word") << QString(500, QLatin1Char('W')) << 3 << true;
        QTest::newRow("long word, room enough") << QString(30, QLatin1Char('W')) << 10 << false;
        QTest::newRow("words") << QStringLiteral("a few short words ").repeated(40).trimmed() << 4 << true;
        QTest::newRow("lines kept") << QStringLiteral("one\ntwo\r\nthree") << 3 << false;
        QTest::newRow("too many lines") << QStringLiteral("l\n").repeated(50) << 5 << true;
        // With one line to fill, the break cannot be kept: "ab" and "cd" share the line, and as no
        // letter is lost this does not count as cut.
        QTest::newRow("one line of several") << QStringLiteral("\nab\ncd") << 1 << false;
        // Empty lines give way before text does, so "a" and "b" fit into two lines.
        QTest::newRow("empty lines past the last") << QStringLiteral("a\n\n\n\nb") << 2 << false;
        QTest::newRow("empty lines, then too much") << QStringLiteral("a\n\n\n") + QString(300, QLatin1Char('W')) << 3 << true;
    }

    void fittedText()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        QLabel probe;
        // Measured in the label's own font, so the rows hold for whatever font the machine has.
        const int width = probe.fontMetrics().horizontalAdvance(QString(12, QLatin1Char('W')));
        // Starts as the opposite of what is expected, so the check below also fails if fitted()
        // leaves it unset.
        bool wasCut = !cut;
        const QString shown = PlainText::fitted(text, probe.font(), &probe, width, lines, &wasCut);
        QCOMPARE(wasCut, cut);
        const QStringList shownLines = shown.split(QLatin1Char('\n'));
        QVERIFY2(shownLines.size() <= lines, qPrintable(shown));
        for (const QString &line : shownLines)
            QVERIFY2(probe.fontMetrics().horizontalAdvance(line) <= width, qPrintable(line));
        if (cut) {
            QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        } else {
            // Nothing lost but the line breaks and the blanks at them.
            QString whole = text;
            // Wrapping may turn a blank into a line break and the reverse, so both sides are
            // compared without them: "one\ntwo\r\nthree" is "onetwothree" on each side.
            QCOMPARE(shown.simplified().remove(QLatin1Char(' ')), whole.simplified().remove(QLatin1Char(' ')));
        }
    }

    // The drawing check of the tests tells a label that reads markup from
    // one that shows it, a label that paints itself included.
    void plainDrawingTellsMarkup_data()
    {
        QTest::addColumn<QString>("text");
        for (const QString &text : PlainDrawing::markupTexts())
            QTest::newRow(qPrintable(text)) << text;
    }

    void plainDrawingTellsMarkup()
    {
        QFETCH(QString, text);
        QWidget window;
        window.resize(600, 100);
        QLabel rich(text, &window);
        rich.setTextFormat(Qt::RichText);
        rich.setGeometry(0, 0, 600, 50);
        // The check is itself under test here: it must report a difference for a label that reads
        // the markup, and none for the same label once it is set to plain text.
        QVERIFY(!PlainDrawing::differs(&rich, text).isEmpty());
        rich.setTextFormat(Qt::PlainText);
        QCOMPARE(PlainDrawing::differs(&rich, text), QString());
        // Shown, but not the text it should show.
        QVERIFY(!PlainDrawing::differs(&rich, text.toHtmlEscaped() + QLatin1Char('.')).isEmpty());
        // Paints by itself and draws the word "rich" unless its format is plain text. What text()
        // returns is the same in both cases, so the difference shows in the drawing alone.
        struct Painted : QLabel
        {
            using QLabel::QLabel;
            void paintEvent(QPaintEvent *) override
            {
                QPainter painter(this);
                painter.drawText(rect(), Qt::AlignLeft, textFormat() == Qt::PlainText ? text() : QStringLiteral("rich"));
            }
        } painted(text, &window);
        painted.setGeometry(0, 50, 600, 50);
        painted.setTextFormat(Qt::PlainText);
        QCOMPARE(PlainDrawing::differs(&painted, text), QString());
        painted.setTextFormat(Qt::AutoText);
        QVERIFY(!PlainDrawing::differs(&painted, text).isEmpty());
    }

    void messageRows_data()
    {
        QTest::addColumn<QString>("slot");
        // -1 calls the slot with the text alone; other values are passed as its second argument.
        // An invalid colour means that the row must have no background of its own.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("background");
        QTest::newRow("plain") << "insertMessage" << -1 << QColor();
        QTest::newRow("success") << "insertSuccess" << -1 << QColor(0, 255, 0);
        QTest::newRow("failed") << "insertFailed" << -1 << QColor(255, 0, 0);
        QTest::newRow("warning") << "insertWarning" << -1 << QColor(255, 255, 0);
        QTest::newRow("error") << "insertError" << -1 << QColor(255, 0, 0);
        QTest::newRow("summary") << "insertSummary" << -1 << QColor(25, 179, 255);
        QTest::newRow("kind 0") << "insertMessage" << 0 << QColor();
        QTest::newRow("kind 3") << "insertMessage" << 3 << QColor(255, 255, 0);
        QTest::newRow("kind 5") << "insertMessage" << 5 << QColor(25, 179, 255);
        // A kind without a colour still adds the row, just without a background.
        QTest::newRow("unknown kind 7") << "insertMessage" << 7 << QColor();
    }
    void messageRows()
    {
        QFETCH(QString, slot);
        QFETCH(int, kind);
        QFETCH(QColor, background);
        MessageListWidget list;
        list.resize(200, 80);
        list.show();
        // Fifty rows are far more than 80 pixels can show, so the list has something to scroll. It
        // is then put back to the top, so that ending at the bottom must come from the row under
        // test.
        for (int i = 0; i < 50; ++i)
            list.insertMessage(QStringLiteral("filler %1").arg(i));
        list.verticalScrollBar()->setValue(0);

        QListWidgetItem *item = nullptr;
        const QString text = QStringLiteral("the row");
        bool ok;
        // The slot is looked up by name at run time, so a wrong name or argument list shows as ok
        // being false and not as a compile error.
        if (kind < 0)
            ok = QMetaObject::invokeMethod(&list, slot.toLatin1().constData(), Q_RETURN_ARG(QListWidgetItem *, item),
                                           Q_ARG(QString, text));
        else
            ok = QMetaObject::invokeMethod(&list, slot.toLatin1().constData(), Q_RETURN_ARG(QListWidgetItem *, item),
                                           Q_ARG(QString, text), Q_ARG(int, kind));
        QVERIFY(ok);
        QVERIFY(item);
        QCOMPARE(list.count(), 51);
        QCOMPARE(list.item(50), item);
        QCOMPARE(item->text(), text);
        // A row without a background gives an invalid QVariant, which is not the same as a white
        // or black one.
        const QVariant bg = item->data(Qt::BackgroundRole);
        if (background.isValid())
            QCOMPARE(bg.value<QBrush>().color(), background);
        else
            QVERIFY(!bg.isValid());
        // An item view may put its layout off until events are handled, so the scroll bar is read
        // after that.
        QCoreApplication::processEvents();
        QVERIFY(list.verticalScrollBar()->maximum() > 0);
        QCOMPARE(list.verticalScrollBar()->value(), list.verticalScrollBar()->maximum());
    }

    void openExplorer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        // %F stands for a file that exists and %D for its folder; both are filled in by the test
        // because the temporary folder differs from run to run.
        QTest::newRow("bare path") << "%F" << true;
        QTest::newRow("quoted path") << "\"%F\"" << true;
        QTest::newRow("curly quotes") << QString::fromUtf8("导出成功：“%F”") << false;
        QTest::newRow("label and colon") << QString::fromUtf8("导出文件: \"%F\"") << true;
        // Cutting at the first colon would leave "saved: " in front of the path.
        QTest::newRow("two labels") << "step: saved: %F" << true;
        QTest::newRow("folder") << "folder: %D" << true;
        // The full-width colon does not separate a label from the path, so the whole text is taken
        // and names no file.
        QTest::newRow("full-width colon only") << QString::fromUtf8("导出文件：%F") << false;
        QTest::newRow("missing path") << "file: %F.missing" << false;
        QTest::newRow("no colon, no path") << "nothing here" << false;
        QTest::newRow("empty") << "" << false;
    }
    void openExplorer()
    {
        QFETCH(QString, text);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("report.csv"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        OpenRecorder recorder;
        // File URLs now go to the recorder, so no program of the desktop is started.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
        MessageListWidget list;
        QListWidgetItem *item = list.insertMessage(QString(text).replace(QLatin1String("%F"), file).replace(QLatin1String("%D"), dir.path()));
        // Emitted directly, which reaches the list's own handling without a simulated double click
        // on the row.
        emit list.itemDoubleClicked(item);
        // Taken away before the checks, because a failed check returns from the function at once
        // and would leave a handler pointing to a destroyed recorder.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        if (!opens) {
            QVERIFY(recorder.opened.isEmpty());
        } else {
            QCOMPARE(recorder.opened.size(), 1);
            const QString expected = text.contains(QLatin1String("%D")) ? dir.path() : file;
            // Canonical paths, because the temporary folder may be reached through a symbolic link
            // and the two spellings would then differ.
            QCOMPARE(QFileInfo(recorder.opened.first()).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
        }
    }

    void verificationCountDown()
    {
        ButtonRequestVerificationCode button;
        button.setText(QStringLiteral("获取验证码"));
        QCOMPARE(button.text(), QStringLiteral("获取验证码"));
        QTimer *timer = button.findChild<QTimer *>();
        QVERIFY(timer);
        // One tick a second. The test does not wait for them but calls updateVerificationState()
        // itself, once for each second.
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(!timer->isActive());

        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(button.text(), QStringLiteral("获取验证码(30s)"));
        QVERIFY(!button.isEnabled());
        QVERIFY(timer->isActive());

        // One step by hand: 30 becomes 29.
        button.updateVerificationState();
        QCOMPARE(button.text(), QStringLiteral("获取验证码(29s)"));
        // A second start during the count-down does not restart it.
        button.disableSendVerification(true);
        QCOMPARE(button.text(), QStringLiteral("获取验证码(29s)"));
        QVERIFY(!button.isEnabled());
        // A new text shows with the seconds still left.
        button.setText(QStringLiteral("重新获取"));
        QCOMPARE(button.text(), QStringLiteral("重新获取(29s)"));

        // 29 - 28 = 1, the last second in which the button is still disabled. The step after it
        // reaches 0, which drops the suffix, enables the button and stops the timer.
        for (int i = 0; i < 28; ++i)
            button.updateVerificationState();
        QCOMPARE(button.text(), QStringLiteral("重新获取(1s)"));
        QVERIFY(!button.isEnabled());
        button.updateVerificationState();
        QCOMPARE(button.text(), QStringLiteral("重新获取"));
        QVERIFY(button.isEnabled());
        QVERIFY(!timer->isActive());

        // Started again after it ran out: a fresh count-down.
        button.disableSendVerification();
        QCOMPARE(button.text(), QStringLiteral("重新获取(30s)"));
    }

    void verificationGivenBack()
    {
        ButtonRequestVerificationCode button;
        button.setText(QStringLiteral("获取验证码"));
        button.disableSendVerification(true);
        button.updateVerificationState();
        // Passing false ends the count-down early, with the same result as running out.
        button.disableSendVerification(false);
        QCOMPARE(button.text(), QStringLiteral("获取验证码"));
        QVERIFY(button.isEnabled());
        QVERIFY(!button.findChild<QTimer *>()->isActive());
        // The full length, not the seconds that were left, which were 29.
        QCOMPARE(button.countDownLength(), 30);
        QCOMPARE(button.storedText(), QStringLiteral("获取验证码"));
    }

    // The rows sit on both sides of each limit: up to 0, 1 to 34, 35 to 53, and from 54 on. The
    // tip is capped at 100, so 150 shows "100", while a negative value is shown as it is.
    void signalStrength_data()
    {
        QTest::addColumn<int>("strength");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("tip");
        QTest::newRow("negative") << -5 << ":/image/1-1-bt-Tie-up_2X.png" << "-5";
        QTest::newRow("zero") << 0 << ":/image/1-1-bt-Tie-up_2X.png" << "0";
        QTest::newRow("1") << 1 << ":/image/1-1-bt-zhuzi_2X.png" << "1";
        QTest::newRow("34") << 34 << ":/image/1-1-bt-zhuzi_2X.png" << "34";
        QTest::newRow("35") << 35 << ":/image/1-1-bt-zhuzi3_2X.png" << "35";
        QTest::newRow("53") << 53 << ":/image/1-1-bt-zhuzi3_2X.png" << "53";
        QTest::newRow("54") << 54 << ":/image/1-1-bt-zhuzi2_2X.png" << "54";
        QTest::newRow("150") << 150 << ":/image/1-1-bt-zhuzi2_2X.png" << "100";
    }
    void signalStrength()
    {
        QFETCH(int, strength);
        QFETCH(QString, icon);
        QFETCH(QString, tip);
        // A missing file would load as a null image, and two null images compare equal, so the
        // file has to be there for the comparison below to mean something.
        QVERIFY(QFile::exists(icon));
        SignalButton button;
        button.setSignalStrength(strength);
        QCOMPARE(button.signalStrength(), strength);
        QCOMPARE(button.toolTip(), QString::fromUtf8("信号强度：") + tip);
        // Both images are brought to one format, so that the comparison is about the pixels and
        // not about how they are stored.
        const QImage shown = button.icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage expected = QImage(icon).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown, expected);
        // Every button of that strength shows the one icon read from the file.
        SignalButton other;
        other.setSignalStrength(strength);
        // Two null icons have the same cache key, so this check has to come before the one on the
        // keys. Icons loaded separately from one file would have different keys.
        QVERIFY(!other.icon().isNull());
        QCOMPARE(other.icon().cacheKey(), button.icon().cacheKey());
    }

    void warningBadge()
    {
        CountingWarningButton button;
        button.resize(60, 40);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCOMPARE(badgeWidth(button), 0);

        // Paints still pending from showing the window are handled before the counter is set to 0.
        QCoreApplication::processEvents();
        button.paints = 0;
        button.setWarningNumber(5);
        // Events are handled between the two calls because Qt merges pending updates: without
        // this, two repaints would arrive as one and the count would be 1 in either case.
        QCoreApplication::processEvents();
        button.setWarningNumber(5);
        QCoreApplication::processEvents();
        QCOMPARE(button.paints, 1);
        QCOMPARE(button.warningNumber(), 5);
        QCOMPARE(button.toolTip(), QString::fromUtf8("报警数目：5条"));
        const int small = badgeWidth(button);
        QVERIFY(small >= 16);

        // "99+" makes a wider pill.
        button.setWarningNumber(100);
        QVERIFY(badgeWidth(button) > small);
        QCOMPARE(button.toolTip(), QString::fromUtf8("报警数目：100条"));

        // 0 means no badge at all, not a badge with a zero in it.
        button.setWarningNumber(0);
        QCOMPARE(badgeWidth(button), 0);
    }
};

QTEST_MAIN(TestSmallControls)
#include "tst_smallcontrols.moc"
