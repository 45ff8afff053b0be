/*
 * Ties two icons to a button's checked state: the constructor prepares the button, and its
 * toggled() signal then drives updateButton(). The object has no parent and deletes itself after
 * its button, so it must be created with new.
 */
#include "widgets/kit/buttondecoration.h"

#include <QAbstractButton>

ButtonDecoration::ButtonDecoration(QAbstractButton *button, const QIcon &checkedIcon, const QIcon &uncheckedIcon,
                                   const QSize &size)
    : QObject(nullptr)
    , m_checkedIcon(checkedIcon)
    , m_uncheckedIcon(uncheckedIcon)
    , m_button(button)
{
    // Without a button no destroyed() signal would ever come, so the deletion is scheduled here.
    if (!button) {
        deleteLater();
        return;
    }
    button->setCheckable(true);
    // The default QSize() is invalid and leaves the button's size alone; the icon then takes the
    // size hint, read before updateButton() sets the icon.
    if (size.isValid()) {
        button->setFixedSize(size);
        button->setIconSize(size);
    } else {
        button->setIconSize(button->sizeHint());
    }
    updateButton();
    connect(button, &QObject::destroyed, this, &QObject::deleteLater);
    connect(button, &QAbstractButton::toggled, this, &ButtonDecoration::updateButton);
}

ButtonDecoration::ButtonDecoration(QAbstractButton *button, const QString &checkedIconFile,
                                   const QString &uncheckedIconFile, const QSize &size)
    : ButtonDecoration(button, QIcon(checkedIconFile), QIcon(uncheckedIconFile), size)
{
}

QIcon ButtonDecoration::checkedIcon() const
{
    return m_checkedIcon;
}

void ButtonDecoration::setCheckedIcon(const QIcon &icon)
{
    m_checkedIcon = icon;
    updateButton();
}

QIcon ButtonDecoration::uncheckedIcon() const
{
    return m_uncheckedIcon;
}

void ButtonDecoration::setUncheckedIcon(const QIcon &icon)
{
    m_uncheckedIcon = icon;
    updateButton();
}

void ButtonDecoration::updateButton()
{
    // The QPointer turns null once the button is gone, so the setters may still be called until
    // the deferred deletion.
    if (m_button)
        m_button->setIcon(m_button->isChecked() ? m_checkedIcon : m_uncheckedIcon);
}
