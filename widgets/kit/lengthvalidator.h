#pragma once

#include "ostrel_widgets_export.h"

#include <QValidator>

// Text length range counted in bytes of GBK, the panels' 8-bit encoding
// (two for a Chinese character), whatever the locale encoding is.
class OSTREL_WIDGETS_EXPORT LengthValidator : public QValidator
{
    Q_OBJECT

public:
    LengthValidator(uint minimum, uint maximum, QObject *parent = nullptr);

    uint minimum() const { return m_minimum; }
    uint maximum() const { return m_maximum; }

    State validate(QString &input, int &pos) const override;

private:
    uint m_minimum;
    uint m_maximum;
};
