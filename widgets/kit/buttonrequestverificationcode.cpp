#include "widgets/kit/buttonrequestverificationcode.h"

#include <QTimer>

class ButtonRequestVerificationCodePrivate
{
public:
    explicit ButtonRequestVerificationCodePrivate(ButtonRequestVerificationCode *q) : q_ptr(q) {}
    virtual ~ButtonRequestVerificationCodePrivate() = default;

    ButtonRequestVerificationCode *q_ptr;
    QTimer *timer = nullptr;
    int secondsLeft = 0;
    int countDownLength = 30;
    QString text;
};

ButtonRequestVerificationCode::ButtonRequestVerificationCode(QWidget *parent)
    : QPushButton(parent)
    , m_d(new ButtonRequestVerificationCodePrivate(this))
{
    init();
}

ButtonRequestVerificationCode::ButtonRequestVerificationCode(ButtonRequestVerificationCodePrivate &d, QWidget *parent)
    : QPushButton(parent)
    , m_d(&d)
{
    init();
}

ButtonRequestVerificationCode::~ButtonRequestVerificationCode()
{
    delete m_d;
}

void ButtonRequestVerificationCode::init()
{
    Q_D(ButtonRequestVerificationCode);
    d->timer = new QTimer(this);
    d->timer->setInterval(1000);
    connect(this, &QPushButton::clicked, this, [this] { disableSendVerification(); });
    connect(d->timer, &QTimer::timeout, this, &ButtonRequestVerificationCode::updateVerificationState);
}

void ButtonRequestVerificationCode::setText(const QString &text)
{
    Q_D(ButtonRequestVerificationCode);
    if (text == d->text)
        return;
    d->text = text;
    refreshText();
}

QString ButtonRequestVerificationCode::storedText() const
{
    Q_D(const ButtonRequestVerificationCode);
    return d->text;
}

int ButtonRequestVerificationCode::countDownLength() const
{
    Q_D(const ButtonRequestVerificationCode);
    return d->countDownLength;
}

void ButtonRequestVerificationCode::setCountDownLength(int seconds)
{
    Q_D(ButtonRequestVerificationCode);
    d->countDownLength = seconds;
}

void ButtonRequestVerificationCode::disableSendVerification(bool disable)
{
    Q_D(ButtonRequestVerificationCode);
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

void ButtonRequestVerificationCode::updateVerificationState()
{
    Q_D(ButtonRequestVerificationCode);
    --d->secondsLeft;
    refreshText();
    if (d->secondsLeft < 1) {
        setEnabled(true);
        d->timer->stop();
    }
}

void ButtonRequestVerificationCode::refreshText()
{
    Q_D(ButtonRequestVerificationCode);
    if (d->secondsLeft < 1)
        QPushButton::setText(d->text);
    else
        QPushButton::setText(d->text + QStringLiteral("(%1s)").arg(d->secondsLeft));
}
