// The real Ostrel under a window manager (openbox beside the Xvfb display),
// as on a desktop: the manager frames and stacks the windows and keeps part
// of a window on the screen when the program moves it off an edge.

#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/requiredtools.h"
#include "tests/support/waits.h"
#include "tests/system/desktop.h"
#include "tests/system/roads.h"
#include "tests/system/world.h"

#include <QTest>

#include <memory>

static const TestSupport::Fixture fixture;

namespace {

using TestSupport::StateWaitMs;

const QRect kScreen(0, 0, 1600, 1000);

} // namespace

class tst_WindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void dockedWindowComesBackOnHover_data();
    void dockedWindowComesBackOnHover();

private:
    void moveAway() const;

    std::unique_ptr<Desktop> m_desk;
    QList<Desktop::Program *> m_started;
    CloudServer m_cloud;
};

void tst_WindowManager::initTestCase()
{
    m_desk = std::make_unique<Desktop>();
    if (!m_desk->start())
        OSTREL_MISSING_TOOL(qPrintable(m_desk->skipReason()));
    if (!m_desk->startWindowManager())
        OSTREL_MISSING_TOOL(qPrintable(m_desk->skipReason()));
    QVERIFY(m_cloud.listen());
}

void tst_WindowManager::cleanup()
{
    if (QTest::currentTestFailed())
        Roads::saveScreen(*m_desk, QString::fromLatin1(QTest::currentTestFunction()));
    for (Desktop::Program *program : qAsConst(m_started))
        Desktop::stop(program);
    m_started.clear();
}

void tst_WindowManager::moveAway() const
{
    m_desk->tool(QStringLiteral("xdotool"), {"mousemove", "1400", "900"});
}

void tst_WindowManager::dockedWindowComesBackOnHover_data()
{
    QTest::addColumn<bool>("left");
    QTest::newRow("left edge") << true;
    QTest::newRow("top edge") << false;
}

void tst_WindowManager::dockedWindowComesBackOnHover()
{
    QFETCH(bool, left);
    const QString account = left ? QStringLiteral("13800000021") : QStringLiteral("13800000022");
    World::serveAccount(&m_cloud, account, QStringLiteral("pw-21"), QStringLiteral("赵工"),
                        {{QStringLiteral("SYSW1"), QStringLiteral("泵站"), 0, 1}}, {{1, QStringLiteral("车间")}});
    Desktop::Program *ostrel = Roads::prepareOstrel(*m_desk, m_cloud.baseUrl());
    m_started.append(ostrel);
    QVERIFY(m_desk->run(ostrel));
    QVERIFY(Roads::signIn(*m_desk, false, account, QStringLiteral("pw-21")));
    const qulonglong window = m_desk->waitForWindow(QStringLiteral("^Ostrel%1$").arg(account));
    QVERIFY2(window, "no cloud window");
    QVERIFY(m_desk->waitGone(QStringLiteral("^加载中$")));
    QVERIFY(m_desk->focus(window));
    const QRect placed = m_desk->geometry(window);
    QVERIFY(kScreen.contains(placed));

    // Across the edge, then left by the mouse: the window slides off. The
    // window manager may place it anew while it is still busy with it, so the
    // move goes again until the window lies across the edge (or has already
    // slid off, before its place was read).
    const QPoint across = left ? QPoint(-20, placed.y()) : QPoint(placed.x(), -20);
    auto isHidden = [&](const QRect &g) { return left ? g.right() < g.width() / 4 : g.bottom() < g.height() / 4; };
    auto moveAcross = [&] {
        m_desk->tool(QStringLiteral("xdotool"),
                     {"windowmove", QString::number(window), QString::number(across.x()), QString::number(across.y())});
        const QRect g = m_desk->geometry(window);
        return !g.isEmpty() && (left ? g.x() < 0 : g.y() < 0);
    };
    QTRY_VERIFY_WITH_TIMEOUT(moveAcross(), StateWaitMs);
    // In and out again: the X server reports the entry, then the leave (on
    // a window already off, the mouse lands on its strip, at the edge).
    const QPoint inside = m_desk->geometry(window).center();
    m_desk->tool(QStringLiteral("xdotool"), {"mousemove", QString::number(qMax(0, inside.x())),
                                            QString::number(qMax(0, inside.y()))});
    moveAway();
    // The window manager keeps a strip of it on the screen, wider than the
    // nine pixels asked for.
    QRect hidden;
    QTRY_VERIFY_WITH_TIMEOUT(isHidden(hidden = m_desk->geometry(window)), StateWaitMs);
    const QRect strip = hidden.intersected(kScreen);
    QVERIFY2(!strip.isEmpty(), "nothing of the window is left on the screen");

    // The mouse on the strip brings it back to the edge ...
    const QPoint onStrip = strip.center();
    m_desk->tool(QStringLiteral("xdotool"), {"mousemove", QString::number(onStrip.x()), QString::number(onStrip.y())});
    QTRY_COMPARE_WITH_TIMEOUT(left ? m_desk->geometry(window).x() : m_desk->geometry(window).y(), 0, StateWaitMs);
    QVERIFY(kScreen.contains(m_desk->geometry(window)));

    // ... and it slides off again when the mouse leaves it.
    moveAway();
    QTRY_VERIFY_WITH_TIMEOUT(isHidden(m_desk->geometry(window)), StateWaitMs);
    QCOMPARE(ostrel->process->state(), QProcess::Running);
}

QTEST_MAIN(tst_WindowManager)
#include "tst_windowmanager.moc"
