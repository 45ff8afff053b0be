#include "tests/system/roads.h"

#include "tests/system/world.h"

#include <QDir>
#include <QPoint>
#include <QTest>

namespace {

// Where the sign-in dialog's parts lie, from its top-left corner.
const QPoint kLanChoice(233, 110);
const QPoint kUserField(183, 145);
const QPoint kPasswordField(183, 184);
const QPoint kSignInButton(203, 270);
// A LAN row's details button: its centre in the first row, the rows' step, its colour.
const QPoint kLanDetails(216, 170);
const int kLanRowStep = 63;
const QRgb kDetailsGold = qRgb(0xc8, 0x96, 0x14);

} // namespace

namespace Roads {

Desktop::Program *prepareOstrel(Desktop &desk, const QString &cloudUrl)
{
    Desktop::Program *ostrel = desk.prepare(QStringLiteral("Ostrel"));
    World::writeIni(ostrel->folder + QStringLiteral("/version.ini"), {{"version", "velmora"}});
    World::writeIni(ostrel->settings + QStringLiteral("/Velmora/Ostrel.conf"),
                    {{"hostName", cloudUrl}, {"projectPath", ostrel->home + QStringLiteral("/projects")}});
    return ostrel;
}

bool signIn(const Desktop &desk, bool lan, const QString &user, const QString &password)
{
    // A dialog shown again takes a moment to be placed and given the keyboard.
    const qulonglong dialog = desk.waitForDialog(QStringLiteral("^登录界面$"));
    if (!dialog)
        return false;
    if (lan)
        desk.click(dialog, kLanChoice.x(), kLanChoice.y());
    desk.click(dialog, kUserField.x(), kUserField.y());
    desk.key(QStringLiteral("ctrl+a"));
    desk.type(user);
    // A remembered account opens the field's list of accounts: the first
    // click closes it, the second one reaches the password field.
    desk.click(dialog, kPasswordField.x(), kPasswordField.y());
    if (!QTest::qWaitFor([&] { return desk.popups().isEmpty(); }, TestSupport::StateWaitMs))
        return false;
    desk.click(dialog, kPasswordField.x(), kPasswordField.y());
    desk.key(QStringLiteral("ctrl+a"));
    desk.type(password);
    desk.click(dialog, kSignInButton.x(), kSignInButton.y());
    return true;
}

bool lanRowShown(const QImage &window, int row)
{
    const QPoint centre = kLanDetails + QPoint(0, row * kLanRowStep);
    return countColour(window, QRect(centre - QPoint(8, 8), QSize(16, 16)), kDetailsGold) > 40;
}

QRect sceneRect(const QImage &window)
{
    const QRgb red = qRgb(0xff, 0, 0);
    int left = -1;
    int top = -1;
    for (int x = 0; x < window.width() && left < 0; ++x) {
        if (countColour(window, QRect(x, 0, 1, window.height()), red, 40) > 200)
            left = x;
    }
    for (int y = 0; y < window.height() && top < 0; ++y) {
        if (countColour(window, QRect(0, y, window.width(), 1), red, 40) > 300)
            top = y;
    }
    if (left < 0 || top < 0)
        return QRect();
    // The frame is two pixels wide around the 800 x 480 screen.
    return QRect(left + 2, top + 2, 800, 480);
}

void saveScreen(const Desktop &desk, const QString &name)
{
    const QString path = QDir::temp().filePath(QStringLiteral("ostrel-system-%1.png").arg(name));
    if (desk.screenshot().save(path))
        qWarning("the screen is in %s", qPrintable(path));
}

} // namespace Roads
