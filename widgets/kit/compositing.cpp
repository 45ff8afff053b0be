#include "widgets/kit/compositing.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace {

std::optional<bool> &overrideValue()
{
    static std::optional<bool> value;
    return value;
}

// One connection to the X server of $DISPLAY for the process, opened the
// first time a window asks, with the compositing manager's selection atom.
struct XConnection
{
    XConnection()
    {
        int screen = 0;
        connection = xcb_connect(nullptr, &screen);
        if (!connection || xcb_connection_has_error(connection))
            return;
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        if (xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr)) {
            selection = reply->atom;
            std::free(reply);
        }
    }
    ~XConnection()
    {
        if (connection)
            xcb_disconnect(connection);
    }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    xcb_connection_t *connection = nullptr;
    xcb_atom_t selection = XCB_NONE;
};

// Asks for the owner of the compositing manager's selection now, so a
// compositor started later counts for the windows built after it. A display
// that cannot be reached counts as composited: nothing is changed then.
bool x11HasCompositor()
{
    static XConnection x;
    if (!x.connection || xcb_connection_has_error(x.connection) || x.selection == XCB_NONE)
        return true;
    bool composited = true;
    if (xcb_get_selection_owner_reply_t *owner =
            xcb_get_selection_owner_reply(x.connection, xcb_get_selection_owner(x.connection, x.selection), nullptr)) {
        composited = owner->owner != XCB_NONE;
        std::free(owner);
    }
    return composited;
}

} // namespace

namespace Compositing {

bool isActive()
{
    if (overrideValue())
        return *overrideValue();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return x11HasCompositor();
}

void setOverride(bool composited)
{
    overrideValue() = composited;
}

void clearOverride()
{
    overrideValue().reset();
}

bool setTranslucentBackground(QWidget *window)
{
    const bool translucent = isActive();
    window->setAttribute(Qt::WA_TranslucentBackground, translucent);
    return translucent;
}

} // namespace Compositing
