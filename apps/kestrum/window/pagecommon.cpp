/*
 * Helpers shared by the function pages: messages and questions, handing the link choice to a
 * transfer thread, stopping threads, and keeping value fields readable. They hold no state of
 * their own. The exception is fitWidth, which leaves a small event filter on the edit that lives
 * as long as the edit does.
 */
#include "pagecommon.h"

#include "kestrum.h"
#include "linkdlg.h"
#include "vlthread.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextEdit>

namespace {

// The width QLineEdit's own size hint gives for text instead of its 17 "x".
int widthFor(const QLineEdit *edit, const QString &text)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QMargins margins = edit->textMargins();
    const QMargins contents = edit->contentsMargins();
    // QLineEdit keeps 2 pixels on either side of its text.
    const int width = edit->fontMetrics().horizontalAdvance(text) + 2 * 2 + margins.left() + margins.right()
                      + contents.left() + contents.right();
    // The style adds its frame and padding to the contents. With a text 90 pixels wide and no
    // margins, the width passed in is 94.
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, edit->height()), edit).width();
}

class WidthFitter : public QObject
{
public:
    // The edit is the parent, so the filter is destroyed with it. m_least is taken before the
    // first fit(), because setFixedWidth overwrites the minimum width and the field could then
    // never become narrower again.
    WidthFitter(QLineEdit *edit, const QString &text)
        : QObject(edit), m_edit(edit), m_text(text), m_least(edit->minimumWidth())
    {
        edit->installEventFilter(this);
        fit();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_edit && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
            fit();
        // The event is just observed; the edit still handles it.
        return false;
    }

private:
    // With a least width of 120, a text needing 94 gives 120 and one needing 150 gives 150.
    void fit() { m_edit->setFixedWidth(qMax(m_least, widthFor(m_edit, m_text))); }

    QLineEdit *m_edit;
    QString m_text;
    int m_least;
};

} // namespace

namespace PageCommon {

void setInfo(QTextEdit *edit, const QString &text, bool ok)
{
    // Set before the text, since setPlainText inserts with the current character format.
    edit->setTextColor(ok ? Qt::black : Qt::red);
    // Plain, in the colour set: the text may quote the panel.
    edit->setPlainText(text);
}

void information(QWidget *parent, const QString &title, const QString &text, const QString &okText)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(okText);
    box.exec();
}

bool askYesNo(QWidget *parent, const QString &title, const QString &text, const QString &yes,
              const QString &no)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(yes);
    box.button(QMessageBox::No)->setText(no);
    // Closing the box or pressing Escape counts as No, so it returns false.
    return box.exec() == QMessageBox::Ok;
}

void applyLink(const LinkDlg *link, VLThread *thread)
{
    int type = 0;
    QString ip, port;
    // With neither choice ticked the thread keeps the link it has.
    if (!link->linkSettings(&type, &ip, &port))
        return;
    thread->m_linkType = type;
    thread->m_ip = ip;
    thread->m_port = port;
}

void leaveProgram(QDialog *page)
{
    page->reject();
    if (Kestrum *main = Kestrum::instance())
        main->reject();
    // Just tells the event loop to end; control still returns to the caller.
    QCoreApplication::exit(0);
}

// Returns at once without waiting, unlike finishThread.
void stopThread(VLThread *thread)
{
    if (thread->isRunning())
        thread->requestStop();
}

void finishThread(VLThread *thread)
{
    thread->requestStop();
    // Questions the thread may still be asking are answered by the stop flag.
    thread->wait(10000);
}

void keepTextReadable(QWidget *widget)
{
    QPalette palette = widget->palette();
    // Copies the active colour of each text role to its disabled state and leaves the background
    // roles alone.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    widget->setPalette(palette);
}

void fitWidth(QLineEdit *edit, const QString &text)
{
    new WidthFitter(edit, text);
}

} // namespace PageCommon
