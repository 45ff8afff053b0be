// The transfer pages against the panel peer, over TCP and over the USB
// stand-in: downloads of a project, a recipe CSV and a converted start screen,
// uploads through the password prompt, firmware and the version query.

#include "apps/kestrum/transferwiring.h"
#include "downloaddlg.h"
#include "downloadthread.h"
#include "downloadrecipeutil.h"
#include "firmaredlg.h"
#include "historyexport.h"
#include "kestrum.h"
#include "linkdlg.h"
#include "pagetest.h"
#include "recipefilereader.h"
#include "transferhooks.h"
#include "uploaddlg.h"
#include "uploadthread.h"
#include "versiondlg.h"
#include "versionthread.h"

#include "core/programfolder.h"
#include "platform/usblink.h"
#include "tests/support/fixture.h"
#include "tests/support/panelpeer.h"

#include "ui_downloaddlg.h"
#include "ui_kestrum.h"
#include "ui_firmaredlg.h"
#include "ui_passworddlg.h"
#include "ui_uploaddlg.h"
#include "ui_versiondlg.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include <sqlite3.h>

namespace {

// A namespace-scope object, so it is constructed before main() creates the application and
// outlives the test object.
const TestSupport::Fixture fixture("KestrumTest");
const QHostAddress PanelAddress(QStringLiteral("127.0.0.23"));

// A file that cannot be opened gives the same empty array as an empty file. Comparing against it
// proves something only when the expected bytes are not empty, so tests for a missing file use
// QFile::exists() instead.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Old content is truncated, and the bytes are on disk on return because f closes as it goes out of
// scope. A failed QVERIFY here records the failure but returns from this helper only, so the
// calling test carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Points a page's link panel at the peer.
void useLink(LinkDlg *link, int linkType, PeerThread &panel)
{
    // TCP uses the fixed port typed below, so the peer has to listen on 12345. The USB transport
    // is reset as well, or one set by an earlier row would stay in place.
    if (linkType == PanelPeer::Tcp) {
        link->btnNet()->click();
        link->netDlg()->lineEditIP()->setText(PanelAddress.toString());
        link->netDlg()->lineEditPort()->setText("12345");
        UsbLink::setTransport(QString());
    } else {
        link->btnUSB()->click();
        // The peer must already be listening: the USB rows listen on port 0, and the port actually
        // picked can be read from panel.port() only afterwards.
        UsbLink::setTransport(QString("tcp:%1:%2").arg(PanelAddress.toString()).arg(panel.port()));
    }
}

// Runs the event loop in 10 ms steps until the thread has ended, at most ms / 10 rounds (2000 for
// the default 20 s). The wait comes before the first check, so a thread whose start is still
// queued is not taken for a finished one straight away. Returns false if the thread is still
// running at the end.
bool waitIdle(QThread *t, int ms = 20000)
{
    for (int i = 0; i < ms / 10; ++i) {
        QTest::qWait(10);
        if (!t->isRunning())
            break;
    }
    // Signals the thread queued just before it ended still have to reach the page. Without this
    // extra turn of the event loop, callers could read the progress text too early.
    QTest::qWait(50);
    return !t->isRunning();
}

// Makes a database with one table of two rows: a text holding a comma and non-ASCII characters,
// and a NULL. When the file is already there from an earlier row, CREATE TABLE fails and
// sqlite3_exec stops at that statement, so the inserts are skipped and the table keeps its two
// rows.
QByteArray historyDatabase(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "CREATE TABLE \"group1\"(time TEXT, value TEXT);"
                     "INSERT INTO \"group1\" VALUES('2026-01-01 10:00:00','温度,高');"
                     "INSERT INTO \"group1\" VALUES('2026-01-01 10:00:01',NULL);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return readFile(path);
}

} // namespace

// All tests share one main window and run in the order of declaration, so paths, ticks and texts
// left in a page carry over to the next test. A typical test scripts a PeerThread, lets it listen,
// points the page at it with useLink(), clicks the start button and calls waitIdle(). It then
// compares the page's text, the files the peer received and its count of restarts. PageAnswerer
// deals with the boxes that open on the way and keeps their texts.
class TransferPagesTest : public QObject
{
    Q_OBJECT
    Kestrum *main = nullptr;

private slots:
    void initTestCase()
    {
        // The waits are shared settings reached through a static function, so they are shortened
        // before the window exists. Tests against a peer that does not answer then end well within
        // waitIdle()'s limit.
        VLThread::waits().readMs = 800;
        VLThread::waits().queryMs = 400;
        VLThread::waits().connectMs = 800;
        VLThread::waits().usbAttemptMs = 10;
        VLThread::waits().pausePercent = 5;
        UsbLink::setReadTimeout(400);
        installTransferHooks();
        // Splash conversion looks for the library in the program folder. QFile::copy() does not
        // overwrite, so a copy left by an earlier run stays and the ignored result is then false.
        QFile::copy(PIMORA_PATH, ProgramFolder::filePath("libPimora.so"));
        main = new Kestrum(nullptr, QString());
        main->show();
    }
    void cleanupTestCase()
    {
        delete main;
    }
    // Each test starts with nothing chosen on the download page.
    void init()
    {
        Ui::DownloadDlg *ui = main->downloadDlg->form();
        for (QCheckBox *box : {ui->checkBoxModule, ui->checkBoxRecipe, ui->checkBoxSplash}) {
            // click() emits clicked() as a user's click does, which setChecked() would not, so
            // whatever the page ties to that signal runs as well.
            if (box->isChecked())
                box->click();
        }
        for (QLineEdit *e : {ui->lineEditHMI, ui->lineEditWidth, ui->lineEditHeight})
            e->clear();
    }

    void downloadChoicesMissing_data()
    {
        QTest::addColumn<bool>("project");
        QTest::addColumn<bool>("recipe");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << false << false << "没有选择下载内容!";
        QTest::newRow("project, no file") << true << false << "下载组态时未选择组态文件!";
        // With both contents ticked and no file for either, only the project's message is
        // expected: the project is checked before the recipe.
        QTest::newRow("project first") << true << true << "下载组态时未选择组态文件!";
        QTest::newRow("recipe, no file") << false << true << "下载配方时未选择配方文件!";
    }
    void downloadChoicesMissing()
    {
        QFETCH(bool, project);
        QFETCH(bool, recipe);
        DownloadDlg *page = main->downloadDlg;
        Ui::DownloadDlg *ui = page->form();
        page->link()->btnUSB()->click();
        // No peer exists in this test. The choices have to be checked before any transfer starts,
        // which the check on the thread below confirms.
        UsbLink::setTransport(QString());
        if (ui->checkBoxModule->isChecked() != project)
            ui->checkBoxModule->click();
        if (ui->checkBoxRecipe->isChecked() != recipe)
            ui->checkBoxRecipe->click();
        ui->btnStart->click();
        QTEST(ui->textEditProgress->toPlainText(), "text");
        QCOMPARE(ui->textEditProgress->textColor(), QColor(Qt::red));
        QVERIFY(!page->thread()->isRunning());
        if (project)
            ui->checkBoxModule->click();
        if (recipe)
            ui->checkBoxRecipe->click();
    }

    // A panel whose model the rule refuses: the start only warns.
    void downloadRefusedForUnsupportedModel()
    {
        PeerThread panel;
        panel.script().model = "30@VL-070RZ";
        QVERIFY(panel.listen(PanelAddress));
        DownloadDlg *page = main->downloadDlg;
        useLink(page->link(), PanelPeer::Tcp, panel);
        page->form()->checkBoxModule->click();
        // This test makes no such file. A path that is not empty is enough to get past the
        // missing-file check, and the run ends at the model warning.
        page->projectFilePath = QDir::current().filePath("p.bin");
        // Has to exist before the click, because the box opens while the click is being handled
        // and needs someone to answer it.
        PageAnswerer answers;
        page->form()->btnStart->click();
        QCOMPARE(answers.texts, QStringList{"软件版本过低,请使用更高版本下载"});
        QVERIFY(!page->thread()->isRunning());
        page->form()->checkBoxModule->click();
    }

    void stepMessages()
    {
        DownloadDlg *page = main->downloadDlg;
        // True means the step's text is still to be shown. The first call at 30 shows it; the
        // second finds it used up and leaves the "x" written in between.
        page->stepShown.fill(true);
        page->setProgressType(0);
        page->setProgress(30, true);
        QCOMPARE(page->form()->textEditProgress->toPlainText(), QString("正在下载组态数据..."));
        page->setInfo("x");
        page->setProgress(30, true);
        QCOMPARE(page->form()->textEditProgress->toPlainText(), QString("x"));
        QVERIFY(!page->form()->btnStart->isEnabled());
        QCOMPARE(page->form()->btnExit->text(), QString("停止下载"));
        page->setProgressType(1);
        page->setProgress(50, true);
        QCOMPARE(page->form()->textEditProgress->toPlainText(), QString("x"));
        // Reaching 100 is not enough to end the run: with false as the second argument the start
        // button stays disabled, and the same value with true enables it and turns the other
        // button back into an exit.
        page->setProgress(100, false);
        QVERIFY(!page->form()->btnStart->isEnabled());
        page->setProgress(100, true);
        QVERIFY(page->form()->btnStart->isEnabled());
        QCOMPARE(page->form()->btnExit->text(), QString("退出"));
        // This code is shown in black, unlike the red of the messages for missing choices.
        page->setError(8);
        QCOMPARE(page->form()->textEditProgress->textColor(), QColor(Qt::black));
    }

    void recipeHint()
    {
        // The choice is static and outlives the dialog, so it is reset first to get a known start
        // and again at the end so that later tests do not inherit it.
        RecipeHintDialog::resetDontShowAgain();
        RecipeHintDialog hint;
        QVERIFY(!RecipeHintDialog::dontShowAgain());
        hint.findChild<QCheckBox *>("checkBox")->click();
        QVERIFY(RecipeHintDialog::dontShowAgain());
        RecipeHintDialog::resetDontShowAgain();
    }

    void sizeLookup_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<bool>("message");
        // The record before "begin" names the same model with 1*1. A lookup that did not wait for
        // "begin" would return that size and fail the rows below.
        const QByteArray head = "VL-070RT;x;1*1\nbegin\n";
        QTest::newRow("third field") << head + "VL-070RT;1;800*480;DE;NG;0;HM;7.0;NO\nend\n" << "VL-070RT" << "800" << "480" << false;
        // The first field with a star decides. "800*" has no height, so the lookup fails with a
        // message although a complete 1024*600 follows.
        QTest::newRow("800*") << head + "VL-070RT;1;800*;1024*600\nend\n" << "VL-070RT" << "" << "" << true;
        // The empty part between the two stars is skipped, giving 800 and 480. The row also shows
        // that the size may stand in the second field and that a missing "end" does no harm.
        QTest::newRow("800**480") << head + "VL-070RT;800**480\n" << "VL-070RT" << "800" << "480" << false;
        QTest::newRow("case") << head + "VL-070RT;800*480\nend\n" << "VL-070rt" << "" << "" << true;
        // Without a model there is nothing to look up: both fields stay empty, and that is not
        // reported as an error.
        QTest::newRow("empty model") << head + "VL-070RT;800*480\nend\n" << "" << "" << "" << false;
        QTest::newRow("first record wins") << head + "M;1*2\nM;3*4\nend\n" << "M" << "1" << "2" << false;
        QTest::newRow("after end") << head + "end\nM;3*4\n" << "M" << "" << "" << true;
        QTest::newRow("no begin") << QByteArray("M;3*4\n") << "M" << "" << "" << true;
    }
    void sizeLookup()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, model);
        QFETCH(bool, message);
        writeFile("modle.dat", list);
        DownloadDlg *page = main->downloadDlg;
        page->form()->lineEditWidth->clear();
        page->form()->lineEditHeight->clear();
        page->form()->lineEditWidth->setReadOnly(true);
        // Despite its name this call hands the model to the page; getWidthAndHeight() then looks
        // that model up in modle.dat.
        page->getHMIModel(model);
        PageAnswerer answers;
        page->getWidthAndHeight();
        QTEST(page->form()->lineEditWidth->text(), "width");
        QTEST(page->form()->lineEditHeight->text(), "height");
        QCOMPARE(answers.texts.size(), message ? 1 : 0);
        // A lookup that ends in a message unlocks the width field, so the size can be typed by
        // hand. After a silent one, including the empty model, it stays read-only.
        QCOMPARE(page->form()->lineEditWidth->isReadOnly(), !message);
        QFile::remove("modle.dat");
        answers.texts.clear();
        // Repeated with the list gone. The damaged-file message is expected for the empty model as
        // well, so the file is opened before the model is looked at.
        page->getWidthAndHeight();
        QCOMPARE(answers.texts, QStringList{"文件被损坏，请重新安装软件！"});
    }

    void splashConversion_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("message");
        QTest::newRow("scaled down") << "VL-Z" << QSize(40, 30) << "pic.png" << "";
        QTest::newRow("same size") << "VL" << QSize(80, 60) << "pic.png" << "";
        // The source picture is 80 by 60. One pixel more in width is already enlarging, even
        // though the height matches; the row above shows that an equal size is accepted.
        QTest::newRow("enlarging") << "VL" << QSize(81, 60) << "pic.png" << "正在进行图片放大操作,不支持(图片只能进行缩小)";
        QTest::newRow("no size") << "VL" << QSize(0, 0) << "pic.png" << "图片信息错误";
        QTest::newRow("empty path") << "VL" << QSize(40, 30) << "" << "外部图片路径为空!";
        QTest::newRow("not a picture") << "VL" << QSize(40, 30) << "text.png" << "不支持的图片格式";
        QTest::newRow("relative path") << "VL" << QSize(40, 30) << "@rel" << "文件完整路径错误";
    }
    void splashConversion()
    {
        QFETCH(QString, model);
        QFETCH(QSize, size);
        QFETCH(QString, picture);
        QFETCH(QString, message);
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(QDir::current().filePath("pic.png")));
        // The name ends in .png but the content is plain text, so the refusal has to come from
        // reading the file and not from its extension.
        writeFile(QDir::current().filePath("text.png"), "not a picture");
        DownloadDlg *page = main->downloadDlg;
        page->splashFilePath.clear();
        page->getHMIModel(model);
        // A width of 0 is typed as "x", so the "no size" row covers text that is not a number
        // together with a height of 0.
        page->form()->lineEditWidth->setText(size.width() ? QString::number(size.width()) : QString("x"));
        page->form()->lineEditHeight->setText(QString::number(size.height()));
        // "@rel" becomes the bare name pic.png. That file exists in the current directory, so the
        // refusal is about the form of the path and not about a missing file.
        page->form()->lineEditSplash->setText(picture.isEmpty() ? QString()
                                              : picture == "@rel" ? QString("pic.png")
                                                                  : QDir::current().filePath(picture));
        // Removes the result of the row before. Otherwise a conversion that wrote nothing could
        // pass by leaving an old picture to be read below.
        QFile::remove(ProgramFolder::filePath("BootSereen.bmp"));
        PageAnswerer answers;
        const bool ok = page->convertSplashPicture();
        QCOMPARE(ok, message.isEmpty());
        QCOMPARE(answers.texts, message.isEmpty() ? QStringList() : QStringList{message});
        // Holds for refused rows too: the flag follows from the model name alone, so "VL-Z" sets
        // it and "VL" does not.
        QCOMPARE(page->modelHasQZ(), model.contains('Z'));
        if (ok) {
            QCOMPARE(page->splashFilePath, ProgramFolder::filePath("BootSereen.bmp"));
            const QImage out(page->splashFilePath, "BMP");
            QCOMPARE(out.size(), size);
        } else {
            // The path was cleared before the call and must still be empty, so a failed conversion
            // leaves nothing that a later download would send.
            QVERIFY(page->splashFilePath.isEmpty());
        }
    }

    void libraryMissing()
    {
        const QString lib = ProgramFolder::filePath("libPimora.so");
        QVERIFY(QFile::rename(lib, lib + ".away"));
        PageAnswerer answers;
        QVERIFY(!main->downloadDlg->convertSplashPicture());
        QCOMPARE(answers.texts, QStringList{"Pimora.dll未找到！"});
        // The library has to go back under its name, since the splash rows of downloadRoad()
        // convert a picture with it.
        QVERIFY(QFile::rename(lib + ".away", lib));
    }

    // The page sends each content, verified, then one restart confirmed on the page.
    void downloadRoad_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<QString>("what");
        // Two links times four choices give eight rows, named "tcp project" to "usb all".
        for (int link : {int(PanelPeer::Tcp), int(PanelPeer::Usb)}) {
            const char *name = link == PanelPeer::Tcp ? "tcp" : "usb";
            for (const char *what : {"project", "recipe", "splash", "all"})
                QTest::newRow(QByteArray(name).append(' ').append(what).constData()) << link << QString(what);
        }
    }
    void downloadRoad()
    {
        QFETCH(int, link);
        QFETCH(QString, what);
        PeerThread panel;
        panel.script().systemInfo = "VL-070RT/S1/G1/B1";
        // Needed although this is a download: for a recipe the page first uploads the panel's own
        // recipe file as a template. The golden file plays that template here.
        panel.script().uploadData = readFile(KESTRUM_TEST_DATA "/recipe_golden.bin");
        QVERIFY(panel.listen(PanelAddress, link == PanelPeer::Tcp ? 12345 : 0, PanelPeer::Link(link)));
        // The model matches the first part of systemInfo above, and 40*30 is the size expected in
        // the page once the splash box is ticked.
        writeFile("modle.dat", "begin\nVL-070RT;1;40*30;DE\nend\n");
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        QVERIFY(image.save(QDir::current().filePath("start.png")));
        const QByteArray project = "AB" + QByteArray(6000, 'p');
        writeFile("project.bin", project);

        DownloadDlg *page = main->downloadDlg;
        Ui::DownloadDlg *ui = page->form();
        useLink(page->link(), link, panel);
        const bool all = what == "all";
        PageAnswerer answers;
        if (what == "project" || all) {
            ui->checkBoxModule->click();
            page->projectFilePath = QDir::current().filePath("project.bin");
        }
        if (what == "recipe" || all) {
            ui->checkBoxRecipe->click();
            page->recipeFilePath = KESTRUM_TEST_DATA "/recipe_golden_gbk.csv";
        }
        if (what == "splash" || all) {
            ui->checkBoxSplash->click();
            // The tick makes the page ask the panel for its model and look the size up, which
            // takes a while, so the test polls for up to 10 s. The picture path is filled in only
            // after that.
            QTRY_COMPARE_WITH_TIMEOUT(ui->lineEditWidth->text(), QString("40"), 10000);
            QCOMPARE(ui->lineEditHMI->text(), QString("VL-070RT"));
            ui->lineEditSplash->setText(QDir::current().filePath("start.png"));
        }
        // Counted from here so that only restarts caused by this download are compared, whatever
        // the peer saw while the page was being prepared.
        const int before = panel.restarts();
        ui->btnStart->click();
        QVERIFY(waitIdle(page->thread(), 60000));
        QCOMPARE(ui->textEditProgress->toPlainText(), QString("更新成功！"));
        QVERIFY(answers.texts.contains("已完成，点确定重新启动HMI"));
        // Listed in the order the page sends: project, recipe, splash. Comparing whole lists
        // catches a wrong order, a missing file and an extra one. The recipe bytes equal the
        // golden file because the CSV is the same recipe in text form.
        QList<QByteArray> expected;
        if (what == "project" || all)
            expected << project;
        if (what == "recipe" || all)
            expected << readFile(KESTRUM_TEST_DATA "/recipe_golden.bin");
        if (what == "splash" || all)
            expected << readFile(ProgramFolder::filePath("BootSereen.bmp"));
        QCOMPARE(panel.files(), expected);
        // The recipe's template upload restarts the panel on its own.
        QCOMPARE(panel.restarts() - before, (what == "recipe" || all) ? 2 : 1);
        QVERIFY(main->form()->btnUpload->isEnabled());

        if (ui->checkBoxModule->isChecked())
            ui->checkBoxModule->click();
        if (ui->checkBoxRecipe->isChecked())
            ui->checkBoxRecipe->click();
        if (ui->checkBoxSplash->isChecked())
            ui->checkBoxSplash->click();
    }

    // Uploads come back as files and CSV, through the password prompt.
    void uploadRoad_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        // kind is 0 for history data, 1 for a project and 2 for a recipe. typed holds the attempts
        // separated by '|', or "-" to press cancel. An empty password area means that no prompt
        // may appear.
        QTest::addColumn<QByteArray>("passwords");
        for (int link : {int(PanelPeer::Tcp), int(PanelPeer::Usb)}) {
            const QByteArray name = link == PanelPeer::Tcp ? "tcp" : "usb";
            QTest::newRow((name + " project, no password").constData()) << link << 1 << "" << QByteArray();
            // "wrong|1234" makes two attempts in one prompt: the first must be rejected with the
            // prompt left open, the second accepted.
            QTest::newRow((name + " project, first password").constData()) << link << 1 << "wrong|1234" << PanelPeer::layoutA("1234", "");
            // Here the panel holds two passwords, and the second one alone is enough.
            QTest::newRow((name + " recipe, second password").constData()) << link << 2 << "5678" << PanelPeer::layoutB("1234", "5678");
            QTest::newRow((name + " history data").constData()) << link << 0 << "" << QByteArray();
        }
        QTest::newRow("tcp cancelled") << int(PanelPeer::Tcp) << 1 << "-" << PanelPeer::layoutA("1234", "");
    }
    void uploadRoad()
    {
        QFETCH(int, link);
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QByteArray, passwords);
        // The upload page is created by the first click on this button; later tests and rows reuse
        // it.
        if (!main->uploadDlg)
            main->form()->btnUpload->click();
        UploadDlg *page = main->uploadDlg;
        PeerThread panel;
        QVERIFY(panel.listen(PanelAddress, link == PanelPeer::Tcp ? 12345 : 0, PanelPeer::Link(link)));
        QByteArray data;
        QString target;
        if (kind == 1) {
            data = "VLR" + QByteArray(3000, 'v');
            target = QDir::current().filePath("up.vlr");
        } else if (kind == 2) {
            data = readFile(KESTRUM_TEST_DATA "/recipe_golden.bin");
            target = QDir::current().filePath("up.csv");
        } else {
            target = QDir::current().filePath("Hisdata");
            data = historyDatabase(QDir::current().filePath("source.db"));
        }
        // An older result has to go: the cancelled row checks that no file appears, and the other
        // rows must not read bytes from an earlier upload.
        QFile::remove(target);
        panel.script().uploadData = data;
        panel.script().passwordArea = passwords;
        useLink(page->link(), link, panel);
        // Indexed by kind, so the order of the names has to match the numbers used for uploadKind.
        const char *radio[] = {"btnHisData", "btnModule", "btnFormula", "btnHisAlarm"};
        page->form()->groupBoxUpload->findChild<QRadioButton *>(radio[kind])->click();
        // Given directly after the radio button is clicked, so no file dialog is needed.
        page->targetPath = target;
        page->uploadKind = kind;

        PageAnswerer answers;
        QStringList tries = typed.split('|');
        int prompts = 0;
        bool wrongShown = true;
        // Called for windows that open during the upload. Returning false says that the window is
        // not the password prompt and has not been dealt with here.
        answers.other = [&](QWidget *w) {
            auto *prompt = qobject_cast<PasswordDlg *>(w);
            if (!prompt)
                return false;
            ++prompts;
            if (typed == "-") {
                prompt->form()->pushButton_2->click();
                return true;
            }
            for (const QString &t : tries) {
                prompt->form()->lineEdit->setText(t);
                prompt->form()->pushButton->click();
                // Each attempt but the last must show the wrong-password text. The result is kept
                // in a flag and verified after the run, outside this callback.
                if (t != tries.last() && prompt->form()->label_2->text() != QString("密码错误"))
                    wrongShown = false;
            }
            return true;
        };
        page->form()->btnStart->click();
        QVERIFY(waitIdle(page->thread()));
        // Counts prompts, not attempts, so "wrong|1234" still gives 1.
        QCOMPARE(prompts, passwords.isEmpty() ? 0 : 1);
        QVERIFY(wrongShown);
        if (typed == "-") {
            QCOMPARE(page->form()->textEditProgress->toPlainText(), QString("已取消"));
            QVERIFY(!QFile::exists(target));
            return;
        }
        QCOMPARE(page->form()->textEditProgress->toPlainText(), QString("上载成功！"));
        QVERIFY(answers.texts.contains("已完成数据上载，点击确定重启HMI"));
        QCOMPARE(panel.restarts(), 1);
        if (kind == 1) {
            QCOMPARE(readFile(target), data);
        } else if (kind == 2) {
            // The same CSV as the reader makes of the panel's recipe file.
            const QString copy = QDir::current().filePath("expected.csv");
            // QFile::copy() fails if the destination exists, so the copy from an earlier row is
            // removed first. toCsv() rewrites the file it is given, which is why it works on a
            // copy and the golden file stays intact.
            QFile::remove(copy);
            QVERIFY(QFile::copy(KESTRUM_TEST_DATA "/recipe_golden.bin", copy));
            QCOMPARE(RecipeFileReader::toCsv(copy), 0);
            QCOMPARE(readFile(target), readFile(copy));
            QVERIFY(readFile(target).contains(QByteArray("G1")));
        } else {
            const QByteArray csv = readFile(target + "_group1.csv");
            // The expected bytes are the first row's text in GBK, while the database holds it in
            // UTF-8. The quotes are there because the value itself contains a comma.
            QVERIFY2(csv.contains("\"\xCE\xC2\xB6\xC8,\xB8\xDF\""), csv.constData());
        }
    }

    // A file the converters refuse ends the upload with its own message; the
    // target keeps the panel's bytes and no CSV is written.
    void uploadRefusedFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kept"); // the name the uploaded bytes are kept under
        // A recipe file that gives no CSV is not left under the chosen (CSV) name.
        QTest::newRow("recipe of 1258291201 empty rows")
            << 2 << readFile(KESTRUM_TEST_DATA "/recipe_empty_group_long.bin")
            << "上载的配方文件已损坏，无法转换为CSV文件!" << "up.bin";
        const QString db = QDir::current().filePath("computed.db");
        QFile::remove(db);
        sqlite3 *h = nullptr;
        sqlite3_open(db.toUtf8().constData(), &h);
        // The column is computed, so the file stays small while reading one row yields a text of
        // 1,000,000 characters. The converter has to refuse such a table rather than export it.
        sqlite3_exec(h, "CREATE TABLE \"group1\"(time TEXT, big AS (printf('%.*c', 1000000, 'x')));"
                        "INSERT INTO \"group1\"(time) VALUES('2026-01-01 10:00:00');",
                     nullptr, nullptr, nullptr);
        sqlite3_close(h);
        QTest::newRow("history data computed as read")
            << 0 << readFile(db) << "上载的文件不是触摸屏的数据库，无法转换为CSV文件!" << "up";
    }
    void uploadRefusedFile()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, data);
        QFETCH(QString, message);
        QFETCH(QString, kept);
        if (!main->uploadDlg)
            main->form()->btnUpload->click();
        UploadDlg *page = main->uploadDlg;
        PeerThread panel;
        QVERIFY(panel.listen(PanelAddress, 12345, PanelPeer::Tcp));
        QDir folder(QDir::current().filePath("refused"));
        // Starts from an empty folder, so that the listing at the end can prove that exactly one
        // file was left and no CSV beside it.
        folder.removeRecursively();
        QVERIFY(folder.mkpath("."));
        const QString target = folder.filePath("up");
        panel.script().uploadData = data;
        useLink(page->link(), PanelPeer::Tcp, panel);
        page->form()->groupBoxUpload->findChild<QRadioButton *>(kind == 2 ? "btnFormula" : "btnHisData")->click();
        page->targetPath = target;
        page->uploadKind = kind;
        PageAnswerer answers;
        page->form()->btnStart->click();
        QVERIFY(waitIdle(page->thread()));
        QCOMPARE(page->form()->textEditProgress->toPlainText(), message);
        // The bytes must survive the failed conversion: a recipe is found as "up.bin", history
        // data under the chosen name "up".
        QCOMPARE(readFile(folder.filePath(kept)), data);
        QCOMPARE(folder.entryList(QDir::Files), QStringList{kept});
    }

    // History alarms without a row are a whole upload: the page says so,
    // the panel is restarted after the question, the database is kept.
    void uploadAlarmsWithoutRows()
    {
        if (!main->uploadDlg)
            main->form()->btnUpload->click();
        UploadDlg *page = main->uploadDlg;
        const QString source = QDir::current().filePath("noalarms.db");
        QFile::remove(source);
        sqlite3 *h = nullptr;
        sqlite3_open(source.toUtf8().constData(), &h);
        sqlite3_exec(h, "CREATE TABLE hisalarm (id integer PRIMARY KEY, kind text, logtime text, message text, value text);",
                     nullptr, nullptr, nullptr);
        sqlite3_close(h);
        const QByteArray data = readFile(source);
        // readFile() also returns an empty array on failure, and the comparison at the end would
        // then accept a target that was never written.
        QVERIFY(!data.isEmpty());
        PeerThread panel;
        QVERIFY(panel.listen(PanelAddress, 12345, PanelPeer::Tcp));
        panel.script().uploadData = data;
        useLink(page->link(), PanelPeer::Tcp, panel);
        page->form()->btnHisAlarm->click();
        const QString target = QDir::current().filePath("NoAlarms");
        QFile::remove(target);
        page->targetPath = target;
        // The number of the alarm choice, matching the place of btnHisAlarm in uploadRoad()'s
        // list.
        page->uploadKind = 3;
        PageAnswerer answers;
        page->form()->btnStart->click();
        QVERIFY(waitIdle(page->thread()));
        QCOMPARE(page->form()->textEditProgress->toPlainText(), QString("上载成功，历史报警数据库中没有报警记录。"));
        QVERIFY(answers.texts.contains("已完成数据上载，点击确定重启HMI"));
        QCOMPARE(panel.restarts(), 1);
        QCOMPARE(readFile(target), data);
        QVERIFY(page->form()->btnStart->isEnabled());
    }

    void uploadPathMissing()
    {
        if (!main->uploadDlg)
            main->form()->btnUpload->click();
        UploadDlg *page = main->uploadDlg;
        page->link()->btnUSB()->click();
        UsbLink::setTransport(QString());
        // No path is given after this click, so one left by an earlier upload test must no longer
        // count.
        page->form()->btnModule->click();
        page->form()->btnStart->click();
        QCOMPARE(page->form()->textEditProgress->toPlainText(), QString("未指定组态文件上载路径!"));
        page->form()->btnHisAlarm->click();
        // Changing the choice also hides the progress bar of the last run.
        QVERIFY(page->form()->progressBar->isHidden());
        page->form()->btnStart->click();
        QCOMPARE(page->form()->textEditProgress->toPlainText(), QString("未指定历史报警上传路径!"));
    }

    void passwordForms()
    {
        // Plain ASCII text stays as it is on both sides of the step from firmware number 62032 to
        // 62033.
        QCOMPARE(PasswordDlg::toPanelForm(62032, "ab"), QString("ab"));
        QCOMPARE(PasswordDlg::toPanelForm(62033, "ab"), QString("ab"));
        QVERIFY(PasswordDlg::sameText("1234", "1234"));
        QVERIFY(!PasswordDlg::sameText("1234", "1235"));
        // A shared prefix is not a match, and an empty text below matches only another empty one.
        QVERIFY(!PasswordDlg::sameText("1234", "12345"));
        QVERIFY(!PasswordDlg::sameText("", "a"));
        QVERIFY(PasswordDlg::sameText("", ""));
    }

    // Firmware both ways: sent and restarted, or cancelled with no file.
    void firmwareRoad_data()
    {
        QTest::addColumn<int>("link");
        QTest::newRow("tcp") << int(PanelPeer::Tcp);
        QTest::newRow("usb") << int(PanelPeer::Usb);
    }
    void firmwareRoad()
    {
        QFETCH(int, link);
        if (!main->firmareDlg)
            main->form()->btnFirmware->click();
        FirmareDlg *page = main->firmareDlg;
        PeerThread panel;
        QVERIFY(panel.listen(PanelAddress, link == PanelPeer::Tcp ? 12345 : 0, PanelPeer::Link(link)));
        useLink(page->link(), link, panel);
        // An empty path ends the start at once with "cancelled". The text is checked right after
        // the click, with no thread to wait for.
        page->form()->lineEdit->clear();
        page->form()->btnStart->click();
        QCOMPARE(page->form()->textEdit->toPlainText(), QString("已取消"));
        const QByteArray firmware(5000, 'f');
        writeFile("fw.bin", firmware);
        page->form()->lineEdit->setText(QDir::current().filePath("fw.bin"));
        PageAnswerer answers;
        page->form()->btnStart->click();
        QVERIFY(waitIdle(page->thread()));
        QCOMPARE(page->form()->textEdit->toPlainText(), QString("更新成功！"));
        // value(0) gives an empty array when the peer received nothing, so the comparison fails
        // cleanly where an index would run past the list.
        QCOMPARE(panel.files().value(0), firmware);
        QCOMPARE(panel.restarts(), 1);
        QVERIFY(answers.texts.contains("已完成，点确定重新启动HMI"));
    }

    void firmwareNoPanel()
    {
        if (!main->firmareDlg)
            main->form()->btnFirmware->click();
        FirmareDlg *page = main->firmareDlg;
        PeerThread panel;
        // The peer listens but does not answer, so the page has to give up by its own timeout and
        // report a failed connection.
        panel.script().silent = true;
        QVERIFY(panel.listen(PanelAddress));
        useLink(page->link(), PanelPeer::Tcp, panel);
        writeFile("fw.bin", QByteArray(100, 'f'));
        page->form()->lineEdit->setText(QDir::current().filePath("fw.bin"));
        page->form()->btnStart->click();
        QVERIFY(waitIdle(page->thread()));
        QCOMPARE(page->form()->textEdit->toPlainText(), QString("连接触摸屏失败，版本不匹配或USB驱动失效!"));
    }

    // The versions both ways: shown, or the mismatch box.
    void versionRoad_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("tcp") << int(PanelPeer::Tcp) << QByteArray("VL-070RT/S2/G3/B4") << QStringList{"VL-070RT", "S2", "G3", "B4"};
        QTest::newRow("usb") << int(PanelPeer::Usb) << QByteArray("VL-070RT/S2/G3/B4") << QStringList{"VL-070RT", "S2", "G3", "B4"};
        // The reply is split at the slashes, and parts that are absent leave their fields empty. A
        // reply with no slash at all counts as a mismatch, marked in the next row by an empty
        // list.
        QTest::newRow("missing fields") << int(PanelPeer::Tcp) << QByteArray("M/S") << QStringList{"M", "S", "", ""};
        QTest::newRow("mismatch") << int(PanelPeer::Tcp) << QByteArray("no slash") << QStringList{};
    }
    void versionRoad()
    {
        QFETCH(int, link);
        QFETCH(QByteArray, info);
        QFETCH(QStringList, fields);
        if (!main->versionDlg)
            main->form()->btnVersion->click();
        VersionDlg *page = main->versionDlg;
        // Clears the texts of the row before, so that they cannot pass as this row's result.
        // findChildren() searches nested widgets too, so the pattern limits it to the four version
        // fields.
        for (QLineEdit *e : page->findChildren<QLineEdit *>(QRegularExpression("^lineEdit(HMIModel|System|GUI|BootLoader)$")))
            e->clear();
        PeerThread panel;
        panel.script().systemInfo = info;
        panel.script().version = "ABC-V6.20.33";
        QVERIFY(panel.listen(PanelAddress, link == PanelPeer::Tcp ? 12345 : 0, PanelPeer::Link(link)));
        useLink(page->link(), link, panel);
        PageAnswerer answers;
        page->form()->btnVersion->click();
        // "6.20.33" in the version text becomes 62033. It is checked before waitIdle(), so the
        // number must be known by the time the click returns, also in the mismatch row.
        QCOMPARE(main->firmwareNumber, 62033);
        QVERIFY(waitIdle(page->thread()));
        if (fields.isEmpty()) {
            // The box may open after the thread has ended, so its text is polled for instead of
            // being compared once.
            QTRY_COMPARE(answers.texts, QStringList{"固件版本不支持"});
            return;
        }
        QCOMPARE(page->form()->lineEditHMIModel->text(), fields[0]);
        QCOMPARE(page->form()->lineEditSystem->text(), fields[1]);
        QCOMPARE(page->form()->lineEditGUI->text(), fields[2]);
        QCOMPARE(page->form()->lineEditBootLoader->text(), fields[3]);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output is included at the end, where the
// class is already defined.
QTEST_MAIN(TransferPagesTest)
#include "tst_transferpages.moc"
