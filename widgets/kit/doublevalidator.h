#pragma once

#include "ostrel_widgets_export.h"

#include <QDoubleValidator>

// Number in a range with a number of decimals. Partial input that more typing
// can bring into the range is Intermediate; the dot is always the decimal
// separator.
class OSTREL_WIDGETS_EXPORT DoubleValidator : public QDoubleValidator
{
    Q_OBJECT

public:
    explicit DoubleValidator(QObject *parent = nullptr);
    DoubleValidator(double bottom, double top, int decimals, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
};
