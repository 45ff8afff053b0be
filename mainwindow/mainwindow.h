#pragma once

#include "core/userinfo.h"
#include "widgets/kit/widget.h"

#include <QRect>
#include <QSystemTrayIcon>

class MainWindowPrivate;
class QTranslator;

// Base of the program's main windows (the cloud window and the LAN window):
// the signed-in user, the tray icon and its menu, the help, switch-account,
// language and exit actions, the language switch, logout, ending the program
// on close and sliding off a screen edge while the mouse is away.
class MainWindow : public Widget
{
    Q_OBJECT

public:
    enum Type { Internet = 0, LAN = 1 };
    Q_ENUM(Type)

    // The window's place relative to the screen, as the docking sees it.
    enum DockPosition {
        NoScreen = 0,
        HiddenTop = 1,
        HiddenLeft = 2,
        HiddenRight = 3,
        HiddenBottom = 4,
        Free = 5,
        AtTop = 6,
        AtLeft = 7,
        AtRight = 8,
        AtBottom = 9
    };
    Q_ENUM(DockPosition)

    // A new window of that kind without parent; null for any other value.
    static MainWindow *create(int type);

    explicit MainWindow(QWidget *parent = nullptr);
    MainWindow(const UserInfo &user, QWidget *parent = nullptr);
    ~MainWindow() override;

    virtual Type type() const { return Internet; }

    UserInfo userInfo() const;
    void setUserInfo(const UserInfo &info);

    // Whether closing the window ends the program (Widget::exit); true by default.
    void setExitOnClose(bool on);
    bool exitOnClose() const;
    bool isExitOnClose() const { return exitOnClose(); }

    int dockMargin() const;
    QSystemTrayIcon *trayIcon() const;
    // The translator this window installed; null until a language was switched.
    QTranslator *translator() const;

    // Where window rectangle w lies against screen rectangle s, with margin m
    // (inclusive edges; the first rule that holds wins).
    static DockPosition dockPosition(const QRect &w, const QRect &s, int m);
    // Where the hide step moves a window at position p; the window itself
    // when that position does not dock.
    static QRect hiddenGeometry(DockPosition p, const QRect &w, const QRect &s, int m);
    // Where the reveal step moves a window at position p.
    static QRect revealedGeometry(DockPosition p, const QRect &w, const QRect &s);
    // The position the reveal step takes for window rectangle w after a hide
    // to hiddenTo (0: none since the last reveal): a window manager may keep
    // part of a window on the screen, so a window still across the edge it
    // was hidden at counts as hidden there.
    static DockPosition revealPosition(const QRect &w, const QRect &s, int m, int hiddenTo);

signals:
    void userInfoChanged(const UserInfo &info);
    void changeLanguageEvent();

public slots:
    // The switch-account action: signs the user out and shows the sign-in dialog again.
    void logout();
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    void documentHelp();
    void changeChinese();
    void changeEnglish();
    bool show(bool deleteOnClose, bool restoreGeometry, Widget::ShowMode mode) override;
    bool show(bool deleteOnClose, bool restoreGeometry) { return show(deleteOnClose, restoreGeometry, Plain); }
    bool show(bool deleteOnClose) { return show(deleteOnClose, false, Plain); }
    bool show() { return show(false, false, Plain); }

protected:
    MainWindow(MainWindowPrivate &d, QWidget *parent, Qt::WindowFlags flags = Qt::WindowFlags());
    MainWindowPrivate *d_func() const;

    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The frame's close button rejects, which hides the window without a
    // close event: the same close rule as closeEvent.
    void done(int result) override;

private:
    void setUp();
    // After the window closed: the tray icon goes, and with the flag set the program ends.
    void closed();
    void changeLanguage(int code);
    DockPosition currentDockPosition() const;
    void startHideTimer(int ms);
    void hideToEdge();
    void revealFromEdge();
    void slideTo(const QRect &target);

    QTranslator *m_translator = nullptr;
};

Q_DECLARE_METATYPE(MainWindow::Type)
