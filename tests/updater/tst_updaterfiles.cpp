// The configuration and version records and their XML files: writing with
// both filter modes, reading back, the mode by key or number, and the bad
// files the updater must recognise as unusable.

#include "apps/updater/config.h"
#include "apps/updater/versioninfo.h"
#include "apps/updater/xmltool.h"
#include "tests/updater/updatertesthelpers.h"

#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>

using namespace Updater;
using namespace UpdaterTest;

// Writes Config objects out through XmlTool, feeds it hand-written XML, and compares the objects,
// attributes and error texts that come back. All file names go through path() into one temporary
// folder, and no slot reads a file another one wrote, so the slots can run in any order. Where
// fromXml gets a null parent, the test owns the returned objects and deletes them itself.
class tst_UpdaterFiles : public QObject
{
    Q_OBJECT

private slots:
    void writesEveryPropertyInDeclarationOrder();
    void includeFilterWritesTheListInItsOrder();
    void readsAnyRootName();
    void modeByKeyOrNumber_data();
    void modeByKeyOrNumber();
    void versionFileShapes_data();
    void versionFileShapes();
    void unconvertibleModeKeepsItsValue();
    void deepNesting_data();
    void deepNesting();
    void unknownAttributeBecomesDynamic();
    void packageAttributes();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

namespace {

// Gives the attribute names, in file order, of the second start tag in the document, which is the
// first element below the root. The counter rises at start tags and never falls, which is enough
// because the loop returns at the second one. Without a second start tag the list is empty and
// *element keeps its old value.
QStringList attributeNames(const QByteArray &xml, QString *element)
{
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && ++depth == 2) {
            *element = reader.name().toString();
            QStringList names;
            for (const QXmlStreamAttribute &a : reader.attributes())
                names.append(a.name().toString());
            return names;
        }
    }
    return {};
}

} // namespace

void tst_UpdaterFiles::writesEveryPropertyInDeclarationOrder()
{
    Config config;
    config.setObjectName(QStringLiteral("main"));
    // setProperty returns true only for a declared property, so the check also catches a misspelt
    // name, which would otherwise become a dynamic property.
    QVERIFY(config.setProperty("appName", QStringLiteral("Ostrel")));
    QVERIFY(config.setProperty("localRoot", QStringLiteral("C:/Ostrel")));
    QVERIFY(config.setProperty("remoteHost", QStringLiteral("https://updates.example/")));
    QVERIFY(config.setProperty("mode", int(Config::Repair)));
    // Filter mode 0 with an empty list leaves nothing out.
    XmlTool::toXml(path("config.xml"), {&config}, {}, 0);

    const QByteArray xml = readFile(path("config.xml"));
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    QString element;
    // Properties never set here, such as localUpdater, are written too. objectName leads because a
    // base class's properties come first in Qt's meta-object, and it belongs to QObject.
    QCOMPARE(attributeNames(xml, &element),
             QStringList({"objectName", "appName", "localRoot", "localVersionPath", "appExcutePath", "localUpdater",
                          "remoteHost", "remoteVersionPath", "remoteUpdater", "mode"}));
    QCOMPARE(element, QStringLiteral("Config"));
    // The enum is written as its key, not as the number 1.
    QVERIFY(xml.contains("mode=\"Repair\""));

    const QList<QObject *> read = XmlTool::fromXml<Config>(path("config.xml"), nullptr);
    QCOMPARE(read.size(), 1);
    auto *back = qobject_cast<Config *>(read.first());
    QCOMPARE(back->objectName(), QStringLiteral("main"));
    QCOMPARE(back->appName(), QStringLiteral("Ostrel"));
    QCOMPARE(back->localRoot(), QStringLiteral("C:/Ostrel"));
    QCOMPARE(back->remoteHost(), QStringLiteral("https://updates.example/"));
    QCOMPARE(back->mode(), Config::Repair);
    qDeleteAll(read);
}

void tst_UpdaterFiles::includeFilterWritesTheListInItsOrder()
{
    Config config;
    // Mode 1 writes only the listed names. mode comes before appName here although it is declared
    // last, and a name that is no property is passed over.
    XmlTool::toXml(path("two.xml"), {&config}, {"mode", "appName", "noSuchProperty"}, 1);
    QString element;
    QCOMPARE(attributeNames(readFile(path("two.xml")), &element), QStringList({"mode", "appName"}));

    // Must be announced before the call that warns. The text has to match exactly, and the test
    // fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, "XmlTool::toXmlWrite: Unkown filter mode 2");
    XmlTool::toXml(path("none.xml"), {&config}, {}, 2);
    QCOMPARE(attributeNames(readFile(path("none.xml")), &element), QStringList());
    QCOMPARE(element, QStringLiteral("Config"));
}

void tst_UpdaterFiles::readsAnyRootName()
{
    // Neither the root's name nor the element's is compared with the class: the template argument
    // alone decides that a Config is made.
    QVERIFY(writeFile(path("any.xml"), "<settings><Whatever appName=\"A\" localUpdater=\"\"/></settings>"));
    const QList<QObject *> read = XmlTool::fromXml<Config>(path("any.xml"), nullptr);
    QCOMPARE(read.size(), 1);
    auto *config = qobject_cast<Config *>(read.first());
    QCOMPARE(config->appName(), QStringLiteral("A"));
    QCOMPARE(config->localUpdater(), QString());
    qDeleteAll(read);
}

void tst_UpdaterFiles::modeByKeyOrNumber_data()
{
    QTest::addColumn<QByteArray>("attribute");
    // An int rather than the enum, since one row expects a number that no key has.
    QTest::addColumn<int>("mode");
    QTest::newRow("Repair") << QByteArray("mode=\"Repair\"") << 1;
    QTest::newRow("1") << QByteArray("mode=\"1\"") << 1;
    QTest::newRow("Update") << QByteArray("mode=\"Update\"") << 0;
    QTest::newRow("0") << QByteArray("mode=\"0\"") << 0;
    QTest::newRow("absent means Update") << QByteArray() << 0;
    QTest::newRow("out of range number kept") << QByteArray("mode=\"7\"") << 7;
    // Not a key and not a number: the default stays.
    QTest::newRow("unknown key") << QByteArray("mode=\"Repiar\"") << 0;
    QTest::newRow("empty") << QByteArray("mode=\"\"") << 0;
}

void tst_UpdaterFiles::modeByKeyOrNumber()
{
    QFETCH(QByteArray, attribute);
    QFETCH(int, mode);
    // For the row without an attribute this yields a Config element with appName alone, which is
    // still well formed.
    QVERIFY(writeFile(path("mode.xml"), "<root><Config appName=\"A\" " + attribute + "/></root>"));
    const QList<QObject *> read = XmlTool::fromXml<Config>(path("mode.xml"), nullptr);
    QCOMPARE(read.size(), 1);
    QCOMPARE(int(qobject_cast<Config *>(read.first())->mode()), mode);
    qDeleteAll(read);
}

void tst_UpdaterFiles::versionFileShapes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("objects");
    QTest::addColumn<bool>("error");
    QTest::newRow("one") << versionXml("2.0") << 1 << false;
    QTest::newRow("two elements") << QByteArray("<root><VersionInfo version=\"1\"/><VersionInfo version=\"2\"/></root>")
                                  << 2 << false;
    // The returned list holds only the elements directly below the root; an inner element hangs
    // under the outer one as its QObject child.
    QTest::newRow("nested element is a child")
        << QByteArray("<root><VersionInfo version=\"1\"><VersionInfo version=\"x\"/></VersionInfo></root>") << 1 << false;
    // The first element had ended before the input broke off inside the second tag, so one object
    // and an error come back together. A non-empty list therefore does not mean that the file was
    // good.
    QTest::newRow("malformed keeps what was complete")
        << QByteArray("<root><VersionInfo version=\"1\"/><VersionInfo version=\"2\"") << 1 << true;
    // head is the first element below the root and becomes the one object. The meta tag is never
    // closed, so the closing head tag does not match and the XML reader stops with an error.
    QTest::newRow("html") << QByteArray("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>x</title></head></html>")
                          << 1 << true;
    QTest::newRow("empty file") << QByteArray() << 0 << true;
}

void tst_UpdaterFiles::versionFileShapes()
{
    QFETCH(QByteArray, content);
    QFETCH(int, objects);
    QFETCH(bool, error);
    QVERIFY(writeFile(path("version.xml"), content));
    // Owns the objects read below and deletes them when it leaves scope, so there is no qDeleteAll
    // here.
    QObject parent;
    QString why;
    const QList<QObject *> read = XmlTool::fromXml<VersionInfo>(path("version.xml"), &parent, &why);
    QCOMPARE(read.size(), objects);
    QCOMPARE(!why.isEmpty(), error);
    for (QObject *object : read)
        QCOMPARE(object->parent(), &parent);

    QString missing;
    QVERIFY(XmlTool::fromXml<VersionInfo>(path("absent.xml"), nullptr, &missing).isEmpty());
    QVERIFY(!missing.isEmpty());
}

// A default of 0 cannot show whether a bad value was ignored or turned into 0. Starting from
// Repair, which is 1, tells the two apart.
void tst_UpdaterFiles::unconvertibleModeKeepsItsValue()
{
    Config config;
    QVERIFY(config.setProperty("mode", int(Config::Repair)));
    QXmlStreamAttributes attributes;
    attributes.append(QStringLiteral("mode"), QStringLiteral("Repiar"));
    // Placed after the bad attribute to show that the rest are still applied.
    attributes.append(QStringLiteral("appName"), QStringLiteral("A"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^XmlTool::applyAttributes: No key Repiar")));
    XmlTool::applyAttributes(&config, attributes);
    QCOMPARE(config.mode(), Config::Repair);
    QCOMPARE(config.appName(), QStringLiteral("A"));
    // The refused text must not end up as a dynamic property either.
    QVERIFY(config.dynamicPropertyNames().isEmpty());
}

void tst_UpdaterFiles::deepNesting_data()
{
    QTest::addColumn<int>("depth"); // elements below the root, one inside the other
    QTest::addColumn<bool>("refused");
    QTest::newRow("at the bound") << XmlTool::kMaxDepth << false;
    QTest::newRow("one past the bound") << XmlTool::kMaxDepth + 1 << true;
    // Each level takes 7 bytes, 3 for the opening tag and 4 for the closing one, so 50000 levels
    // make 350000 bytes.
    QTest::newRow("50000 levels, 350 KB") << 50000 << true;
}

void tst_UpdaterFiles::deepNesting()
{
    QFETCH(int, depth);
    QFETCH(bool, refused);
    QByteArray xml = "<root>";
    xml += QByteArray("<a>").repeated(depth);
    xml += QByteArray("</a>").repeated(depth);
    xml += "</root>";
    QVERIFY(writeFile(path("deep.xml"), xml));

    // On a thread with a small stack, as a worker thread may have.
    int objects = -1;
    int depthRead = 0;
    QString why;
    // The lambda writes to locals of this function by reference, so they may be read only after
    // wait() has returned true. The objects are made and deleted on the same thread.
    QScopedPointer<QThread> thread(QThread::create([&]() {
        const QList<QObject *> read = XmlTool::fromXml<VersionInfo>(path("deep.xml"), nullptr, &why);
        objects = read.size();
        // Walks down the first children, one step per level below the top object: three nested
        // elements give 2.
        for (const QObject *o = read.value(0); o && !o->children().isEmpty(); o = o->children().first())
            ++depthRead;
        qDeleteAll(read);
    }));
    // Takes effect only if set before start().
    thread->setStackSize(1024 * 1024);
    if (refused)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("nested deeper than 256 levels")));
    thread->start();
    QVERIFY(thread->wait(30000));
    // A refused file still returns its top object, with the levels up to the bound below it.
    QCOMPARE(objects, 1);
    QCOMPARE(!why.isEmpty(), refused);
    // With a bound of 256, the rows of 256, 257 and 50000 levels all end at 255 steps, because
    // whatever lies deeper is dropped.
    QCOMPARE(depthRead, qMin(depth, XmlTool::kMaxDepth) - 1);
}

void tst_UpdaterFiles::unknownAttributeBecomesDynamic()
{
    // The misspelt name is stored under its own spelling and leaves appName alone.
    QVERIFY(writeFile(path("typo.xml"), "<root><Config appNme=\"Typo\" appName=\"A\"/></root>"));
    const QList<QObject *> read = XmlTool::fromXml<Config>(path("typo.xml"), nullptr);
    QCOMPARE(read.size(), 1);
    auto *config = qobject_cast<Config *>(read.first());
    QCOMPARE(config->appName(), QStringLiteral("A"));
    QCOMPARE(config->property("appNme").toString(), QStringLiteral("Typo"));
    QCOMPARE(config->dynamicPropertyNames(), QList<QByteArray>({"appNme"}));
    qDeleteAll(read);
}

void tst_UpdaterFiles::packageAttributes()
{
    // Only a value of the right form; no package is read or checked here.
    const QByteArray digest = sha256Hex("package");
    // The second argument of versionXml adds attributes to the element.
    QVERIFY(writeFile(path("pkg.xml"), versionXml("3.1", "packageSize=\"4096\" packageSha256=\"" + digest + "\"")));
    const QList<QObject *> read = XmlTool::fromXml<VersionInfo>(path("pkg.xml"), nullptr);
    QCOMPARE(read.size(), 1);
    auto *info = qobject_cast<VersionInfo *>(read.first());
    QCOMPARE(info->version(), QStringLiteral("3.1"));
    QCOMPARE(info->updaterAbstract(), QStringLiteral("fixes"));
    QCOMPARE(info->packageSize(), qint64(4096));
    QCOMPARE(info->packageSha256(), QString::fromLatin1(digest));
    qDeleteAll(read);

    // Servers that predate the attributes: both absent.
    QVERIFY(writeFile(path("old.xml"), versionXml("3.1")));
    const QList<QObject *> old = XmlTool::fromXml<VersionInfo>(path("old.xml"), nullptr);
    // Absent attributes read as size 0 and an empty digest.
    QCOMPARE(qobject_cast<VersionInfo *>(old.first())->packageSize(), qint64(0));
    QVERIFY(qobject_cast<VersionInfo *>(old.first())->packageSha256().isEmpty());
    qDeleteAll(old);
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(tst_UpdaterFiles)
#include "tst_updaterfiles.moc"
