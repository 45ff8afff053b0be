/*
 * Runs the sign-in form. The controls are copied into one LoginInfo record and back, and sign-in,
 * registration and password recovery go to the delegate once the form has been read. Remembered
 * users live in the application settings, one subgroup for each name, while a password being saved
 * goes to PasswordStore and leaves a marker in its place. The constructor restores the last user,
 * and the accepted() signal saves the current one. Keyring calls can run an event loop, so the
 * methods that make them hold a guard against the dialog's deletion.
 */
#include "signin/logindialog.h"

#include "ui_logindialog.h"

#include "core/programfolder.h"
#include "core/applicationconfigmanager.h"
#include "core/qttranslations.h"
#include "widgets/kit/lineeditfactory.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/widget_p.h"
#include "signin/loginoperator.h"
#include "platform/passwordstore.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCompleter>
#include <QDebug>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTranslator>

class LoginDialogPrivate : public WidgetPrivate
{
public:
    explicit LoginDialogPrivate(LoginDialog *q)
        : WidgetPrivate(q)
    {
    }
    ~LoginDialogPrivate() override { delete delegation; }

    QButtonGroup *buttonGroup = nullptr;
    // The dialog's own switch, apart from the user's check box kept in info. show() needs both
    // before it signs in by itself.
    bool autoLoginEnabled = true;
    LoginInfo info;
    LoginOperator *delegation = nullptr;
    // The names that readUserConfigure() accepts. readConfigure() fills it; saveConfigure()
    // extends the list in the settings but not this copy.
    QStringList userList;
};

namespace {

const QString kGroup = QStringLiteral("LoginInfo");

// Sets a settings group for the lifetime of the object and always clears it.
class GroupScope
{
public:
    // The group is state of the shared manager, and the one set before is not remembered. Scopes
    // must not be nested: the end of an inner one would not bring back the outer group.
    explicit GroupScope(const QString &group)
    {
        ApplicationConfigManager::instance()->setGroup(group);
    }
    ~GroupScope() { ApplicationConfigManager::instance()->clearGroup(); }
};

// For the user "anna" this gives "LoginInfo/anna". passwordKey() uses the same string for the
// keyring, so a change of the form would lose touch with stored passwords as well as with
// settings.
QString userGroup(const QString &user)
{
    return kGroup + QLatin1Char('/') + user;
}

// The return value is fetched before the scope ends, so the group is still set during getData()
// and cleared afterwards.
QVariant readKey(const QString &group, const QString &key, const QVariant &defaultValue = QVariant())
{
    GroupScope scope(group);
    return ApplicationConfigManager::instance()->getData(key, false, defaultValue);
}

void writeKey(const QString &group, const QString &key, const QVariant &value)
{
    GroupScope scope(group);
    ApplicationConfigManager::instance()->setData(key, value, false);
}

// The keyring calls wait on a local event loop. A dialog that was accepted
// (and so scheduled for deletion) must survive that loop: its deletion is
// held back while the guard lives and requested again afterwards.
class DeferredDeleteGuard : public QObject
{
public:
    explicit DeferredDeleteGuard(QObject *target)
        : m_target(target)
    {
        m_target->installEventFilter(this);
    }
    ~DeferredDeleteGuard() override
    {
        // The deletion is asked for again only if one was swallowed. It then comes through the
        // event loop, after the function that holds the guard has returned.
        m_target->removeEventFilter(this);
        if (m_held)
            m_target->deleteLater();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // deleteLater() works by posting this event. Returning true swallows it, and m_held notes
        // that a deletion is still owed. A plain delete sends no such event and is not held back.
        if (watched == m_target && event->type() == QEvent::DeferredDelete) {
            m_held = true;
            return true;
        }
        return false;
    }

private:
    QObject *m_target;
    bool m_held = false;
};

// The completion list of remembered names opens over the password field and
// takes every press while it is up. A press beside it closes it and, when it
// lands on a field of the dialog, gives that field the focus, so what is
// typed next goes where the user clicked and not into the name field.
class CompletionClickThrough : public QObject
{
public:
    // Being a child of the popup, the filter is deleted along with it, so no pointer to it has to
    // be kept.
    CompletionClickThrough(QWidget *popup, QWidget *dialog)
        : QObject(popup)
        , m_popup(popup)
        , m_dialog(dialog)
    {
        popup->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_popup || event->type() != QEvent::MouseButtonPress)
            return false;
        const auto *press = static_cast<QMouseEvent *>(event);
        // Both the rectangle and the position are in the popup's coordinates. A press on the list
        // itself goes on to the normal handling and picks a name.
        if (m_popup->rect().contains(press->pos()))
            return false;
        // childAt() gives the innermost widget, which can be a part of a field, such as its clear
        // button, so the loop climbs to the QLineEdit around it. Outside the dialog's children the
        // result is null.
        QWidget *target = m_dialog->childAt(m_dialog->mapFromGlobal(press->globalPos()));
        while (target && target != m_dialog && !qobject_cast<QLineEdit *>(target))
            target = target->parentWidget();
        // Without a usable field the press is left to the popup's own handling. The mask also
        // accepts Qt::StrongFocus and Qt::WheelFocus, since both contain the ClickFocus bit.
        if (!target || target == m_dialog || !target->isEnabled() || !(target->focusPolicy() & Qt::ClickFocus))
            return false;
        // The press is swallowed below, so nothing else will close the list for it.
        m_popup->hide();
        target->setFocus(Qt::MouseFocusReason);
        return true;
    }

private:
    QWidget *m_popup;
    QWidget *m_dialog;
};

} // namespace

LoginDialog::LoginDialog(QWidget *parent)
    : Widget(*new LoginDialogPrivate(this), parent)
    , ui(new Ui::LoginDialog)
    , m_translator(new QTranslator(this))
{
    LoginDialogPrivate *d = d_func();
    d->delegation = new LoginOperator(this);
    // The frame's window flags before the children exist: setupFrame() then
    // finds them set, and the whole form is not polished over again.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    ui->setupUi(this);

    setupFrame(0, true, true, true, false);
    if (d->closeButton) {
        // Drops the connections made from the button's signals so far, so that a click runs exit()
        // and not the frame's handling as well.
        d->closeButton->disconnect();
        connect(d->closeButton, &QPushButton::clicked, this, &LoginDialog::exit);
    }

    // Only the exact value "english" loads a translation; a missing or different value keeps the
    // Chinese source texts.
    const QString language =
        ApplicationConfigManager::instance()->getData(QStringLiteral("appLanguage"), false, QStringLiteral("chinese")).toString();
    QtTranslations::use(language != QLatin1String("english"));
    if (language == QLatin1String("english")) {
        if (m_translator->load(QStringLiteral(":/lang_English.qm")))
            qApp->installTranslator(m_translator);
        else
            qWarning() << "LoginDialog::LoginDialog: failed to load the English translation";
        // tr() looks a text up at the moment of the call, so the texts that setupUi() has already
        // set must be set again after the translator is installed.
        retranslate();
    }

    // The value is compared in lower case, so its spelling in the file may vary. A missing file or
    // key reads as an empty string and takes the branch with the other background.
    QSettings version(ProgramFolder::filePath(QStringLiteral("version.ini")), QSettings::IniFormat);
    if (version.value(QStringLiteral("version")).toString().toLower() != QLatin1String("velmora")) {
        ui->pushButtonHead->hide();
        ui->widgetLoginMainFrame->setStyleSheet(
            QStringLiteral("QWidget#widgetLoginMainFrame{border-image:url(:/Tesmira/8.png);border-radius: 5px;};"));
    }

    // The ids agree with the login types that readForm() stores: 0 for remote, 1 for the local
    // network.
    d->buttonGroup = new QButtonGroup(this);
    d->buttonGroup->addButton(ui->radioButtonRemote, 0);
    d->buttonGroup->addButton(ui->radioButtonLocalNet, 1);
    connect(ui->radioButtonLocalNet, &QRadioButton::toggled, this, &LoginDialog::localNetSet);
    ui->radioButtonRemote->setChecked(true);

    setBusy(false);

    LineEditFactory::decorate(ui->lineEditUserName, QStringLiteral("username"), tr("手机/邮箱"), QString());
    LineEditFactory::decorate(ui->lineEditPassword, QStringLiteral("password"), QString(), QString());
    ui->lineEditUserName->setClearButtonEnabled(true);
    ui->lineEditPassword->setClearButtonEnabled(true);

    readConfigure();

    connect(ui->pushButtonLogin, &QPushButton::clicked, this, [this](bool) { login(); });
    connect(ui->pushButtonRegister, &QPushButton::pressed, this, &LoginDialog::registerUser);
    connect(ui->pushButtonRetrievePassword, &QPushButton::pressed, this, &LoginDialog::retrievePassword);
    // The connection below follows later changes only, so the starting state is set by hand. This
    // also covers a readConfigure() that found no known user and wrote nothing to the form.
    ui->checkBoxAutoLogin->setEnabled(ui->checkBoxRememberPassword->isChecked());
    connect(ui->checkBoxRememberPassword, &QCheckBox::toggled, ui->checkBoxAutoLogin, &QWidget::setEnabled);
    // Saving hangs on accepted(), so a dialog that is rejected does not store its form.
    connect(this, &QDialog::accepted, this, &LoginDialog::saveConfigure);
}

LoginDialog::~LoginDialog()
{
    delete ui;
    ui = nullptr;
    // qApp is null once the application object is gone. If the translator was never installed,
    // removeTranslator() merely returns false.
    if (qApp)
        qApp->removeTranslator(m_translator);
    qDebug() << "LoginDialog::~LoginDialog()";
}

// The cast holds because the constructor hands a LoginDialogPrivate to Widget; a subclass with
// private data of its own would have to derive it from that class.
LoginDialogPrivate *LoginDialog::d_func() const
{
    return static_cast<LoginDialogPrivate *>(Widget::d_func());
}

void LoginDialog::retranslate()
{
    setWindowTitle(tr("登录界面"));
    ui->radioButtonRemote->setText(tr("远程"));
    ui->radioButtonLocalNet->setText(tr("局域网"));
    ui->pushButtonRetrievePassword->setText(tr("找回密码"));
    ui->pushButtonRegister->setText(tr("用户注册"));
    ui->pushButtonLogin->setText(tr("登录"));
    ui->checkBoxRememberPassword->setText(tr("记住密码"));
    ui->checkBoxAutoLogin->setText(tr("自动登录"));
    ui->pushButtonHead->setText(QString());
    ui->pushButtonQrCode->setText(QString());
}

QString LoginDialog::passwordKey(const QString &userName)
{
    return userGroup(userName);
}

void LoginDialog::readForm()
{
    LoginInfo &info = d_func()->info;
    info.setUserName(ui->lineEditUserName->text());
    info.setPassWord(ui->lineEditPassword->text());
    info.setAutoLogin(ui->checkBoxAutoLogin->isChecked());
    info.setRememberPassword(ui->checkBoxRememberPassword->isChecked());
    info.setLoginType(ui->radioButtonRemote->isChecked() ? 0 : 1);
}

void LoginDialog::writeForm()
{
    const LoginInfo &info = d_func()->info;
    ui->lineEditUserName->setText(info.userName());
    ui->lineEditPassword->setText(info.passWord());
    ui->checkBoxRememberPassword->setChecked(info.isRememberPassword());
    ui->checkBoxAutoLogin->setChecked(info.isAutoLogin());
    // Set directly because toggled() stays silent when the check state does not change, and during
    // the constructor's first read it is not connected yet.
    ui->checkBoxAutoLogin->setEnabled(info.isRememberPassword());
    if (info.loginType() == 0)
        ui->radioButtonRemote->setChecked(true);
    else
        ui->radioButtonLocalNet->setChecked(true);
}

LoginInfo LoginDialog::loginInfo()
{
    readForm();
    return d_func()->info;
}

void LoginDialog::setLoginInfo(const LoginInfo &info)
{
    d_func()->info = info;
    writeForm();
}

bool LoginDialog::setLoginDelegation(LoginOperator *delegation)
{
    LoginDialogPrivate *d = d_func();
    // The same pointer must return before the delete, or the dialog would keep a dangling
    // delegate. Null is accepted: the three actions then log a warning and do nothing.
    if (d->delegation == delegation) {
        qWarning() << "LoginDialog::setLoginDelegation: the target delegation is same as original";
        return true;
    }
    delete d->delegation;
    d->delegation = delegation;
    return true;
}

LoginOperator *LoginDialog::loginDelegation() const
{
    return d_func()->delegation;
}

void LoginDialog::setAutoLoginEnabled(bool enabled)
{
    d_func()->autoLoginEnabled = enabled;
}

bool LoginDialog::isAutoLoginEnabled() const
{
    return d_func()->autoLoginEnabled;
}

QStringList LoginDialog::userList() const
{
    return d_func()->userList;
}

bool LoginDialog::show(bool deleteOnClose, bool restoreGeometry, Widget::ShowMode mode)
{
    const bool shown = Widget::show(deleteOnClose, restoreGeometry, mode);
    if (!shown)
        qWarning() << "LoginDialog::show: Failed to show login dialog";
    LoginDialogPrivate *d = d_func();
    // login() reads the form again, so the form must already match the record tested here;
    // readUserConfigure() and setLoginInfo() see to that by calling writeForm().
    if (d->autoLoginEnabled && d->info.isRememberPassword() && d->info.isAutoLogin())
        login();
    return shown;
}

// The bottom margin stands in for the progress bar while that is hidden, so the fields keep their
// place. With a spacing of 6 and a bar height of 4 it is 10 when idle and 0 when busy.
void LoginDialog::setBusy(bool busy)
{
    ui->widgetLoginInfo->setEnabled(!busy);
    ui->progressBar->setVisible(busy);
    QLayout *layout = ui->verticalLayoutInputFrame;
    const QMargins margins = layout->contentsMargins();
    const int barHeight = qMin(ui->progressBar->sizeHint().height(), ui->progressBar->maximumHeight());
    layout->setContentsMargins(margins.left(), margins.top(), margins.right(),
                               busy ? 0 : layout->spacing() + barHeight);
    ui->pushButtonLogin->setEnabled(!busy);
}

void LoginDialog::login()
{
    readForm();
    LoginOperator *delegation = d_func()->delegation;
    if (!delegation) {
        qWarning() << "LoginDialog::login: No delegation had been assigned to LoginDialog";
        return;
    }
    // The busy state is the delegate's business, and its result is not used here.
    delegation->login();
}

void LoginDialog::registerUser()
{
    readForm();
    LoginOperator *delegation = d_func()->delegation;
    if (!delegation) {
        qWarning() << "LoginDialog::registerUser: No delegation had been assigned to LoginDialog";
        return;
    }
    delegation->registerUser();
}

void LoginDialog::retrievePassword()
{
    readForm();
    LoginOperator *delegation = d_func()->delegation;
    if (!delegation) {
        qWarning() << "LoginDialog::retrievePassword: No delegation had been assigned to LoginDialog";
        return;
    }
    delegation->retrievePassword();
}

void LoginDialog::readConfigure()
{
    LoginDialogPrivate *d = d_func();
    const QStringList users = readKey(kGroup, QStringLiteral("userList")).toStringList();
    // An empty stored list leaves the present user list and completer as they are.
    if (!users.isEmpty()) {
        d->userList = users;
        if (QCompleter *old = ui->lineEditUserName->completer())
            old->deleteLater();
        auto *completer = new QCompleter(users, ui->lineEditUserName);
        ui->lineEditUserName->setCompleter(completer);
        // The completer's own filter is installed with its list; this one, later, sees a press first.
        new CompletionClickThrough(completer->popup(), this);
        // activated() also exists with a model index, hence the explicit overload. Choosing a name
        // loads that user's flags and password into the form.
        connect(completer, qOverload<const QString &>(&QCompleter::activated), this,
                &LoginDialog::readUserConfigure);
    }
    // Without a last user the name is empty, and readUserConfigure() turns it down unless the list
    // contains it.
    readUserConfigure(readKey(kGroup, QStringLiteral("userName")).toString());
}

// Turns the value from the settings into a password: empty gives none, a protected value is looked
// up in the keyring, and other text is decoded as the older form. A failed keyring read gives an
// empty password.
QString LoginDialog::readStoredPassword(const QString &user, const QString &stored)
{
    if (stored.isEmpty())
        return QString();
    DeferredDeleteGuard guard(this);
    QString password;
    if (PasswordStore::isProtectedValue(stored)) {
        if (!PasswordStore::read(passwordKey(user), &password))
            return QString();
        return password;
    }
    // The older Base64 form: used this once, then kept in the keyring or dropped.
    password = PasswordStore::decodeLegacy(stored);
    // Both branches overwrite the older text, so it does not stay in the settings whether or not
    // the keyring took the password.
    if (PasswordStore::write(passwordKey(user), password)) {
        writeKey(userGroup(user), QStringLiteral("passWord"), PasswordStore::marker());
    } else {
        qWarning() << "LoginDialog::readUserConfigure: No keyring for the remembered password, it is no longer kept";
        writeKey(userGroup(user), QStringLiteral("passWord"), QString());
    }
    return password;
}

void LoginDialog::readUserConfigure(const QString &user)
{
    LoginDialogPrivate *d = d_func();
    if (!d->userList.contains(user)) {
        qWarning() << "LoginDialog::readUserConfigure: The user is not in the user list";
        return;
    }
    const QString group = userGroup(user);
    LoginInfo info;
    info.setUserName(user);
    const QString stored = readKey(group, QStringLiteral("passWord")).toString();
    info.setRememberPassword(readKey(group, QStringLiteral("isRememberPassword"), false).toBool());
    info.setAutoLogin(readKey(group, QStringLiteral("isAutoLogin"), false).toBool());
    info.setLoginType(readKey(group, QStringLiteral("loginType"), 0).toInt());
    // Read last because it may wait in an event loop; record and form change together afterwards.
    // If the dialog's deletion was held back, it is only posted again, so the dialog is still
    // there for the lines below.
    info.setPassWord(readStoredPassword(user, stored));
    d->info = info;
    writeForm();
}

void LoginDialog::saveConfigure()
{
    readForm();
    // Works on a copy: if the keyring fails, the flags are cleared for the settings alone, while
    // the record and the form keep the user's choice.
    LoginInfo info = d_func()->info;
    const QString user = info.userName();
    const QString group = userGroup(user);

    QStringList users = readKey(kGroup, QStringLiteral("userList")).toStringList();
    if (!users.contains(user)) {
        users.append(user);
        writeKey(kGroup, QStringLiteral("userList"), users);
    }
    writeKey(kGroup, QStringLiteral("userName"), user);

    DeferredDeleteGuard guard(this);
    // Must be read before the entry is overwritten below, since it tells whether the keyring may
    // hold a password to remove.
    const bool hadProtected = PasswordStore::isProtectedValue(readKey(group, QStringLiteral("passWord")).toString());
    QString storedPassword;
    bool keyringFailed = false;
    // Remembering with a working keyring stores the marker. With a failing one, or with
    // remembering off, the stored text stays empty, so the password itself is not written to the
    // settings here.
    if (info.isRememberPassword()) {
        if (PasswordStore::write(passwordKey(user), info.passWord())) {
            storedPassword = PasswordStore::marker();
        } else {
            keyringFailed = true;
            info.setRememberPassword(false);
            info.setAutoLogin(false);
        }
    } else if (hadProtected) {
        PasswordStore::remove(passwordKey(user));
    }

    writeKey(group, QStringLiteral("passWord"), storedPassword);
    writeKey(group, QStringLiteral("isRememberPassword"), info.isRememberPassword());
    writeKey(group, QStringLiteral("isAutoLogin"), info.isAutoLogin());
    writeKey(group, QStringLiteral("loginType"), info.loginType());

    // Comes last, so the settings are complete by the time the message appears. The guard is still
    // alive and covers this call too.
    if (keyringFailed)
        MessageBox::warning(tr("系统密钥环不可用，密码不会被记住。"), nullptr, QString());
}

void LoginDialog::localNetSet(bool on)
{
    Q_UNUSED(on)
}
