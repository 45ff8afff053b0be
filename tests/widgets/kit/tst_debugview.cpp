/*
 * Tests a debug window that takes over Qt's message handler while it exists and lists the messages
 * it gets as rows. Messages reach it either through send(), which calls the handler directly, or
 * through qDebug() and qWarning() by way of the installed handler; rowTexts() reads the rows back.
 * The window and the handler are shared by the whole process, so cleanup() deletes the one and
 * restores the other after each case. Messages from worker threads become rows only once the main
 * thread processes events, so those cases first wait for the workers and then let the event loop
 * run.
 */
#include "widgets/kit/debugview.h"
#include "core/loghandler.h"
#include "widgets/kit/messagelistwidget.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// The installed handler is learned by swapping: installing the default returns the previous one,
// which is put straight back. A message sent between the two calls would go to the default
// handler.
QtMessageHandler currentHandler()
{
    QtMessageHandler h = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(h);
    return h;
}

// Calls the handler without going through qDebug() and its kin. That way a fatal message can be
// tried without ending the process, and the text is not treated as a format string.
void send(QtMsgType type, const QString &text)
{
    DebugView::messageHandler(type, QMessageLogContext(), text);
}

// Deletes the window the way closing it does.
void closeView()
{
    if (DebugView *view = DebugView::instance()) {
        // Makes close() schedule the deletion; a window made by instance() alone is not assumed to
        // have this set.
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->close();
    }
    // Delivers the scheduled deletion at once, so that callers can check for it without returning
    // to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Drops the time in front of each text: "<12:34:56> " is 11 characters, so "<12:34:56> gamma"
// gives "gamma". It asks isHidden() on the item, which works even when the window was never shown.
QStringList rowTexts(MessageListWidget *list, bool visibleOnly)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        if (!visibleOnly || !list->item(i)->isHidden())
            out << list->item(i)->text().mid(11);
    }
    return out;
}

} // namespace

class TestDebugView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Points the standard paths at test locations, away from the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        // Taken before any window exists, while the test framework's handler is still the
        // installed one.
        m_testHandler = currentHandler();
    }
    void cleanup()
    {
        // Each case ends with no window and the test framework's handler.
        QPointer<DebugView> view = DebugView::instance();
        // instance() makes a window if the case left none, so there is one to delete either way.
        delete view.data();
        // Comes after the delete, because the window's end changes the installed handler too.
        qInstallMessageHandler(m_testHandler);
    }

    void replacesTheLogHandler()
    {
        QTemporaryDir dir;
        const QString oldCwd = QDir::currentPath();
        // The log is written to a path relative to the current folder, so the case moves into a
        // temporary one.
        QVERIFY(QDir::setCurrent(dir.path()));
        setLogAccount(QString());
        // The log handler is in place before the window, so the case can show that the window
        // replaces it and does not bring it back.
        qInstallMessageHandler(logMessageHandler);
        qDebug("to the file");

        QPointer<DebugView> view = DebugView::instance();
        QVERIFY(currentHandler() == &DebugView::messageHandler);
        QCOMPARE(DebugView::instance(), view.data());
        qDebug("to the window");
        QCOMPARE(rowTexts(view->listWidget(), false), QStringList{QStringLiteral("to the window")});

        closeView();
        QVERIFY(view.isNull());
        // Closing leaves neither handler installed: the log handler does not come back with the
        // window gone.
        QVERIFY(currentHandler() != &DebugView::messageHandler && currentHandler() != &logMessageHandler);
        qDebug("to the standard output");

        QFile log(QStringLiteral("log/log_.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray data = log.readAll();
        QVERIFY(data.endsWith(") Debug: to the file\r\n"));
        // One line break means one line: of the three messages, just the one sent before the
        // window opened reached the file.
        QCOMPARE(data.count('\n'), 1);
        // Moved back before the temporary folder is removed at the end of the case.
        QDir::setCurrent(oldCwd);
    }

    void rowsByKind_data()
    {
        // An invalid QColor means that the row must carry no background. Info and fatal messages
        // are expected to add no row at all.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("row");
        QTest::addColumn<QColor>("background");
        QTest::newRow("debug") << int(QtDebugMsg) << true << QColor();
        QTest::newRow("warning") << int(QtWarningMsg) << true << QColor(255, 255, 0);
        QTest::newRow("critical") << int(QtCriticalMsg) << true << QColor(255, 0, 0);
        QTest::newRow("info") << int(QtInfoMsg) << false << QColor();
        QTest::newRow("fatal") << int(QtFatalMsg) << false << QColor();
    }
    void rowsByKind()
    {
        QFETCH(int, type);
        QFETCH(bool, row);
        QFETCH(QColor, background);
        DebugView *view = DebugView::instance();
        // The place markers must come through unchanged, which shows that the text is not run
        // through arg() on its way to the row.
        send(QtMsgType(type), QStringLiteral("text %1 %2"));
        MessageListWidget *list = view->listWidget();
        QCOMPARE(list->count(), row ? 1 : 0);
        // Nothing was added, so there is no item 0 to look at.
        if (!row)
            return;
        QVERIFY(QRegularExpression(QStringLiteral("^<\\d\\d:\\d\\d:\\d\\d> text %1 %2$")).match(list->item(0)->text()).hasMatch());
        // The role gives an invalid QVariant when no background was set, which differs from a
        // brush with a default colour.
        const QVariant bg = list->item(0)->data(Qt::BackgroundRole);
        if (background.isValid())
            QCOMPARE(bg.value<QBrush>().color(), background);
        else
            QVERIFY(!bg.isValid());
    }

    void kindButtonsAndSearch()
    {
        DebugView *view = DebugView::instance();
        auto *info = view->findChild<QPushButton *>(QStringLiteral("pushButtonInfoFilter"));
        auto *warning = view->findChild<QPushButton *>(QStringLiteral("pushButtonWarningFilter"));
        auto *error = view->findChild<QPushButton *>(QStringLiteral("pushButtonErrorFilter"));
        auto *search = view->findChild<QLineEdit *>(QStringLiteral("lineEditSearch"));
        QVERIFY(info && warning && error && search);
        QVERIFY(info->isChecked() && warning->isChecked() && error->isChecked());
        MessageListWidget *list = view->listWidget();

        send(QtDebugMsg, QStringLiteral("alpha debug"));
        send(QtWarningMsg, QStringLiteral("alpha warning"));
        send(QtCriticalMsg, QStringLiteral("beta error"));

        // An unchecked kind hides its new rows.
        warning->setChecked(false);
        send(QtWarningMsg, QStringLiteral("beta warning"));
        // "alpha warning" was added before the button was unchecked and is gone as well, so
        // unchecking hides old rows along with new ones.
        QCOMPARE(rowTexts(list, true), (QStringList{"alpha debug", "beta error"}));

        // The search shows matching rows of every kind, the unchecked one too.
        search->setText(QStringLiteral("BETA"));
        // The match ignores case, and "alpha debug" is hidden although its kind is still checked.
        QCOMPARE(rowTexts(list, true), (QStringList{"beta error", "beta warning"}));

        // Checking the kind again shows all its rows, whatever the search.
        warning->setChecked(true);
        // "alpha warning" is back without matching the search, while "alpha debug" stays hidden
        // because its button was not touched.
        QCOMPARE(rowTexts(list, true), (QStringList{"alpha warning", "beta error", "beta warning"}));

        search->clear();
        // An empty search shows the four rows again.
        QCOMPARE(rowTexts(list, true).size(), 4);

        // After clearing, a kind button acts only on rows added since.
        QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("pushButtonClear")), Qt::LeftButton);
        QCOMPARE(list->count(), 0);
        send(QtDebugMsg, QStringLiteral("gamma"));
        info->setChecked(false);
        // The row is hidden, not removed: it still counts in the list and can come back.
        QCOMPARE(rowTexts(list, false), QStringList{"gamma"});
        QCOMPARE(rowTexts(list, true), QStringList());
        send(QtDebugMsg, QStringLiteral("delta"));
        // "delta" arrives while its kind is unchecked and is hidden from the start.
        QCOMPARE(rowTexts(list, true), QStringList());
        info->setChecked(true);
        QCOMPARE(rowTexts(list, true), (QStringList{"gamma", "delta"}));
    }

    void showInstanceKeepsOneWindow()
    {
        // Shows the window and sets it to delete itself on closing, which the checks below depend
        // on.
        DebugView::showInstance();
        QPointer<DebugView> view = DebugView::instance();
        QVERIFY(view->isVisible());
        QVERIFY(view->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(view->windowTitle(), QString::fromUtf8("调试信息捕获"));
        DebugView::showInstance();
        QCOMPARE(DebugView::instance(), view.data());
        view->close();
        // close() has just scheduled the deletion; this carries it out before the pointer is
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(view.isNull());
        // A new one is empty and takes the messages again.
        DebugView *fresh = DebugView::instance();
        QCOMPARE(fresh->listWidget()->count(), 0);
        // Closing took the handler away, so making the new window must have installed it again.
        QVERIFY(currentHandler() == &DebugView::messageHandler);
    }

    void shortcut_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opens");
        QTest::newRow("ctrl+alt+d") << int(Qt::Key_D) << int(Qt::ControlModifier | Qt::AltModifier) << true;
        // An extra Shift must not open the window: the modifiers have to match exactly, not just
        // include Ctrl and Alt.
        QTest::newRow("ctrl+shift+alt+d") << int(Qt::Key_D) << int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier) << false;
        QTest::newRow("ctrl+d") << int(Qt::Key_D) << int(Qt::ControlModifier) << false;
        QTest::newRow("ctrl+alt+e") << int(Qt::Key_E) << int(Qt::ControlModifier | Qt::AltModifier) << false;
    }
    void shortcut()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, opens);
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        // A new event starts out accepted. Cleared here, the flag shows afterwards whether the
        // shortcut took the key.
        press.ignore();
        QCOMPARE(DebugView::handleShortcut(&press), opens);
        QCOMPARE(press.isAccepted(), opens);
        // Looks through the existing windows instead of calling instance(), which would make the
        // very window being looked for.
        const QWidgetList windows = QApplication::topLevelWidgets();
        const bool exists = std::any_of(windows.cbegin(), windows.cend(),
                                        [](QWidget *w) { return qobject_cast<DebugView *>(w) && w->isVisible(); });
        QCOMPARE(exists, opens);
        if (opens) {
            // Pressing it again shows the same window.
            DebugView *view = DebugView::instance();
            QVERIFY(DebugView::handleShortcut(&press));
            QCOMPARE(DebugView::instance(), view);
        }
    }

    void messagesFromWorkerThreads()
    {
        DebugView *view = DebugView::instance();
        const int threads = 3;
        const int perThread = 300;
        // QThread::create() leaves ownership with the caller, so the vector keeps the threads and
        // deletes them at the end.
        std::vector<std::unique_ptr<QThread>> workers;
        for (int t = 0; t < threads; ++t) {
            // The thread number is captured by value, since the loop variable changes while the
            // workers are still to run. Every third message is a warning: 100 warnings and 200
            // debug lines per thread.
            workers.emplace_back(QThread::create([t, perThread] {
                for (int i = 0; i < perThread; ++i) {
                    if (i % 3 == 0)
                        qWarning("t%d n%d", t, i);
                    else
                        qDebug("t%d n%d", t, i);
                }
            }));
        }
        // Started together and waited for afterwards, so that their messages can mix.
        for (auto &w : workers)
            w->start();
        for (auto &w : workers)
            QVERIFY(w->wait(30000));
        // Nothing reached the list on the workers' own threads.
        QCOMPARE(view->listWidget()->count(), 0);

        // Runs the event loop until the queued messages have become rows, 3 * 300 = 900 of them.
        QTRY_COMPARE(view->listWidget()->count(), threads * perThread);
        QCOMPARE(DebugView::instance(), view);
        // The next number expected from each thread. Lines of different threads may mix, but those
        // of one thread must keep their order: after "t1 n4" the next t1 row has to be "t1 n5",
        // with none lost or doubled.
        QVector<int> next(threads, 0);
        const QRegularExpression re(QStringLiteral("^t(\\d) n(\\d+)$"));
        for (const QString &text : rowTexts(view->listWidget(), false)) {
            const QRegularExpressionMatch m = re.match(text);
            QVERIFY2(m.hasMatch(), qPrintable(text));
            const int t = m.captured(1).toInt();
            QCOMPARE(m.captured(2).toInt(), next[t]);
            ++next[t];
        }
    }

    void workerMessagesNeverMakeAWindow()
    {
        // Lines queued by a worker while the window is closed, and lines of a
        // worker while the handler is in place without a window, make none.
        DebugView *view = DebugView::instance();
        std::unique_ptr<QThread> worker(QThread::create([] {
            for (int i = 0; i < 5; ++i)
                qDebug("late %d", i);
        }));
        worker->start();
        QVERIFY(worker->wait(30000));
        // Deleted after the worker is done but before events are processed, so its five lines are
        // still waiting for a window that no longer exists.
        delete view;
        // The window took its handler with it, so the handler is installed by hand to get the
        // state of a handler without a window.
        qInstallMessageHandler(&DebugView::messageHandler);
        std::unique_ptr<QThread> second(QThread::create([] { qWarning("no window"); }));
        second->start();
        QVERIFY(second->wait(30000));
        // Lets anything still queued be delivered; a window made by a late message would appear
        // here, before the check.
        QCoreApplication::processEvents();

        const QWidgetList windows = QApplication::topLevelWidgets();
        QVERIFY(std::none_of(windows.cbegin(), windows.cend(),
                             [](QWidget *w) { return qobject_cast<DebugView *>(w) != nullptr; }));
    }

private:
    // Saved once in initTestCase() and installed again by cleanup() after each case.
    QtMessageHandler m_testHandler = nullptr;
};

QTEST_MAIN(TestDebugView)
#include "tst_debugview.moc"
