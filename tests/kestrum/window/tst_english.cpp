// The HMI manager in English: the user starts in Chinese and picks "英文"
// in the language menu; the main window, the main dialog and the pages opened
// afterwards show their English texts.

#include "downloaddlg.h"
#include "firmaredlg.h"
#include "kestrum.h"
#include "kestrumglobals.h"
#include "mainwindow.h"
#include "simulatedlg.h"
#include "uploaddlg.h"

#include "tests/support/fixture.h"

#include "ui_kestrum.h"
#include "ui_mainwindow.h"
#include "ui_passworddlg.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {
// Constructed during static initialisation, so it is in place before QTEST_MAIN creates the
// application or the test object.
const TestSupport::Fixture fixture("KestrumEnglishTest");
}

// Switches the language once in initTestCase() and then reads texts from widgets that already
// existed or are opened later. No test switches back, so a function added here starts in English
// and shares the one window with the others. texts() goes through page() to reach a dialog; the
// last two tests take their own way to the prompt and the status bar.
class EnglishTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWindow> window;

    // Turns the first column of the table into a widget. A name it doesn't know falls through to
    // the main window instead of giving null, so a misspelt name passes QVERIFY(w) in texts() and
    // is looked up in the wrong place.
    QWidget *page(const QString &name)
    {
        Kestrum *main = Kestrum::instance();
        if (name == "main")
            return main;
        if (name == "download") {
            // Runs again for each download row. The member pointer is read only after the slot, so
            // the page returned is the one the slot leaves open.
            main->on_btnDownload_clicked();
            return main->downloadDlg;
        }
        if (name == "simulate") {
            main->on_btnSimulate_clicked();
            return main->simulateDlg;
        }
        if (name == "firmware") {
            main->on_btnFirmware_clicked();
            return main->firmareDlg;
        }
        return window.get();
    }

private slots:
    void initTestCase()
    {
        // The test object owns the translator. QTEST_MAIN destroys that object before the
        // application, so the translator can still be removed from it.
        appTranslator = new QTranslator(this);
        qApp->installTranslator(appTranslator);
        KestrumLanguage::apply(0);
        // Built while the language is 0, so the English texts found later prove that living
        // widgets were translated again, not only new ones.
        window = std::make_unique<MainWindow>(QString(), QString());
        window->form()->action_En->trigger();
        // A failure in initTestCase() keeps Qt Test from running the other functions, which would
        // otherwise report a mismatch for every row.
        QCOMPARE(currentLanguage, 1);
    }
    void cleanupTestCase()
    {
        // Destroys the window while the application and the translator still exist.
        window.reset();
    }

    void texts_data()
    {
        // Column names and types must match the QFETCH lines in texts(): page name, objectName,
        // property, expected text.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("english");
        QTest::newRow("main window title") << "window" << "MainWindow" << QByteArray("windowTitle") << "Kestrum";
        QTest::newRow("Chinese") << "window" << "action_ZH" << QByteArray("text") << "Chinese";
        QTest::newRow("English") << "window" << "action_En" << QByteArray("text") << "English";
        QTest::newRow("version") << "window" << "action_About" << QByteArray("text") << "Version Number";
        // Menus and group boxes keep their text in "title", actions, buttons and labels in "text",
        // top-level windows in "windowTitle".
        QTest::newRow("language menu") << "window" << "menu" << QByteArray("title") << "Language";
        QTest::newRow("about menu") << "window" << "menu_2" << QByteArray("title") << "About";
        QTest::newRow("main dialog") << "main" << "Kestrum" << QByteArray("windowTitle") << "Kestrum-1.0.0";
        QTest::newRow("download") << "main" << "btnDownload" << QByteArray("text") << "Download";
        QTest::newRow("upload") << "main" << "btnUpload" << QByteArray("text") << "Upload";
        QTest::newRow("version info") << "main" << "btnVersion" << QByteArray("text") << "Version info";
        QTest::newRow("upgrade") << "main" << "btnFirmware" << QByteArray("text") << "Upgrade";
        QTest::newRow("simulation") << "main" << "btnSimulate" << QByteArray("text") << "Simulation";
        QTest::newRow("address list") << "main" << "btnAddress" << QByteArray("text") << "Address list";
        QTest::newRow("download: area") << "download" << "groupBoxWhat" << QByteArray("title")
                                        << "Download selection area";
        QTest::newRow("download: project") << "download" << "checkBoxModule" << QByteArray("text") << "Download project";
        QTest::newRow("download: recipe") << "download" << "checkBoxRecipe" << QByteArray("text") << "Download recipe";
        QTest::newRow("download: splash") << "download" << "checkBoxSplash" << QByteArray("text")
                                          << "Download startup screen";
        QTest::newRow("download: model") << "download" << "labelHMI" << QByteArray("text") << "Model:";
        QTest::newRow("download: start") << "download" << "btnStart" << QByteArray("text") << "Start";
        QTest::newRow("simulate: box") << "simulate" << "groupBox" << QByteArray("title") << "Simulation";
        QTest::newRow("simulate: file") << "simulate" << "label" << QByteArray("text") << "Project file";
        QTest::newRow("simulate: browse") << "simulate" << "btnFind" << QByteArray("text") << "browse";
        QTest::newRow("simulate: online") << "simulate" << "btnOnline" << QByteArray("text") << "Online Simulation";
        QTest::newRow("simulate: offline") << "simulate" << "btnOffline" << QByteArray("text") << "Offline Simulation";
        QTest::newRow("firmware: box") << "firmware" << "groupBox" << QByteArray("title") << "Firmware Info";
        QTest::newRow("firmware: choose") << "firmware" << "label" << QByteArray("text") << "Choose firmware";
        QTest::newRow("firmware: upgrade") << "firmware" << "btnStart" << QByteArray("text") << "Upgrade";
        QTest::newRow("firmware: exit") << "firmware" << "btnExit" << QByteArray("text") << "Exit";
    }
    void texts()
    {
        // This local hides the member of the same name. It holds the page name, while page() still
        // sees the real window.
        QFETCH(QString, window);
        QFETCH(QString, object);
        QFETCH(QByteArray, property);
        QFETCH(QString, english);
        QWidget *w = page(window);
        QVERIFY(w);
        // findChild() searches descendants only, so the page itself is matched by name first, as
        // the "MainWindow" and "Kestrum" rows need. Starting at the page also separates equal
        // names: btnStart exists on both the download and the firmware page.
        QObject *target = w->objectName() == object ? w : w->findChild<QObject *>(object);
        QVERIFY2(target, qPrintable(object));
        // An unknown property reads as an empty string, which differs from every expected text and
        // so fails here.
        QCOMPARE(target->property(property.constData()).toString(), english);
    }

    // The upload password prompt's label shows "Password:" whole, its field beside it.
    void passwordPromptWhole()
    {
        PasswordDlg prompt;
        const QLabel *label = prompt.form()->label;
        const QLineEdit *field = prompt.form()->lineEdit;
        QCOMPARE(label->text(), QStringLiteral("Password:"));
        // sizeHint() is the width the label wants for its whole text; on failure both widths are
        // printed.
        QVERIFY2(label->width() >= label->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 < %2").arg(label->width()).arg(label->sizeHint().width())));
        // QRect::right() is x + width - 1. A label at x 10 and 60 wide ends at 69, so the field
        // may start at 70 or later.
        QVERIFY(label->geometry().right() < field->x());
        QVERIFY(field->geometry().right() < prompt.width());
        // Keeps a wide label from being fitted by squeezing the field.
        QVERIFY(field->width() >= 100);
    }

    // The status bar's model line, sent after a model query.
    void modelLine()
    {
        // The call goes to the dialog and the result is read from the window, so the hand-over
        // between them is tested together with the translated prefix.
        Kestrum::instance()->showCurrentModel(QStringLiteral("VL-070RT"));
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Current HMI Model: VL-070RT"));
    }
};

QTEST_MAIN(EnglishTest)
#include "tst_english.moc"
