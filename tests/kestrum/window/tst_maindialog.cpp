// The main dialog, the main window with its language switch and about box,
// the address configuration file and the address browser.

#include "addressconfig.h"
#include "downloaddlg.h"
#include "kestrum.h"
#include "kestrumglobals.h"
#include "mainwindow.h"
#include "servicelist.h"

#include "pagetest.h"

#include "tests/support/fixture.h"

#include "ui_aboutdialog.h"
#include "ui_kestrum.h"
#include "ui_mainwindow.h"
#include "ui_servicelist.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTranslator>

namespace {

const TestSupport::Fixture fixture("KestrumTest");

// Replaces the file in the current folder; closing it in the destructor flushes the bytes. If the
// open fails, QVERIFY leaves only this helper, and the calling test goes on with the failure
// recorded.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Two services; "Modbus" second. Row six lines, the sixth ignored even with text.
const QByteArray AddressFile =
    "2\n"
    "Siemens\n1\nS7-200\n2\n"
    "I\nBIT\n0.0\n0-7\n输入\n\n"
    "VW\nbit\n0\n0-65535\n变量\nignored text\n"
    "Modbus\n2\nRTU\n1\n4x\nDWORD\n1\n1-9999\n保持寄存器\n\nTCP\n0\n";

} // namespace

// Covers the main dialog, the main window and the address browser, mostly with objects built
// inside each test. What outlives a test is the language, the name of the address file and the
// files in the current folder, and cleanup() puts these back. Tests that use MainWindow reach its
// dialog through Kestrum::instance(); the others construct a Kestrum directly.
class MainDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        appTranslator = new QTranslator(this);
        // Installed once for the whole run; the tests change language through
        // KestrumLanguage::apply() and the window's actions and never install another.
        qApp->installTranslator(appTranslator);
    }
    // Runs after every test function and every data row, including failed ones, so a test that
    // needs an address file writes its own.
    void cleanup()
    {
        QFile::remove("address.cfg");
        QFile::remove("address_en.cfg");
        // A switch to English also changes this name to address_en.cfg, so it is reset along with
        // the language.
        Kestrum::setAddressConfigFile("address.cfg");
        KestrumLanguage::apply(0);
    }

    void startLinkFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("count");
        // With no text the type still reads "0" while the count is 0, so the count tells a default
        // from a given type.
        QTest::newRow("none") << "" << "0" << "" << "" << 0;
        QTest::newRow("type only") << "1" << "1" << "" << "" << 1;
        QTest::newRow("blanks trimmed") << " 1 # 127.0.0.1 #  12345 " << "1" << "127.0.0.1" << "12345" << 3;
        // An empty first field falls back to "0" but still counts, hence 3.
        QTest::newRow("empty type") << "#10.0.0.1#80" << "0" << "10.0.0.1" << "80" << 3;
    }
    void startLinkFields()
    {
        QFETCH(QString, text);
        Kestrum main(nullptr, text);
        QTEST(main.startLinkType(), "type");
        QTEST(main.startLinkAddress(), "address");
        QTEST(main.startLinkPort(), "port");
        // Starts at a value no count can have, so a call that fails to set it is noticed.
        int count = -1;
        main.startLinkField(0, &count);
        QTEST(count, "count");
        // An index outside the fields gives an empty string, both below zero and past the end.
        QCOMPARE(main.startLinkField(-1, &count), QString());
        QCOMPARE(main.startLinkField(7, &count), QString());
    }

    void modelRule_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("result");
        // The model text after the call, since the rule may rewrite it.
        QTest::addColumn<QString>("after");
        // The rule applies only to names with "RZ" somewhere after "VL"; this row and the next are
        // accepted and left as they are.
        QTest::newRow("no VL") << "AB-070RZ" << true << "AB-070RZ";
        QTest::newRow("RZ before VL") << "RZ-VL070" << true << "RZ-VL070";
        // An accepted RZ model loses its prefix and gains a suffix: none, "10@" or letters give
        // V1, "20@" gives V2. So "20@VL-070RZ" becomes "VL-070RZV2".
        QTest::newRow("series, no prefix") << "VL-070RZ" << true << "VL-070RZV1";
        QTest::newRow("prefix 10") << "10@VL-070RZ" << true << "VL-070RZV1";
        QTest::newRow("prefix 20") << "20@VL-070RZ" << true << "VL-070RZV2";
        QTest::newRow("letters before @") << "AB@VL-070RZ" << true << "VL-070RZV1";
        // A refused model keeps its text, prefix included.
        QTest::newRow("prefix 30") << "30@VL-070RZ" << false << "30@VL-070RZ";
    }
    void modelRule()
    {
        QFETCH(QString, model);
        Kestrum main(nullptr, QString());
        // The argument is changed in place. It is a local copy made by QFETCH, so the table row
        // stays intact.
        QTEST(main.checkModelVariant(model), "result");
        QTEST(model, "after");
    }

    // The rule starts refusing: nothing may be sent before a model query ran.
    void modelSupportedStartsFalse()
    {
        Kestrum main(nullptr, QString());
        QVERIFY(!main.modelSupported);
        // Constructing the dialog makes it the current rule. The cast gives the address of its
        // KestrumModelRule part, which is what the global holds.
        QCOMPARE(currentKestrum, static_cast<KestrumModelRule *>(&main));
    }

    void lockingTheOtherTransfers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("locked");
        // A running transfer locks the other three and leaves its own button enabled. Simulation
        // and address list are in no row's list and must stay enabled throughout.
        QTest::newRow("download") << 1 << QStringList{"btnFirmware", "btnUpload", "btnVersion"};
        QTest::newRow("upload") << 2 << QStringList{"btnDownload", "btnVersion", "btnFirmware"};
        QTest::newRow("version") << 4 << QStringList{"btnDownload", "btnUpload", "btnFirmware"};
        QTest::newRow("firmware") << 5 << QStringList{"btnDownload", "btnUpload", "btnVersion"};
        // 3 stands for none of the transfers, so nothing may be locked.
        QTest::newRow("other") << 3 << QStringList{};
    }
    void lockingTheOtherTransfers()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, locked);
        Kestrum main(nullptr, QString());
        main.enabledOthers(kind, false);
        // Names the six page buttons exactly, and each is checked both ways: locked if listed,
        // enabled if not.
        for (QPushButton *b : main.findChildren<QPushButton *>(QRegularExpression("^btn(Download|Upload|Version|Firmware|Simulate|Address)$")))
            QCOMPARE(b->isEnabled(), !locked.contains(b->objectName()));
        main.enabledOthers(kind, true);
        // The wider pattern takes in every button whose name starts with "btn", so none may be
        // left locked after the release.
        for (QPushButton *b : main.findChildren<QPushButton *>(QRegularExpression("^btn")))
            QVERIFY(b->isEnabled());
    }

    // Pages are made once, shown one at a time, kept while hidden.
    void switchingPages()
    {
        // The address list page reads this file when it opens; without it a box about the missing
        // file would come up.
        writeFile("address.cfg", AddressFile);
        Kestrum main(nullptr, QString());
        main.show();
        // The download page is open from the start. A child counts as visible only when its parent
        // is shown, hence show() above.
        QVERIFY(main.downloadDlg && main.downloadDlg->isVisible());
        QCOMPARE(main.downloadDlg->pos(), QPoint(189, 9));
        QVERIFY(!main.uploadDlg);
        main.form()->btnUpload->click();
        QVERIFY(main.uploadDlg);
        QVERIFY(!main.downloadDlg->isVisible());
        QDialog *upload = reinterpret_cast<QDialog *>(main.uploadDlg);
        // btnAddress comes last, so its page is the open one and its button carries the italic
        // mark below.
        for (QPushButton *b : {main.form()->btnVersion, main.form()->btnFirmware, main.form()->btnSimulate,
                               main.form()->btnAddress})
            b->click();
        QVERIFY(main.versionDlg && main.firmareDlg && main.simulateDlg && main.serviceList);
        QVERIFY(main.form()->btnAddress->styleSheet().contains("italic"));
        QVERIFY(!main.form()->btnUpload->styleSheet().contains("italic"));
        // Comes back to a page made earlier and then clicks its button again: the same dialog must
        // stay, visible and marked.
        main.form()->btnUpload->click();
        main.form()->btnUpload->click();
        QCOMPARE(reinterpret_cast<QDialog *>(main.uploadDlg), upload);
        QVERIFY(upload->isVisible());
        QVERIFY(main.form()->btnUpload->styleSheet().contains("italic"));
    }

    void modelStatus()
    {
        KestrumLanguage::apply(0);
        MainWindow window{QString(), QString()};
        Kestrum::instance()->showCurrentModel("VL-070RT");
        QCOMPARE(window.statusBar()->currentMessage(), QString("当前触摸屏型号：VL-070RT"));
    }

    // Chinese at start; "英文" twice goes to English and back.
    void languageSwitch()
    {
        KestrumLanguage::apply(0);
        MainWindow window{QString(), QString()};
        Ui::MainWindow *ui = window.form();
        QVERIFY(ui->action_ZH->isChecked());
        QVERIFY(!ui->action_En->isChecked());
        QCOMPARE(Kestrum::addressConfigFile(), QString("address.cfg"));
        QCOMPARE(window.windowTitle(), QString("上下载工具"));
        ui->action_En->trigger();
        QCOMPARE(currentLanguage, 1);
        // The window switches the address file together with the language, so an open browser can
        // load the matching rows.
        QCOMPARE(Kestrum::addressConfigFile(), QString("address_en.cfg"));
        QVERIFY(ui->action_En->isChecked() && !ui->action_ZH->isChecked());
        QCOMPARE(window.windowTitle(), QString("Kestrum"));
        // The dialog existed before the switch, so its texts must be translated in place.
        QCOMPARE(Kestrum::instance()->form()->btnDownload->text(), QString("Download"));
        QCOMPARE(Kestrum::instance()->windowTitle(), QString("Kestrum-1.0.0"));
        ui->action_En->trigger();
        QCOMPARE(currentLanguage, 0);
        QVERIFY(ui->action_ZH->isChecked() && !ui->action_En->isChecked());
        QCOMPARE(Kestrum::instance()->form()->btnDownload->text(), QString("下载处理"));
        QCOMPARE(Kestrum::instance()->windowTitle(), QString("上载下载工具-1.0.0"));
    }

    // The English file gives the threads' messages and the recipe CSV's
    // labels the English of their class's context; Chinese gives the source.
    void englishTexts_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("english");
        // Context, Chinese source and English text. The strings are UTF-8, which is why they go
        // through fromUtf8() below.
        const char *rows[][3] = {
            {"DownloadThread", "正在检测型号版本是否一致...", "Checking Model Version consistency..."},
            {"DownloadThread", "检查型号版本......OK", "Model Version Checking.....OK"},
            {"DownloadThread", "检查固件版本为低版本，新功能将无效....", "Firmware Version is too low, New Features won't take effect..."},
            {"DownloadThread", "该HMI型号为：", "Model of this HMI: "},
            {"DownloadThread", "开始下载文件....", "Downloading files..."},
            {"DownloadThread", "等待校验数据....", "Checking Data...Please wait"},
            {"VersionThread", "HMI未连接！", "HMI Unconnected!"},
            {"FirmareThread", "固件更新完成，重启HMI...", "Firware Updated successfully, Rebooting HMI..."},
            {"UploadThread", "开始上载...", "Uploading..."},
            {"UploadThread", "正在生成csv文件...", "Generating CSV file..."},
            {"UploadThread", "名称:", "Name:"},
            {"UploadThread", "配方总数:", "Recipe Number:"},
            {"UploadThread", "是否写配方到PLC:", "If write Recipe to PLC:"},
            {"UploadThread", "读取地址和写入地址相同:", "Read Addr Same with Write:"},
            {"UploadThread", "是", "Yes"},
            {"UploadThread", "总位数(1~10/64)", "Total digits(1~10/64)"},
            {"UploadThread", "16位正整数", "16-bit Unsigned Int"},
            {"UploadThread", "浮点数", "Float"},
        };
        // The English text also names the row, which keeps the test's output readable.
        for (const auto &r : rows)
            QTest::newRow(r[2]) << QString(r[0]) << QString::fromUtf8(r[1]) << QString::fromUtf8(r[2]);
    }
    void englishTexts()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, english);
        // Kept in named variables because translate() takes plain pointers, which must stay valid
        // during the call. The UTF-8 source is the lookup key and has to match exactly.
        const QByteArray ctx = context.toLatin1();
        const QByteArray src = source.toUtf8();
        KestrumLanguage::apply(1);
        QCOMPARE(QCoreApplication::translate(ctx.constData(), src.constData()), english);
        KestrumLanguage::apply(0);
        // translate() returns the source itself when no translation is found, which is what
        // Chinese relies on.
        QCOMPARE(QCoreApplication::translate(ctx.constData(), src.constData()), source);
    }

    // No address browser yet: a switch reads no configuration file (no box).
    void languageSwitchWithoutBrowserReadsNothing()
    {
        MainWindow window{QString(), QString()};
        // No address file exists in the folder at this point, so any attempt to read one would
        // raise a box and be collected here.
        PageAnswerer boxes;
        window.form()->action_En->trigger();
        // Lets the event loop run, so that a box raised late is caught too.
        QTest::qWait(50);
        QVERIFY(boxes.texts.isEmpty());
    }

    void aboutBox()
    {
        // The about box shows this global, so it is set before the box opens.
        versionText = "Kestrum-V2.0.2(build211214)tmpfile_1215";
        MainWindow window{QString(), QString()};
        PageAnswerer answers;
        QString shown, title;
        // Called for windows other than the plain message boxes. Returning false says the window
        // wasn't handled, true that it was.
        answers.other = [&](QWidget *w) {
            auto *about = qobject_cast<AboutDialog *>(w);
            if (!about)
                return false;
            shown = about->form()->label_Version->text();
            title = about->windowTitle();
            // Closes the box. The texts are copied out beforehand, as the dialog may not outlive
            // the click.
            about->form()->pushButton->click();
            return true;
        };
        window.form()->action_About->trigger();
        // Checked right after trigger(), so the handler has to have run while trigger() was still
        // under way.
        QCOMPARE(shown, versionText);
        QCOMPARE(title, QString("Kestrum"));
    }

    // Both languages: the notice and the version are shown whole, with room
    // for every line of the wrapped notice.
    void aboutBoxShowsItsTextsWhole_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("中文") << false;
        QTest::newRow("English") << true;
    }

    void aboutBoxShowsItsTextsWhole()
    {
        QFETCH(bool, english);
        versionText = "Kestrum-V2.0.2(build211214)tmpfile_1215";
        MainWindow window{QString(), QString()};
        // A checked language's action, triggered, unchecks itself.
        QAction *language = english ? window.form()->action_En : window.form()->action_ZH;
        if (!language->isChecked())
            language->trigger();
        // Built after the language is chosen, so it takes its texts in that language.
        AboutDialog about(&window);
        about.show();
        // The layout is settled only once the window is on screen; sizes read earlier could be
        // provisional.
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QLabel *notice = about.form()->label_3;
        QLabel *version = about.form()->label_Version;
        // Ties the row to its language: the notice starts with "This software" in English and must
        // not in Chinese.
        QCOMPARE(notice->text().startsWith(QLatin1String("This software")), english);
        // heightForWidth() is the height the wrapped text needs at the label's present width. If
        // four lines of 16 pixels are needed, a label 48 high fails and one 64 high passes.
        QVERIFY2(notice->height() >= notice->heightForWidth(notice->width()),
                 qPrintable(QStringLiteral("%1 of %2 at %3 wide")
                                .arg(notice->height()).arg(notice->heightForWidth(notice->width())).arg(notice->width())));
        // The version is measured as a single line, so its width is what counts.
        QVERIFY(version->width() >= version->fontMetrics().horizontalAdvance(version->text()));
        // Nothing of the labels lies below the button row or outside the box.
        QVERIFY(notice->geometry().bottom() < about.form()->pushButton->geometry().top());
        QVERIFY(about.rect().contains(about.form()->pushButton->geometry()));
        // Goes back through the action, so the window's check marks follow the language; triggered
        // only when unchecked, since a second trigger would switch away again.
        if (!window.form()->action_ZH->isChecked())
            window.form()->action_ZH->trigger();
    }

    void addressFile()
    {
        // Each level starts with its count: services, then models per service, then rows per
        // model. Here Siemens has one model with two rows, and Modbus has RTU with one row and TCP
        // with none.
        const QList<ServiceRecord> s = parseAddressConfig(AddressFile);
        QCOMPARE(s.size(), 2);
        QCOMPARE(s[0].name, QString("Siemens"));
        QCOMPARE(s[0].models[0].addresses.size(), 2);
        QCOMPARE(s[0].models[0].addresses[0].type, QString("BIT"));
        // The type is compared with case: the file says "bit" in lower case, which isn't taken as
        // BIT and becomes WORD.
        QCOMPARE(s[0].models[0].addresses[1].type, QString("WORD"));
        QCOMPARE(s[0].models[0].addresses[1].description, QString("变量"));
        QCOMPARE(s[1].models[0].addresses[0].type, QString("DWORD"));
        QCOMPARE(s[1].models[1].name, QString("TCP"));
        // A model with no rows is still listed, with an empty list.
        QCOMPARE(s[1].models[1].addresses.size(), 0);
        // A count of zero, or one that isn't a number, ends the reading with no services.
        QVERIFY(parseAddressConfig("0\nA\n").isEmpty());
        QVERIFY(parseAddressConfig("x\nA\n").isEmpty());
        // Windows line ends are stripped, so the name is "S" without a carriage return. The count
        // of 3 exceeds the single service present, and that one is still read.
        QCOMPARE(parseAddressConfig("3\r\nS\r\n0\r\n").value(0).name, QString("S"));
    }

    // A corrupt count is bounded by the lines left: no memory runs out.
    void addressCountsBounded()
    {
        // The number fits a 32-bit int, so it parses and only the bound can stop it. With the
        // empty piece after the last newline, 5 lines remain after the first count, 3 after the
        // second and 1 after the third, which are the limits below.
        const QList<ServiceRecord> s = parseAddressConfig("2000000000\nS\n2000000000\nM\n2000000000\n");
        QVERIFY(s.size() <= 5);
        QCOMPARE(s.value(0).name, QString("S"));
        QVERIFY(s.value(0).models.size() <= 3);
        QVERIFY(s.value(0).models.value(0).addresses.size() <= 1);
    }

    void addressLoader()
    {
        Kestrum main(nullptr, QString());
        // A marker entry, to show that a failed load leaves the caller's list as it was.
        QList<ServiceRecord> list{ServiceRecord("keep", {})};
        PageAnswerer boxes;
        // An empty file name is passed over quietly: no box, no change.
        main.loadAddressConfig(QString(), list);
        QTest::qWait(30);
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(list.size(), 1);
        // cleanup() removed any such file, so this load fails, names the file in its box and still
        // keeps the list.
        main.loadAddressConfig("address.cfg", list);
        QCOMPARE(boxes.texts, QStringList{"address.cfg文件丢失,请重新安装软件!"});
        QCOMPARE(list.value(0).name, QString("keep"));
    }

    void browser()
    {
        writeFile("address.cfg", AddressFile);
        Kestrum main(nullptr, QString());
        ServiceList page(&main);
        // Modbus is preselected although Siemens comes first in the file.
        QCOMPARE(page.form()->cBSrv->currentText(), QString("Modbus"));
        QCOMPARE(page.form()->cBType->count(), 2);
        // The item carries service and model as zero-based positions: Modbus is service 1 and TCP
        // is its model 1.
        QCOMPARE(page.form()->cBType->itemData(1).toString(), QString("1@1"));
        QVERIFY(page.model());
        QCOMPARE(page.model()->rowCount(), 1);
        QCOMPARE(page.model()->headerData(3, Qt::Horizontal).toString(), QString("输入范围"));
        // Row headers count from 1, while the model's row indexes count from 0.
        QCOMPARE(page.model()->headerData(0, Qt::Vertical).toInt(), 1);
        QCOMPARE(page.model()->data(page.model()->index(0, 4)).toString(), QString("保持寄存器"));
        DataTable *model = page.model();
        page.form()->cBType->setCurrentIndex(1);
        // Choosing another type refills the same table object, so a pointer to it stays good. TCP
        // has no rows, yet the five columns remain.
        QCOMPARE(page.model(), model);
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 5);
    }

    void browserPicksTheModelsService()
    {
        writeFile("address.cfg", AddressFile);
        Kestrum main(nullptr, QString());
        // Set before the page is built, since the page picks its service while being constructed.
        // "siemens S7" finds "Siemens" in spite of the small letter.
        main.currentModel = "siemens S7";
        ServiceList page(&main);
        QCOMPARE(page.form()->cBSrv->currentText(), QString("Siemens"));
        QCOMPARE(page.model()->rowCount(), 2);
    }

    // After a switch the rows come from the other language's file.
    void browserFollowsTheLanguage()
    {
        writeFile("address.cfg", AddressFile);
        QByteArray english = AddressFile;
        // Only one description differs between the two files, so finding it later proves which
        // file was read.
        english.replace("保持寄存器", "Holding register");
        writeFile("address_en.cfg", english);
        MainWindow window{QString(), QString()};
        // Opens the browser before the switch; without it the switch would read no file.
        Kestrum::instance()->form()->btnAddress->click();
        ServiceList *page = Kestrum::instance()->serviceList;
        QVERIFY(page);
        window.form()->action_En->trigger();
        // The table is asked for again after the switch instead of being kept from before.
        QCOMPARE(page->model()->data(page->model()->index(0, 4)).toString(), QString("Holding register"));
        // The header comes from the translation, not from the address file, so both have to
        // change.
        QCOMPARE(page->model()->headerData(3, Qt::Horizontal).toString(), QString("Data Range"));
    }

    // The configuration files the build puts beside the program open the
    // browser from the program's folder, in both languages, with the same
    // services and models in the same order.
    void shippedAddressFilesOpenTheBrowser()
    {
        // Back in the test's own folder before cleanup() removes files.
        struct Restore
        {
            // Remembered before the change of folder and restored by the destructor, also when a
            // failed check leaves the function early.
            const QString path = QDir::currentPath();
            ~Restore() { QDir::setCurrent(path); }
        } restore;
        // The address files are opened by relative name, so the current folder decides which ones
        // are read.
        QVERIFY(QDir::setCurrent(QFileInfo(KESTRUM_PATH).absolutePath()));
        QList<QList<int>> shapes;
        for (int language : {0, 1}) {
            KestrumLanguage::apply(language);
            // Created before the page, which may raise a box while it is being constructed.
            PageAnswerer boxes;
            Kestrum main(nullptr, QString());
            ServiceList page(&main);
            QTest::qWait(30);
            QCOMPARE(boxes.texts, QStringList());
            QCOMPARE(page.form()->cBSrv->currentText(), QString("Modbus"));
            QVERIFY(page.form()->cBType->count() > 0);
            QVERIFY(page.model());
            QVERIFY(page.model()->rowCount() > 0);
            QList<ServiceRecord> services;
            // Loaded a second time directly, because the browser shows just one model's rows at a
            // time.
            main.loadAddressConfig(Kestrum::addressConfigFile(), services);
            // One flat list: the number of models of a service, then the number of rows of each.
            // AddressFile above would give 1, 2, 2, 1, 0.
            QList<int> shape;
            for (const ServiceRecord &service : services) {
                shape << service.models.size();
                for (const DeviceModelRecord &model : service.models) {
                    QVERIFY(!model.name.isEmpty());
                    shape << model.addresses.size();
                    for (const AddressRecord &row : model.addresses)
                        QVERIFY2(!row.name.isEmpty() && !row.description.isEmpty(), qPrintable(model.name));
                }
            }
            shapes << shape;
        }
        // Equal lists mean the same number of services, models and rows in the same places; the
        // texts themselves may differ between languages.
        QCOMPARE(shapes.at(1), shapes.at(0));
    }
};

QTEST_MAIN(MainDialogTest)
#include "tst_maindialog.moc"
