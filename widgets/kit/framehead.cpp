#include "widgets/kit/framehead.h"

#include "widgets/kit/plaintext.h"

#include "ui_framehead.h"

#include <QFontMetricsF>
#include <QtMath>

FrameHead::FrameHead(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::FrameHead)
{
    ui->setupUi(this);
    // Styled sub-widgets need a painted background of their own; the strip
    // too, whose sides (kept clear of the title) hold the frame buttons.
    setAttribute(Qt::WA_StyledBackground, true);
    ui->widgetFrame->setAttribute(Qt::WA_StyledBackground, true);
    // A title may name a device or a panel: never read as markup.
    ui->labelTitle->setTextFormat(Qt::PlainText);
    // The title takes the room the strip has, not the room its text asks for.
    ui->labelTitle->setSizePolicy(QSizePolicy::Ignored, ui->labelTitle->sizePolicy().verticalPolicy());
    // Its font comes with the window's style sheet, when it is polished.
    ui->labelTitle->installEventFilter(this);
    if (parent) {
        setTitle(parent->windowTitle());
        connect(parent, &QWidget::windowTitleChanged, this, &FrameHead::setTitle);
    }
}

FrameHead::~FrameHead()
{
    delete ui;
}

QString FrameHead::title() const
{
    return m_title;
}

void FrameHead::setTitle(const QString &title)
{
    m_title = title;
    showTitle();
}

void FrameHead::showTitle()
{
    QLabel *label = ui->labelTitle;
    if (!label)
        return;
    // The strip's own contents: the label fills them once laid out. Measured
    // unrounded, as the text is laid out, so a title given its advance fits.
    const QString shown = QFontMetricsF(label->font(), label)
                              .elidedText(m_title, Qt::ElideRight, qMax(0, contentsRect().width() - 2));
    label->setText(shown);
    label->setToolTip(shown == m_title ? QString() : PlainText::toolTip(m_title));
}

int FrameHead::titleAdvance() const
{
    ui->labelTitle->ensurePolished();
    return qCeil(QFontMetricsF(ui->labelTitle->font(), ui->labelTitle).horizontalAdvance(m_title));
}

bool FrameHead::event(QEvent *event)
{
    const bool done = QWidget::event(event);
    if (event->type() == QEvent::ContentsRectChange || event->type() == QEvent::FontChange)
        showTitle();
    return done;
}

bool FrameHead::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->labelTitle && (event->type() == QEvent::FontChange || event->type() == QEvent::Polish))
        showTitle();
    return QWidget::eventFilter(watched, event);
}

void FrameHead::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showTitle();
}
