/*
 * Lets a test deal with modal windows while its own code is blocked inside them: timers keep
 * firing in the window's event loop and act on the active modal widget. ModalAnswerer works
 * through a queue of expectations, where poll() answers for the head and drops it only once the
 * answered window is no longer the active one. BoxCollector confirms message boxes without any
 * queue. The other helpers drive file dialogs, read Qt's own texts and screen pixels, and put the
 * program's style and translation in place for a while.
 */
#include "tests/support/guitest.h"

#include "widgets/kit/messagebox.h"
#include "widgets/kit/stylesheet.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QTranslator>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace TestSupport {

ModalAnswerer::ModalAnswerer(int timeoutMs)
    : m_timeoutMs(timeoutMs)
{
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
}

ModalAnswerer::~ModalAnswerer()
{
    m_timer.stop();
    // The last window answered may have closed since the last look.
    if (m_answered && !m_acts.empty() && (!m_current || m_current != QApplication::activeModalWidget()))
        m_acts.pop_front();
    // Reports a leftover expectation only if nothing has failed yet, so the first cause stays the
    // one shown.
    if (!m_acts.empty() && !m_timedOut && !QTest::currentTestFailed())
        QTest::qFail("A modal window the test expected never came", __FILE__, __LINE__);
}

void ModalAnswerer::expect(Act act, std::function<bool(QWidget *)> which)
{
    // The clock starts with the first expectation of an empty queue; a later one gets its full
    // time in poll(), when the one before it is done.
    if (m_acts.empty())
        m_deadline = QDateTime::currentMSecsSinceEpoch() + m_timeoutMs;
    m_acts.push_back({std::move(act), std::move(which)});
    m_timer.start();
}

namespace {

// The box is shared between the test and the queued answer, so either may outlive the other. It
// stays unseen until the answer runs. The cast relies on the match function below, which lets only
// a MessageBox through.
BoxPtr answerBox(ModalAnswerer *answerer, bool accept)
{
    BoxPtr box(new Box);
    answerer->expect(
        [box, accept](QWidget *w) {
            auto *message = static_cast<MessageBox *>(w);
            box->seen = true;
            box->text = message->text();
            box->title = message->windowTitle();
            if (accept)
                message->accept();
            else
                message->reject();
        },
        [](QWidget *w) { return qobject_cast<MessageBox *>(w) != nullptr; });
    return box;
}

} // namespace

BoxPtr ModalAnswerer::acceptBox()
{
    return answerBox(this, true);
}

BoxPtr ModalAnswerer::rejectBox()
{
    return answerBox(this, false);
}

void ModalAnswerer::poll()
{
    if (m_acts.empty()) {
        m_timer.stop();
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    // The pointer clears itself when the window is deleted. If an answer opened a second modal
    // window, that one is active now, so the first counts as done and the second meets the next
    // expectation, possibly on this same turn.
    if (m_answered && (!m_current || m_current != modal)) {
        // The window answered last has gone: the next expectation starts.
        m_current = nullptr;
        m_answered = false;
        m_acts.pop_front();
        m_deadline = QDateTime::currentMSecsSinceEpoch() + m_timeoutMs;
        if (m_acts.empty()) {
            m_timer.stop();
            return;
        }
    }
    // The failure is recorded and the queue emptied before the window is closed, since closing it
    // lets the blocked test code run on.
    if (QDateTime::currentMSecsSinceEpoch() > m_deadline) {
        m_timer.stop();
        m_timedOut = true;
        m_acts.clear();
        QTest::qFail("A modal window was not answered in time", __FILE__, __LINE__);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else if (modal)
            modal->close();
        return;
    }
    // A window that does not match is left open, and the deadline keeps running.
    if (!modal || (m_acts.front().which && !m_acts.front().which(modal)))
        return;
    // Set before the answer runs, so that a poll() entered from within it already finds this
    // window answered.
    m_current = modal;
    m_answered = true;
    // Given again on each turn while the same window stays up. A copy, as the
    // answer may open another modal window and so come back here.
    const Act act = m_acts.front().act;
    act(modal);
}

// Leaves m_timedOut as it is, so wait() still returns false after an earlier time-out.
void ModalAnswerer::cancel()
{
    m_timer.stop();
    m_acts.clear();
    m_current = nullptr;
    m_answered = false;
}

bool ModalAnswerer::wait()
{
    // One limit covers the whole queue. The extra 100 ms let poll() reach the deadline of an
    // expectation already running, and report it, before this loop gives up.
    const qint64 end = QDateTime::currentMSecsSinceEpoch() + m_timeoutMs + 100;
    while (!m_acts.empty() && !m_timedOut && QDateTime::currentMSecsSinceEpoch() < end) {
        poll();
        if (!m_acts.empty())
            QTest::qWait(10);
    }
    return m_acts.empty() && !m_timedOut;
}

BoxCollector::BoxCollector()
{
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        auto *box = qobject_cast<MessageBox *>(QApplication::activeModalWidget());
        // A box that is still closing on the next tick is not recorded twice. The pointer clears
        // when the box is deleted, so a new one at the same address still counts.
        if (box && box != m_last) {
            m_last = box;
            texts.append(box->text());
            box->done(1);
        }
    });
    m_timer.start();
}

QPushButton *buttonWithText(QWidget *parent, const QString &text)
{
    for (QPushButton *b : parent->findChildren<QPushButton *>()) {
        // The & of a mnemonic is part of a button's text, so it must be given too.
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

bool isFileDialog(QWidget *widget)
{
    return qobject_cast<QFileDialog *>(widget) != nullptr;
}

void acceptFileDialog(QWidget *widget, const QString &path)
{
    auto *dialog = qobject_cast<QFileDialog *>(widget);
    QVERIFY(dialog);
    dialog->selectFile(path);
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(path);
    // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs the
    // file dialog's own version.
    static_cast<QDialog *>(dialog)->accept();
}

QtTexts::QtTexts()
    : m_box(new QDialogButtonBox(QDialogButtonBox::Cancel))
{
    auto *dialog = new QFileDialog;
    // Only Qt's own dialog is built of widgets, among them the "buttonBox" that save() looks up.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    m_dialog = dialog;
}

QtTexts::~QtTexts()
{
    delete m_box;
    delete m_dialog;
}

QString QtTexts::cancel() const
{
    return static_cast<QDialogButtonBox *>(m_box)->button(QDialogButtonBox::Cancel)->text();
}

QString QtTexts::save() const
{
    auto *buttons = m_dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QPushButton *button = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
    return button ? button->text() : QString();
}

bool QtTexts::chineseInstalled()
{
    return QFile::exists(QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm"));
}

// Covers the block U+4E00 to U+9FFF only: punctuation such as U+3002 alone does not count.
bool hasChinese(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

// Reads the screen and not the widget, so a window lying over that point gives its own colour.
QColor screenPixel(QWidget *widget, const QPoint &at)
{
    const QPoint global = widget->mapToGlobal(at);
    return QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
}

bool isBlack(const QColor &colour)
{
    return colour.red() < 16 && colour.green() < 16 && colour.blue() < 16;
}

ProgramLook::ProgramLook(const QString &language)
{
    m_ok = true;
    if (!language.isEmpty()) {
        m_translator = new QTranslator;
        m_ok = m_translator->load(QStringLiteral(":/lang_%1.qm").arg(language))
            && qApp->installTranslator(m_translator);
    }
    // The call stands before && so that each sheet is applied even when an earlier step failed;
    // m_ok still keeps that failure.
    m_ok = applyStyleSheet(qApp, QStringLiteral(":/style/appstyle.qss")) && m_ok;
    m_ok = applyStyleSheet(qApp, QStringLiteral(":/style/widgetkit.qss"), true) && m_ok;
}

ProgramLook::~ProgramLook()
{
    // Clears the style sheet altogether; one set before this object was made does not come back.
    qApp->setStyleSheet(QString());
    if (m_translator)
        qApp->removeTranslator(m_translator);
    delete m_translator;
}

} // namespace TestSupport
