// When the program ends: the program's event loop runs while the user signs
// in through the sign-in dialog, and it ends when the last main window (cloud
// or LAN) is closed by its close button or the exit action, also after a
// sign-out swapped the windows; signing out, in either mode and either
// language, swaps windows and ends nothing.

#include "cloud/clientrequest.h"
#include "core/applicationconfigmanager.h"
#include "core/ostrelconfiguremanager.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/uimanager.h"
#include "signin/logindialog.h"
#include "signin/loginoperator.h"
#include "signin/usermanager.h"

#include "tests/signin/signintesthelpers.h"
#include "tests/support/cloudserver.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The exit code of a run the program did not end itself.
const int kStillRunning = 77;

// One user action, then what it leads to, as the program's loop sees them.
struct Step
{
    std::function<void()> act;
    std::function<bool()> done;
    int timeoutMs = 10000;
};

// Runs the program's event loop; each step acts from the loop itself (so
// what the one before left for later has happened) once the step before is
// done. Returns the loop's exit code (0 when the program ended), or
// kStillRunning when it still runs settleMs after the last step; a step not
// done in time fails the test.
int runProgram(const QList<Step> &steps, int settleMs = 1500)
{
    int next = 0;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(20);
    std::function<void()> startStep;
    startStep = [&] {
        if (next == steps.size()) {
            QTimer::singleShot(settleMs, qApp, [] { QCoreApplication::exit(kStillRunning); });
            return;
        }
        steps.at(next).act();
        clock.start();
        poll.start();
    };
    QObject::connect(&poll, &QTimer::timeout, qApp, [&] {
        const Step &step = steps.at(next);
        if (step.done && !step.done()) {
            if (clock.elapsed() < step.timeoutMs)
                return;
            poll.stop();
            QTest::qFail(qPrintable(QStringLiteral("step %1 not done in time").arg(next + 1)), __FILE__, __LINE__);
            QCoreApplication::exit(kStillRunning);
            return;
        }
        poll.stop();
        ++next;
        QTimer::singleShot(0, qApp, startStep);
    });
    QTimer::singleShot(0, qApp, startStep);
    return QCoreApplication::exec();
}

MainWindow *mainWindow()
{
    return UIManager::instance()->mainWindow();
}

QAction *windowAction(int index)
{
    // Help, switch account, language, exit.
    return mainWindow() ? mainWindow()->actions().value(index) : nullptr;
}

LoginDialog *shownLoginDialog()
{
    LoginDialog *dialog = UIManager::instance()->loginDialog();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// The program's start: the sign-in dialog.
Step start()
{
    return {[] { UIManager::instance()->showLoginDialog(false); }, [] { return shownLoginDialog() != nullptr; }};
}

// Signs in through the shown sign-in dialog, to the LAN or the local cloud server.
Step signIn(MainWindow::Type type)
{
    return {[type] {
                LoginDialog *dialog = shownLoginDialog();
                QVERIFY(dialog);
                LoginInfo info;
                QString user = QStringLiteral("13800000009");
                QString password = QStringLiteral("pw");
                if (type == MainWindow::LAN)
                    LoginOperatorImp::lanAccount(&user, &password);
                info.setUserName(user);
                info.setPassWord(password);
                info.setLoginType(type == MainWindow::LAN ? 1 : 0);
                dialog->setLoginInfo(info);
                QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonLogin")), Qt::LeftButton);
            },
            [type] { return mainWindow() && mainWindow()->type() == type && mainWindow()->isVisible(); }};
}

// The switch-account action of the main window: its window goes, the sign-in dialog comes.
Step signOut()
{
    auto window = std::make_shared<QPointer<MainWindow>>();
    return {[window] {
                *window = mainWindow();
                QVERIFY(windowAction(1));
                windowAction(1)->trigger();
            },
            [window] { return !*window && shownLoginDialog(); }};
}

Step switchToEnglish()
{
    return {[] {
                QVERIFY(mainWindow());
                mainWindow()->changeEnglish();
            },
            [] { return windowAction(1) && windowAction(1)->text() == QLatin1String("Loginout"); }};
}

// Closes the main window by its frame's close button or the exit action.
Step closeMainWindow(const QString &how)
{
    return {[how] {
                QVERIFY(mainWindow());
                if (how == QLatin1String("button")) {
                    auto *button = mainWindow()->findChild<QPushButton *>(QStringLiteral("pushButtonClose"));
                    QVERIFY(button && button->isVisible());
                    QTest::mouseClick(button, Qt::LeftButton);
                } else {
                    windowAction(3)->trigger();
                }
            },
            {}};
}

} // namespace

class tst_ProgramEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void closingTheLastMainWindowEndsTheProgram_data();
    void closingTheLastMainWindowEndsTheProgram();
    void signingOutEndsNothing_data();
    void signingOutEndsNothing();
    void signingOutBeforeTheSignInDialogIsDeletedShowsOne();

private:
    CloudServer m_server;
};

void tst_ProgramEnd::initTestCase()
{
    signintest::isolate();
    OstrelConfigureManager::instance()->setApiMode(2);
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    m_server.setReply(QStringLiteral("inter/userLogin"),
                      CloudReply::ok2(QJsonObject{{"id", 9}, {"nickname", "李工"}, {"cellphone", "13800000009"},
                                                  {"email", ""}, {"token", "tok-9"}}));
    m_server.setReply(QStringLiteral("inter/listDevice"), CloudReply::ok2(QJsonObject{{"list", QJsonArray()}}));
    m_server.setReply(QStringLiteral("inter/listGroup"), CloudReply::ok2(QJsonObject{{"list", QJsonArray()}}));
    // As the program has it.
    QApplication::setQuitOnLastWindowClosed(false);
    UserManager::instance()->setWindows(UIManager::instance());
    TestSupport::Fixture::instance()->writeProgramIni("version.ini", {{"version", "velmora"}});
}

void tst_ProgramEnd::init()
{
    OstrelConfigureManager::instance()->setData(QStringLiteral("appLanguage"), QStringLiteral("chinese"), false);
}

void tst_ProgramEnd::cleanup()
{
    if (UserManager::instance()->currentUser().isValid())
        UserManager::instance()->logout(false);
    if (MainWindow *window = mainWindow()) {
        window->setExitOnClose(false);
        window->close();
    }
    QApplication::closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void tst_ProgramEnd::closingTheLastMainWindowEndsTheProgram_data()
{
    QTest::addColumn<QList<int>>("windows"); // the main windows signed in to, in turn
    QTest::addColumn<QString>("close");      // "button" or "exit action"
    QTest::newRow("cloud window, close button") << QList<int>{MainWindow::Internet} << "button";
    QTest::newRow("LAN window, close button") << QList<int>{MainWindow::LAN} << "button";
    QTest::newRow("LAN window, exit action") << QList<int>{MainWindow::LAN} << "exit action";
    QTest::newRow("LAN window after the cloud window")
        << QList<int>{MainWindow::Internet, MainWindow::LAN} << "button";
    QTest::newRow("cloud window after the LAN window")
        << QList<int>{MainWindow::LAN, MainWindow::Internet} << "button";
    QTest::newRow("LAN window after the LAN window") << QList<int>{MainWindow::LAN, MainWindow::LAN} << "button";
}

void tst_ProgramEnd::closingTheLastMainWindowEndsTheProgram()
{
    QFETCH(QList<int>, windows);
    QFETCH(QString, close);
    QList<Step> steps{start()};
    for (int i = 0; i < windows.size(); ++i) {
        if (i > 0)
            steps << signOut();
        steps << signIn(MainWindow::Type(windows.at(i)));
    }
    steps << closeMainWindow(close);
    QCOMPARE(runProgram(steps), 0);
    QVERIFY(!mainWindow() || !mainWindow()->isVisible());
    QVERIFY(!shownLoginDialog());
}

void tst_ProgramEnd::signingOutEndsNothing_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("english"); // switched to in the first window
    QTest::newRow("cloud to LAN") << int(MainWindow::Internet) << int(MainWindow::LAN) << false;
    QTest::newRow("LAN to cloud") << int(MainWindow::LAN) << int(MainWindow::Internet) << false;
    QTest::newRow("cloud to LAN in English") << int(MainWindow::Internet) << int(MainWindow::LAN) << true;
    QTest::newRow("LAN to cloud in English") << int(MainWindow::LAN) << int(MainWindow::Internet) << true;
}

void tst_ProgramEnd::signingOutEndsNothing()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, english);
    QList<Step> steps{start(), signIn(MainWindow::Type(from))};
    if (english)
        steps << switchToEnglish();
    steps << signOut() << signIn(MainWindow::Type(to)) << signOut();
    QCOMPARE(runProgram(steps), kStillRunning);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(shownLoginDialog());
}

void tst_ProgramEnd::signingOutBeforeTheSignInDialogIsDeletedShowsOne()
{
    // Signing in and out in one turn of the loop (as from inside a nested
    // loop): the accepted sign-in dialog is still to be deleted when the
    // sign-out asks for one.
    const Step signInAndOut{[] {
                                signIn(MainWindow::LAN).act();
                                QVERIFY(mainWindow());
                                windowAction(1)->trigger();
                            },
                            [] { return !mainWindow(); }};
    QCOMPARE(runProgram({start(), signInAndOut}), kStillRunning);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(shownLoginDialog(), "the program runs on without a window");
}

QTEST_MAIN(tst_ProgramEnd)
#include "tst_programend.moc"
