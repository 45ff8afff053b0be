// The demo's files for Kestrum (resources/kestrum/demo/): each downloads to
// the demo's panel as the download page sends it; the demo's panel hands its
// history and alarms to the upload page, which makes CSV files of them; and
// what the pages show of a panel reads: value texts contrast with their
// background, and the model field holds "VL-070RT" whole.

#include "apps/kestrum/transferwiring.h"
#include "downloaddlg.h"
#include "downloadrecipeutil.h"
#include "downloadthread.h"
#include "kestrum.h"
#include "kestrumglobals.h"
#include "linkdlg.h"
#include "mainwindow.h"
#include "pagetest.h"
#include "recipefilereader.h"
#include "transferhooks.h"
#include "uploaddlg.h"
#include "uploadthread.h"
#include "versiondlg.h"

#include "core/programfolder.h"
#include "platform/usblink.h"
#include "tests/support/fixture.h"
#include "tests/support/panelpeer.h"
#include "tests/support/looks.h"

#include "ui_aboutdialog.h"
#include "ui_downloaddlg.h"
#include "ui_kestrum.h"
#include "ui_passworddlg.h"
#include "ui_uploaddlg.h"
#include "ui_versiondlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTextCodec>
#include <QTextEdit>

#include <cmath>

namespace {

const TestSupport::Fixture fixture("KestrumTest");
const QHostAddress PanelAddress(QStringLiteral("127.0.0.28"));
const QString Samples = QStringLiteral(OSTREL_SOURCE_DIR "/resources/kestrum/demo/");

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The contrast ratio of the text drawn in a widget against its background.
double textContrast(QWidget *widget)
{
    const auto colours = TestSupport::backgroundAndInk(widget->grab().toImage());
    return TestSupport::contrast(colours.first, colours.second);
}

// The room a line edit leaves for its text, as QLineEdit lays it out.
int textRoom(QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * 2;
}

} // namespace

class DemoSamplesTest : public QObject
{
    Q_OBJECT
    Kestrum *main = nullptr;

private slots:
    void initTestCase()
    {
        // The program's style sheet: its font size decides what fits.
        qApp->setStyleSheet(QStringLiteral("QWidget{font-size:13px;}"));
        VLThread::waits().readMs = 800;
        VLThread::waits().queryMs = 400;
        VLThread::waits().connectMs = 800;
        installTransferHooks();
        QFile::copy(PIMORA_PATH, ProgramFolder::filePath("libPimora.so"));
        // The model list Kestrum ships, read from the working folder.
        QFile::remove("modle.dat");
        QVERIFY(QFile::copy(OSTREL_SOURCE_DIR "/resources/kestrum/config/modle.dat", "modle.dat"));
        main = new Kestrum(nullptr, QString());
        main->show();
    }
    void cleanupTestCase()
    {
        delete main;
        qApp->setStyleSheet(QString());
    }

    // Each test starts with nothing chosen on the download page.
    void init()
    {
        Ui::DownloadDlg *ui = main->downloadDlg->form();
        for (QCheckBox *box : {ui->checkBoxModule, ui->checkBoxRecipe, ui->checkBoxSplash}) {
            if (box->isChecked())
                box->click();
        }
    }

    // Each sample, and all three in one run, go to the demo's panel and are
    // verified; the panel keeps the project and recipe it was given.
    void downloadsToTheDemoPanel_data()
    {
        QTest::addColumn<QString>("what");
        for (const char *what : {"project", "recipe", "start screen", "all"})
            QTest::newRow(what) << QString(what);
    }
    void downloadsToTheDemoPanel()
    {
        QFETCH(QString, what);
        const QByteArray project = readFile(Samples + "demo_project.bin");
        const QByteArray panelRecipe = readFile(Samples + "panel/recipe.bin");
        QVERIFY(!project.isEmpty() && !panelRecipe.isEmpty());
        PeerThread panel;
        panel.script() = PanelPeer::demoPanel("1234", project + "held", panelRecipe);
        QVERIFY(panel.listen(PanelAddress));

        DownloadDlg *page = main->downloadDlg;
        Ui::DownloadDlg *ui = page->form();
        page->link()->btnNet()->click();
        page->link()->netDlg()->lineEditIP()->setText(PanelAddress.toString());
        page->link()->netDlg()->lineEditPort()->setText("12345");
        UsbLink::setTransport(QString());
        const bool all = what == "all";
        PageAnswerer answers;
        if (what == "project" || all) {
            ui->checkBoxModule->click();
            page->projectFilePath = Samples + "demo_project.bin";
        }
        if (what == "recipe" || all) {
            ui->checkBoxRecipe->click();
            page->recipeFilePath = Samples + "demo_recipe.csv";
        }
        if (what == "start screen" || all) {
            ui->checkBoxSplash->click();
            QTRY_COMPARE_WITH_TIMEOUT(ui->lineEditWidth->text(), QString("800"), 10000);
            QCOMPARE(ui->lineEditHeight->text(), QString("480"));
            QCOMPARE(ui->lineEditHMI->text(), QString("VL-070RT"));
            ui->lineEditSplash->setText(Samples + "demo_start.png");
        }
        ui->btnStart->click();
        QTRY_COMPARE_WITH_TIMEOUT(ui->textEditProgress->toPlainText(), QString("更新成功！"), 60000);
        QTRY_VERIFY(!page->thread()->isRunning());
        QVERIFY(!answers.texts.contains("触摸屏与当前组态不一致!"));
        QList<QByteArray> expected;
        if (what == "project" || all)
            expected << project;
        if (what == "recipe" || all)
            expected << panelRecipe; // the sample CSV converts to the panel's own recipe file
        if (what == "start screen" || all)
            expected << readFile(ProgramFolder::filePath("BootSereen.bmp"));
        QCOMPARE(panel.files(), expected);
        const QByteArray held = panel.call([&panel] { return panel.script().uploadData; });
        QCOMPARE(held, (what == "project" || all) ? project : project + "held");
    }

    // The demo's panel hands back its own history and alarm databases; the
    // upload page stores each at the chosen path and writes its CSV files
    // beside it. A panel that hands back its project instead is reported,
    // and no CSV file is made.
    void uploadsFromTheDemoPanel_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("ownDatabases");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("csvFiles");
        QTest::addColumn<QStringList>("csvTexts");
        const QString done = QStringLiteral("上载成功！");
        QTest::newRow("history data") << 0 << true << done << QStringList{"_hisdata0.csv", "_hisdata1.csv"}
                                      << QStringList{"logtime,温度,压力,\n"
                                                     "2024-06-01 08:00:00,21.5,0.42,\n"
                                                     "2024-06-01 08:10:00,22.1,0.44,\n"
                                                     "2024-06-01 08:20:00,23.4,0.47,\n"
                                                     "2024-06-01 08:30:00,24.0,0.45,\n"
                                                     "2024-06-01 08:40:00,23.2,0.43,\n"
                                                     "2024-06-01 08:50:00,22.8,0.41,\n",
                                                     "logtime,液位,\n"
                                                     "2024-06-01 08:00:00,120,\n"
                                                     "2024-06-01 08:20:00,135,\n"
                                                     "2024-06-01 08:40:00,128,\n"
                                                     "2024-06-01 09:00:00,141,\n"};
        QTest::newRow("history alarms") << 3 << true << done << QStringList{".csv"}
                                        << QStringList{"kind,logtime,message,value,\n"
                                                       "ANALOG_ALARM,\"2024-06-01 08:30:00\",\"温度过高\",\"24.0\",\n"
                                                       "DIGIT_ALARM,\"2024-06-01 08:35:00\",\"一号泵故障\",\"1\",\n"
                                                       "DISCRETE_ALARM,\"2024-06-01 08:50:00\",\"运行模式: 手动\",\"2\",\n"};
        const QString notDatabase = QStringLiteral("上载的文件不是触摸屏的数据库，无法转换为CSV文件!");
        QTest::newRow("project for history data") << 0 << false << notDatabase << QStringList() << QStringList();
        QTest::newRow("project for history alarms") << 3 << false << notDatabase << QStringList() << QStringList();
    }
    void uploadsFromTheDemoPanel()
    {
        QFETCH(int, kind);
        QFETCH(bool, ownDatabases);
        QFETCH(QString, message);
        QFETCH(QStringList, csvFiles);
        QFETCH(QStringList, csvTexts);
        const QByteArray project = readFile(Samples + "demo_project.bin");
        PeerThread panel;
        panel.script() = PanelPeer::demoPanel("1234", project, readFile(Samples + "panel/recipe.bin"));
        if (!ownDatabases) {
            panel.script().historyData.clear();
            panel.script().alarmData.clear();
        }
        QVERIFY(panel.listen(PanelAddress));

        // A download before enables the other pages' buttons once its end reaches the window.
        QTRY_VERIFY(main->form()->btnUpload->isEnabled());
        if (!main->uploadDlg)
            main->form()->btnUpload->click();
        UploadDlg *page = main->uploadDlg;
        QVERIFY(page);
        page->link()->btnNet()->click();
        page->link()->netDlg()->lineEditIP()->setText(PanelAddress.toString());
        page->link()->netDlg()->lineEditPort()->setText("12345");
        UsbLink::setTransport(QString());
        page->form()->groupBoxUpload->findChild<QRadioButton *>(kind == 0 ? "btnHisData" : "btnHisAlarm")->click();
        const QString target = QDir::current().filePath(kind == 0 ? "Hisdata" : "Hisalarm");
        for (const QString &name : QDir::current().entryList({kind == 0 ? "Hisdata*" : "Hisalarm*"}))
            QVERIFY(QFile::remove(name));
        page->targetPath = target;
        page->uploadKind = kind;

        PageAnswerer answers;
        int prompts = 0;
        answers.other = [&](QWidget *w) {
            auto *prompt = qobject_cast<PasswordDlg *>(w);
            if (!prompt)
                return false;
            ++prompts;
            prompt->form()->lineEdit->setText("1234");
            prompt->form()->pushButton->click();
            return true;
        };
        page->form()->btnStart->click();
        QTRY_COMPARE_WITH_TIMEOUT(page->form()->textEditProgress->toPlainText(), message, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->thread()->isRunning(), 30000);
        QCOMPARE(prompts, 1);
        // The database stays where it was stored.
        QCOMPARE(readFile(target), ownDatabases ? (kind == 0 ? PanelPeer::demoHistory() : PanelPeer::demoAlarms())
                                                : project);
        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        for (int i = 0; i < csvFiles.size(); ++i)
            QCOMPARE(readFile(target + csvFiles.at(i)), gbk->fromUnicode(csvTexts.at(i)));
        const QStringList made = QDir::current().entryList({QFileInfo(target).fileName() + "*.csv"});
        QCOMPARE(made.size(), csvFiles.size());
        QCOMPARE(answers.texts.contains("已完成数据上载，点击确定重启HMI"), ownDatabases);
    }

    // The version page's values and the About box's texts are drawn in
    // colours that stand out from their background.
    void valuesContrast()
    {
        VersionDlg page;
        page.showVerInfo("VL-070RT", "S1", "G1", "B1");
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (QLineEdit *value : {page.form()->lineEditHMIModel, page.form()->lineEditSystem,
                                 page.form()->lineEditGUI, page.form()->lineEditBootLoader}) {
            const double contrast = textContrast(value);
            QVERIFY2(contrast >= 4.5, qPrintable(QString("%1: %2").arg(value->objectName()).arg(contrast)));
        }
        versionText = QStringLiteral("Kestrum-V2.0.2(build211214)");
        AboutDialog about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        for (QLabel *label : {about.form()->label_Version, about.form()->label_3}) {
            QVERIFY(!label->text().isEmpty());
            const double contrast = textContrast(label);
            QVERIFY2(contrast >= 4.5, qPrintable(QString("%1: %2").arg(label->objectName()).arg(contrast)));
        }
    }

    // The download page's model field shows "VL-070RT" whole.
    void modelFieldFits()
    {
        QLineEdit *model = main->downloadDlg->form()->lineEditHMI;
        model->ensurePolished();
        model->setText("VL-070RT");
        QVERIFY2(model->fontMetrics().horizontalAdvance(model->text()) <= textRoom(model),
                 qPrintable(QString("%1 > %2").arg(model->fontMetrics().horizontalAdvance(model->text()))
                                .arg(textRoom(model))));
    }
};

QTEST_MAIN(DemoSamplesTest)
#include "tst_demosamples.moc"
