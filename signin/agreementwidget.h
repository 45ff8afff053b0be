#pragma once

#include "ostrel_signin_export.h"

#include "widgets/kit/widget.h"

namespace Ui {
class AgreementWidget;
}

// The registration terms window. It shows "agreement/agreement.txt" (GB2312,
// relative to the working folder) when that file can be read, otherwise the
// built-in terms.
class OSTREL_SIGNIN_EXPORT AgreementWidget : public Widget
{
    Q_OBJECT

public:
    explicit AgreementWidget(QWidget *parent = nullptr);
    ~AgreementWidget() override;

    void setText(const QString &text);

private:
    void loadAgreementFile();

    Ui::AgreementWidget *ui;
};
