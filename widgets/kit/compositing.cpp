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

// Asks the X server of $DISPLAY for the owner of the
// compositing manager's selection. A display that cannot be reached counts
// as composited: nothing is changed then.
bool x11HasCompositor()
{
    int screen = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screen);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return true;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    bool composited = true;
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (atom) {
        xcb_get_selection_owner_reply_t *owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        if (owner) {
            composited = owner->owner != XCB_NONE;
            std::free(owner);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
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
