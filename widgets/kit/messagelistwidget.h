#pragma once

#include "ostrel_widgets_export.h"

#include <QListWidget>

// A list of message rows coloured by kind. A double-click on a row opens the
// file or folder its text names (after a label and a colon, for example).
class OSTREL_WIDGETS_EXPORT MessageListWidget : public QListWidget
{
    Q_OBJECT
public:
    enum MessageKind {
        Plain = 0,
        Success = 1,
        Failed = 2,
        Warning = 3,
        Error = 4,
        Summary = 5
    };

    explicit MessageListWidget(QWidget *parent = nullptr);

public slots:
    // Appends a row with the text (coloured by kind; an unknown kind stays
    // plain) and returns it; the list scrolls to the bottom when control
    // returns to the event loop (once for rows added together).
    QListWidgetItem *insertMessage(const QString &text, int kind);
    QListWidgetItem *insertMessage(const QString &text);
    QListWidgetItem *insertError(const QString &text);
    QListWidgetItem *insertFailed(const QString &text);
    QListWidgetItem *insertWarning(const QString &text);
    QListWidgetItem *insertSummary(const QString &text);
    QListWidgetItem *insertSuccess(const QString &text);

    // Opens the existing file or folder named by the row's text with the
    // desktop's default handler; does nothing when it names none.
    void openExplorer(QListWidgetItem *item);

private:
    bool m_scrollPending = false;
};
