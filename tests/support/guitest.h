#pragma once

// Answers for the modal windows a test opens.
//
//   TestSupport::ModalAnswerer answers;            // lives as long as the test function
//   answers.expect([](QWidget *w) { ... });        // the next modal window, whatever it is
//   auto box = answers.acceptBox();                // the next MessageBox, accepted
//   ... code that opens them ...
//   QVERIFY(answers.wait());                       // all answered in time
//
// Each expectation is met in order. An answer is given again, each 10 ms, to a
// window that is still up after it (a file dialog still loading its folder).
// An expectation not met within the time-out fails the test, and the modal
// window then up is rejected so the test never hangs; the answerer stops when
// it is destroyed, so it never answers a later test's window.

#include "tests/support/fixture.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

class QPushButton;
class QTranslator;
class QWidget;

namespace TestSupport {

// What a modal MessageBox said.
struct Box
{
    bool seen = false;
    QString text;
    QString title;
};
using BoxPtr = QSharedPointer<Box>;

class ModalAnswerer : public QObject
{
public:
    using Act = std::function<void(QWidget *)>;

    explicit ModalAnswerer(int timeoutMs = 10000);
    ~ModalAnswerer() override;

    // The next modal window that which() takes (any, by default) gets act.
    void expect(Act act, std::function<bool(QWidget *)> which = {});
    // Expects a MessageBox and accepts it (its confirm result).
    BoxPtr acceptBox();
    // Expects a MessageBox and closes it without confirming.
    BoxPtr rejectBox();

    // Drops the expectations not met yet: the windows were not to come after all.
    void cancel();
    // Waits until every expectation is met; false after the time-out.
    bool wait();
    int pending() const { return int(m_acts.size()); }
    bool timedOut() const { return m_timedOut; }

private:
    void poll();

    struct Expectation
    {
        Act act;
        std::function<bool(QWidget *)> which;
    };
    std::deque<Expectation> m_acts;
    QPointer<QWidget> m_current; // the window the head answer was given to
    bool m_answered = false;
    QTimer m_timer;
    qint64 m_deadline = 0;
    int m_timeoutMs;
    bool m_timedOut = false;
};

// Confirms every modal MessageBox that opens while it lives and keeps the
// texts in order; for roads that may show any number of boxes.
class BoxCollector : public QObject
{
public:
    BoxCollector();
    QStringList texts;

private:
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

// The first push button under parent showing exactly this text, or null.
QPushButton *buttonWithText(QWidget *parent, const QString &text);

// Whether widget is a QFileDialog (a ModalAnswerer match).
bool isFileDialog(QWidget *widget);

// Accepts a (non-native) file dialog with path. selectFile() leaves the name
// field alone once it has the focus, and the dialog then takes the name it
// offered: the field is written too.
void acceptFileDialog(QWidget *dialog, const QString &path);

// The program's look while it lives: its style sheets and, for a language
// other than Chinese (the source texts), its translation ("English").
// ok() says whether both were found; the application is left plain after.
class ProgramLook
{
public:
    explicit ProgramLook(const QString &language);
    ~ProgramLook();
    bool ok() const { return m_ok; }

private:
    QTranslator *m_translator = nullptr;
    bool m_ok = false;
};

// Qt's own texts in two windows kept open across a language switch: a
// button box's standard Cancel button and a save file dialog's (Qt's own)
// accept button; they retranslate on the LanguageChange a switch posts.
class QtTexts
{
public:
    QtTexts();
    ~QtTexts();
    QString cancel() const;
    QString save() const;
    // Whether Qt's Chinese translation is installed (qttranslations5-l10n).
    static bool chineseInstalled();

private:
    QWidget *m_box;
    QWidget *m_dialog;
};

// Whether text holds a Chinese character.
bool hasChinese(const QString &text);

// The colour on the screen (the display's own picture) at a widget's point.
QColor screenPixel(QWidget *widget, const QPoint &at);
bool isBlack(const QColor &colour);

} // namespace TestSupport
