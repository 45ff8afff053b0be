/*
 * Signs a panel user in against a map of names and passwords. The caller sets the users and the
 * highest password before it runs the dialog; the combo box keeps the chosen name current, and the
 * login button accepts on a match. No current user is changed here: the caller reads
 * currentUsrName() afterwards.
 */
#include "screen/usrlevelloginwidget.h"
#include "ui_usrlevelloginwidget.h"

#include "widgets/kit/inputdialog.h"

#include <QDebug>

UsrLevelLoginWidget::UsrLevelLoginWidget(QWidget *parent) : Widget(parent), ui(new Ui::UsrLevelLoginWidget)
{
    ui->setupUi(this);
    setupFrame(0x23, true, true, true, false);
}

UsrLevelLoginWidget::~UsrLevelLoginWidget() = default;

void UsrLevelLoginWidget::setUsers(const QMap<QString, QString> &users)
{
    m_users = users;
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it) {
        if (!it.key().isEmpty())
            ui->UsrNameComboBox->addItem(it.key());
    }
}

void UsrLevelLoginWidget::setHighestPassword(const QString &password)
{
    m_highestPassword = password;
}

QString UsrLevelLoginWidget::currentUsrName() const
{
    qDebug() << "UsrLevelLoginWidget:: currentUsrName " << m_currentUsrName;
    return m_currentUsrName;
}

void UsrLevelLoginWidget::on_LoginButton_clicked()
{
    if (m_currentUsrName.isEmpty() || !m_users.contains(m_currentUsrName))
        return;
    const QString typed = ui->PasswordEdit->text();
    // The highest password counts only when one is set; without that test an empty field would
    // match an unset one for every user.
    if ((!m_highestPassword.isEmpty() && typed == m_highestPassword) || typed == m_users.value(m_currentUsrName)) {
        accept();
        return;
    }
    ui->labelTip->setText(tr("密码输入错误，请重试！"));
}

void UsrLevelLoginWidget::on_CancelButton_clicked()
{
    close();
}

// Connected by name in setupUi. The first name added to an empty combo box becomes current, so
// this also runs from setUsers.
void UsrLevelLoginWidget::on_UsrNameComboBox_currentIndexChanged(QString text)
{
    m_currentUsrName = text;
}

void UsrLevelLoginWidget::on_PasswordEdit_textChanged(QString)
{
}

void UsrLevelLoginWidget::on_pushButtonKeyboard_clicked()
{
    // The same start of the on-screen keyboard as the input dialogs.
    InputDialog starter;
    starter.opensoftkeyboard();
    ui->PasswordEdit->setFocus(Qt::OtherFocusReason);
}
