#pragma once

#include "ostrel_widgets_export.h"

#include "widgets/kit/widget.h"

namespace Ui {
class ProgressDialog;
}

// Progress window: a status line (plain text, wrapped into the window's width,
// PlainText::setText), a progress bar and a cancel button; a
// confirm button ("确认", emits confirmed()) is there only when asked for. The
// bar shows either a fraction of the range given at construction (percent
// text) or two byte counts (value and total with units).
class OSTREL_WIDGETS_EXPORT ProgressDialog : public Widget
{
    Q_OBJECT

public:
    ProgressDialog(const QString &title, int minimum, int maximum, QWidget *parent = nullptr);
    ~ProgressDialog() override;

    void setRange(int minimum, int maximum);
    void setCancelButtonVisible(bool visible);
    void setCancelButtonDisabled(bool disabled);
    void setConfirmButtonVisible(bool visible);
    void setConfirmButtonDisabled(bool disabled);

    // Byte-count text with a unit, steps of 1000 ("1.5MB").
    static QString byteCountText(qulonglong count);

signals:
    void canceled();

public slots:
    void setValue(double ratio);
    void setValue(qulonglong value, qulonglong total);
    void setText(const QString &text);
    void enableConfirmButton();

private:
    Ui::ProgressDialog *ui;
    QPushButton *m_confirmButton;
    int m_minimum;
    int m_maximum;
};
