#pragma once

// A case whose tool or service is missing skips when a developer runs the
// program by hand. ./test.sh installs and starts all of them and sets
// OSTREL_REQUIRE_TOOLS=1: there a missing one fails the case instead, so a
// run cannot pass without running it.
//
//   if (QStandardPaths::findExecutable("openssl").isEmpty())
//       OSTREL_MISSING_TOOL("openssl is not installed");

#include <QByteArray>
#include <QtTest/QTest>

#include <unistd.h>

namespace TestSupport {

inline bool toolsRequired()
{
    return qEnvironmentVariableIntValue("OSTREL_REQUIRE_TOOLS") != 0;
}

} // namespace TestSupport

#define OSTREL_MISSING_TOOL(reason)                                                                        \
    do {                                                                                                   \
        const QByteArray ostrelReason_(reason);                                                            \
        if (TestSupport::toolsRequired())                                                                  \
            QFAIL(("missing under ./test.sh (OSTREL_REQUIRE_TOOLS=1): " + ostrelReason_).constData());  \
        QSKIP(ostrelReason_.constData());                                                                  \
    } while (false)

// For what root can always do (namespaces, mounts): a failure as root under
// ./test.sh, a skip for anyone else.
#define OSTREL_MISSING_PRIVILEGE(reason)                                                                   \
    do {                                                                                                   \
        const QByteArray ostrelReason_(reason);                                                            \
        if (TestSupport::toolsRequired() && ::geteuid() == 0)                                              \
            QFAIL(("failed as root under ./test.sh (OSTREL_REQUIRE_TOOLS=1): " + ostrelReason_).constData()); \
        QSKIP(ostrelReason_.constData());                                                                  \
    } while (false)
