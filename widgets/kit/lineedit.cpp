#include "widgets/kit/lineedit.h"

#include <QAction>
#include <QKeyEvent>

QAction *LineEditPrivate::clearAction() const
{
    return q_ptr->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
}

void LineEditPrivate::setClearActionVisible(bool visible) const
{
    if (QAction *action = clearAction())
        action->setVisible(visible);
}

LineEdit::LineEdit(QWidget *parent)
    : LineEdit(QString(), parent)
{
}

LineEdit::LineEdit(const QString &contents, QWidget *parent)
    : LineEdit(*new LineEditPrivate(this), contents, parent)
{
}

LineEdit::LineEdit(LineEditPrivate &d, const QString &contents, QWidget *parent)
    : QLineEdit(contents, parent)
    , d_ptr(&d)
{
    d_ptr->q_ptr = this;
}

LineEdit::~LineEdit()
{
    delete d_ptr;
}

void LineEdit::setClearButtonEnabled(bool enable)
{
    QLineEdit::setClearButtonEnabled(enable);
    d_ptr->clearButtonEnabled = enable;
    if (enable)
        d_ptr->setClearActionVisible(hasFocus());
}

bool LineEdit::isClearButtonEnabled() const
{
    return d_ptr->clearButtonEnabled;
}

void LineEdit::setPasteEnabled(bool enabled)
{
    d_ptr->pasteAllowed = enabled;
}

bool LineEdit::isPasteEnabled() const
{
    return d_ptr->pasteAllowed;
}

void LineEdit::setPasswordVisible(bool visible)
{
    setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
}

bool LineEdit::event(QEvent *event)
{
    if (!d_ptr->pasteAllowed && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Paste)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void LineEdit::enterEvent(QEvent *event)
{
    QLineEdit::enterEvent(event);
    if (d_ptr->clearButtonEnabled)
        d_ptr->setClearActionVisible(true);
}

void LineEdit::leaveEvent(QEvent *event)
{
    QLineEdit::leaveEvent(event);
    if (d_ptr->clearButtonEnabled)
        d_ptr->setClearActionVisible(false);
}
