#pragma once

#include "ostrel_screen_export.h"
#include "widgets/kit/widget.h"

#include <QMap>
#include <QString>

#include <memory>

namespace Ui {
class UsrLevelLoginWidget;
}

// The panel-user sign-in dialog: a user chosen from the offered names and
// its password (or the project's highest password).
class OSTREL_SCREEN_EXPORT UsrLevelLoginWidget : public Widget
{
    Q_OBJECT
public:
    explicit UsrLevelLoginWidget(QWidget *parent = nullptr);
    ~UsrLevelLoginWidget() override;

    // User name to password; the non-empty names are offered in map order.
    void setUsers(const QMap<QString, QString> &users);
    void setHighestPassword(const QString &password);
    QString currentUsrName() const;

private slots:
    void on_LoginButton_clicked();
    void on_CancelButton_clicked();
    void on_UsrNameComboBox_currentIndexChanged(QString text);
    void on_PasswordEdit_textChanged(QString text);
    void on_pushButtonKeyboard_clicked();

private:
    std::unique_ptr<Ui::UsrLevelLoginWidget> ui;
    QMap<QString, QString> m_users;
    QString m_currentUsrName;
    QString m_highestPassword;
};
