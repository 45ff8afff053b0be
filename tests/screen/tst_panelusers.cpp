// The panel-user sign-in and the screen and function buttons, on
// builder-made projects: the dialog, the users it offers, the password
// exchange with the panel peer, and the buttons' screen, user and language
// changes.

#include "devices/memoryblockvariable.h"
#include "devices/variablemanager.h"
#include "devices/variablemonitor.h"
#include "project/view/hmiuserpasswordsettingvo.h"
#include "project/view/hmiuserpasswordvo.h"
#include "screen/buttonitems.h"
#include "screen/scene.h"
#include "screen/usrlevelloginwidget.h"
#include "screen/view.h"
#include "screen/viewpanelusersink.h"
#include "tests/screen/projecttest.h"
#include "tests/support/fixture.h"
#include "tests/support/panelvariablepeer.h"
#include "widgets/kit/messagebox.h"

#include <QApplication>
#include <QComboBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const projectdb::Size kSize{5, 4, 2, 20, 4, 2};

// Users 1 to 8 of the HmiUserPassword row.
std::function<bool(const QString &)> permitted(const QList<int> &values)
{
    // Returns an edit to be run on the path of a project database. The list is captured by value,
    // so the caller's temporary may be gone by then. {1, 2, 3, 0} writes User1 = 1 up to User4 = 0
    // and leaves the columns beyond the list as they are.
    return [values](const QString &path) {
        bool ok = true;
        // Once a write has failed, the && skips the remaining ones and the edit returns false.
        for (int i = 0; i < values.size(); ++i)
            ok = ok
                && projectdb::setValue(path, QStringLiteral("HmiUserPassword"), 1, QStringLiteral("User%1").arg(i + 1),
                                       values.at(i));
        return ok;
    };
}

// A dialog without the combo box gives an empty list, because the loop tests the pointer first.
QStringList offeredNames(QWidget *dialog)
{
    auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("UsrNameComboBox"));
    QStringList names;
    for (int i = 0; combo && i < combo->count(); ++i)
        names << combo->itemText(i);
    return names;
}

// Passed to expect() to tell the sign-in dialog from other modal widgets; qobject_cast gives null
// for those.
bool isSignIn(QWidget *widget)
{
    return qobject_cast<UsrLevelLoginWidget *>(widget) != nullptr;
}

// Signs in as name with password, noting what the dialog offered.
TestSupport::ModalAnswerer::Act signIn(const QString &name, const QString &password, QStringList *offered = nullptr)
{
    // Everything is captured by copy, but offered is only a pointer: the list it points to must
    // live until the dialog has been answered. The names are read before the dialog is changed.
    return [=](QWidget *widget) {
        if (offered)
            *offered = offeredNames(widget);
        auto *combo = widget->findChild<QComboBox *>(QStringLiteral("UsrNameComboBox"));
        // On a combo box that is not editable, this picks the matching entry and leaves the choice
        // alone if there is none.
        combo->setCurrentText(name);
        widget->findChild<QLineEdit *>(QStringLiteral("PasswordEdit"))->setText(password);
        // click() runs the connected slots before it returns, so code that follows this answer
        // already sees the outcome.
        widget->findChild<QPushButton *>(QStringLiteral("LoginButton"))->click();
    };
}

// The counterpart of signIn that leaves without choosing a user; offered may be null here too.
TestSupport::ModalAnswerer::Act cancelAfter(QStringList *offered)
{
    return [=](QWidget *widget) {
        if (offered)
            *offered = offeredNames(widget);
        widget->findChild<QPushButton *>(QStringLiteral("CancelButton"))->click();
    };
}

// Sends real mouse events through the viewport, so the item must lie in the scene the view
// currently shows. A button added to an earlier screen cannot be pressed this way.
void press(View *view, AbstractItem *item)
{
    const QPoint at = view->mapFromScene(item->sceneBoundingRect().center());
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Creates a button straight in the view's current scene, next to the controls the project brought
// along. T needs a constructor taking a parent and a scene. The button belongs to that one scene
// and does not follow the view to another screen.
template <class T> T *addButton(View *view, const QRectF &rect)
{
    auto *item = new T(nullptr, view->currentScene());
    item->setPos(rect.topLeft());
    item->setKeyPoints({QPointF(0, 0), QPointF(rect.width(), rect.height())});
    item->setBrush(QBrush(Qt::gray));
    // A high z-value lifts the button above project controls with lower ones at the same place.
    item->setZValue(1000);
    item->setItemState(6);
    return item;
}

} // namespace

// Each test that needs a project opens its own device, usually after an edit of its database, so a
// sign-in in one test cannot affect the next. Results are read from the user manager, whose index
// starts at 0 for user1 and is -1 when nobody is signed in. The dialogs are modal, so an answerer
// is armed before the action that opens them.
class tst_PanelUsers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dialogPasswords_data();
    void dialogPasswords();
    void dialogSameNames();
    void offeredUsers_data();
    void offeredUsers();
    void cancelledOrGoneView();
    void plcLevel_data();
    void plcLevel();
    void passwordsFromThePanel();
    void screenButtonScreens();
    void screenButtonUsers_data();
    void screenButtonUsers();
    void screenButtonRequestLogin();
    void functionButton();
    void lockedPressAsksForSignIn();

private:
    // The process id keeps parallel runs apart and the counter keeps the devices of one run apart,
    // giving for example PU4711-1 and then PU4711-2.
    QString newSn() { return QStringLiteral("PU%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_devices); }
    int m_devices = 0;
};

void tst_PanelUsers::initTestCase()
{
    ProjectTest::setUp(QStringLiteral("panelusers-tester"));
}

void tst_PanelUsers::dialogPasswords_data()
{
    // The values of each row must follow the order of these columns, while QFETCH looks them up by
    // name.
    QTest::addColumn<QString>("userPassword");
    QTest::addColumn<QString>("highest");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("own password") << "pw" << "top" << "pw" << true;
    QTest::newRow("highest password") << "pw" << "top" << "top" << true;
    QTest::newRow("wrong") << "pw" << "top" << "px" << false;
    // The typed text equals the empty highest password and is still refused, so an unset one does
    // not open every account. In the next row the user's own password is empty, and there empty
    // input is accepted.
    QTest::newRow("empty highest never passes") << "pw" << "" << "" << false;
    QTest::newRow("empty password of the user") << "" << "top" << "" << true;
}

void tst_PanelUsers::dialogPasswords()
{
    QFETCH(QString, userPassword);
    QFETCH(QString, highest);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    UsrLevelLoginWidget dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("登录用户等级"));
    dialog.setHighestPassword(highest);
    // The second entry has an empty name and must not be offered, which leaves op as the only and
    // current user.
    dialog.setUsers({{QStringLiteral("op"), userPassword}, {QString(), QStringLiteral("x")}});
    QCOMPARE(offeredNames(&dialog), QStringList{QStringLiteral("op")});
    QCOMPARE(dialog.currentUsrName(), QStringLiteral("op"));
    // The dialog is never shown or executed; the accepted signal alone tells whether the click on
    // the login button let the user in.
    QSignalSpy done(&dialog, &QDialog::accepted);
    dialog.findChild<QLineEdit *>(QStringLiteral("PasswordEdit"))->setText(typed);
    dialog.findChild<QPushButton *>(QStringLiteral("LoginButton"))->click();
    QCOMPARE(done.size(), accepted ? 1 : 0);
    // The hint must be empty after a success and carry the error text after a refusal.
    const QString tip = dialog.findChild<QLabel *>(QStringLiteral("labelTip"))->text();
    QCOMPARE(tip, accepted ? QString() : QStringLiteral("密码输入错误，请重试！"));
}

void tst_PanelUsers::dialogSameNames()
{
    UsrLevelLoginWidget dialog;
    // A QMap holds each name once and iterates by key, so the names come out as a, b although b
    // was inserted first.
    QMap<QString, QString> users;
    users.insert(QStringLiteral("b"), QStringLiteral("1"));
    users.insert(QStringLiteral("a"), QStringLiteral("2"));
    dialog.setUsers(users);
    QCOMPARE(offeredNames(&dialog), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // No user chosen among the offered: nothing happens.
    UsrLevelLoginWidget empty;
    // This dialog never got any users, so a click on its login button has nobody to sign in and
    // must not accept.
    QSignalSpy done(&empty, &QDialog::accepted);
    empty.findChild<QPushButton *>(QStringLiteral("LoginButton"))->click();
    QVERIFY(done.isEmpty());
}

void tst_PanelUsers::offeredUsers_data()
{
    QTest::addColumn<QList<int>>("users");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QStringList>("offered");
    // The flags go by position: 1 offers the user, 0 leaves it out, and a position beyond the end
    // counts as 0. So user4 is missing here although the project permits it.
    QTest::newRow("flags 1+0+1") << QList<int>{1, 2, 3, 4} << "1+0+1" << QStringList{"user1", "user3"};
    // Without flags, the permissions alone decide, and a stored 0 means not permitted.
    QTest::newRow("empty flags, User4 = 0") << QList<int>{1, 2, 3, 0} << "" << QStringList{"user1", "user2", "user3"};
    QTest::newRow("all permitted") << QList<int>{1, 2, 3, 4} << "" << QStringList{"user1", "user2", "user3", "user4"};
}

void tst_PanelUsers::offeredUsers()
{
    QFETCH(QList<int>, users);
    QFETCH(QString, flags);
    QFETCH(QStringList, offered);
    ProjectVO *device = ProjectTest::openDevice(newSn(), kSize, 3, permitted(users));
    QVERIFY(device);
    // The test takes ownership of the view and deletes it when it returns; the device stays a
    // plain pointer.
    std::unique_ptr<View> view(device->getView());
    QStringList seen;
    TestSupport::ModalAnswerer answers;
    // The highest password passes for any user; the first of a name becomes current.
    answers.expect(signIn(offered.last(), QStringLiteral("8"), &seen), isSignIn);
    view->showChangedUserDialog(flags, false);
    QVERIFY(answers.wait());
    QCOMPARE(seen, offered);
    // The last user offered was chosen, not the first, so with several names in the box a sign-in
    // that ignored the choice would be noticed.
    QCOMPARE(device->getUserManager()->currentUser()->getName(), offered.last());
}

void tst_PanelUsers::cancelledOrGoneView()
{
    ProjectVO *device = ProjectTest::openDevice(newSn(), kSize, 3, permitted({1, 2, 3, 4}));
    QVERIFY(device);
    // A QPointer and not a unique_ptr, because the second half deletes the view from within the
    // dialog; an owning pointer would delete it again at the end.
    QPointer<View> view = device->getView();
    HmiUserPasswordVO *users = device->getUserManager();
    // Starts as user1, so both halves can show that the current user did not change.
    users->setCurrentUser(0);
    {
        TestSupport::ModalAnswerer answers;
        answers.expect(cancelAfter(nullptr), isSignIn);
        view->showChangedUserDialog();
        QVERIFY(answers.wait());
    }
    QCOMPARE(users->currentUserIndex(), 0);
    // The view is deleted while its dialog is up: nothing is touched afterwards.
    {
        TestSupport::ModalAnswerer answers;
        answers.expect(
            [&view](QWidget *widget) {
                // The answer goes on to use the dialog after deleting the view, so the dialog must
                // not be destroyed together with it.
                delete view.data();
                signIn(QStringLiteral("user2"), QStringLiteral("pw2"))(widget);
            },
            isSignIn);
        // Queued, so the call starts from the event loop and no code of this test stands on the
        // view while it is deleted. The method is found by its name, so it has to stay a slot or
        // be invokable.
        QMetaObject::invokeMethod(view, "showChangedUserDialog", Qt::QueuedConnection);
        QVERIFY(answers.wait());
    }
    QTRY_VERIFY(!view);
    // The password typed was the right one for user2, which would have given index 1; staying at 0
    // shows that the late sign-in had no effect.
    QCOMPARE(users->currentUserIndex(), 0);
}

void tst_PanelUsers::plcLevel_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("current");
    // Level 3 looks up User3, finds the value 2 and so makes user 2 current, which is index 1.
    // Numbers outside 1 to 8 sign the user out, while text that is not a number changes nothing.
    QTest::newRow("3 with User3 = 2") << "3" << 1;
    QTest::newRow("0 clears") << "0" << -1;
    QTest::newRow("9 clears") << "9" << -1;
    QTest::newRow("not a number: unchanged") << "x" << 3;
}

void tst_PanelUsers::plcLevel()
{
    QFETCH(QString, level);
    QFETCH(int, current);
    ProjectVO *device = ProjectTest::openDevice(newSn(), kSize, 3, permitted({1, 2, 2, 4}));
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    // Index 3 differs from the results of the other rows, so only the row that expects no change
    // can pass without one.
    device->getUserManager()->setCurrentUser(3);
    view->setCurUsrLevelByPlcCtl(level);
    QCOMPARE(device->getUserManager()->currentUserIndex(), current);
}

void tst_PanelUsers::passwordsFromThePanel()
{
    // This is a shared setting, so it is switched back at the end of the test.
    OstrelConfigureManager::instance()->setOfflineMode(true);
    // The serial is at the same time the loopback address the peer listens on, which is how the
    // opened device finds this peer.
    const QString sn = QStringLiteral("127.0.0.133");
    PanelVariablePeer peer;
    QVERIFY(peer.listen(QHostAddress(sn), 7600));
    peer.setSn(sn);
    // The panel's passwords differ from the project's pw1 to pw4, so the test can tell which set
    // the dialog was given.
    peer.setUserPasswords({"n1", "n2", "n3", "n4", "", "", "", ""});
    ProjectVO *device = ProjectTest::openDevice(sn, kSize, 3, permitted({1, 2, 3, 4}));
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    DeviceObjectManager::installPanelUserSink();
    // Wraps the sink just installed and then takes its place. The object is local, so it has to be
    // uninstalled before this function returns.
    ViewPanelUserSink sink(VariableMonitor::panelUserSink());
    VariableMonitor::setPanelUserSink(&sink);
    QVERIFY(device->startMonitor());
    QTRY_VERIFY_WITH_TIMEOUT(device->getVariableManager()->monitor()
                                 && device->getVariableManager()->monitor()->isSocketConnected(),
                             10000);

    // The panel says it keeps the passwords.
    peer.sendMessage(QJsonObject{{QStringLiteral("status"), QStringLiteral("2")}});
    QTRY_COMPARE_WITH_TIMEOUT(view->userPwdStatus(), QStringLiteral("2"), 10000);

    // An answer nobody asked for is dropped: no dialog, passwords unchanged.
    {
        TestSupport::LogCapture log;
        peer.sendMessage(QJsonObject{{QStringLiteral("userpwd"), QJsonObject{{QStringLiteral("1"), QStringLiteral("evil")}}}});
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("No password request is outstanding")), 10000);
        // The password in the dropped message must not turn up in the log either.
        QVERIFY(!log.contains(QStringLiteral("evil")));
        QCOMPARE(device->getUserManager()->getUsers().first()->getPassword(), QStringLiteral("pw1"));
    }

    // A request asks the panel; its answer opens the dialog with the panel's passwords.
    peer.clearReceived();
    QStringList seen;
    TestSupport::ModalAnswerer answers;
    answers.expect(signIn(QStringLiteral("user3"), QStringLiteral("n3"), &seen), isSignIn);
    // Capturing starts before the request, so the check at the end covers the whole exchange, from
    // the question to the sign-in.
    TestSupport::LogCapture log;
    view->showChangedUserDialog(QStringLiteral("0+1+1"), false);
    // The call returns while the request is still open: in this mode the dialog appears only when
    // the panel's answer comes in, and until then the flag marks that answer as wanted.
    QVERIFY(view->isPasswordRequestOutstanding());
    QTRY_COMPARE_WITH_TIMEOUT(peer.receivedActions(QStringLiteral("getupwd")).size(), 1, 10000);
    QVERIFY(answers.wait());
    QCOMPARE(seen, (QStringList{QStringLiteral("user2"), QStringLiteral("user3")}));
    // user3 got in with n3, the password the panel sent, and the project has pw3 for that user.
    // The dialog therefore used the panel's set.
    QCOMPARE(device->getUserManager()->currentUserIndex(), 2);
    QCOMPARE(view->userPwdStatus(), QStringLiteral("2"));
    // The answer closed the request, so a further one would be dropped like the unasked one above.
    QVERIFY(!view->isPasswordRequestOutstanding());
    // Passwords are never logged.
    for (const QString &secret : {QStringLiteral("n1"), QStringLiteral("n3"), QStringLiteral("pw3")})
        QVERIFY2(!log.contains(QStringLiteral("\"%1\"").arg(secret)), qPrintable(secret));

    // The order matters: monitoring stops first, then the local sink is taken out, and only then
    // is the usual one installed again.
    device->stopMonitor();
    VariableMonitor::setPanelUserSink(nullptr);
    DeviceObjectManager::installPanelUserSink();
    OstrelConfigureManager::instance()->setOfflineMode(false);
}

void tst_PanelUsers::screenButtonScreens()
{
    ProjectVO *device = ProjectTest::openDevice(newSn(), kSize, 3);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // A QPointer turns null if the scene is deleted, so comparing with it later also shows that
    // the first screen was kept.
    QPointer<Scene> first = view->currentScene();
    auto *back = addButton<ScreenButton>(view.get(), QRectF(0, 0, 60, 40));
    back->setFunction(2);
    // Back on the first screen ever shown: nothing.
    press(view.get(), back);
    QCOMPARE(view->currentScene(), first.data());
    auto *go = addButton<ScreenButton>(view.get(), QRectF(100, 0, 60, 40));
    go->setFunction(1);
    // The page index counts from 0 and screen ids from 1, so index 2 leads to the screen with id
    // 3.
    go->setPageIndex(2);
    press(view.get(), go);
    QCOMPARE(view->currentScene()->getID(), 3);
    // The button stays with its screen; the view builds and keeps the new one.
    QVERIFY(go);
    // The first back button stayed behind on the first screen, so this screen needs one of its
    // own.
    auto *backThere = addButton<ScreenButton>(view.get(), QRectF(0, 0, 60, 40));
    backThere->setFunction(2);
    press(view.get(), backThere);
    QCOMPARE(view->currentScene(), first.data());
    // Functions 3 and 4 and a refused code change no screen.
    TestSupport::LogCapture log;
    // A refused code is logged and the function set before is kept, here 2.
    back->setFunction(9);
    QVERIFY(log.contains(QStringLiteral("ScreenButton::setFunction: The function value is invalid. ")));
    QCOMPARE(back->function(), 2);
    back->setFunction(3);
    press(view.get(), back);
    QCOMPARE(view->currentScene(), first.data());
    // No View among the scene's views: nothing.
    QGraphicsView plain(first);
    // An item without a scene cannot receive a mouse event, so the signal is emitted directly.
    ScreenButton loose(nullptr, nullptr);
    loose.setFunction(1);
    emit loose.pressEffected();
    QVERIFY(log.contains(QStringLiteral("ScreenButton::switchPage: The item's scene is nullptr")));
}

void tst_PanelUsers::screenButtonUsers_data()
{
    // The level is an index into the permitted users only. With users 3 to 8 permitted there are
    // six of them, so 0 to 5 are valid and 6 is past the end.
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("current");
    // Users 1 and 2 not permitted, 3 to 8 permitted: level 0 passes 3, 5 passes 8, 6 nothing.
    QTest::newRow("index 0: user 3") << 0 << 2;
    QTest::newRow("index 5: user 8") << 5 << 7;
    QTest::newRow("index 6: nothing") << 6 << 0;
    QTest::newRow("mode 1: signed out") << -1 << -1;
    QTest::newRow("no switch") << -2 << 0;
}

void tst_PanelUsers::screenButtonUsers()
{
    QFETCH(int, level);
    QFETCH(int, current);
    // Uses a size of its own instead of kSize, because this test works with all eight users.
    const projectdb::Size size{2, 4, 2, 20, 8, 2};
    ProjectVO *device = ProjectTest::openDevice(newSn(), size, 3, permitted({0, 0, 3, 4, 5, 6, 7, 8}));
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // Index 0 is where a press that does nothing must leave the user; the rows that do switch
    // expect 2, 7 or -1.
    device->getUserManager()->setCurrentUser(0);
    auto *button = addButton<ScreenButton>(view.get(), QRectF(0, 0, 60, 40));
    button->setFunction(3);
    button->setUserLevel(level);
    press(view.get(), button);
    QCOMPARE(device->getUserManager()->currentUserIndex(), current);
}

void tst_PanelUsers::screenButtonRequestLogin()
{
    ProjectVO *device = ProjectTest::openDevice(newSn(), kSize, 3, permitted({1, 2, 3, 4}));
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    HmiUserPasswordVO *users = device->getUserManager();
    users->setCurrentUser(0);
    auto *button = addButton<ScreenButton>(view.get(), QRectF(0, 0, 60, 40));
    button->setFunction(3);
    // All four users are permitted here, so level 2 means user3.
    button->setUserLevel(2);
    button->setIsRequestLogin(true);
    // A wrong password, then cancel: the user stays.
    QStringList seen;
    {
        TestSupport::ModalAnswerer answers;
        answers.expect(
            [&seen](QWidget *widget) {
                // A wrong password leaves the dialog open, which is why Cancel can still be
                // clicked on the same widget.
                signIn(QStringLiteral("user3"), QStringLiteral("wrong"), &seen)(widget);
                widget->findChild<QPushButton *>(QStringLiteral("CancelButton"))->click();
            },
            isSignIn);
        press(view.get(), button);
        QVERIFY(answers.wait());
    }
    // Only the user the button leads to is offered, not all the permitted ones.
    QCOMPARE(seen, QStringList{QStringLiteral("user3")});
    QCOMPARE(users->currentUserIndex(), 0);
    // The right one raises the user.
    {
        TestSupport::ModalAnswerer answers;
        answers.expect(signIn(QStringLiteral("user3"), QStringLiteral("pw3")), isSignIn);
        press(view.get(), button);
        QVERIFY(answers.wait());
    }
    QCOMPARE(users->currentUserIndex(), 2);
    // Dropping the level needs no sign-in.
    button->setUserLevel(-1);
    // No answerer is armed for this press: with level -1 the button signs out at once, even though
    // it still requests a login.
    press(view.get(), button);
    QCOMPARE(users->currentUserIndex(), -1);
}

void tst_PanelUsers::functionButton()
{
    ProjectVO *device = ProjectTest::openDevice(newSn(), kSize, 3, permitted({1, 2, 3, 4}));
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    HmiUserPasswordVO *users = device->getUserManager();
    auto *button = addButton<FunctionButton>(view.get(), QRectF(0, 0, 60, 40));
    // 13: the change-user dialog with the button's names.
    button->setFunction(13);
    // The same format by position as the flags of offeredUsers_data, so only user4 is offered.
    button->setUserNames(QStringLiteral("0+0+0+1"));
    QStringList seen;
    {
        TestSupport::ModalAnswerer answers;
        answers.expect(signIn(QStringLiteral("user4"), QStringLiteral("pw4"), &seen), isSignIn);
        press(view.get(), button);
        QVERIFY(answers.wait());
    }
    QCOMPARE(seen, QStringList{QStringLiteral("user4")});
    QCOMPARE(users->currentUserIndex(), 3);
    // 14: signed out, and again with nobody signed in.
    button->setFunction(14);
    // The signal has to come at each press, even the second one, when nobody is signed in any
    // more; hence two and not one.
    QSignalSpy levels(users, &HmiUserPasswordVO::userLevelAddrSetValue);
    press(view.get(), button);
    press(view.get(), button);
    QCOMPARE(users->currentUserIndex(), -1);
    QCOMPARE(levels.size(), 2);
    // 23: the project language.
    button->setFunction(23);
    button->setLanguage(1);
    const int before = view->currentLanguage() == 1 ? 0 : 1;
    view->setCurrentLanguage(before);
    press(view.get(), button);
    QCOMPARE(view->currentLanguage(), 1);
    // Other codes do nothing.
    button->setFunction(7);
    press(view.get(), button);
    QCOMPARE(view->currentLanguage(), 1);
    // No view: the error box.
    Scene alone;
    // The scene has no view attached, so the button cannot reach a user manager and reports that
    // in a message box. The item belongs to the local scene.
    auto *lost = new FunctionButton(nullptr, &alone);
    lost->setFunction(14);
    TestSupport::ModalAnswerer answers;
    // The handle is kept so that the box's text can be checked after the box has been closed.
    TestSupport::BoxPtr box = answers.acceptBox();
    emit lost->pressEffected();
    QVERIFY(answers.wait());
    QCOMPARE(box->text, QStringLiteral("views().size == 0"));
}

// A control locked to user level 2 that asks for a sign-in: a press opens
// the view's dialog, and the user signed in there unlocks it.
void tst_PanelUsers::lockedPressAsksForSignIn()
{
    const QString sn = newSn();
    int controlId = 0, screen = 0;
    // The edit runs while the project is being opened and fills both variables through its
    // references, so they are valid only once openDevice has succeeded.
    const auto edit = [&controlId, &screen](const QString &path) {
        // Takes the bit button with the lowest id in the generated project, together with its
        // screen and the row of its advanced settings.
        const QList<QVariantList> rows = projectdb::select(
            path, QStringLiteral("SELECT c.Id, b.AdvancedID, c.ScreenId FROM SceneControl c JOIN ControlBitButton b "
                                 "ON b.ID = c.Property WHERE c.Type = 10 ORDER BY c.Id LIMIT 1"));
        if (rows.isEmpty())
            return false;
        screen = rows.first().at(2).toInt();
        controlId = rows.first().at(0).toInt();
        const int advance = rows.first().at(1).toInt();
        // The locking rule admits level 2 alone: the loop sets Level2 to true and the other seven
        // to false.
        QVariantMap level{{QStringLiteral("Id"), 900}, {QStringLiteral("IfUse"), true}};
        for (int i = 1; i <= 8; ++i)
            level.insert(QStringLiteral("Level%1").arg(i), i == 2);
        // The chain stops at the first statement that fails. The last two must keep their order:
        // one clears all levels for every user, the other then gives level 2 back to user2 alone.
        return permitted({1, 2, 3, 4})(path) && projectdb::insert(path, QStringLiteral("ValidLevelCtrl"), level)
            && projectdb::exec(path, QStringLiteral("UPDATE Advance SET BitCtrlId = 0, ValidLvCtrlId = 900, ReqPassword = 1, "
                                                    "PressTime = 0, UseHotkey = 0, Inform = 0 WHERE Id = ?"),
                               {advance})
            && projectdb::exec(path, QStringLiteral("UPDATE ControlBitButton SET Function = 1, ExecEffect = 0, "
                                                    "IsWriteAddrOffSet = 0"))
            && projectdb::exec(path, QStringLiteral("UPDATE HmiUserPasswordSetting SET Level1 = 0, Level2 = 0, Level3 = 0, "
                                                    "Level4 = 0, Level5 = 0, Level6 = 0, Level7 = 0, Level8 = 0"))
            && projectdb::exec(path, QStringLiteral("UPDATE HmiUserPasswordSetting SET Level2 = 1 WHERE Name = 'user2'"));
    };
    ProjectVO *device = ProjectTest::openDevice(sn, kSize, 3, edit);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // switchScene counts from 0 while the screen id read from the database counts from 1.
    QVERIFY(view->switchScene(screen - 1));
    AbstractItem *button = nullptr;
    for (AbstractItem *item : view->currentScene()->topLevelItems()) {
        if (item->getID() == controlId)
            button = item;
        else
            item->setVisible(false); // a press reaches every control under it
    }
    QVERIFY(button);
    HmiUserPasswordVO *users = device->getUserManager();
    // user1 has no levels after the edit, so the control must become locked. That may take a
    // moment, hence the polling check.
    users->setCurrentUser(0);
    QTRY_VERIFY(!button->isEnable());
    // Locked: the press asks for a sign-in and writes nothing.
    QSignalSpy writes(button->writeVar(), &MemoryBlockVariable::requestSetValue);
    QStringList seen;
    {
        TestSupport::ModalAnswerer answers;
        answers.expect(signIn(QStringLiteral("user2"), QStringLiteral("pw2"), &seen), isSignIn);
        press(view.get(), button);
        QVERIFY(answers.wait());
    }
    QVERIFY(writes.isEmpty());
    // This dialog offers all permitted users, not just those who could unlock the control.
    QCOMPARE(seen, (QStringList{QStringLiteral("user1"), QStringLiteral("user2"), QStringLiteral("user3"),
                                QStringLiteral("user4")}));
    QCOMPARE(users->currentUserIndex(), 1);
    // Signed in with level 2: the same press now acts, and no dialog comes.
    QTRY_VERIFY(button->isEnable());
    press(view.get(), button);
    // The spy was there before the locked press, so exactly one write means that the first press
    // left nothing behind to be sent later.
    QCOMPARE(writes.size(), 1);
}

QTEST_MAIN(tst_PanelUsers)
#include "tst_panelusers.moc"
