/*
 * Checks the settings manager: how user name, group and the private flag form a stored key, which
 * values a start writes anew, how project folders are built from outside names, and how the view
 * mode is kept per user. The fixture is a global object and so is set up before main();
 * initTestCase() then sets the names QSettings depends on and only after that asks for the
 * manager. All tests share that one manager. init() resets its user name and group, but stored
 * settings carry over from test to test. Plain QSettings objects read the values back, independent
 * of the manager's own key building.
 */
#include "core/ostrelconfiguremanager.h"
#include "tests/support/fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The settings land in a folder of the test's own, never in the user's.
const TestSupport::Fixture fixture(nullptr, false);

QString configHomePath()
{
    return fixture.settingsFolder();
}

// A second manager, as the next start of the program makes it.
struct NextStart : OstrelConfigureManager
{
};
} // namespace

class TestOstrelConfigureManager : public QObject
{
    Q_OBJECT

    OstrelConfigureManager *m = nullptr;

private slots:
    void initTestCase()
    {
        // QSettings builds its file name from these two names, so they must be set before the
        // first instance() call, which already stores values.
        QCoreApplication::setOrganizationName(QStringLiteral("OstrelTestOrg"));
        QCoreApplication::setApplicationName(QStringLiteral("OstrelTestApp"));
        m = OstrelConfigureManager::instance();
        QVERIFY(m);
        // Fails before any other test runs if the settings would land outside the fixture's
        // folder; QtTest then skips the rest.
        QVERIFY2(QSettings().fileName().startsWith(configHomePath() + QLatin1Char('/')),
                 qPrintable(QSettings().fileName()));
    }

    void init()
    {
        m->setUserName(QString());
        m->clearGroup();
    }

    void startState()
    {
        // Both classes hand out the same object, so code using the base class sees the same user
        // and group.
        QCOMPARE(static_cast<ApplicationConfigManager *>(m), ApplicationConfigManager::instance());
        QCOMPARE(m, OstrelConfigureManager::instance());
        QCOMPARE(m->isOfflineMode(), false);
        QCOMPARE(m->apiMode(), 2);
        QVERIFY(m->isApiMode2());
        QCOMPARE(m->viewMode, 2);
        QCOMPARE(m->userName(), QString());

        m->setOfflineMode(true);
        QVERIFY(m->isOfflineMode());
        m->setOfflineMode(false);
        // Never stored.
        QSettings s;
        for (const QString &k : s.allKeys())
            QVERIFY2(!k.contains(QStringLiteral("ffline"), Qt::CaseInsensitive), qPrintable(k));
    }

    void fullKey_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<QString>("stored");
        // The stored key is the optional group and the key, with User and the user name in front
        // when private: user "u", group "G" and key "k" give "User/u/G/k". A public key ignores
        // the user.
        QTest::newRow("public") << "" << "" << "a" << false << "a";
        QTest::newRow("public, user ignored") << "u" << "" << "b" << false << "b";
        // QSettings folds repeated slashes, so "User//c" and "User/c" name the same entry.
        QTest::newRow("private before sign-in") << "" << "" << "c" << true << "User//c";
        QTest::newRow("private") << "user1" << "" << "d" << true << "User/user1/d";
        QTest::newRow("group public") << "u" << "G" << "k" << false << "G/k";
        QTest::newRow("group private") << "u" << "G" << "k" << true << "User/u/G/k";
        QTest::newRow("geometry") << "user1" << "Main" << "geometry" << true << "User/user1/Main/geometry";
    }
    void fullKey()
    {
        QFETCH(QString, user);
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(bool, isPrivate);
        QFETCH(QString, stored);

        m->setUserName(user);
        m->setGroup(group);
        // The value contains the expected key, so a value read from a wrong entry would not match.
        QVERIFY(m->setData(key, QStringLiteral("v-") + stored, isPrivate));
        QCOMPARE(QSettings().value(stored).toString(), QStringLiteral("v-") + stored);
        QCOMPARE(m->getData(key, isPrivate, QStringLiteral("dflt")).toString(), QStringLiteral("v-") + stored);
        QVERIFY(m->removeKey(key, isPrivate));
        QVERIFY(!QSettings().contains(stored));
        // Once removed, the key gives the caller's default again.
        QCOMPARE(m->getData(key, isPrivate, QStringLiteral("dflt")).toString(), QStringLiteral("dflt"));
        m->clearGroup();
    }

    // "tree" has no value of its own, yet removing it succeeds and takes every key below it along.
    void removeTakesSubtree()
    {
        m->setUserName(QStringLiteral("u"));
        m->setData(QStringLiteral("tree/a"), 1, true);
        m->setData(QStringLiteral("tree/b/c"), 2, true);
        QVERIFY(m->removeKey(QStringLiteral("tree"), true));
        QVERIFY(!QSettings().contains(QStringLiteral("User/u/tree/a")));
        QVERIFY(!QSettings().contains(QStringLiteral("User/u/tree/b/c")));
    }

    void emptyKey_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("isPrivate");
        QTest::newRow("plain") << "" << false;
        QTest::newRow("private in group") << "G" << true;
    }
    void emptyKey()
    {
        QFETCH(QString, group);
        QFETCH(bool, isPrivate);
        m->setGroup(group);
        const QStringList before = QSettings().allKeys();

        // Each call with an empty key warns twice, first from getKey and then from the caller.
        // Expected messages must be registered before the call, and one that never comes fails the
        // test.
        QTest::ignoreMessage(QtWarningMsg, "ApplicationConfigManager::getKey: The key is empty");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^ApplicationConfigManager::getData: Failed to getkey\\..*--key:.*--defaultValue:.*--isPrivate:"), QRegularExpression::DotMatchesEverythingOption));
        const QVariant v = m->getData(QString(), isPrivate, 42);
        // The result is an invalid QVariant, not the default 42 that was passed.
        QVERIFY(!v.isValid());

        QTest::ignoreMessage(QtWarningMsg, "ApplicationConfigManager::getKey: The key is empty");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^ApplicationConfigManager::setData: Failed to getkey\\..*--value:"), QRegularExpression::DotMatchesEverythingOption));
        QVERIFY(!m->setData(QString(), 5, isPrivate));

        QTest::ignoreMessage(QtWarningMsg, "ApplicationConfigManager::getKey: The key is empty");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^ApplicationConfigManager::removeKey: Failed to getkey\\.")));
        QVERIFY(!m->removeKey(QString(), isPrivate));

        // The refused calls neither added nor removed a key.
        QCOMPARE(QSettings().allKeys(), before);
        m->clearGroup();
    }

    // The first checks read what the manager stored when it was created in initTestCase(). QtTest
    // runs tests in the order declared, so this one must stay ahead of projectFolder(), which
    // stores another projectPath.
    void startRewritesDefaults()
    {
        const QString projects = QCoreApplication::applicationDirPath() + QStringLiteral("/projects");
        QCOMPARE(QSettings().value(QStringLiteral("projectPath")).toString(), projects);
        QCOMPARE(QSettings().value(QStringLiteral("varMonitorRefreshTime")).toInt(), 1000);

        m->setData(QStringLiteral("projectPath"), QStringLiteral("/elsewhere"));
        m->setData(QStringLiteral("varMonitorRefreshTime"), 250);
        QCOMPARE(m->getData(QStringLiteral("varMonitorRefreshTime")).toInt(), 250);

        // Creating another manager stores the defaults again, over "/elsewhere" and 250.
        NextStart next;
        QCOMPARE(next.getData(QStringLiteral("projectPath")).toString(), projects);
        QCOMPARE(next.getData(QStringLiteral("varMonitorRefreshTime")).toInt(), 1000);
        QCOMPARE(next.apiMode(), 2);
        QCOMPARE(next.isOfflineMode(), false);
    }

    // The folder is projectPath, user and serial joined by slashes. An empty user leaves its part
    // empty, which gives the double slash.
    void projectFolder_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sn");
        QTest::addColumn<QString>("expected");
        QTest::newRow("signed in") << "user1" << "QX000000000000001" << "D:/app/projects/user1/QX000000000000001";
        QTest::newRow("no user") << "" << "QX000000000000001" << "D:/app/projects//QX000000000000001";
        QTest::newRow("lan address") << "admin" << "192.168.1.20" << "D:/app/projects/admin/192.168.1.20";
        QTest::newRow("mail account") << "a.b@c.com" << "SN1" << "D:/app/projects/a.b@c.com/SN1";
        // Slashes and backslashes become underscores, so each outside name stays a single folder
        // name; dots within a longer name are kept.
        QTest::newRow("user climbs") << "../../etc" << "SN1" << "D:/app/projects/.._.._etc/SN1";
        // A name that is just ".." would still mean the parent folder without any slash, so its
        // dots are replaced too.
        QTest::newRow("user dotdot") << ".." << "SN1" << "D:/app/projects/__/SN1";
        QTest::newRow("serial climbs") << "u" << "../u2/SN" << "D:/app/projects/u/.._u2_SN";
        QTest::newRow("serial dotdot") << "u" << ".." << "D:/app/projects/u/__";
        QTest::newRow("backslash") << "u\\..\\x" << "a\\b" << "D:/app/projects/u_.._x/a_b";
    }
    void projectFolder()
    {
        QFETCH(QString, user);
        QFETCH(QString, sn);
        QFETCH(QString, expected);
        m->setData(QStringLiteral("projectPath"), QStringLiteral("D:/app/projects"));
        m->setUserName(user);
        // The path is also logged as a debug message, which has to be announced before the call.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^OstrelConfigureManager::configurationProjectPath: ")));
        QCOMPARE(m->configurationProjectPath(sn), expected);
        QCOMPARE(m->configurationDatabasePath(sn), expected + QStringLiteral("/remote.dat"));
    }

    // Outside names stay two folder levels below the project folder on disk.
    void projectFolderStaysInside_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sn");
        QTest::newRow("dotdot both") << ".." << "..";
        QTest::newRow("climb") << "../../.." << "../../x";
        QTest::newRow("absolute serial") << "u" << "/tmp/x";
        QTest::newRow("control") << QString("u\n") << QString("s\x01/..");
    }
    void projectFolderStaysInside()
    {
        QFETCH(QString, user);
        QFETCH(QString, sn);
        QTemporaryDir dir;
        // The temporary folder may be reached through a symbolic link. Both sides are made
        // canonical, or the prefix check could fail for a correct path.
        const QString root = QDir(dir.path()).canonicalPath() + QStringLiteral("/projects");
        m->setData(QStringLiteral("projectPath"), root);
        m->setUserName(user);
        const QString path = m->configurationProjectPath(sn);
        // The folder must exist, as canonicalPath() is empty for a missing one.
        QVERIFY(QDir().mkpath(path));
        const QString real = QDir(path).canonicalPath();
        QVERIFY2(real.startsWith(root + QLatin1Char('/')), qPrintable(real));
        // Below the root exactly "user/serial" remains, so one slash; ".." for both must not
        // shorten this.
        QCOMPARE(real.mid(root.size() + 1).count(QLatin1Char('/')), 1);
    }

    // Stored values other than 1 and 2 give 1, and the default is used only if nothing is stored.
    // So the text "x" gives 1 although the default is 2. Without a user the default comes back
    // unchanged, even 7.
    void viewMode_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("defaultMode");
        QTest::addColumn<int>("expected");
        QTest::newRow("nothing stored") << "vu" << QVariant() << 1 << 1;
        QTest::newRow("2 stored") << "vu" << QVariant(2) << 1 << 2;
        QTest::newRow("5 stored") << "vu" << QVariant(5) << 1 << 1;
        QTest::newRow("0 stored") << "vu" << QVariant(0) << 1 << 1;
        QTest::newRow("text stored") << "vu" << QVariant(QStringLiteral("x")) << 2 << 1;
        QTest::newRow("no user, default kept") << "" << QVariant(2) << 7 << 7;
    }
    void viewMode()
    {
        QFETCH(QString, user);
        QFETCH(QVariant, stored);
        QFETCH(int, defaultMode);
        QFETCH(int, expected);
        QSettings s;
        // The rows share the user "vu", so a value from the row before has to go first.
        s.remove(QStringLiteral("ViewMode"));
        if (stored.isValid() && !user.isEmpty())
            s.setValue(QStringLiteral("ViewMode/%1/shownViewMode").arg(user), stored);
        m->setUserName(user);
        QCOMPARE(m->shownViewMode(defaultMode), expected);
    }

    void storeViewMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("stored");
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("0 becomes 1") << 0 << 1;
        QTest::newRow("9 becomes 1") << 9 << 1;
    }
    // The limit to 1 and 2 applies on writing as well: 0 and 9 are stored as 1, as the direct
    // QSettings read shows.
    void storeViewMode()
    {
        QFETCH(int, mode);
        QFETCH(int, stored);
        m->setUserName(QStringLiteral("vw"));
        m->setShownViewMode(mode);
        QCOMPARE(QSettings().value(QStringLiteral("ViewMode/vw/shownViewMode")).toInt(), stored);
        QCOMPARE(m->shownViewMode(1), stored);
        // The group is cleared afterwards.
        m->setData(QStringLiteral("afterView"), 1);
        // A group left set by the view mode calls would have gone in front of this key, and the
        // plain name would not be found.
        QVERIFY(QSettings().contains(QStringLiteral("afterView")));
    }

    // init() left the user name empty, so there is no user to store the mode for, and the ViewMode
    // group must not appear at all.
    void storeViewModeWithoutUser()
    {
        QSettings().remove(QStringLiteral("ViewMode"));
        m->setShownViewMode(2);
        QVERIFY(QSettings().childGroups().indexOf(QStringLiteral("ViewMode")) < 0);
    }
};

QTEST_GUILESS_MAIN(TestOstrelConfigureManager)
#include "tst_ostrelconfiguremanager.moc"
