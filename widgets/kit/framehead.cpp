#include "widgets/kit/framehead.h"

#include "ui_framehead.h"

FrameHead::FrameHead(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::FrameHead)
{
    ui->setupUi(this);
    // Styled sub-widgets need a painted background of their own.
    ui->widgetFrame->setAttribute(Qt::WA_StyledBackground, true);
    if (parent) {
        ui->labelTitle->setText(parent->windowTitle());
        connect(parent, &QWidget::windowTitleChanged, ui->labelTitle, &QLabel::setText);
    }
}

FrameHead::~FrameHead()
{
    delete ui;
}

QString FrameHead::title() const
{
    return ui->labelTitle->text();
}
