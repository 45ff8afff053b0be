#pragma once

#include "core/userinfo.h"
#include "widgets/kit/widget_p.h"

class QAction;
class QSystemTrayIcon;
class QTimer;

// State of a MainWindow; the private classes of its subclasses derive from it.
class MainWindowPrivate : public WidgetPrivate
{
public:
    explicit MainWindowPrivate(Widget *q = nullptr)
        : WidgetPrivate(q)
    {
    }

    int dockMargin = 9;
    QAction *switchAccountAction = nullptr;
    QAction *exitAction = nullptr;
    QAction *helpAction = nullptr;
    QAction *languageAction = nullptr;
    QAction *chineseAction = nullptr;
    QAction *englishAction = nullptr;
    UserInfo userInfo;
    QSystemTrayIcon *trayIcon = nullptr;
    QTimer *hideTimer = nullptr;
    // The Hidden* position the last hide slid the window to, 0 once it is
    // revealed: a window manager may stop the slide short of it.
    int hiddenTo = 0;
    bool exitOnClose = true;
};
