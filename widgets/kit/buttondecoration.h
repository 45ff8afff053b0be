#pragma once

#include "ostrel_widgets_export.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSize>

class QAbstractButton;

// Makes a button checkable and swaps its icon by its checked state. Lives as
// long as its button.
class OSTREL_WIDGETS_EXPORT ButtonDecoration : public QObject
{
    Q_OBJECT

public:
    ButtonDecoration(QAbstractButton *button, const QIcon &checkedIcon, const QIcon &uncheckedIcon,
                     const QSize &size = QSize());
    ButtonDecoration(QAbstractButton *button, const QString &checkedIconFile, const QString &uncheckedIconFile,
                     const QSize &size = QSize());

    QIcon checkedIcon() const;
    void setCheckedIcon(const QIcon &icon);
    QIcon uncheckedIcon() const;
    void setUncheckedIcon(const QIcon &icon);

public slots:
    void updateButton();

private:
    QIcon m_checkedIcon;
    QIcon m_uncheckedIcon;
    QPointer<QAbstractButton> m_button;
};
