#pragma once

#include "ostrel_widgets_export.h"

#include <QPushButton>

#include <memory>

class ButtonRequestVerificationCodePrivate;

// The button that asks for a verification code: once clicked it stays
// disabled for the count-down (30 s) and shows the seconds left behind its
// text, e.g. "获取验证码(30s)".
class OSTREL_WIDGETS_EXPORT ButtonRequestVerificationCode : public QPushButton
{
    Q_OBJECT
public:
    explicit ButtonRequestVerificationCode(QWidget *parent = nullptr);
    ~ButtonRequestVerificationCode() override;

    // Stores the button's own text (shown without the seconds when idle).
    void setText(const QString &text);
    QString storedText() const;

    int countDownLength() const;
    void setCountDownLength(int seconds);

public slots:
    // true: starts the count-down (or, while it runs, only disables the button
    // again); false: ends it and gives the button back.
    void disableSendVerification(bool disable);
    void disableSendVerification();
    // One tick of the count-down.
    void updateVerificationState();

private:
    void init();
    void refreshText();

    std::unique_ptr<ButtonRequestVerificationCodePrivate> d;
};
