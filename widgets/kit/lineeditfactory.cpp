/*
 * Sets up a line edit from a kind word in two stages: old actions and the validator are cleared,
 * then the kind picks placeholder, icon, input method use and any extra restriction. The icon path
 * doubles as the sign that the kind was recognised. Creating a field is decorating a new one with
 * no texts given.
 */
#include "widgets/kit/lineeditfactory.h"

#include "widgets/kit/lineedit.h"

#include <QAction>
#include <QIcon>
#include <QRegExp>
#include <QRegExpValidator>

bool LineEditFactory::decorate(LineEdit *edit, const QString &kind, const QString &placeholder, const QString &text)
{
    if (!edit)
        return false;
    // Each removal shortens the list, so the first action is taken until none is left; a second
    // decoration would otherwise add its icon beside the old one.
    while (!edit->actions().isEmpty())
        edit->removeAction(edit->actions().first());
    edit->setValidator(nullptr);
    edit->setContextMenuPolicy(Qt::NoContextMenu);

    const QString k = kind.toLower();
    QString defaultPlaceholder;
    QString icon;
    bool inputMethod = false;
    if (k == QLatin1String("username")) {
        defaultPlaceholder = tr("请输入用户名");
        icon = QStringLiteral(":/loginDialog/user.png");
        inputMethod = true;
    } else if (k == QLatin1String("password")) {
        defaultPlaceholder = tr("请输入密码");
        icon = QStringLiteral(":/loginDialog/lock.png");
        edit->setEchoMode(QLineEdit::Password);
        edit->setPasteEnabled(false);
    } else if (k == QLatin1String("phonenumber")) {
        defaultPlaceholder = tr("请输入手机号");
        icon = QStringLiteral(":/registerDialog/phone.png");
        // Up to 11 digits, the empty text included; a letter or a twelfth digit cannot be typed.
        // The edit owns the validator.
        edit->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("(\\d){0,11}"), Qt::CaseSensitive), edit));
    } else if (k == QLatin1String("verification")) {
        defaultPlaceholder = tr("请输入验证码");
        icon = QStringLiteral(":/registerDialog/mobilePhone.png");
    } else if (k == QLatin1String("email")) {
        defaultPlaceholder = tr("请输入邮箱");
        icon = QStringLiteral(":/registerDialog/email.png");
    } else if (k == QLatin1String("find") || k == QLatin1String("search")) {
        defaultPlaceholder = tr("搜索");
        icon = QStringLiteral(":/image/1-1-shape-search2X.png");
        inputMethod = true;
    }

    // An unknown kind leaves the icon empty: placeholder and input method stay as they were, but
    // the text is still set and the result is true.
    if (!icon.isEmpty()) {
        edit->setPlaceholderText(placeholder.isEmpty() ? defaultPlaceholder : placeholder);
        auto *action = new QAction(QIcon(icon), QString(), edit);
        edit->addAction(action, QLineEdit::LeadingPosition);
        edit->setAttribute(Qt::WA_InputMethodEnabled, inputMethod);
    }
    edit->setText(text);
    return true;
}

LineEdit *LineEditFactory::create(const QString &kind)
{
    // Made without a parent, so the caller has to give it one or delete it.
    auto *edit = new LineEdit;
    decorate(edit, kind, QString(), QString());
    return edit;
}
