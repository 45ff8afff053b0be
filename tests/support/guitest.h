#pragma once

// Small helpers the tests share.
//
//   const TestSupport::IsolatedConfig isolatedConfig; // a global, so it runs before the app
//   TestSupport::installLogCapture();  ... TestSupport::capturedLog() ...
//   TestSupport::whenModal([](QWidget *box) { ... });
//   auto box = TestSupport::answerNextBox(); ... box->seen, box->text ...

#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QPushButton;
class QTemporaryDir;
class QWidget;

namespace TestSupport {

// Points XDG_CONFIG_HOME at a temporary folder of the test program's own, so
// settings never land in the user's; testMode also turns on QStandardPaths'
// test mode.
struct IsolatedConfig
{
    explicit IsolatedConfig(bool testMode = true);
    static QTemporaryDir *home();
};

// Settings in config (XDG_CONFIG_HOME), under the organisation "OstrelTest"
// and this application name. Call before the settings manager is first used.
void useTestSettings(const QTemporaryDir &config, const char *applicationName);

// Every message logged while the capture is installed, in order; each is
// passed on to the handler that was installed before.
QStringList &capturedLog();
void installLogCapture();
void removeLogCapture();

// Runs act on the modal widget as soon as one is up (looks every 10 ms).
void whenModal(std::function<void(QWidget *)> act);

// The first push button under parent showing exactly this text, or null.
QPushButton *buttonWithText(QWidget *parent, const QString &text);

// What the next modal message box said; it is answered with its confirm result.
struct Box
{
    bool seen = false;
    bool stop = false; // set to stop looking
    QString text;
    QString title;
};
using BoxPtr = QSharedPointer<Box>;

// Looks for a modal MessageBox every 10 ms, up to tries times, and accepts it.
BoxPtr answerNextBox(int tries = 1000);

} // namespace TestSupport
