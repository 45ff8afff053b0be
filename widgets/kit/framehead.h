#pragma once

#include "ostrel_widgets_export.h"

#include <QWidget>

namespace Ui {
class FrameHead;
}

// Title strip of a frameless Widget: repeats the parent window's title.
class OSTREL_WIDGETS_EXPORT FrameHead : public QWidget
{
    Q_OBJECT

public:
    explicit FrameHead(QWidget *parent = nullptr);
    ~FrameHead() override;

    QString title() const;

private:
    Ui::FrameHead *ui;
};
