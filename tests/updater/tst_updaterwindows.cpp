// The updater's windows and resources: the progress dialog's confirm button
// (absent from the main program's dialog unless asked for), the window form
// the style-sheet loader with the updater's own style sheet, and the dialog
// an operator binds, which outlives its runs.

#include "apps/updater/mainwindow.h"
#include "tests/support/guitest.h"
#include "tests/updater/operatorscript.h"
#include "widgets/kit/compositing.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/progressdialog.h"
#include "widgets/kit/stylesheet.h"

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
// A namespace-scope object, so its constructor runs before QTEST_MAIN creates the application and
// its destructor after main() returns.
const TestSupport::Fixture fixture;
} // namespace

// QTest runs the private slots in the order declared here, initTestCase() first; a slot ending in
// _data feeds rows to the slot of the same name.
class tst_UpdaterWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void confirmButtonOnlyWhenAskedFor();
    void confirmButtonStates();
    void mainWindowForm();
    void styleSheetLoader();
    void styleSheetImagesExist();
    void titleStripStandsOut_data();
    void titleStripStandsOut();
    void operatorProgressDialog();
};

void tst_UpdaterWindows::initTestCase()
{
    // The cases below open ":/" paths, which resolve only once the resource holding them is
    // registered. The linker can drop the self-registration of a resource in a static library, so
    // it is asked for by name.
    Q_INIT_RESOURCE(updater);
}

void tst_UpdaterWindows::confirmButtonOnlyWhenAskedFor()
{
    ProgressDialog dialog(QStringLiteral("t"), 0, 100);
    // Shown before the visibility checks: a child of a hidden window is never visible, so
    // !isVisible() would pass without proving anything.
    dialog.show(false, false, Widget::Plain);
    QPushButton *confirm = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonConfirm"));
    QVERIFY(confirm);
    QCOMPARE(confirm->text(), QStringLiteral("确认"));
    // The main program's dialog: the cancel button alone.
    QVERIFY(!confirm->isVisible());
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("pushButtonCancel"))->isVisible());
    // Switched on while the dialog is already up: the button must appear without another show().
    dialog.setConfirmButtonVisible(true);
    QVERIFY(confirm->isVisible());
    // Right-aligned, left of the cancel button.
    QVERIFY(confirm->x() < dialog.findChild<QPushButton *>(QStringLiteral("pushButtonCancel"))->x());
}

void tst_UpdaterWindows::confirmButtonStates()
{
    ProgressDialog dialog(QString(), 0, 100);
    // Here the buttons are set before show(), the other order from the case above, and the choice
    // must survive it.
    dialog.setConfirmButtonVisible(true);
    dialog.setCancelButtonVisible(false);
    dialog.show(false, false, Widget::Plain);
    QPushButton *confirm = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonConfirm"));
    // The spies count from here on, so they must be connected before the first click.
    QSignalSpy confirmed(&dialog, &Widget::confirmed);
    QSignalSpy canceled(&dialog, &ProgressDialog::canceled);

    dialog.setConfirmButtonDisabled(true);
    // A disabled button swallows the click, so the count stays 0; the same click after
    // enableConfirmButton() brings it to 1.
    QTest::mouseClick(confirm, Qt::LeftButton);
    QCOMPARE(confirmed.count(), 0);
    dialog.enableConfirmButton();
    QTest::mouseClick(confirm, Qt::LeftButton);
    QCOMPARE(confirmed.count(), 1);
    QCOMPARE(canceled.count(), 0);
    // The argument is the disabled state, so false must leave the button enabled.
    dialog.setConfirmButtonDisabled(false);
    QVERIFY(confirm->isEnabled());
}

void tst_UpdaterWindows::mainWindowForm()
{
    // Never shown: title, sizes, texts and layout come from the constructor alone.
    Updater::MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("MainWindow"));
    QCOMPARE(window.minimumSize(), QSize(100, 200));
    auto *label = window.findChild<QLabel *>(QStringLiteral("labelMessage"));
    auto *bar = window.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    auto *grid = window.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    // QVERIFY returns from the case on failure, so the pointers are not used below when a name is
    // missing from the form.
    QVERIFY(label && bar && grid);
    QCOMPARE(label->text(), QStringLiteral("TextLabel"));
    QCOMPARE(bar->value(), 24);
    QCOMPARE(grid->spacing(), 6);
    // Positions are row, then column: the label sits above the bar in one column.
    QCOMPARE(grid->itemAtPosition(0, 0)->widget(), label);
    QCOMPARE(grid->itemAtPosition(1, 0)->widget(), bar);
}

void tst_UpdaterWindows::styleSheetLoader()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // The doubled slash is deliberate input: the loader must find the same sheet that the next
    // case opens as ":/style/appstyle.qss".
    QVERIFY(applyStyleSheet(app, QStringLiteral("://style/appstyle.qss")));
    QVERIFY(app->styleSheet().contains(QStringLiteral("宋体")));
    QVERIFY(app->styleSheet().contains(QStringLiteral("QLabel#labelTitle")));

    const QString before = app->styleSheet();
    // Must come before the call that warns. It also makes the case fail if this exact text is not
    // printed, so the wording is part of the check.
    QTest::ignoreMessage(QtWarningMsg, "LoginDialog::LoginDialog: failed to read styleSheet file :/style/none.qss");
    QVERIFY(!applyStyleSheet(app, QStringLiteral(":/style/none.qss")));
    QCOMPARE(app->styleSheet(), before);
    // The sheet belongs to the whole application and would otherwise style the windows of later
    // cases.
    app->setStyleSheet(QString());
}

void tst_UpdaterWindows::styleSheetImagesExist()
{
    QFile file(QStringLiteral(":/style/appstyle.qss"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(file.readAll());
    // Captures what stands between the brackets of a resource url: "url(:/image/a.png)" gives
    // ":/image/a.png". Urls that do not start with ":/" are passed over.
    const QRegularExpression url(QStringLiteral("url\\((:/[^)]+)\\)"));
    int count = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext(); ++count) {
        const QString path = it.next().captured(1);
        QVERIFY2(path.startsWith(QStringLiteral(":/image/")), qPrintable(path));
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }
    // Guards the loop above, which would pass without checking anything if the pattern stopped
    // matching.
    QVERIFY(count >= 20);
    // The message box icons have a prefix of their own, for example ":/MessageBox/Warning.png",
    // and are checked by name.
    for (const char *icon : {"Information", "Question", "Warning", "Error"})
        QVERIFY(QFile::exists(QStringLiteral(":/MessageBox/%1.png").arg(QLatin1String(icon))));
}

void tst_UpdaterWindows::titleStripStandsOut_data()
{
    // Kind 0 builds a message box and kind 1 the main window; each is drawn with and without a
    // compositor, which makes four rows.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("composited");
    QTest::newRow("message box") << 0 << false;
    QTest::newRow("message box, compositor") << 0 << true;
    QTest::newRow("main window") << 1 << false;
    QTest::newRow("main window, compositor") << 1 << true;
}

void tst_UpdaterWindows::titleStripStandsOut()
{
    // In the updater's own sheet the white title and frame buttons stand on
    // a dark enough strip of its own: beside the close button and left of
    // the title, with a compositor or without.
    QFETCH(int, kind);
    QFETCH(bool, composited);
    Compositing::setOverride(composited);
    // Clears the override on every way out, including a failed QVERIFY. Declared before the
    // window, it is destroyed after it, so the window lives its whole life under the forced state.
    struct Restore
    {
        ~Restore() { Compositing::clearOverride(); }
    } restore;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    QVERIFY(applyStyleSheet(app, QStringLiteral("://style/appstyle.qss")));
    std::unique_ptr<Widget> window;
    if (kind == 0)
        window.reset(new MessageBox(QStringLiteral("提示内容"), nullptr, QStringLiteral("提醒")));
    else
        window.reset(new Updater::MainWindow);
    window->show(false, false, Widget::Plain);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Grabbed while the sheet still applies. The colour checks read this image, so the sheet can
    // come off before they run.
    const QImage picture = window->grab().toImage();
    app->setStyleSheet(QString());
    auto *close = window->findChild<QPushButton *>(QStringLiteral("pushButtonClose"));
    auto *title = window->findChild<QLabel *>(QStringLiteral("labelTitle"));
    QVERIFY(close && title);
    // Both points are moved into window coordinates, since the picture covers the whole window. A
    // close button at (300, 4) and 20 high gives (297, 14), just left of it; a title at (10, 4) of
    // the same height gives (14, 14), inside its left edge.
    const QPoint points[] = {close->mapTo(window.get(), QPoint(-3, close->height() / 2)),
                             title->mapTo(window.get(), QPoint(4, title->height() / 2))};
    for (const QPoint &at : points) {
        // qGray weighs the channels as (11r + 16g + 5b) / 32: (0, 120, 215) gives 93 and passes,
        // (230, 230, 230) gives 230 and fails.
        const QColor behind = picture.pixelColor(at);
        // White glyphs need an opaque strip well away from white.
        QVERIFY2(behind.alpha() == 255 && qGray(behind.rgb()) < 200, qPrintable(QStringLiteral("%1,%2: %3").arg(at.x()).arg(at.y()).arg(behind.name())));
    }
}

void tst_UpdaterWindows::operatorProgressDialog()
{
    // Declared before the operator, so it outlives it.
    QObject parent;
    // One step per run: the first run holds until it is cancelled, the second succeeds.
    UpdaterTest::ScriptedOperator op({UpdaterTest::Hold, UpdaterTest::Succeed}, &parent);
    // A QPointer turns null when the dialog is deleted, which the check between the two runs
    // relies on.
    QPointer<ProgressDialog> dialog = op.progressDialog(QStringLiteral("Fetch"));
    QVERIFY(dialog);
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->topLevelStrategy(), Widget::AlawysTop);
    QVERIFY(!dialog->isVisible());
    // A second request gives back the same dialog under the new title.
    QCOMPARE(op.progressDialog(QStringLiteral("Again")), dialog.data());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Again"));

    // Shown by start(); its cancel stops the run, which closes it.
    QVERIFY(op.start());
    QVERIFY(dialog->isVisible());
    // Waits until the run has been counted, so that the cancel click meets a run under way.
    QTRY_COMPARE(op.runs, 1);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonCancel")), Qt::LeftButton);
    QTRY_COMPARE(op.state(), int(Updater::BusinessOperator::Cancelled));
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("labelStatus"))->text(), QStringLiteral("取消操作"));

    // Closed, not deleted: the next run shows the same dialog again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The pending deleteLater() calls were delivered just above; without that, a dialog already
    // marked for deletion would still pass here.
    QVERIFY(dialog);
    QVERIFY(op.start());
    QVERIFY(dialog->isVisible());
    QTRY_COMPARE(op.state(), int(Updater::BusinessOperator::Finished));
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(dialog->findChild<QProgressBar *>()->value(), 100);
}

QTEST_MAIN(tst_UpdaterWindows)
#include "tst_updaterwindows.moc"
