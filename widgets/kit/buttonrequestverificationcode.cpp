/*
 * Runs a count-down on a push button: a click disables it and starts a one-second timer, whose
 * ticks lower the seconds left, redraw the text and finally enable the button again. The plain
 * text is stored apart from the shown one, so the seconds never pile up in it.
 */
#include "widgets/kit/buttonrequestverificationcode.h"

#include <QTimer>

class ButtonRequestVerificationCodePrivate
{
public:
    explicit ButtonRequestVerificationCodePrivate(ButtonRequestVerificationCode *q) : q_ptr(q) {}

    ButtonRequestVerificationCode *q_ptr;
    QTimer *timer = nullptr;
    int secondsLeft = 0;
    int countDownLength = 30;
    QString text;
};

ButtonRequestVerificationCode::ButtonRequestVerificationCode(QWidget *parent)
    : QPushButton(parent)
    , d(std::make_unique<ButtonRequestVerificationCodePrivate>(this))
{
    init();
}

ButtonRequestVerificationCode::~ButtonRequestVerificationCode() = default;

void ButtonRequestVerificationCode::init()
{
    d->timer = new QTimer(this);
    d->timer->setInterval(1000);
    // The lambda drops the checked flag of clicked(); passed on as `disable`, its false would end
    // the count-down instead of starting it.
    connect(this, &QPushButton::clicked, this, [this] { disableSendVerification(); });
    connect(d->timer, &QTimer::timeout, this, &ButtonRequestVerificationCode::updateVerificationState);
}

void ButtonRequestVerificationCode::setText(const QString &text)
{
    if (text == d->text)
        return;
    d->text = text;
    refreshText();
}

QString ButtonRequestVerificationCode::storedText() const
{
    return d->text;
}

int ButtonRequestVerificationCode::countDownLength() const
{
    return d->countDownLength;
}

// Read only when a count-down starts, so one already running keeps its length.
void ButtonRequestVerificationCode::setCountDownLength(int seconds)
{
    d->countDownLength = seconds;
}

void ButtonRequestVerificationCode::disableSendVerification(bool disable)
{
    if (disable) {
        if (!d->timer->isActive()) {
            d->secondsLeft = d->countDownLength;
            d->timer->start();
        }
        setEnabled(false);
    } else {
        d->secondsLeft = 0;
        d->timer->stop();
        setEnabled(true);
    }
    refreshText();
}

void ButtonRequestVerificationCode::disableSendVerification()
{
    disableSendVerification(true);
}

// With a length of 30 the click shows 30, the first tick 29, and the 30th tick reaches 0, which
// restores the plain text and the button.
void ButtonRequestVerificationCode::updateVerificationState()
{
    --d->secondsLeft;
    refreshText();
    if (d->secondsLeft < 1) {
        setEnabled(true);
        d->timer->stop();
    }
}

void ButtonRequestVerificationCode::refreshText()
{
    if (d->secondsLeft < 1)
        QPushButton::setText(d->text);
    else
        QPushButton::setText(d->text + QStringLiteral("(%1s)").arg(d->secondsLeft));
}
