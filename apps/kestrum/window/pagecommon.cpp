#include "pagecommon.h"

#include "kestrum.h"
#include "linkdlg.h"
#include "vlthread.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>

namespace PageCommon {

void setInfo(QTextEdit *edit, const QString &text, bool ok)
{
    edit->setTextColor(ok ? Qt::black : Qt::red);
    edit->setText(text);
}

void information(QWidget *parent, const QString &title, const QString &text, const QString &okText)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(okText);
    box.exec();
}

bool askYesNo(QWidget *parent, const QString &title, const QString &text, const QString &yes,
              const QString &no)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok | QMessageBox::No, parent);
    box.button(QMessageBox::Ok)->setText(yes);
    box.button(QMessageBox::No)->setText(no);
    return box.exec() == QMessageBox::Ok;
}

void applyLink(const LinkDlg *link, VLThread *thread)
{
    int type = 0;
    QString ip, port;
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
    QCoreApplication::exit(0);
}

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

} // namespace PageCommon
