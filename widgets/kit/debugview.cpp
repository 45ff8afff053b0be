/*
 * Turns Qt's log messages into rows of one list window. A message enters through messageHandler,
 * gets its time stamp under a lock and goes to deliver, which picks the insert method for its
 * type. That method adds the row and keeps its item in the list for its kind, which the filter
 * buttons walk later. The buttons and the search field set the same hidden flag of a row, so
 * whichever ran last decides what is seen.
 */
#include "widgets/kit/debugview.h"

#include "ui_debugview.h"
#include "widgets/kit/lineedit.h"
#include "widgets/kit/lineeditfactory.h"
#include "widgets/kit/messagelistwidget.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTime>

#include <cstdio>

namespace {

// The one window; read and written on the GUI thread only.
QPointer<DebugView> theView;
// Lets one message at a time through the handler (not recursive).
QBasicMutex handlerMutex;

// False as well while there is no application object, so a message that early or late takes the
// path to standard error.
bool onGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void toStandardError(const QString &line)
{
    // The temporary byte array lives until the call ends, so its pointer stays valid for fprintf.
    fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

void setItemsHidden(const QList<QListWidgetItem *> &items, bool hidden)
{
    for (QListWidgetItem *item : items)
        item->setHidden(hidden);
}

} // namespace

DebugView::DebugView(QWidget *parent)
    : Widget(parent)
    , ui(new Ui::DebugView)
{
    ui->setupUi(this);
    setupFrame(35, true, true, true, false);
    setShadowStyle(6, 1, Qt::white, QColor());

    connect(ui->pushButtonInfoFilter, &QPushButton::toggled, this, &DebugView::showInfoItems);
    connect(ui->pushButtonWarningFilter, &QPushButton::toggled, this, &DebugView::showWarningItems);
    connect(ui->pushButtonErrorFilter, &QPushButton::toggled, this, &DebugView::showErrorItems);
    connect(ui->pushButtonClear, &QPushButton::pressed, this, &DebugView::clearAll);
    connect(ui->lineEditSearch, &QLineEdit::textChanged, this, &DebugView::filter);
    LineEditFactory::decorate(ui->lineEditSearch, QStringLiteral("search"), QString(), QString());

    // Recorded before the handler goes in, so that a message cannot make a
    // second window; installed last, once the form is complete.
    theView = this;
    qInstallMessageHandler(&DebugView::messageHandler);
}

DebugView::~DebugView()
{
    // Taken out before the form is deleted, so that a message raised during the teardown is not
    // inserted into a list widget that is gone.
    qInstallMessageHandler(nullptr);
    delete ui;
}

DebugView *DebugView::instance()
{
    // The constructor stores the new window in theView itself. The guarded pointer turns null when
    // the window is deleted, so the next call makes a fresh one.
    if (!theView)
        new DebugView;
    return theView;
}

void DebugView::showInstance()
{
    instance()->show(true, false, Widget::Plain);
}

bool DebugView::handleShortcut(QKeyEvent *event)
{
    // The modifiers are compared as a whole, so Ctrl+Alt+Shift+D does not match and is left to the
    // caller.
    if (!event || event->key() != Qt::Key_D || event->modifiers() != (Qt::ControlModifier | Qt::AltModifier))
        return false;
    showInstance();
    event->accept();
    return true;
}

MessageListWidget *DebugView::listWidget() const
{
    return ui->listWidget;
}

void DebugView::messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(context);
    // The window knows three kinds; info and fatal messages end here.
    if (type != QtDebugMsg && type != QtWarningMsg && type != QtCriticalMsg)
        return;
    // Held until return, so a line from another thread is stamped and posted before the next line
    // gets its stamp.
    QMutexLocker locker(&handlerMutex);
    const QString stamp = QStringLiteral("<%1>").arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    // Both places are filled in one pass, so a "%1" inside the message stays as it is.
    const QString line = QStringLiteral("%1 %2").arg(stamp, message);
    if (onGuiThread()) {
        deliver(type, line, true);
        return;
    }
    // Without an application there is no receiver to post to.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        toStandardError(line);
        return;
    }
    // Posted events to one receiver run in the order they were posted.
    QMetaObject::invokeMethod(app, [type, line] { deliver(type, line, false); }, Qt::QueuedConnection);
}

void DebugView::deliver(QtMsgType type, const QString &line, bool makeWindow)
{
    DebugView *view = makeWindow ? instance() : theView.data();
    if (!view) {
        // The window was closed before a queued line arrived.
        toStandardError(line);
        return;
    }
    switch (type) {
    case QtDebugMsg: view->insertMessage(line); break;
    case QtWarningMsg: view->insertWarning(line); break;
    case QtCriticalMsg: view->insertError(line); break;
    default: break;
    }
}

bool DebugView::insertMessage(const QString &text)
{
    QListWidgetItem *item = ui->listWidget->insertMessage(text);
    if (!item)
        return false;
    // A checked button means its kind is shown. Rows that arrive while it is off start hidden and
    // appear once it is switched on.
    item->setHidden(!ui->pushButtonInfoFilter->isChecked());
    m_infoItems.append(item);
    return true;
}

bool DebugView::insertWarning(const QString &text)
{
    QListWidgetItem *item = ui->listWidget->insertWarning(text);
    if (!item)
        return false;
    item->setHidden(!ui->pushButtonWarningFilter->isChecked());
    m_warningItems.append(item);
    return true;
}

bool DebugView::insertError(const QString &text)
{
    QListWidgetItem *item = ui->listWidget->insertError(text);
    if (!item)
        return false;
    item->setHidden(!ui->pushButtonErrorFilter->isChecked());
    m_errorItems.append(item);
    return true;
}

void DebugView::clearAll()
{
    // Clearing deletes the row items, so the three lists of pointers must be emptied in the same
    // step; a filter button would otherwise touch deleted items.
    ui->listWidget->clear();
    m_infoItems.clear();
    m_warningItems.clear();
    m_errorItems.clear();
}

void DebugView::showInfoItems(bool show)
{
    setItemsHidden(m_infoItems, !show);
}

void DebugView::showWarningItems(bool show)
{
    setItemsHidden(m_warningItems, !show);
}

void DebugView::showErrorItems(bool show)
{
    setItemsHidden(m_errorItems, !show);
}

void DebugView::filter(const QString &text)
{
    // Goes over the rows of all kinds. An empty text is contained in every string, so emptying the
    // search field shows all rows.
    for (int i = 0; i < ui->listWidget->count(); ++i) {
        QListWidgetItem *item = ui->listWidget->item(i);
        item->setHidden(!item->text().contains(text, Qt::CaseInsensitive));
    }
}
