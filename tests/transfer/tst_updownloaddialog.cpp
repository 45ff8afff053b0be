// The up/download rows and dialog: modes and the row group, progress, the
// recipe conversion through the converter library, a VL recipe's round trip
// to its panel, the start and cancel of
// file tasks against the loopback cloud server, the local history export,
// and the tunnel channel through the real forwarder to a fetch peer.

#include "cloud/clientrequest.h"
#include "core/programfolder.h"
#include "devicetree/treewidget.h"
#include "platform/tunnelkit.h"
#include "tests/support/cloudaccount.h"
#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "tests/support/lanfetchpeer.h"
#include "tests/support/waits.h"
#include "tests/transfer/transfertest.h"
#include "tests/widgets/kit/plaindrawing.h"
#include "transfer/netuploadconfig.h"
#include "transfer/updownloaddialog.h"
#include "transfer/updownloaditem.h"
#include "tunnel/vnctunnelconnect.h"
#include "widgets/kit/filebrowserwidget.h"
#include "widgets/kit/plaintext.h"
#include "widgets/kit/stylesheet.h"

#include <QApplication>
#include <QImage>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// Drives the up/download dialog and its rows as a user would: buttons are clicked, file dialogs
// and message boxes answered, and the outcome read from labels, files and a loopback cloud server.
// A row's mode and file name decide what start() sends; the dialog follows its running tasks and
// reports through allHandled when they have ended. Most tests use the shared server and folder,
// the recipe transfers bring a cloud with a simulated panel, and the last test goes through the
// tunnel forwarder. Settings and the file chooser are program-wide, so cleanup() resets them after
// each test.
static const TestSupport::Fixture fixture;

using namespace TransferTest;

namespace {

// Finds a row by its type key, such as "Recipe". The result is null for a key the dialog does not
// have, so callers pass keys that rowsOfTheDialog() lists.
UpDownloadItem *row(UpDownloadDialog &dialog, const QString &key)
{
    for (UpDownloadItem *item : dialog.items()) {
        if (item->key() == key)
            return item;
    }
    return nullptr;
}

// Creates a SQLite file from the given statements; true only if opening, every statement and the
// commit succeeded. "ok" is always the right-hand operand, so a failed statement does not keep the
// following ones from running.
bool makeDb(const QString &path, const QStringList &statements)
{
    static int serial = 0;
    // A connection name of its own per call, because adding a second connection under the same
    // name would replace the first.
    const QString name = QStringLiteral("ud%1").arg(++serial);
    bool ok = true;
    {
        // Connection and query live in an inner block: Qt wants both gone before removeDatabase(),
        // or the connection would still count as in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ok = db.open();
        // One transaction: thousands of rows without a sync each.
        ok = db.transaction() && ok;
        QSqlQuery q(db);
        for (const QString &s : statements)
            ok = q.exec(s) && ok;
        ok = db.commit() && ok;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The share of a control's pixels, in a picture of its window, that stand out
// from the colour behind the control (more than 48 apart in a channel).
double inkShare(const QImage &window, const QRect &area, const QColor &behind)
{
    // Counts the pixels that differ in at least one channel. Against a white ground a red value of
    // 200 is 55 away and counts, 210 is 45 away and does not.
    int ink = 0;
    int all = 0;
    // bottom() and right() of a QRect still belong to it, hence <= in both loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = window.pixelColor(x, y);
            ++all;
            if (qAbs(c.red() - behind.red()) > 48 || qAbs(c.green() - behind.green()) > 48 ||
                qAbs(c.blue() - behind.blue()) > 48)
                ++ink;
        }
    }
    // An area without pixels gives 0 instead of a division by zero.
    return all ? double(ink) / all : 0;
}

const QString kRecipeData = QStringLiteral(OSTREL_SOURCE_DIR "/tests/kestrum/data");
const QString kRecipePanel = QStringLiteral("VL0100");

// The recipe converter in the program folder, as the installation puts it, or none.
void installRecipeLibrary(bool installed)
{
    const QString path = fixture.programFolder() + "/libTabrin.so";
    // QFile::copy() does not overwrite, so an earlier library must go first; for "not installed"
    // this removal is all there is to do.
    QFile::remove(path);
    if (installed)
        QVERIFY(QFile::copy(QStringLiteral(TABRIN_LIBRARY), path));
}

// An online VL panel behind a cloud of its own, whose file tasks finish at
// the first status poll; the dialog's requests go there while it lives.
struct RecipePanel
{
    CloudServer server;
    CloudAccount *account = nullptr;
    // Read when the object is made, before listen() redirects the host name, so that the
    // destructor can put it back.
    QString before = ClientRequest::hostName();
    // The host name is changed last, after the server listens and the account is ready; if
    // listening fails the program keeps its former server.
    bool listen()
    {
        if (!server.listen())
            return false;
        account = CloudAccount::of(&server);
        account->setDevices({{kRecipePanel, QStringLiteral("配方屏")}});
        account->setTaskStep(100);
        ClientRequest::setHostName(server.baseUrl());
        return true;
    }
    // Runs also when a failed check leaves the test early, so later tests reach the shared server
    // again. The tests declare the panel before the dialog, which therefore goes first.
    ~RecipePanel() { ClientRequest::setHostName(before); }
};

// Picks path in the next file dialog (Qt's own, as the rows open it).
void answerFileDialog(TestSupport::ModalAnswerer &answers, const QString &path, QStringList *filters = nullptr)
{
    // Has to be queued before the click that opens the dialog, since a modal dialog holds that
    // click until it is closed. filters is written only when the dialog appears and must live
    // until then.
    answers.expect(
        [path, filters](QWidget *w) {
            if (filters)
                *filters = qobject_cast<QFileDialog *>(w)->nameFilters();
            TestSupport::acceptFileDialog(w, path);
        },
        &TestSupport::isFileDialog);
}

// Sets the recipe row to upload, names the file in the save dialog and starts;
// the name the row took.
QString uploadRecipe(UpDownloadDialog &dialog, TestSupport::ModalAnswerer &answers, const QString &typed,
                     QStringList *filters = nullptr)
{
    // Serves both uploads of the round trip, so it cannot assume in which mode the row stands or
    // that it has no name yet.
    UpDownloadItem *item = row(dialog, "Recipe");
    // Clicking a button that is already checked would uncheck it and leave the row without a mode.
    if (!item->uploadButton()->isChecked())
        item->uploadButton()->click();
    // Clears the name of an earlier transfer, so that the returned name can only come from this
    // dialog.
    item->fileBrowser()->setFileName(QString());
    answerFileDialog(answers, typed, filters);
    QTest::mouseClick(item->fileBrowser()->findChild<QPushButton *>("pushButtonBrowse"), Qt::LeftButton);
    // If no file dialog came up, nothing is started and the empty result fails the caller's
    // comparison.
    if (!answers.wait())
        return QString();
    dialog.start();
    // May differ from the typed name: the row turns "back2" into "back2.bin".
    return item->fileName();
}

} // namespace

// The recipe transfers leave m_server alone and bring a RecipePanel; the other cloud tests script
// m_server themselves and clear its request log where they count requests.
class TestUpDownloadDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void rowsOfTheDialog();
    void exportSwitch_data();
    void exportSwitch();
    void rowModesAndTheGroup();
    void progressAnimates();
    void controlsShowInTheProgramStyle_data();
    void controlsShowInTheProgramStyle();
    void textsShowWhole_data();
    void textsShowWhole();
    void longStatusKeepsTheDialogOnScreen_data();
    void longStatusKeepsTheDialogOnScreen();
    void rowStoresItsState();
    void recipeChoice_data();
    void recipeChoice();
    void vlRecipeRoundTrip();
    void refusedRecipeSendsNothing();
    void missingPathStartsNothing();
    void startAndHandle();
    void startWhileRunningStops();
    void localExport();
    void localExportFailures_data();
    void localExportFailures();
    void openKeepsOneDialogPerPanel();
    void tunnelChannelReachesThePanel();

private:
    QTemporaryDir m_dir;
    CloudServer m_server;
};

void TestUpDownloadDialog::initTestCase()
{
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    signIn(m_dir.path());
}

void TestUpDownloadDialog::cleanup()
{
    // recipeChoice() installs a chooser whose lambda refers to its local variables. It must be
    // removed when that test has returned, or the next choice would call into a frame that is
    // gone.
    UpDownloadItem::setFileChooser(nullptr);
    // Takes back the export switch that exportSwitch() and localExport() write; the dialog of the
    // next test starts from an empty ini.
    fixture.writeProgramIni("version.ini", {});
}

void TestUpDownloadDialog::rowsOfTheDialog()
{
    UpDownloadDialog dialog("VL0001");
    QCOMPARE(dialog.objectName(), QStringLiteral("UpDownloadDialog"));
    QStringList keys;
    QStringList names;
    for (UpDownloadItem *item : dialog.items()) {
        keys << item->key();
        names << item->treeWidgetItem()->text(0);
        QCOMPARE(item->sn(), QStringLiteral("VL0001"));
        QCOMPARE(item->workingMode(), UpDownloadItem::NoMode);
        QCOMPARE(item->statusLabel()->text(), QStringLiteral("未进行"));
    }
    QCOMPARE(keys, (QStringList{"Configuration", "RemoteConfiguration", "Recipe", "Alarm", "History", "Log"}));
    QCOMPARE(names.at(4), QStringLiteral("历史数据"));
    // "Download" goes to the device here and "upload" comes from it: a recipe can go both ways,
    // alarms can only be fetched.
    QCOMPARE(row(dialog, "Recipe")->downloadButton()->isEnabled(), true);
    QCOMPARE(row(dialog, "Alarm")->downloadButton()->isEnabled(), false);
    QCOMPARE(row(dialog, "Alarm")->uploadButton()->isEnabled(), true);
    // The rows are the tree's own rows, shown in the order made (the tree's
    // hidden group row aside), found by their type key.
    TreeWidget *tree = dialog.treeWidget();
    // The count leaves out the hidden group row, which the loop below has to skip by itself among
    // the top-level items.
    QCOMPARE(tree->itemCount(), 6);
    QList<QTreeWidgetItem *> shown;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (!tree->topLevelItem(i)->isHidden())
            shown << tree->topLevelItem(i);
    }
    QCOMPARE(shown.size(), 6);
    for (int i = 0; i < 6; ++i) {
        UpDownloadItem *item = dialog.items().at(i);
        QCOMPARE(shown.at(i), item->treeWidgetItem());
        QCOMPARE(tree->findItem(item->key()), item);
        QCOMPARE(item->treeWidget(), tree);
    }
    QCOMPARE(tree->columnCount(), 6);
    QCOMPARE(tree->headerItem()->text(1), QStringLiteral("从设备上载"));
    // The widget the tree shows in column 3 must be the row's own, with the file browser somewhere
    // inside it.
    QCOMPARE(tree->itemWidget(shown.at(0), 3), row(dialog, "Configuration")->widget(3));
    QVERIFY(row(dialog, "Configuration")->widget(3)->isAncestorOf(row(dialog, "Configuration")->fileBrowser()));
    auto *start = dialog.findChild<QPushButton *>("pushButtonStart");
    QCOMPARE(start->text(), QStringLiteral("开始"));
    auto *from = dialog.findChild<QDateTimeEdit *>("dateTimeEdit_start");
    auto *to = dialog.findChild<QDateTimeEdit *>("dateTimeEdit_end");
    // A few seconds are allowed for between building the dialog and this line. The default range
    // is the day that ends now: 24 * 3600 = 86400 seconds.
    QVERIFY(qAbs(to->dateTime().secsTo(QDateTime::currentDateTime())) < 5);
    QCOMPARE(from->dateTime().secsTo(to->dateTime()), 24 * 3600);
    QVERIFY(dialog.findChild<QWidget *>("hisdataexportWidget")->isHidden());
}

void TestUpDownloadDialog::exportSwitch_data()
{
    QTest::addColumn<QVariantMap>("ini");
    QTest::addColumn<bool>("shown");
    QTest::newRow("true") << QVariantMap{{"history/export", "true"}} << true;
    // The value is compared exactly: only lower-case "true" shows the export controls.
    QTest::newRow("True") << QVariantMap{{"history/export", "True"}} << false;
    QTest::newRow("absent") << QVariantMap{{"version", "velmora"}} << false;
}

void TestUpDownloadDialog::exportSwitch()
{
    QFETCH(QVariantMap, ini);
    QFETCH(bool, shown);
    // Written before the dialog is built, so that the dialog already finds the switch.
    fixture.writeProgramIni("version.ini", ini);
    UpDownloadDialog dialog("VL0001");
    auto *radio = dialog.findChild<QRadioButton *>("radioButton_byTime");
    QWidget *panel = dialog.findChild<QWidget *>("hisdataexportWidget");
    radio->click();
    // isHidden() and not isVisible(): the dialog itself is not shown, so isVisible() would be
    // false for all its children.
    QVERIFY(!panel->isHidden());
    QCOMPARE(!dialog.findChild<QPushButton *>("pushButton_export")->isHidden(), shown);
    QCOMPARE(!dialog.findChild<QLineEdit *>("lineEdit_path")->isHidden(), shown);
    // A second click unchecks the radio button and takes the panel away again.
    radio->click();
    QVERIFY(panel->isHidden());
}

void TestUpDownloadDialog::rowModesAndTheGroup()
{
    UpDownloadDialog dialog("VL0001");
    UpDownloadItem *config = row(dialog, "Configuration");
    UpDownloadItem *recipe = row(dialog, "Recipe");
    config->downloadButton()->click();
    QCOMPARE(config->workingMode(), UpDownloadItem::DownloadMode);
    QVERIFY(config->fileBrowser()->isEnabled());
    // Sending to the device needs a file that exists, so the browser opens one; for an upload it
    // names a file to be saved, as checked further down.
    QCOMPARE(config->fileBrowser()->browseMode(), int(FileBrowserWidget::OpenFile));
    // Download is exclusive among the rows.
    recipe->downloadButton()->click();
    QCOMPARE(recipe->workingMode(), UpDownloadItem::DownloadMode);
    QCOMPARE(config->workingMode(), UpDownloadItem::NoMode);
    QVERIFY(!config->downloadButton()->isChecked());
    QVERIFY(!config->fileBrowser()->isEnabled());
    // Several rows upload at once; an upload clears the row set to download.
    for (const char *key : {"Alarm", "History", "Log"})
        row(dialog, key)->uploadButton()->click();
    QCOMPARE(recipe->workingMode(), UpDownloadItem::NoMode);
    for (const char *key : {"Alarm", "History", "Log"})
        QCOMPARE(row(dialog, key)->workingMode(), UpDownloadItem::UploadMode);
    // The rule holds in the other direction too: one row set to download clears all rows set to
    // upload.
    config->downloadButton()->click();
    for (const char *key : {"Alarm", "History", "Log"})
        QCOMPARE(row(dialog, key)->workingMode(), UpDownloadItem::NoMode);
    // A row in download mode switched to upload shows its own last path.
    config->fileBrowser()->setFileName("/tmp/down.qxr");
    config->uploadButton()->click();
    QCOMPARE(config->workingMode(), UpDownloadItem::UploadMode);
    QVERIFY(!config->downloadButton()->isChecked());
    QCOMPARE(config->fileBrowser()->browseMode(), int(FileBrowserWidget::SaveFile));
    // The row keeps one name for each direction. No upload name has been given yet, so the field
    // is empty and does not show the download path.
    QCOMPARE(config->fileBrowser()->fileName(), QString());
    config->fileBrowser()->setFileName("/tmp/up.qxr");
    // Back in download mode the first name returns, untouched by the upload name set in between.
    config->downloadButton()->click();
    QCOMPARE(config->fileBrowser()->fileName(), QStringLiteral("/tmp/down.qxr"));
    // Unchecking the only button: no mode, browser off.
    config->downloadButton()->click();
    QCOMPARE(config->workingMode(), UpDownloadItem::NoMode);
    QVERIFY(!config->fileBrowser()->isEnabled());

    // The group refuses null rows, twins and strangers.
    UpDownloadItemGroup group;
    TestSupport::LogCapture log;
    QVERIFY(!group.addItem(nullptr, UpDownloadItem::DownloadMode));
    UpDownloadItem lone(FileType(3), true, true, QString());
    // A row writes its state to the settings when it is destroyed, as rowStoresItsState() relies
    // on; the rows made only for a test must not do so.
    lone.setSaveOnDestroy(false);
    QVERIFY(group.addItem(&lone, UpDownloadItem::DownloadMode));
    QVERIFY(!group.addItem(&lone, UpDownloadItem::DownloadMode));
    QVERIFY(log.contains("UpDownloadItemGroup::addItem: The item already in the list"));
    {
        // Destroyed at the end of the block while still a member: the group has to drop it by
        // itself, and the count falls from 2 to 1.
        UpDownloadItem gone(FileType(4), true, true, QString());
        gone.setSaveOnDestroy(false);
        QVERIFY(group.addItem(&gone, UpDownloadItem::DownloadMode));
        QCOMPARE(group.count(), 2);
    }
    QCOMPARE(group.count(), 1);
}

void TestUpDownloadDialog::progressAnimates()
{
    UpDownloadItem item(FileType(5), false, true, QString());
    item.setSaveOnDestroy(false);
    QProgressBar *bar = item.progressBar();
    bar->setRange(0, 100);
    bar->setValue(10);
    // The progress is a fraction of the bar, so 0.5 means 50. The jump from 10 is animated: the
    // bar still shows 10 right after the call and reaches 50 in time.
    item.setProgress(0.5);
    QCOMPARE(bar->value(), 10);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 50, 10000);
    // From 50 to 52 is a small step and is set at once.
    item.setProgress(0.52);
    QCOMPARE(bar->value(), 52);
    // Zero is set at once as well, although 52 lies far from it; a new task does not see the old
    // bar run backwards.
    item.setProgress(0.0);
    QCOMPARE(bar->value(), 0);
    item.setStatusText("x");
    QCOMPARE(item.statusLabel()->text(), QStringLiteral("x"));
    // The status quotes the server's failure texts: never read as markup.
    QCOMPARE(item.statusLabel()->textFormat(), Qt::PlainText);
}

void TestUpDownloadDialog::controlsShowInTheProgramStyle_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("chosen");
    // The least share of pixels that must stand out. Buttons have to reach a fifth of their area,
    // the empty bar only what its outline gives.
    QTest::addColumn<double>("least");
    QTest::newRow("upload button") << "upload" << false << 0.2;
    QTest::newRow("upload button, chosen") << "upload" << true << 0.2;
    QTest::newRow("download button") << "download" << false << 0.2;
    QTest::newRow("download button, chosen") << "download" << true << 0.2;
    // The empty bar: its outline at least.
    QTest::newRow("progress bar, empty") << "bar" << false << 0.04;
}

void TestUpDownloadDialog::controlsShowInTheProgramStyle()
{
    // The dialog in the program's own style sheets, as it shows them: each
    // choice button and the progress bar stand out from the row behind them.
    QFETCH(QString, control);
    QFETCH(bool, chosen);
    QFETCH(double, least);
    QVERIFY(applyStyleSheet(qApp, QStringLiteral(":/style/appstyle.qss")));
    QVERIFY(applyStyleSheet(qApp, QStringLiteral(":/style/widgetkit.qss"), true));
    UpDownloadDialog dialog("VL0001");
    dialog.show(false, false, Widget::Plain);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    UpDownloadItem *item = row(dialog, "Recipe");
    // The casts give the three branches one common type, as the buttons and the bar are different
    // widget classes.
    QWidget *widget = control == "upload" ? static_cast<QWidget *>(item->uploadButton())
                      : control == "download" ? static_cast<QWidget *>(item->downloadButton())
                                              : static_cast<QWidget *>(item->progressBar());
    if (chosen)
        static_cast<QPushButton *>(widget)->click();
    QTRY_VERIFY(widget->isVisible());
    const QImage picture = dialog.grab().toImage();
    qApp->setStyleSheet(QString());
    const QRect area(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
    // Comes before the pixels are counted, because inkShare() reads each point of the area and
    // must not be led outside the picture.
    QVERIFY2(QRect(QPoint(0, 0), picture.size()).contains(area), qPrintable(control));
    const QColor behind = dialog.treeWidget()->viewport()->palette().color(QPalette::Base);
    const double share = inkShare(picture, area, behind);
    QVERIFY2(share >= least, qPrintable(QStringLiteral("%1: %2 of %3x%4 stand out")
                                            .arg(control).arg(share).arg(area.width()).arg(area.height())));
    // The whole control lies in its row: nothing of it is cut off.
    const QRect cell = dialog.treeWidget()->visualItemRect(item->treeWidgetItem());
    // Measured in the coordinates of the viewport, the same that visualItemRect() uses, so the two
    // can be compared directly.
    const QRect inTree(widget->mapTo(dialog.treeWidget()->viewport(), QPoint(0, 0)), widget->size());
    QVERIFY2(cell.top() <= inTree.top() && inTree.bottom() <= cell.bottom(),
             qPrintable(QStringLiteral("%1: %2..%3 in a row %4..%5")
                            .arg(control).arg(inTree.top()).arg(inTree.bottom()).arg(cell.top()).arg(cell.bottom())));
}

void TestUpDownloadDialog::textsShowWhole_data()
{
    QTest::addColumn<QString>("language");
    // An empty language stands for the source texts themselves, which need no translation.
    QTest::newRow("Chinese") << QString();
    QTest::newRow("English") << "English";
}

void TestUpDownloadDialog::textsShowWhole()
{
    // In the program's sheets and in either language, each column header is
    // wide enough for its whole text, and each status cell for its own.
    QFETCH(QString, language);
    const TestSupport::ProgramLook look(language);
    QVERIFY(look.ok());
    UpDownloadDialog dialog("VL0001");
    dialog.show(false, false, Widget::Plain);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QHeaderView *header = dialog.treeWidget()->header();
    const QStringList labels = dialog.items().first()->headerLabels();
    // Makes sure the translation is in force. Otherwise the English row would measure the Chinese
    // texts a second time and pass without having tested anything.
    if (!language.isEmpty())
        QCOMPARE(labels.value(1), QString("Upload from device"));
    for (int c = 0; c < labels.size(); ++c) {
        // Rebuilds what the header passes to the style for one section and asks the style for the
        // width, so margins and the font in use are counted in.
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = c;
        option.text = labels.at(c);
        option.fontMetrics = header->fontMetrics();
        const int needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
        // Two conditions: the section is wide enough for its text, and that text ends inside the
        // visible header. A wide section pushed past the right edge would meet only the first.
        QVERIFY2(header->sectionSize(c) >= needed && header->sectionViewportPosition(c) + needed <= header->width(),
                 qPrintable(QStringLiteral("%1: %2 wide, needs %3").arg(labels.at(c)).arg(header->sectionSize(c)).arg(needed)));
    }
    // The status texts of the file tasks show whole in their cells, inside the view.
    const char *const texts[][2] = {
        {"UpDownloadItem", "未进行"},
        {"ReceiveFromDeviceOperator", "任务完成"},
        {"ReceiveFromDeviceOperator", "网络连接异常"},
        {"ReceiveFromDeviceOperator", "超时下载失败"},
        {"SendToDeviceOperator", "等待设备接收"},
        {"SendToDeviceOperator", "任务表不匹配"},
        {"FileProcessOperator", "数据库文件为空"},
    };
    // The same precaution for the status texts, which are translated under contexts of their own.
    if (!language.isEmpty())
        QCOMPARE(QCoreApplication::translate(texts[1][0], texts[1][1]), QStringLiteral("Mission accomplished"));
    QTreeWidget *tree = dialog.treeWidget();
    for (const auto &source : texts) {
        const QString text = QCoreApplication::translate(source[0], source[1]);
        for (UpDownloadItem *item : dialog.items())
            item->setStatusText(text);
        // What is left of a label its cell or the view cut off.
        auto cut = [&] {
            QStringList cuts;
            // The visible part of the status column: its cell cut down to the viewport. With a
            // cell from 400 to 520 in a viewport 500 wide, the text must end by 500.
            const int left = qMax(0, header->sectionViewportPosition(5));
            const int right = qMin(tree->viewport()->width(), header->sectionViewportPosition(5) + header->sectionSize(5));
            for (UpDownloadItem *item : dialog.items()) {
                QLabel *label = item->statusLabel();
                const int x = label->mapTo(tree->viewport(), QPoint()).x();
                const int needed = label->fontMetrics().horizontalAdvance(text);
                // A text is cut in three ways: the label is narrower than the text, it begins left
                // of the visible cell, or the text runs out on the right.
                if (label->width() < needed || x < left || x + needed > right)
                    cuts << QStringLiteral("%1: %2 wide at %3, needs %4 within %5-%6")
                                .arg(text).arg(label->width()).arg(x).arg(needed).arg(left).arg(right);
            }
            return cuts;
        };
        // Asked again until the layout has followed the new texts. Comparing with an empty list
        // makes a failure print which text was cut and by how much.
        QTRY_COMPARE(cut(), QStringList());
    }
}

void TestUpDownloadDialog::longStatusKeepsTheDialogOnScreen_data()
{
    QTest::addColumn<QString>("text");
    // Without blanks there is no place to break a line, so this row and the next one strain the
    // layout in different ways.
    QTest::newRow("without blanks") << QString(60000, QLatin1Char('x'));
    QString words;
    // Numbered words, so that a piece left out or repeated would make the comparison with the
    // whole text fail.
    for (int i = 0; words.size() < 60000; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    QTest::newRow("with blanks") << words.trimmed();
}

void TestUpDownloadDialog::longStatusKeepsTheDialogOnScreen()
{
    // A server's status however long: the dialog and its start button stay
    // on the screen, the status elided in its cell with its whole text in the
    // tool tip; once a short text comes the column and the window narrow
    // back to what that text needs.
    QFETCH(QString, text);
    UpDownloadDialog dialog("VL0001");
    dialog.show(false, false, Widget::Plain);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QHeaderView *header = dialog.treeWidget()->header();
    auto *start = dialog.findChild<QPushButton *>("pushButtonStart");
    UpDownloadItem *item = row(dialog, "Recipe");
    QLabel *status = item->statusLabel();
    const QString done = QCoreApplication::translate("ReceiveFromDeviceOperator", "任务完成");
    // The short text is measured first; column and window have to come back to these widths at the
    // end.
    item->setStatusText(done);
    // Delivers the waiting layout requests at once, so that the sizes read next belong to the new
    // text.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int shortColumn = header->sectionSize(UpDownloadItem::StatusColumn);
    const int shortWidth = dialog.frameGeometry().width();
    // offScreen() returns a description of what lies outside, so an empty text is the good answer.
    QCOMPARE(PlainDrawing::offScreen(&dialog, start), QString());

    item->setStatusText(text);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect area = dialog.screen()->availableGeometry();
    // The frame is measured, not the contents alone, so the window's borders must fit on the
    // screen as well.
    QVERIFY2(dialog.frameGeometry().width() <= area.width(), qPrintable(QString::number(dialog.frameGeometry().width())));
    QCOMPARE(PlainDrawing::offScreen(&dialog, start), QString());
    QCOMPARE(PlainDrawing::offScreen(&dialog, status), QString());
    // 0x2026 is the ellipsis character: the label shows a shortened text that says it is
    // shortened.
    QVERIFY2(status->text().endsWith(QChar(0x2026)), qPrintable(status->text().left(80)));
    // The full text must survive in two places, the tool tip and what PlainText gives back for the
    // label, since the label's own text is now only the beginning.
    QCOMPARE(PlainDrawing::toolTipShows(status->toolTip()), text);
    QCOMPARE(PlainText::text(status), text);

    item->setStatusText(done);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Waited for, because column and window may shrink only after further events.
    QTRY_COMPARE(header->sectionSize(UpDownloadItem::StatusColumn), shortColumn);
    QTRY_COMPARE(dialog.frameGeometry().width(), shortWidth);
    QCOMPARE(status->text(), done);
    // A tool tip is there only while the text is cut; a leftover would show the old message.
    QCOMPARE(status->toolTip(), QString());
    QCOMPARE(PlainDrawing::differs(status, done), QString());
}

void TestUpDownloadDialog::rowStoresItsState()
{
    {
        // The block is the point of the test: the row saves when it is destroyed, so the settings
        // may be read only after it.
        UpDownloadItem item(FileType(3), true, true, QString());
        item.setDownloadFileName("/a/r.bin");
        item.setUploadFileName("/a/r.csv");
        item.setWorkingMode(UpDownloadItem::UploadMode);
    }
    ApplicationConfigManager *config = ApplicationConfigManager::instance();
    // The group ends in the row's type key; FileType(3) is the recipe row.
    config->setGroup("UI/UpDownloadItem/Recipe");
    QCOMPARE(config->getData("downloadFileName", true).toString(), QStringLiteral("/a/r.bin"));
    QCOMPARE(config->getData("uploadFileName", true).toString(), QStringLiteral("/a/r.csv"));
    // 2 is the number under which UploadMode is stored, so settings already written depend on it
    // staying the same.
    QCOMPARE(config->getData("workingMode", true).toInt(), 2);
    config->clearGroup();
}

void TestUpDownloadDialog::recipeChoice_data()
{
    QTest::addColumn<QString>("sn");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("library");
    QTest::addColumn<QString>("result"); // relative to the folder; "" for none
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("box"); // the start of the message shown; "" for none
    const QByteArray csv = readAll(kRecipeData + "/recipe_golden_gbk.csv");
    const QByteArray bin = readAll(kRecipeData + "/recipe_golden.bin");
    // First: the library is loaded on first use and then stays loaded.
    QTest::newRow("no library") << "VL01" << "data.csv" << csv << false << "" << "VL配方(*.bin *.csv)"
                                << "csv转bin动态库加载失败";
    // The converted file is put beside the chosen one, with ".bin" added to the full name:
    // data.csv becomes data.csv.bin.
    QTest::newRow("VL csv converted") << "VL01" << "data.csv" << csv << true << "data.csv.bin" << "VL配方(*.bin *.csv)" << "";
    QTest::newRow("VL bin as it is") << "VL01" << "data.bin" << bin << true << "data.bin" << "VL配方(*.bin *.csv)" << "";
    // The kind of panel is read from the serial number, and lower-case "qx01" is taken as QX. Such
    // panels get the CSV itself, without conversion.
    QTest::newRow("QX csv as it is") << "qx01" << "data.csv" << csv << true << "data.csv" << "QX配方(*.csv)" << "";
    // Holds the bytes of a .bin recipe under a .csv name: the content decides and the suffix does
    // not help it through.
    QTest::newRow("a panel's recipe file named .csv") << "VL01" << "back2.csv" << bin << true << "" << "VL配方(*.bin *.csv)"
                                                      << "所选文件不是配方CSV文件：";
    QTest::newRow("a CSV that is no recipe") << "VL01" << "other.csv" << QByteArray("a,b\n1,2\n") << true << ""
                                             << "VL配方(*.bin *.csv)" << "所选文件不是配方CSV文件：";
    QTest::newRow("converted file cannot be written") << "VL01" << "dir.csv" << csv << true << "" << "VL配方(*.bin *.csv)"
                                                      << "配方文件无法写入：";
}

void TestUpDownloadDialog::recipeChoice()
{
    QFETCH(QString, sn);
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, library);
    QFETCH(QString, result);
    QFETCH(QString, filter);
    QFETCH(QString, box);
    QTemporaryDir dir;
    QFile csv(dir.filePath(file));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write(bytes);
    csv.close();
    // A directory is put where the converted file should go, which makes writing it fail whatever
    // the user's rights are.
    if (file.startsWith("dir"))
        QVERIFY(QDir(dir.path()).mkdir(file + ".bin"));
    // Comes before the choice, which loads the library when it first converts.
    installRecipeLibrary(library);

    QString seenFilter;
    // Stands in for the file dialog and notes the filter it was asked for. The chooser is
    // program-wide, and cleanup() takes it out again.
    UpDownloadItem::setFileChooser([&](const QString &, const QString &, const QString &f) {
        seenFilter = f;
        return dir.filePath(file);
    });
    UpDownloadItem item(FileType(3), true, true, QString());
    item.setSaveOnDestroy(false);
    item.setSn(sn);
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr shown;
    // Only the rows that expect a message queue an answer; shown stays null for the others and is
    // not read for them.
    if (!box.isEmpty())
        shown = answers.acceptBox();
    const QString chosen = item.chooseDownloadFile(item.fileBrowser());
    QVERIFY(answers.wait());
    QCOMPARE(seenFilter, filter);
    QCOMPARE(chosen, result.isEmpty() ? QString() : dir.filePath(result));
    // Only a converted file is compared with the golden one; the hex form makes a difference
    // readable in the test log.
    if (result.endsWith(".csv.bin"))
        QCOMPARE(readAll(dir.filePath(result)).toHex(), readAll(kRecipeData + "/recipe_golden.bin").toHex());
    if (!box.isEmpty()) {
        // Only the beginning is compared, because file names follow the fixed text in some
        // messages.
        QVERIFY2(shown->text.startsWith(box), qPrintable(shown->text));
        // The message names the file it is about.
        if (library)
            QVERIFY2(shown->text.contains(dir.filePath(file)), qPrintable(shown->text));
    }
    // A refused file leaves nothing beside it.
    if (result.isEmpty() && !file.startsWith("dir"))
        QVERIFY(!QFile::exists(dir.filePath(file + ".bin")));
    QVERIFY(UpDownloadItem::recipeLibraryPath().startsWith(fixture.programFolder()));
}

void TestUpDownloadDialog::vlRecipeRoundTrip()
{
    // Through the dialog's own file dialogs and the panel behind the cloud: a
    // VL panel's recipe uploaded under a bare name is stored as its recipe
    // file, sent back as it is, and uploaded again the same.
    installRecipeLibrary(true);
    QTemporaryDir dir;
    RecipePanel panel;
    QVERIFY(panel.listen());
    const QByteArray recipe = readAll(kRecipeData + "/recipe_golden.bin");
    panel.account->setPanelFile(kRecipePanel, "Recipe", recipe);

    UpDownloadDialog dialog(kRecipePanel);
    // Shared by the three transfers; each wait() below returns on the next signal, so each start()
    // is followed by exactly one wait.
    QSignalSpy all(&dialog, &UpDownloadDialog::allHandled);
    UpDownloadItem *item = row(dialog, "Recipe");
    TestSupport::ModalAnswerer answers;
    QStringList filters;
    QString saved = uploadRecipe(dialog, answers, dir.filePath("back2"), &filters);
    // A recipe coming from the panel can only be saved as .bin, while recipeChoice() shows that
    // both .bin and .csv are offered for sending.
    QCOMPARE(filters, QStringList{"VL配方(*.bin)"});
    // The typed name had no suffix; the row added it before the transfer began.
    QCOMPARE(saved, dir.filePath("back2.bin"));
    QVERIFY(all.wait(TestSupport::StateWaitMs));
    QCOMPARE(item->statusLabel()->text(), QStringLiteral("任务完成"));
    QCOMPARE(readAll(saved).toHex(), recipe.toHex());

    // Sent back: the panel holds the bytes it gave.
    panel.account->setPanelFile(kRecipePanel, "Recipe", "changed on the panel");
    // Switching the direction empties the upload name from view, so the file has to be picked
    // again for sending.
    item->downloadButton()->click();
    answerFileDialog(answers, saved);
    QTest::mouseClick(item->fileBrowser()->findChild<QPushButton *>("pushButtonBrowse"), Qt::LeftButton);
    QVERIFY(answers.wait());
    QCOMPARE(item->fileName(), saved);
    dialog.start();
    QVERIFY(all.wait(TestSupport::StateWaitMs));
    QCOMPARE(item->statusLabel()->text(), QStringLiteral("任务完成"));
    // The panel had been given other bytes in between, so finding the recipe there proves that the
    // file really travelled back.
    QCOMPARE(panel.account->panelFile(kRecipePanel, "Recipe").toHex(), recipe.toHex());
    // A .bin is sent as it is; a second suffix would mean that it had gone through the conversion.
    QVERIFY(!QFile::exists(saved + ".bin"));

    // Uploaded again: the same bytes.
    const QString again = uploadRecipe(dialog, answers, dir.filePath("again"));
    QCOMPARE(again, dir.filePath("again.bin"));
    QVERIFY(all.wait(TestSupport::StateWaitMs));
    QCOMPARE(readAll(again).toHex(), recipe.toHex());
    // Only the two saved recipes may remain: no partial file and nothing converted. The listing
    // comes sorted by name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"again.bin", "back2.bin"}));
}

void TestUpDownloadDialog::refusedRecipeSendsNothing()
{
    // A panel's recipe file stored under ".csv", chosen to be sent: the user
    // is told it is no recipe CSV, and nothing reaches the panel.
    installRecipeLibrary(true);
    QTemporaryDir dir;
    RecipePanel panel;
    QVERIFY(panel.listen());
    const QByteArray recipe = readAll(kRecipeData + "/recipe_golden.bin");
    const QString stored = dir.filePath("back2.csv");
    QFile f(stored);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(recipe);
    f.close();
    // Content that no transfer in this test could produce; finding it unchanged at the end shows
    // that the panel was not written to.
    panel.account->setPanelFile(kRecipePanel, "Recipe", "on the panel");

    UpDownloadDialog dialog(kRecipePanel);
    UpDownloadItem *item = row(dialog, "Recipe");
    item->downloadButton()->click();
    TestSupport::ModalAnswerer answers;
    // Two answers queued in the order in which the click brings the windows up: first the file
    // dialog, then the message about the chosen file.
    answerFileDialog(answers, stored);
    TestSupport::BoxPtr box = answers.acceptBox();
    QTest::mouseClick(item->fileBrowser()->findChild<QPushButton *>("pushButtonBrowse"), Qt::LeftButton);
    QVERIFY(answers.wait());
    QCOMPARE(box->text, QStringLiteral("所选文件不是配方CSV文件：%1").arg(stored));
    // The refusal leaves the row without a file, and the second half of the test builds on that.
    QCOMPARE(item->fileName(), QString());
    QVERIFY(!QFile::exists(stored + ".bin"));

    // Cleared here, so that the count of 0 below speaks only of what start() did.
    panel.server.clearRequests();
    TestSupport::BoxPtr empty = answers.acceptBox();
    // The row is still set to download but has no file, so start() stops at the message and
    // creates no task.
    dialog.start();
    QVERIFY(answers.wait());
    QCOMPARE(empty->text, QStringLiteral("文件/路径不能为空"));
    QCOMPARE(dialog.runningTaskCount(), 0);
    QCOMPARE(panel.server.requestCount(), 0);
    QCOMPARE(panel.account->panelFile(kRecipePanel, "Recipe"), QByteArray("on the panel"));
}

void TestUpDownloadDialog::missingPathStartsNothing()
{
    UpDownloadDialog dialog("VL0001");
    row(dialog, "Alarm")->uploadButton()->click();
    row(dialog, "Alarm")->fileBrowser()->setFileName(m_dir.filePath("a.csv"));
    // Set to upload without a path. The alarm row is complete, yet one incomplete row keeps all of
    // them from starting.
    row(dialog, "History")->uploadButton()->click();
    m_server.clearRequests();
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr box = answers.acceptBox();
    dialog.start();
    QVERIFY(answers.wait());
    QCOMPARE(box->text, QStringLiteral("文件/路径不能为空"));
    QCOMPARE(dialog.runningTaskCount(), 0);
    QCOMPARE(dialog.findChild<QPushButton *>("pushButtonStart")->text(), QStringLiteral("开始"));
    // Gives a request sent by mistake time to reach the server before the requests are counted.
    QTest::qWait(100);
    QCOMPARE(m_server.requestCount(), 0);
}

void TestUpDownloadDialog::startAndHandle()
{
    // A History upload from a VL panel and a Log upload, both to their end.
    const QString db = m_dir.filePath("served.db");
    QFile::remove(db);
    QVERIFY(makeDb(db, {"create table hisdata0(logtime text, v integer)", "insert into hisdata0 values('2024-01-01 00:00:00', 1)"}));
    const QString recipe = m_dir.filePath("send.bin");
    QFile r(recipe);
    QVERIFY(r.open(QIODevice::WriteOnly));
    r.write("recipe");
    r.close();
    m_server.setReply("inter/sendFile", CloudReply::ok2({{"taskId", QJsonArray{31}}}));
    // Both rows ask through this address and get the same task number, and so, further on, the
    // same finished file.
    m_server.setReply("inter/downloadFile", CloudReply::ok2({{"taskId", 32}}));
    m_server.setReply("dl/his", CloudReply::file("attachment; filename=his.db", readAll(db)));
    m_server.setHandler("inter/taskStatus", [this](const CloudRequest &request) {
        const QString ids = request.fields.value("taskIdList");
        if (ids == "31")
            return CloudReply::ok2({{"list", QJsonArray{QJsonObject{{"taskId", 31}, {"status", 100}, {"url", ""}}}}});
        return CloudReply::ok2({{"list", QJsonArray{QJsonObject{{"taskId", 32}, {"status", 100}, {"url", m_server.baseUrl() + "dl/his"}}}}});
    });
    UpDownloadDialog dialog("VL0009");
    QSignalSpy all(&dialog, &UpDownloadDialog::allHandled);
    // Several rows upload at once (a download row would be cleared by them).
    row(dialog, "Log")->uploadButton()->click();
    row(dialog, "Log")->fileBrowser()->setFileName(m_dir.filePath("out/panel.log"));
    row(dialog, "History")->uploadButton()->click();
    const QString out = m_dir.filePath("out/his.csv");
    QDir().mkpath(m_dir.filePath("out"));
    // The folder has been made just before; both rows save into it.
    row(dialog, "History")->fileBrowser()->setFileName(out);
    auto *start = dialog.findChild<QPushButton *>("pushButtonStart");
    // The signal is emitted directly because the dialog starts on the press and not on the
    // completed click.
    emit start->pressed();
    QCOMPARE(dialog.runningTaskCount(), 2);
    QCOMPARE(start->text(), QStringLiteral("取消"));
    // The row's name without ".csv" is the place of the history database, and the dialog puts it
    // into the field for the local export as well.
    QCOMPARE(dialog.findChild<QLineEdit *>("lineEdit_path")->text(), m_dir.filePath("out/his"));
    QCOMPARE(dialog.hisDbPath(), m_dir.filePath("out/his"));
    QTRY_COMPARE_WITH_TIMEOUT(all.count(), 1, 15000);
    QCOMPARE(start->text(), QStringLiteral("重新开始"));
    QCOMPARE(row(dialog, "History")->statusLabel()->text(), QStringLiteral("任务完成"));
    QCOMPARE(row(dialog, "Log")->statusLabel()->text(), QStringLiteral("任务完成"));
    // The log row keeps the bytes as they came. The server gave both rows the database, so the log
    // file must equal it; only the history row converts.
    QCOMPARE(readAll(m_dir.filePath("out/panel.log")), readAll(db));
    // Waited for, since larger steps of the bar are animated and may end after the task.
    QTRY_COMPARE(row(dialog, "History")->progressBar()->value(), 100);
    // The history upload ended as CSV files; no time range without the radio button.
    QCOMPARE(readAll(m_dir.filePath("out/his0.csv")), QByteArray("logtime,v,\n2024-01-01 00:00:00,1,\n"));
    // Another 100 ms, to catch an allHandled sent a second time.
    QTest::qWait(100);
    QCOMPARE(all.count(), 1);
}

void TestUpDownloadDialog::startWhileRunningStops()
{
    CloudReply held = CloudReply::ok2({{"taskId", 5}});
    // The server takes the requests but holds its reply back, so both tasks are certain to be
    // still running when start() is called again.
    held.hold = true;
    m_server.setReply("inter/downloadFile", held);
    UpDownloadDialog dialog("VL0010");
    QSignalSpy all(&dialog, &UpDownloadDialog::allHandled);
    for (const char *key : {"Alarm", "Log"}) {
        row(dialog, key)->uploadButton()->click();
        row(dialog, key)->fileBrowser()->setFileName(m_dir.filePath(QStringLiteral("%1.csv").arg(key)));
    }
    dialog.start();
    QCOMPARE(dialog.runningTaskCount(), 2);
    // Lets the two requests leave, so that the second start() finds them waiting for the server.
    QTest::qWait(200);
    // The same entry point as before: while tasks run, start() cancels them and starts nothing
    // new.
    dialog.start();
    // A cancelled batch reports its end like a finished one, once for both rows.
    QTRY_COMPARE(all.count(), 1);
    QCOMPARE(dialog.runningTaskCount(), 0);
    QCOMPARE(row(dialog, "Alarm")->statusLabel()->text(), QStringLiteral("取消请求！"));
    // Lets go of the connections still held, so that they do not last into the following tests.
    m_server.closeAll();
}

void TestUpDownloadDialog::localExport()
{
    fixture.writeProgramIni("version.ini", {{"history/export", "true"}});
    const QString base = m_dir.filePath("export/his");
    QDir().mkpath(m_dir.filePath("export"));
    // The numbers in the table names need not follow each other; each table gives a file of its
    // own, named after its number.
    QStringList statements{"create table hisdata0(logtime text, v text)", "create table hisdata3(logtime text, a, b, c, d)"};
    // Row i gets minute i % 60, written with two digits: 61 gives 10:01:00. All 2500 rows lie
    // inside the range set below.
    for (int i = 0; i < 2500; ++i)
        statements << QStringLiteral("insert into hisdata3 values('2024-01-01 10:%1:00', 1, 2, 3, 4)").arg(i % 60, 2, 10, QChar('0'));
    statements << "insert into hisdata0 values('2023-01-01 00:00:00', 'out of range')";
    // The comma in the value forces quoting; the exported line must read "a,b" in quotes to stay
    // one field.
    statements << "insert into hisdata0 values('2024-01-01 10:00:00', 'a,b')";
    QVERIFY(makeDb(base, statements));
    UpDownloadDialog dialog("VL0011");
    // Begins after the row of 2023, which must therefore be absent from his_0.csv.
    dialog.findChild<QDateTimeEdit *>("dateTimeEdit_start")->setDateTime(QDateTime::fromString("2024-01-01 00:00:00", "yyyy-MM-dd hh:mm:ss"));
    dialog.findChild<QDateTimeEdit *>("dateTimeEdit_end")->setDateTime(QDateTime::fromString("2024-01-02 00:00:00", "yyyy-MM-dd hh:mm:ss"));
    dialog.findChild<QLineEdit *>("lineEdit_path")->setText(base);
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr box = answers.acceptBox();
    dialog.findChild<QPushButton *>("pushButton_export")->click();
    QVERIFY(answers.wait());
    QCOMPARE(box->text, QStringLiteral("历史数据库文件生成完成"));
    // The local export puts an underscore before the table number, his_0.csv, where the cloud
    // upload in startAndHandle() writes his0.csv.
    QCOMPARE(QDir(m_dir.filePath("export")).entryList({"*.csv"}), (QStringList{"his_0.csv", "his_3.csv"}));
    QCOMPARE(readAll(base + "_0.csv"), QByteArray("logtime,v,\n2024-01-01 10:00:00,\"a,b\",\n"));
    // One header line and 2500 rows, each ended by a line break.
    QCOMPARE(readAll(base + "_3.csv").count('\n'), 2501);
}

void TestUpDownloadDialog::localExportFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing file") << "missing" << "历史数据库文件不存在";
    QTest::newRow("not a database") << "garbage" << "历史数据库文件无法打开";
    QTest::newRow("unwritable CSV") << "unwritable" << "无法写入CSV文件";
    // Refused databases: the file stays as it is, nothing beside it.
    QTest::newRow("full-text table over a view without end") << "fts" << "历史数据库文件已损坏，无法导出";
    QTest::newRow("long default") << "default" << "历史数据库文件已损坏，无法导出";
    QTest::newRow("CSV many times the file") << "wide" << "历史数据库文件已损坏，无法导出";
}

void TestUpDownloadDialog::localExportFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString base = dir.filePath("his");
    // The kind "missing" matches none of the branches: the path is named but no file is made.
    if (kind == "garbage") {
        QFile f(base);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is no database at all");
    } else if (kind == "unwritable") {
        // The database is sound here; a directory bearing the CSV's name is what prevents the
        // writing.
        QVERIFY(makeDb(base, {"create table hisdata0(logtime text)", "insert into hisdata0 values('x')"}));
        QVERIFY(QDir(dir.path()).mkdir("his_0.csv"));
    }
    // A query giving one row for each number from 1 to %1, which fills a table with a single
    // statement.
    const QString rows = QStringLiteral("select '2024-01-01 00:00:00' from (with recursive n(x) as (select 1 union all "
                                        "select x + 1 from n where x < %1) select x from n)");
    if (kind == "fts") {
        // The view counts up without a stop, and the full-text table takes its content from it, so
        // an export that simply read on would not come to an end.
        QVERIFY(makeDb(base, {"create view v as with recursive n(x) as (select 1 union all select x + 1 from n) "
                              "select x as rowid, '2024-01-01 00:00:00' as logtime from n",
                              "create virtual table hisdata0 using fts5(logtime, content='v')"}));
    } else if (kind == "default") {
        // The default is stored once in the table's definition, yet each of the 200 rows reads it
        // back: 200 * 100,000 makes 20 million characters out of a small file.
        QVERIFY(makeDb(base, {"create table hisdata0(logtime text)", "insert into hisdata0 " + rows.arg(200),
                              "alter table hisdata0 add column big default '" + QString(100000, 'x') + "'"}));
    } else if (kind == "wide") {
        // 10,000 rows of a few bytes, each read as 500 cells; "2024" lies in the range.
        QStringList statements{"create table hisdata0(logtime text)",
                               "insert into hisdata0 " + QString(rows).replace("2024-01-01 00:00:00", "2024").arg(10000)};
        // Added columns do not rewrite the rows already there. 10,000 rows by 500 empty cells make
        // 5 million separators in the CSV, far more than the file itself holds.
        for (int c = 0; c < 500; ++c)
            statements << QStringLiteral("alter table hisdata0 add column added%1").arg(c);
        QVERIFY(makeDb(base, statements));
    }
    // Taken before the export, for the comparison at the end; for a missing file there is nothing
    // to read and nothing to compare.
    const QByteArray before = readAll(base);
    UpDownloadDialog dialog("VL0012");
    dialog.findChild<QLineEdit *>("lineEdit_path")->setText(base);
    // From 2000 to 2099, so that the rows of 2024 are in range and the refusal cannot be put down
    // to an empty selection.
    dialog.findChild<QDateTimeEdit *>("dateTimeEdit_start")->setDateTime(QDateTime::fromString("2000-01-01 00:00:00", "yyyy-MM-dd hh:mm:ss"));
    dialog.findChild<QDateTimeEdit *>("dateTimeEdit_end")->setDateTime(QDateTime::fromString("2099-01-01 00:00:00", "yyyy-MM-dd hh:mm:ss"));
    // A longer wait than the default, since the refused databases take the export some time to
    // judge.
    TestSupport::ModalAnswerer answers(TestSupport::StateWaitMs);
    TestSupport::BoxPtr box = answers.acceptBox();
    dialog.on_pushButton_export_clicked();
    QVERIFY(answers.wait());
    QVERIFY2(box->text.startsWith(text), qPrintable(box->text));
    // Looks at files only, because the "unwritable" case has a directory named his_0.csv of its
    // own.
    QVERIFY(QDir(dir.path()).entryList({"*.csv"}, QDir::Files).isEmpty());
    // The named file was not made into a database.
    if (kind == "missing")
        QVERIFY(!QFileInfo::exists(base));
    // The refused databases must be byte for byte the same, and the hidden files are listed too,
    // so that a leftover journal would show.
    if (kind == "fts" || kind == "default" || kind == "wide") {
        QCOMPARE(readAll(base), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"his"});
    }
}

void TestUpDownloadDialog::openKeepsOneDialogPerPanel()
{
    QPointer<UpDownloadDialog> first = UpDownloadDialog::open("VL0013");
    QVERIFY(first);
    QVERIFY(first->windowTitle().endsWith("(VL0013)"));
    QVERIFY(first->isVisible());
    // A panel whose dialog is already open gets no second one: open() returns null and the first
    // stays.
    QPointer<UpDownloadDialog> second = UpDownloadDialog::open("VL0013");
    QVERIFY(!second);
    QTRY_COMPARE(Widget::findWidgetsByTag("VL0013", "UpDownloadDialog").size(), 1);
    first->close();
    // Closing also deletes the dialog, which is what frees the panel for a later open().
    QTRY_VERIFY(first.isNull());
}

void TestUpDownloadDialog::tunnelChannelReachesThePanel()
{
    // The forwarder maps 127.0.0.1:12345 to the panel's transfer port.
    LanFetchPeer peer;
    // The panel has the same port as the forwarder but a different loopback address, so both can
    // listen at once.
    QVERIFY(peer.listen(QHostAddress("127.0.0.65"), 12345));
    const QByteArray archive = ZipTools::bytes({{"remote.dat", "db"}}, m_dir.filePath("t.zip"));
    // The peer sends the whole archive and then closes the connection.
    peer.setReply(archive, LanFetchPeer::SendThenClose);
    QTemporaryDir config;
    QFile cfg(config.filePath("demoTunnel.cfg"));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    // The [peers] section ties the serial number to the peer's address. VLT01 is listed and VLT99
    // is not, which the second half of the test needs.
    cfg.write("[client]\nserver=127.0.0.1:1\nsysinfo=(Type){0}(DevID){}(MaxPeer){32}\n[peers]\nVLT01=127.0.0.65\n");
    cfg.close();
    TunnelKit::setConfigDirectory(config.path());
    TunnelKit::ClientStop();

    UpDownloadDialog dialog("VLT01");
    auto *button = dialog.findChild<QPushButton *>("pushButton_tunnel");
    button->click();
    // Read straight after the click: the channel is set up before the button's handler returns.
    QCOMPARE(button->text(), QStringLiteral("创建成功"));
    QCOMPARE(VNCTunnelConnect::getInstance()->StatusGet(), 0);

    QTemporaryDir out;
    // Connects to the local end of the tunnel and not to the panel's address, so the archive can
    // only arrive through the forwarder.
    auto *fetch = new NetUploadConfig("127.0.0.1", "12345", out.path());
    fetch->setTimeouts(2000, 500);
    fetch->setShowErrorBox(false);
    // Set up before the thread starts, so that the end of a quick fetch is not missed.
    QSignalSpy done(fetch, &NetUploadConfig::sendFinish);
    fetch->start();
    QVERIFY(done.wait(10000));
    QCOMPARE(fetch->resultCode(), 0);
    QCOMPARE(readAll(out.filePath("tmp.qxz")), archive);
    delete fetch;

    // A panel the tunnel does not know: the kit's code on the button.
    UpDownloadDialog unknown("VLT99");
    auto *other = unknown.findChild<QPushButton *>("pushButton_tunnel");
    other->click();
    // The button shows the number of the kit's error, so a channel that failed for another reason
    // would not pass here.
    QCOMPARE(other->text(), QStringLiteral("失败:%1").arg(int(TunnelKit::ErrUnknownPeer)));
    // Removes the forwarding of port 12345 that the first dialog created, then stops the client.
    TunnelKit::pgTunnelConnectLocalDelete("", "127.0.0.1:12345");
    TunnelKit::ClientStop();
}

QTEST_MAIN(TestUpDownloadDialog)
#include "tst_updownloaddialog.moc"
