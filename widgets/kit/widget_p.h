/*
 * Keeps a widget's frame, shadow, button and mouse-press state in a separate object that points
 * back to its widget, so the methods here and in derived private classes share the same public
 * fields.
 */
#pragma once

#include "ostrel_widgets_export.h"

#include <QColor>
#include <QString>

class FrameHead;
class QPushButton;
class Widget;

// State of a Widget; the private classes of Widget subclasses derive from it.
class OSTREL_WIDGETS_EXPORT WidgetPrivate
{
public:
    explicit WidgetPrivate(Widget *q);
    // Virtual so that deleting a derived object through a WidgetPrivate pointer also runs the
    // derived destructor.
    virtual ~WidgetPrivate();

    int hitTestBorder(int x, int y) const;
    void setTopMost(bool on);
    void placeFrameHead();
    void layoutButtons();
    void updateCursor(int region);
    void prepareToShow(bool deleteOnClose, bool restoreGeometry);

    // Has no default, unlike the fields below, so the constructor must set it.
    Widget *q_ptr;
    int pressOffsetX = 0;
    int pressOffsetY = 0;
    QColor background = Qt::white;
    int shadowPadding = 4;
    int radius = 5;
    QColor shadowColor = Qt::gray;
    bool shadowEnabled = false;
    int appliedPadding = 0;
    bool movable = false;
    // Null until assigned, like the other child pointers here, so check before dereferencing.
    QPushButton *closeButton = nullptr;
    QPushButton *minimizeButton = nullptr;
    QPushButton *maximizeButton = nullptr;
    FrameHead *frameHead = nullptr;
    int borderWidth = 4;
    bool resizable = true;
    int pressRegion = 0;
    bool mouseGrabbed = false;
    bool autoSaveGeometry = true;
    QString titleTag;
    QString titleTagFormat;
    bool firstShow = true;
    int topLevelStrategy = 0;
};
