#pragma once

#include "ostrel_widgets_export.h"

#include "widgets/kit/widget.h"

#include <QList>

class MessageListWidget;
class QKeyEvent;
class QListWidgetItem;
namespace Ui {
class DebugView;
}

// A window that shows the program's messages live, coloured by kind, with
// buttons that hide a kind, a search field and a button that empties the list.
// There is at most one. Making it installs its own Qt message handler in place
// of the log handler; deleting it installs Qt's default handler, so the log
// file gets no more lines in that run.
//
// Messages may come from any thread: those of other threads are handed to the
// GUI thread with a queued call (each thread's lines keep their order) and
// never make a window there.
class OSTREL_WIDGETS_EXPORT DebugView : public Widget
{
    Q_OBJECT
public:
    ~DebugView() override;

    // The live window, or a new one without parent (made, not shown). GUI
    // thread only.
    static DebugView *instance();
    // Shows the window, deleted when it is closed.
    static void showInstance();
    // For the main windows' key handlers: Ctrl+Alt+D (exactly those
    // modifiers) shows the window and accepts the key; returns whether it did.
    static bool handleShortcut(QKeyEvent *event);
    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    MessageListWidget *listWidget() const;

public slots:
    bool insertMessage(const QString &text);
    bool insertWarning(const QString &text);
    bool insertError(const QString &text);
    void clearAll();
    void showInfoItems(bool show);
    void showWarningItems(bool show);
    void showErrorItems(bool show);
    void filter(const QString &text);

private:
    explicit DebugView(QWidget *parent = nullptr);

    // Puts one formatted line into the window; GUI thread.
    static void deliver(QtMsgType type, const QString &line, bool makeWindow);

    Ui::DebugView *ui;
    QList<QListWidgetItem *> m_infoItems;
    QList<QListWidgetItem *> m_warningItems;
    QList<QListWidgetItem *> m_errorItems;
};
