#pragma once

// A real desktop for whole-program tests: one Xvfb display, a private session
// bus with an unlocked keyring, and the real programs started from copies in
// program folders of their own (the program folder is the executable's
// folder). Windows are found and driven through xdotool; the screen is read
// from the X server's root window.
//
//   Desktop desk;
//   if (!desk.start()) QSKIP(qPrintable(desk.skipReason()));
//   Desktop::Program *ostrel = desk.launch("Ostrel");
//   WId dialog = desk.waitForWindow("登录界面");
//   desk.click(dialog, 183, 132); desk.type("opsdesk@lan");
//   QImage screen = desk.screenshot();
//
// Every step waits for the state it needs, never for a time: a dialog typed
// into has the keyboard first (waitForDialog), the next click waits for the
// dialog before it to be gone (waitGone), a click waits for its spot to be
// uncovered; each within TestSupport::StateWaitMs.

#include "tests/support/waits.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class Desktop
{
public:
    struct Program
    {
        QString name;
        QString folder;   // the program folder (holds the executable's copy)
        QString settings; // XDG_CONFIG_HOME
        QString home;
        QString working;  // current directory: "log/" lies here
        QProcess *process = nullptr;
    };

    Desktop();
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // Xvfb, the session bus and the keyring; false with skipReason() when a tool is missing.
    bool start();
    QString skipReason() const { return m_skip; }
    // A window manager (openbox) on the display, as on a desktop: it frames,
    // places and stacks the windows, and may refuse a move off the screen.
    // False with skipReason() when it is missing or does not start.
    bool startWindowManager();
    bool hasWindowManager() const { return m_wm.state() == QProcess::Running; }
    QString display() const { return m_display; }
    QString busAddress() const { return m_bus; }

    // A program folder with a copy of the built executable (or of source),
    // and its own settings, home and working folders.
    Program *prepare(const QString &executable, const QString &source = QString());
    // Starts a prepared program on the display.
    bool run(Program *program, const QStringList &arguments = QStringList());
    // Ends a program and waits for it.
    static void stop(Program *program);

    // Top-level windows whose name matches the pattern exactly (a regular expression), newest last.
    QList<qulonglong> windows(const QString &pattern) const;
    // Waits for one such window that is mapped; 0 after the time-out.
    qulonglong waitForWindow(const QString &pattern, int timeoutMs = TestSupport::StateWaitMs) const;
    // Waits for such a window and gives it the keyboard: keys typed next reach it. 0 after the time-out.
    qulonglong waitForDialog(const QString &pattern, int timeoutMs = TestSupport::StateWaitMs) const;
    // Waits until no such window is mapped; false after the time-out.
    bool waitGone(const QString &pattern, int timeoutMs = TestSupport::StateWaitMs) const;
    QString windowName(qulonglong window) const;
    QRect geometry(qulonglong window) const;
    // The window's child of the root window: its frame under a window
    // manager, the window itself without one.
    qulonglong topLevelOf(qulonglong window) const;
    // The mapped top-level window on top at the screen's point, 0 for none.
    qulonglong windowAt(const QPoint &point) const;
    // The mapped pop-ups (override-redirect windows: menus, a field's list), bottom first.
    QList<qulonglong> popups() const;
    // Waits for a pop-up that is not in before; 0 after the time-out.
    qulonglong waitForPopup(const QList<qulonglong> &before, int timeoutMs = TestSupport::StateWaitMs) const;
    // The top-level window that has the keyboard, 0 for none.
    qulonglong focusedWindow() const;

    // Real pointer and key events, relative to the window's top-left corner.
    // A click waits until its spot shows the window or a pop-up (no other
    // window covers it).
    void click(qulonglong window, int x, int y, int button = 1) const;
    void doubleClick(qulonglong window, int x, int y) const;
    void type(const QString &text) const;
    // Raises the window and gives it the keyboard (through the window
    // manager when there is one); false when it does not have it within the
    // time-out.
    bool focus(qulonglong window, int timeoutMs = TestSupport::StateWaitMs) const;
    void key(const QString &keys) const;

    // The whole screen, or a window's rectangle of it.
    QImage screenshot() const;
    QImage grab(qulonglong window) const;
    // A ZPixmap of 24 or 32 bits per pixel, with the visual's colour masks, as an image.
    static QImage fromPixels(const uchar *bytes, int width, int height, qint64 bytesPerLine, int bytesPerPixel,
                             bool msbFirst, const quint32 masks[3]);

    // Runs a tool with the display's environment; its standard output.
    QByteArray tool(const QString &program, const QStringList &arguments, int timeoutMs = 10000) const;

private:
    QProcessEnvironment environment(const Program *program) const;
    // Waits until the window's point is not covered by another window; its place on the screen.
    QPoint reach(qulonglong window, int x, int y) const;
    // The screen's pixels in the area (the whole screen for a null rectangle).
    QImage rootPixels(const QRect &area) const;

    QTemporaryDir m_root;
    QString m_skip;
    QString m_display;
    QString m_bus;
    QProcess m_xvfb;
    QProcess m_dbus;
    QProcess m_wm;
    QList<Program *> m_programs;
};

// Counts pixels in the rectangle within the tolerance of the colour.
int countColour(const QImage &image, const QRect &rect, QRgb colour, int tolerance = 24);
// Counts clearly blue (an online device's icon, a group's name) and clearly
// red pixels (an alarm's icon, a warning text) in the rectangle.
int countBlue(const QImage &image, const QRect &rect);
int countRed(const QImage &image, const QRect &rect);
