#pragma once

#include "ostrel_devicetree_export.h"

#include <QString>

#include <functional>

// The remote-view road of a cloud row: end the viewer the tunnel client
// started, start the tunnel client when it is not running, renew the
// mappings of ports 7530 and 7430 for the serial number and, confirmed by
// the user, start the viewer on "127.0.0.1:7530", or say which viewer is
// missing.
class OSTREL_DEVICETREE_EXPORT RemoteView
{
public:
    // The full row: boxes are modal inside the steps. The compact row: the
    // boxes are posted to the application's event loop.
    enum Style { FullRow, CompactRow };

    // Runs the steps; done runs when they end (before posted boxes show).
    // The 2000 ms wait after a tunnel start returns to the event loop: a
    // timer takes up the steps, so run() may return before they end.
    static void run(const QString &sn, Style style, const std::function<void()> &done);
    // The wait after a tunnel start, in ms (2000; tests shorten it).
    static void setStartWait(int msec);
};
