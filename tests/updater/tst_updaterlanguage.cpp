// The updater installs no translator: on a machine set to English, and with
// the main program switched to English, its question box and progress dialog
// still show their texts as written.

#include "apps/updater/controller.h"
#include "apps/updater/updateprocess.h"
#include "tests/support/cloudserver.h"
#include "tests/support/guitest.h"
#include "tests/updater/updatertesthelpers.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/progressdialog.h"

#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Runs the updater's Controller against a local server that offers version 3.0 while the program
// folder holds 2.0, and reads the texts of the question box this brings up. The rows change the
// default locale and the stored language, yet the expected texts are the same for each. The texts
// can be read only while the box is open, so a callback collects them during the run and the
// comparisons follow once the controller has finished.
Q_DECLARE_METATYPE(CloudReply)

using namespace Updater;
using namespace UpdaterTest;

namespace {
// At namespace scope, so it is set up before main() creates the application.
const TestSupport::Fixture fixture;
} // namespace

class tst_UpdaterLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void textsAsWritten_data();
    void textsAsWritten();

private:
    CloudServer m_server;
    QScopedPointer<QTemporaryDir> m_base;
    QScopedPointer<Controller> m_controller;
    std::unique_ptr<TestSupport::ModalAnswerer> m_answers;
};

void tst_UpdaterLanguage::initTestCase()
{
    QVERIFY(m_server.listen());
}

void tst_UpdaterLanguage::cleanup()
{
    // The controller goes first, while the answerer and server it works with still exist. The
    // answerer's callback refers to locals of the finished test function, so it must not outlive
    // this point.
    m_controller.reset();
    m_answers.reset();
    m_server.closeAll();
    // The default locale belongs to the whole process and would carry over into the next row.
    QLocale::setDefault(QLocale::system());
}

void tst_UpdaterLanguage::textsAsWritten_data()
{
    QTest::addColumn<bool>("englishLocale");
    QTest::addColumn<bool>("englishSetting");
    QTest::newRow("English locale") << true << false;
    QTest::newRow("main program in English") << false << true;
    QTest::newRow("both") << true << true;
}

void tst_UpdaterLanguage::textsAsWritten()
{
    QFETCH(bool, englishLocale);
    QFETCH(bool, englishSetting);
    if (englishLocale)
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The main program's shared language setting.
    QSettings(QStringLiteral("Velmora"), QStringLiteral("Ostrel"))
        .setValue(QStringLiteral("appLanguage"), englishSetting ? "english" : "chinese");

    // Each row gets a fresh folder; reset() removes the one before.
    m_base.reset(new QTemporaryDir);
    QVERIFY(m_base->isValid());
    QVERIFY(QDir(m_base->path()).mkpath("records"));
    // Child processes inherit the environment, so this is set before the controller can start any.
    qputenv("STANDIN_RECORD_DIR", QFile::encodeName(m_base->filePath("records")));
    QVERIFY(QDir(m_base->path()).mkpath("prog/app"));
    QVERIFY(writeFile(m_base->filePath("prog/updaterConfig.xml"), configXml(m_server.baseUrl())));
    QVERIFY(copyProgram(QStringLiteral(STANDIN_PROGRAM), m_base->filePath("prog/app/App")));
    // Older than the 3.0 served below, which is what leads to the question.
    QVERIFY(writeFile(m_base->filePath("prog/app/version.xml"), versionXml("2.0")));
    m_server.setReply("version/App.xml", CloudReply::raw("text/xml", versionXml("3.0")));

    QString title, text, confirm;
    QStringList buttons;
    m_answers = std::make_unique<TestSupport::ModalAnswerer>();
    m_answers->expect(
        [&](QWidget *w) {
            auto *box = static_cast<MessageBox *>(w);
            title = box->windowTitle();
            text = box->text();
            for (QPushButton *button : box->findChildren<QPushButton *>()) {
                // Buttons with an object name are left out; the two unnamed ones are compared
                // below.
                if (button->objectName().isEmpty())
                    buttons << button->text();
            }
            // m_controller is looked up when the box opens, so the callback can be installed
            // before the controller exists.
            confirm = m_controller->dialog()->findChild<QPushButton *>(QStringLiteral("pushButtonConfirm"))->text();
            box->close(); // declined: the installed application starts
        },
        [](QWidget *w) { return qobject_cast<MessageBox *>(w) != nullptr; });
    m_controller.reset(new Controller(nullptr));
    m_controller->process()->setProgramFolder(m_base->filePath("prog"));
    // Connected before the start; wait() then runs the event loop in which the box opens and is
    // answered.
    QSignalSpy finished(m_controller.data(), &Controller::finished);
    emit m_controller->start();
    QVERIFY(finished.wait(20000));

    QCOMPARE(title, QStringLiteral("App<更新确认>"));
    QCOMPARE(text, QStringLiteral("当前软件版本：2.0\r\n目标软件版本：3.0\r\n"));
    QCOMPARE(buttons, (QStringList{QStringLiteral("确认"), QStringLiteral("取消")}));
    QCOMPARE(confirm, QStringLiteral("确认"));
}

// Needs the full application object, since real widgets are shown.
QTEST_MAIN(tst_UpdaterLanguage)
#include "tst_updaterlanguage.moc"
