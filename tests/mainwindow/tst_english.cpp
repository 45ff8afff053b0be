// The main program in English: after the user picks "英文" in the main
// window's language menu, the windows and message boxes made from then on
// show their English texts.

#include "core/datatypemanager.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/memoryblockvariable.h"
#include "history/historicalwidget.h"
#include "mainwindow/mainwindow.h"
#include "plcchannel/plcdownloadassistant.h"
#include "signin/registerdialog.h"
#include "signin/retrievepassworddialog.h"
#include "widgets/kit/filebrowserwidget.h"
#include "widgets/kit/lineedit.h"
#include "widgets/kit/lineeditfactory.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/signalbutton.h"
#include "widgets/kit/warningmessagebutton.h"
#include "widgets/kit/widget.h"

#include "tests/signin/signintesthelpers.h"
#include "tests/support/fixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Switches a real MainWindow to English once and then checks, row by row, the texts of widgets
// created afterwards. initTestCase() starts from a Chinese setting and calls changeEnglish();
// m_main stays alive until cleanupTestCase(), so the translation holds for the tests between. For
// window texts, a row names a widget, an object within it and a property, which makeWindow() and
// shownText() turn into the string to compare. Message boxes block their caller, so a timer reads
// and closes them from inside. Type names are checked through MemoryBlockVariable and
// DataTypeManager.
class tst_English : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowTexts_data();
    void windowTexts();
    void messageBoxes_data();
    void messageBoxes();
    void dataTypeNames_data();
    void dataTypeNames();

private:
    std::unique_ptr<MainWindow> m_main;
};

namespace {

// The window of a table row, made after the switch.
QWidget *makeWindow(const QString &name)
{
    // The widget returned has no parent, so the caller must delete it. Call this only after
    // changeEnglish(), since the expected texts are those of widgets built under the translation.
    if (name == "register")
        return new RegisterDialog;
    if (name == "retrieve")
        return new RetrievePasswordDialog;
    if (name == "history")
        return new HistoricalWidget;
    if (name == "assistant")
        return new PLCDownloadAssistant;
    if (name == "browser")
        return new FileBrowserWidget;
    if (name == "frame" || name == "frame maximised") {
        auto *w = new Widget;
        w->installFrameHead(30);
        w->installCloseAndMinimizeButtons();
        w->installMaximizeButton();
        // Toggles the frame to its maximised state, in which the same button carries the tool tip
        // Reduction in place of Maximinze.
        if (name == "frame maximised")
            w->changedMaxNormalSize();
        return w;
    }
    if (name == "signal") {
        auto *button = new SignalButton;
        button->setObjectName(QStringLiteral("signal"));
        button->setSignalStrength(57);
        return button;
    }
    if (name == "alarms") {
        auto *button = new WarningMessageButton;
        button->setObjectName(QStringLiteral("alarms"));
        button->setWarningNumber(3);
        return button;
    }
    if (name.startsWith("line edit ")) {
        // The prefix "line edit " is 10 characters long, so "line edit username" leaves "username"
        // as the type name for the factory.
        LineEdit *edit = LineEditFactory::create(name.mid(10));
        edit->setObjectName(QStringLiteral("edit"));
        return edit;
    }
    return nullptr;
}

// The property of the named object: the window itself, or its child.
QString shownText(QWidget *window, const QString &object, const char *property)
{
    // findChild() searches the descendants but not the object itself, so a window title would not
    // be found without the first comparison.
    QObject *target = window->objectName() == object ? window : window->findChild<QObject *>(object);
    // The marker text puts the missing object's name into the failure message, which tells a
    // renamed object from an untranslated text.
    if (!target)
        return QStringLiteral("<no %1>").arg(object);
    // An unknown property name gives an invalid value, which becomes an empty string and so fails
    // the comparison with the expected text.
    return target->property(property).toString();
}

} // namespace

void tst_English::initTestCase()
{
    // Isolation comes before anything that could read settings, and the language is fixed before
    // the MainWindow is constructed, so that a choice stored earlier cannot decide the start.
    signintest::isolate();
    OstrelConfigureManager::instance()->setData(QStringLiteral("appLanguage"), QStringLiteral("chinese"), false);
    TestSupport::Fixture::instance()->writeProgramIni(QStringLiteral("version.ini"), {});
    m_main = std::make_unique<MainWindow>();
    m_main->setExitOnClose(false);
    m_main->changeEnglish();
    // A failure here makes Qt Test skip the test functions, in place of one failure per
    // untranslated text.
    QVERIFY(m_main->translator());
}

void tst_English::cleanupTestCase()
{
    // Deletes the window while QApplication still exists, as widgets require.
    m_main.reset();
}

void tst_English::windowTexts_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("object");
    // A byte array, since QObject::property() takes a const char pointer; constData() stays valid
    // for as long as the fetched copy lives.
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("english");

    // Expected texts are compared character by character, so they follow the spelling, capitals
    // and trailing spaces of the shown strings exactly.
    QTest::newRow("register: title") << "register" << "RegisterDialog" << QByteArray("windowTitle") << "Register";
    QTest::newRow("register: button") << "register" << "pushButtonRegister" << QByteArray("text") << "Register";
    QTest::newRow("register: code") << "register" << "pushButtonSendVerification" << QByteArray("text") << "Get";
    QTest::newRow("register: terms box") << "register" << "checkBoxReadAgreement" << QByteArray("text")
                                         << "I have read and Accepted";
    QTest::newRow("register: terms") << "register" << "pushButtonRegisterAgreement" << QByteArray("text") << "Terms";
    QTest::newRow("register: back") << "register" << "pushButtonReturnToLogin" << QByteArray("text") << "Back to Login";
    QTest::newRow("register: switch") << "register" << "pushButtonSwitchMode" << QByteArray("text") << "Email Register";
    QTest::newRow("register: nickname") << "register" << "lineEditNickName" << QByteArray("placeholderText")
                                        << "Input NickName";
    QTest::newRow("register: confirmation") << "register" << "lineEditPasswordConfirm" << QByteArray("placeholderText")
                                            << "Input password again";

    QTest::newRow("reset: title") << "retrieve" << "RetrievePasswordDialog" << QByteArray("windowTitle") << "Find Password";
    QTest::newRow("reset: account") << "retrieve" << "lineEditPhoneOrEmail" << QByteArray("placeholderText")
                                    << "Input Phonenumber/Email";
    QTest::newRow("reset: code") << "retrieve" << "lineEditVerificationCode" << QByteArray("placeholderText")
                                 << "Please input Indentify code";
    QTest::newRow("reset: new password") << "retrieve" << "lineEditPassword" << QByteArray("placeholderText")
                                         << "Input new password";
    QTest::newRow("reset: confirm") << "retrieve" << "pushButtonConfirmModify" << QByteArray("text") << "Confirm Modify";
    QTest::newRow("reset: verify") << "retrieve" << "pushButtonVerify" << QByteArray("text") << "Confirm";
    QTest::newRow("reset: success") << "retrieve" << "labelModifySuccess" << QByteArray("text") << "Password Modify Success";
    // windowTexts() does not run the event loop, so no timer can fire before the text is read and
    // the count is still 10.
    QTest::newRow("reset: count-down") << "retrieve" << "labelAutoReturnLoginMessage" << QByteArray("text")
                                       << "Back to login after 10s ";

    QTest::newRow("line edit: user name") << "line edit username" << "edit" << QByteArray("placeholderText")
                                          << "Please Input UserNmae";
    QTest::newRow("line edit: password") << "line edit password" << "edit" << QByteArray("placeholderText")
                                         << "Please Input Password";
    QTest::newRow("line edit: phone") << "line edit phonenumber" << "edit" << QByteArray("placeholderText")
                                      << "Please input phonenumber";
    QTest::newRow("line edit: email") << "line edit email" << "edit" << QByteArray("placeholderText")
                                      << "Please input email address";
    QTest::newRow("line edit: code") << "line edit verification" << "edit" << QByteArray("placeholderText")
                                     << "Please input Indentify code";
    QTest::newRow("line edit: search") << "line edit search" << "edit" << QByteArray("placeholderText") << "Search";

    QTest::newRow("frame: close") << "frame" << "pushButtonClose" << QByteArray("toolTip") << "Close";
    QTest::newRow("frame: maximise") << "frame" << "pushButtonMaximize" << QByteArray("toolTip") << "Maximinze";
    QTest::newRow("frame: restore") << "frame maximised" << "pushButtonMaximize" << QByteArray("toolTip") << "Reduction";
    QTest::newRow("signal strength") << "signal" << "signal" << QByteArray("toolTip") << "RSSI:57";
    QTest::newRow("alarm count") << "alarms" << "alarms" << QByteArray("toolTip") << "warning numbers: 3";
    QTest::newRow("file browser") << "browser" << "pushButtonBrowse" << QByteArray("toolTip") << "Browse file";

    QTest::newRow("history: table") << "history" << "toolButtonTable" << QByteArray("text") << "Form";
    QTest::newRow("history: charts") << "history" << "toolButtonGraph" << QByteArray("text") << "Charts";
    QTest::newRow("history: begin") << "history" << "dateTimeEditBeginTime" << QByteArray("toolTip") << "StartTime";
    QTest::newRow("history: end") << "history" << "dateTimeEditEndTime" << QByteArray("toolTip") << "EndTime";
    QTest::newRow("history: auto refresh") << "history" << "checkBoxIsAutoRefresh" << QByteArray("text") << "Auto Update";
    QTest::newRow("history: export") << "history" << "toolButtonExport" << QByteArray("text") << "EcportCurrent";
    QTest::newRow("history: first page") << "history" << "pushButtonFirstPage" << QByteArray("toolTip") << "FirstPage";
    QTest::newRow("history: calendar") << "history" << "toolButtonCalendar" << QByteArray("toolTip")
                                       << "Jump to define datetime";

    QTest::newRow("assistant: test") << "assistant" << "pushButtonPLCInfo" << QByteArray("text")
                                     << "PLC Communication Test ";
    // Numbered names like label_4 are matched as they stand, so a label that gets another number
    // needs its row changed too.
    QTest::newRow("assistant: export port") << "assistant" << "label" << QByteArray("text") << "Export COM:";
    QTest::newRow("assistant: import port") << "assistant" << "label_4" << QByteArray("text") << "Import COM:";
    QTest::newRow("assistant: serial") << "assistant" << "label_2" << QByteArray("text") << "SN:";
    QTest::newRow("assistant: panel port") << "assistant" << "label_8" << QByteArray("text") << "HMI COM:";
    QTest::newRow("assistant: panel") << "assistant" << "formGroupBox" << QByteArray("title") << "HMI Information";
    QTest::newRow("assistant: baud") << "assistant" << "label_3" << QByteArray("text") << "BAUD:";
    QTest::newRow("assistant: PLC address") << "assistant" << "netGroupBox" << QByteArray("title") << "PLC-IP/Port";
    QTest::newRow("assistant: port") << "assistant" << "label_12" << QByteArray("text") << "Port:";
    // No English entry: these stay Chinese.
    QTest::newRow("assistant: title stays") << "assistant" << "PLCDownloadAssistant" << QByteArray("windowTitle")
                                            << "PLC远程辅助工具";
    QTest::newRow("assistant: station stays") << "assistant" << "label_14" << QByteArray("text") << "PLC站号";
}

void tst_English::windowTexts()
{
    QFETCH(QString, window);
    QFETCH(QString, object);
    QFETCH(QByteArray, property);
    QFETCH(QString, english);
    // Built anew for each row and deleted at its end, so one row cannot change the state another
    // one reads.
    std::unique_ptr<QWidget> w(makeWindow(window));
    QVERIFY(w);
    QCOMPARE(shownText(w.get(), object, property.constData()), english);
}

void tst_English::messageBoxes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("warning") << "warning" << "Warn" << QStringList{"Confirm"};
    QTest::newRow("information") << "information" << "Tip" << QStringList{"Confirm"};
    // The list is compared in order, so findChildren() must meet the two buttons in this sequence.
    QTest::newRow("question") << "question" << "Tip" << QStringList{"Confirm", "Cencel"};
    QTest::newRow("error") << "error" << "Error" << QStringList{"I known"};
}

// The static boxes with their default titles, read while the box runs.
void tst_English::messageBoxes()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QStringList, buttons);
    QString shownTitle;
    QStringList shownButtons;
    bool seen = false;
    // The static calls return only once the box is closed, so the test cannot look at it from the
    // next line. The timer fires inside the box's own event loop. It is declared after the
    // variables its lambda refers to and is therefore destroyed before them.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<MessageBox *>(QApplication::activeModalWidget());
        // Ticks before the box opens find no MessageBox and do nothing. After the first reading,
        // seen keeps further ticks from collecting the buttons twice.
        if (!box || seen)
            return;
        seen = true;
        shownTitle = box->windowTitle();
        for (QPushButton *button : box->findChildren<QPushButton *>()) {
            // Frame buttons such as pushButtonClose have object names, the answer buttons do not,
            // and the empty name separates them. Naming an answer button would drop it from the
            // list.
            if (button->objectName().isEmpty())
                shownButtons << button->text();
        }
        // Closing ends the box's loop and lets run() return, so the texts have to be copied before
        // this.
        box->reject();
    });
    poll.start(10);
    const std::function<int()> run = [&] {
        if (kind == "warning")
            return MessageBox::warning(QStringLiteral("text"));
        if (kind == "information")
            return MessageBox::information(QStringLiteral("text"));
        if (kind == "question")
            return MessageBox::question(QStringLiteral("text"));
        return MessageBox::error(QStringLiteral("text"));
    };
    run();
    QVERIFY(seen);
    QCOMPARE(shownTitle, title);
    QCOMPARE(shownButtons, buttons);
}

void tst_English::dataTypeNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("variableType");
    QTest::addColumn<QString>("registerType");
    QTest::newRow("0") << 0 << "Uint16" << "UInt16";
    QTest::newRow("1") << 1 << "UInt32" << "UInt32";
    QTest::newRow("2") << 2 << "Int16" << "Int16";
    // The two columns come from separate name lists: code 3 is Int32 for a variable but Int32I for
    // a register.
    QTest::newRow("3") << 3 << "Int32" << "Int32I";
    QTest::newRow("4") << 4 << "BCD16" << "BCD16";
    QTest::newRow("5") << 5 << "BCD32" << "BCD32";
    QTest::newRow("6") << 6 << "Float" << "Float32";
    // Bool means code 7 among the register types but code 8 among the variable types, so a name
    // cannot be carried from one list to the other.
    QTest::newRow("7") << 7 << "Letter" << "Bool";
    QTest::newRow("8") << 8 << "Bool" << QString();
    // Codes without a type have two fallbacks: -1 gives Invalid Type, 10 gives Unknow Type. A null
    // register name marks a row without a lookup.
    QTest::newRow("-1") << -1 << "Invalid Type" << QString();
    QTest::newRow("10") << 10 << "Unknow Type" << QString();
}

// The variable's type name and the register type names (looked up by their
// English names once the language is English).
void tst_English::dataTypeNames()
{
    QFETCH(int, code);
    QFETCH(QString, variableType);
    QFETCH(QString, registerType);
    int type = code;
    MemoryBlockVariable variable(0, type, 1);
    QCOMPARE(variable.typeName(), variableType);
    // typeIndex() goes the other way, from name to code, so Int32I must give 3 again. The manager
    // is constructed here, after the switch, and so knows the English names.
    if (!registerType.isEmpty())
        QCOMPARE(DataTypeManager().typeIndex(registerType), code);
}

QTEST_MAIN(tst_English)
#include "tst_english.moc"
