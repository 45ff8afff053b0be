/*
 * Provides window buttons that work on whatever widget stands at the top of their parent chain.
 * The chain is climbed at the moment of the click, so the buttons may be built before their parent
 * is placed in a window.
 */
#include "widgets/kit/logowidget.h"

#include <QHBoxLayout>
#include <QSpacerItem>

namespace {

// The last widget up the parent chain (the widget itself without parent).
QWidget *topmostAncestor(QWidget *w)
{
    // The climb does not stop at a window: from a dialog with a parent it goes on to that parent.
    while (w->parentWidget())
        w = w->parentWidget();
    return w;
}

} // namespace

LogoWidget::LogoWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LogoWidget"));
    resize(431, 128);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (const char *name : {"pushButtonMinimized", "pushButtonMaximized", "pushButtonClose"}) {
        auto *button = new QPushButton(this);
        // The name ties the button to its on_..._clicked slot through connectSlotsByName below, so
        // names and slots must be renamed together, and the names set before that call.
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(24, 24);
        layout->addWidget(button, 0, Qt::AlignRight | Qt::AlignTop);
    }
    QMetaObject::connectSlotsByName(this);
}

LogoWidget::~LogoWidget() = default;

void LogoWidget::on_pushButtonMinimized_clicked()
{
    topmostAncestor(this)->showMinimized();
}

void LogoWidget::on_pushButtonMaximized_clicked()
{
    topmostAncestor(this)->showMaximized();
}

void LogoWidget::on_pushButtonClose_clicked()
{
    topmostAncestor(this)->close();
}

CloseButton::CloseButton(QWidget *parent)
    : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &CloseButton::closeAncestor);
}

CloseButton::~CloseButton() = default;

void CloseButton::closeAncestor()
{
    topmostAncestor(this)->close();
}
