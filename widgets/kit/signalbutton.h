#pragma once

#include "ostrel_widgets_export.h"

#include <QToolButton>

// A tool button whose icon shows a panel's mobile signal strength in four
// levels; the tooltip gives the value (at most 100).
class OSTREL_WIDGETS_EXPORT SignalButton : public QToolButton
{
    Q_OBJECT
public:
    explicit SignalButton(QWidget *parent = nullptr);

    void setSignalStrength(int strength);
    int signalStrength() const { return m_strength; }

private:
    int m_strength = 0;
};
