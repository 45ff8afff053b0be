#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>

// Waits for a condition while the event loop runs without pauses, so the
// pollers' short turn intervals are kept: QTest::qWait (and with it QTRY_*)
// sleeps 10 ms between rounds, which stretches every timer-driven turn to
// that. Bounded: false after timeoutMs.
template <typename Condition>
bool waitForTurns(Condition condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

#define TURNS_VERIFY(expr) QVERIFY2(waitForTurns([&] { return bool(expr); }), "timed out waiting for: " #expr)
#define TURNS_COMPARE(actual, expected)                                                                  \
    do {                                                                                                 \
        waitForTurns([&] { return (actual) == (expected); });                                            \
        QCOMPARE(actual, expected);                                                                      \
    } while (false)
