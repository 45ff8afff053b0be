#pragma once

#include "core/userinfo.h"
#include "widgets/kit/widget.h"

// Base of the program's main windows (the cloud window and the LAN window).
class MainWindow : public Widget
{
    Q_OBJECT

public:
    enum Type { Internet = 0, LAN = 1 };
    Q_ENUM(Type)

    // A new window of that kind without parent; null for any other value.
    static MainWindow *create(int type);

    ~MainWindow() override;

    virtual Type type() const = 0;

    UserInfo userInfo() const;
    void setUserInfo(const UserInfo &user);

    // Whether closing the window ends the program (Widget::exit); true by default.
    void setExitOnClose(bool on);
    bool isExitOnClose() const;

signals:
    void userInfoChanged(const UserInfo &user);

public slots:
    // The logout action: signs the user out and shows the sign-in dialog again.
    void logout();

protected:
    explicit MainWindow(QWidget *parent = nullptr);
    void closeEvent(QCloseEvent *event) override;

private:
    UserInfo m_user;
    bool m_exitOnClose = true;
};

Q_DECLARE_METATYPE(MainWindow::Type)
