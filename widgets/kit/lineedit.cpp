/*
 * Shows and hides QLineEdit's own clear button as the mouse enters and leaves, and stops the paste
 * shortcut before the base class sees it. The private object holds both switches, and the event
 * handlers read them at each event. The clear action is looked up anew each time instead of being
 * kept, since the base class makes and removes it.
 */
#include "widgets/kit/lineedit.h"

#include <QAction>
#include <QKeyEvent>

class LineEditPrivate
{
public:
    explicit LineEditPrivate(LineEdit *q)
        : q_ptr(q)
    {
    }

    QAction *clearAction() const;
    void setClearActionVisible(bool visible) const;

    LineEdit *q_ptr;
    bool pasteAllowed = true;
    bool clearButtonEnabled = false;
};

QAction *LineEditPrivate::clearAction() const
{
    // Qt gives the action this object name; the result is null while the button is switched off.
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
    : QLineEdit(contents, parent)
    , d(std::make_unique<LineEditPrivate>(this))
{
}

LineEdit::~LineEdit() = default;

void LineEdit::setClearButtonEnabled(bool enable)
{
    // The base call comes first because it creates the action whose visibility is set below.
    QLineEdit::setClearButtonEnabled(enable);
    d->clearButtonEnabled = enable;
    if (enable)
        d->setClearActionVisible(hasFocus());
}

bool LineEdit::isClearButtonEnabled() const
{
    return d->clearButtonEnabled;
}

void LineEdit::setPasteEnabled(bool enabled)
{
    d->pasteAllowed = enabled;
}

bool LineEdit::isPasteEnabled() const
{
    return d->pasteAllowed;
}

void LineEdit::setPasswordVisible(bool visible)
{
    setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
}

bool LineEdit::event(QEvent *event)
{
    if (!d->pasteAllowed && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Paste)) {
            // Accepted and reported as handled, so the key reaches neither the base class nor the
            // parent widget.
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void LineEdit::enterEvent(QEvent *event)
{
    QLineEdit::enterEvent(event);
    if (d->clearButtonEnabled)
        d->setClearActionVisible(true);
}

void LineEdit::leaveEvent(QEvent *event)
{
    QLineEdit::leaveEvent(event);
    if (d->clearButtonEnabled)
        d->setClearActionVisible(false);
}
