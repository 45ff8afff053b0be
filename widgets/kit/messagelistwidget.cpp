/*
 * Adds coloured rows to a list and opens the path found in a row that is double-clicked. The named
 * insert functions differ only in the kind they pass to the one that does the work. That one also
 * schedules the scrolling, with a flag shared by calls made before the event loop runs again.
 */
#include "widgets/kit/messagelistwidget.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

MessageListWidget::MessageListWidget(QWidget *parent)
    : QListWidget(parent)
{
    connect(this, &QListWidget::itemDoubleClicked, this, &MessageListWidget::openExplorer);
}

QListWidgetItem *MessageListWidget::insertMessage(const QString &text, int kind)
{
    // Giving the list as parent appends the row and makes the list its owner.
    auto *item = new QListWidgetItem(text, this);
    switch (kind) {
    case Success: item->setData(Qt::BackgroundRole, QColor(0, 255, 0)); break;
    case Failed:
    case Error: item->setData(Qt::BackgroundRole, QColor(255, 0, 0)); break;
    case Warning: item->setData(Qt::BackgroundRole, QColor(255, 255, 0)); break;
    case Summary: item->setData(Qt::BackgroundRole, QColor(25, 179, 255)); break;
    default: break;
    }
    // Scrolling lays out every row; one scroll per turn of the event loop
    // keeps a long list (the debug window's) from slowing down with each row.
    if (!m_scrollPending) {
        m_scrollPending = true;
        // The list is the context object, so the call is dropped if the list is destroyed first.
        // The flag is cleared before scrolling, so a row added later asks for a new scroll.
        QMetaObject::invokeMethod(this, [this] {
            m_scrollPending = false;
            scrollToBottom();
        }, Qt::QueuedConnection);
    }
    return item;
}

QListWidgetItem *MessageListWidget::insertMessage(const QString &text)
{
    return insertMessage(text, Plain);
}

QListWidgetItem *MessageListWidget::insertError(const QString &text)
{
    return insertMessage(text, Error);
}

QListWidgetItem *MessageListWidget::insertFailed(const QString &text)
{
    return insertMessage(text, Failed);
}

QListWidgetItem *MessageListWidget::insertWarning(const QString &text)
{
    return insertMessage(text, Warning);
}

QListWidgetItem *MessageListWidget::insertSummary(const QString &text)
{
    return insertMessage(text, Summary);
}

QListWidgetItem *MessageListWidget::insertSuccess(const QString &text)
{
    return insertMessage(text, Success);
}

void MessageListWidget::openExplorer(QListWidgetItem *item)
{
    if (!item)
        return;
    QString path = item->text();
    // Straight and curly quotation marks around a path would make the existence test fail.
    path.remove(QLatin1Char('"'));
    path.remove(QChar(0x201C));
    path.remove(QChar(0x201D));
    while (path.isEmpty() || !QFileInfo::exists(path)) {
        const int colon = path.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return;
        path = path.mid(colon + 1).trimmed();
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
