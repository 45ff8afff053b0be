#pragma once

#include "ostrel_widgets_export.h"

// Whether the display blends translucent windows over what lies below them.
// Without a compositing manager the transparent pixels of a 32-bit window
// show as black, so the frameless windows paint themselves opaque then.
namespace Compositing {

// On X11: a compositing manager owns the _NET_WM_CM_S<screen> selection of
// the application's screen. On other platforms (offscreen included): true.
// An override, when set, is the answer instead.
OSTREL_WIDGETS_EXPORT bool isActive();

OSTREL_WIDGETS_EXPORT void setOverride(bool composited);
OSTREL_WIDGETS_EXPORT void clearOverride();

} // namespace Compositing
