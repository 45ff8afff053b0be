#pragma once

#include "ostrel_widgets_export.h"

#include <QToolButton>

// A tool button that paints a red badge with a panel's alarm count over its
// top-right corner ("99+" from 100 on, nothing at 0).
class OSTREL_WIDGETS_EXPORT WarningMessageButton : public QToolButton
{
    Q_OBJECT
public:
    explicit WarningMessageButton(QWidget *parent = nullptr);

    void setWarningNumber(int count);
    int warningNumber() const { return m_count; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count = 0;
};
