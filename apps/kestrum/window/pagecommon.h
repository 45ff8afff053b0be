#pragma once

#include <QString>

class QDialog;
class QLineEdit;
class QTextEdit;
class QWidget;
class LinkDlg;
class VLThread;

namespace PageCommon {
// The message line: black when ok, red otherwise; the whole text replaced.
void setInfo(QTextEdit *edit, const QString &text, bool ok);
// An information box with one OK button labelled text.
void information(QWidget *parent, const QString &title, const QString &text, const QString &okText);
// "是"/"否" question; true for 是.
bool askYesNo(QWidget *parent, const QString &title, const QString &text, const QString &yes,
              const QString &no);
// Hands the link panel's choice to the thread.
void applyLink(const LinkDlg *link, VLThread *thread);
// The page and the main dialog are rejected and the event loop ends with 0.
void leaveProgram(QDialog *page);
// Ends a thread's transfer: nothing more is sent, its end steps still run.
void stopThread(VLThread *thread);
// The destructor's wait for a thread asked to stop.
void finishThread(VLThread *thread);
// A disabled widget that shows a value keeps the text colours of an enabled
// one: the value reads as text, not as a greyed-out control.
void keepTextReadable(QWidget *widget);
// A fixed width that shows text whole in the edit's font, at least the
// edit's width now; kept when the font changes (the style sheet sets it).
void fitWidth(QLineEdit *edit, const QString &text);
} // namespace PageCommon
