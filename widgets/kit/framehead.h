#pragma once

#include <QWidget>

namespace Ui {
class FrameHead;
}

// Title strip of a frameless Widget: repeats the parent window's title.
class FrameHead : public QWidget
{
    Q_OBJECT

public:
    explicit FrameHead(QWidget *parent = nullptr);
    ~FrameHead() override;

    QString title() const;

private:
    Ui::FrameHead *ui;
};
