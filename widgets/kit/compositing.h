#pragma once

#include "ostrel_widgets_export.h"

class QWidget;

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

// A frameless window with see-through parts: translucent when a compositing
// manager runs, else opaque over its palette's window colour. True when
// translucent (a caller's style may then leave its background transparent).
OSTREL_WIDGETS_EXPORT bool setTranslucentBackground(QWidget *window);

} // namespace Compositing
