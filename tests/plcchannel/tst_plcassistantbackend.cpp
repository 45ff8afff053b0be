#include "tunnel/vnctunnelconnect.h"
#include "platform/processes.h"
#include "platform/tunnelkit.h"
#include "plcchannel/plcassistantbackend.h"
#include "tests/support/guitest.h"
#include "widgets/kit/messagebox.h"

#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

// The launcher against a stand-in backend program copied into a program
// folder of the test's own as "Pelcast" (or "OrbelnetPLCTool").
namespace {
const TestSupport::Fixture fixture;
}

class TestPlcAssistantBackend : public QObject
{
    Q_OBJECT
    QTemporaryDir folder;
    QTemporaryDir tunnelDir;

    // A null string removes the key, which is how the "absent" row is made. The file is written at
    // the latest when ini is destroyed on return, so the launcher reads the new value.
    void writeIni(const QString &value)
    {
        QSettings ini(folder.filePath("Pelcast.ini"), QSettings::IniFormat);
        if (value.isNull())
            ini.remove("Pelcast/plcAssistantBackend");
        else
            ini.setValue("Pelcast/plcAssistantBackend", value);
    }

    // A file that does not exist yet reads as empty, so callers can poll until the program has
    // written its line.
    QByteArray started()
    {
        QFile f(folder.filePath("started.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Answers the next message box by the button with this text.
    QSharedPointer<QString> pressNext(TestSupport::ModalAnswerer &answers, const QString &button)
    {
        // Filled when the box appears, after this function has returned. The pointer is shared so
        // that the text stays valid for both the handler and the caller.
        QSharedPointer<QString> text(new QString);
        answers.expect(
            [text, button](QWidget *w) {
                // The filter passed as second argument lets through nothing but a MessageBox, so
                // the cast holds. If the button is not found the box is rejected, which keeps the
                // launcher from waiting for good.
                auto *box = static_cast<MessageBox *>(w);
                *text = box->text();
                if (QPushButton *b = TestSupport::buttonWithText(box, button))
                    b->click();
                else
                    box->reject();
            },
            [](QWidget *w) { return qobject_cast<MessageBox *>(w) != nullptr; });
        return text;
    }

private slots:
    void initTestCase()
    {
        // The backend finds its program by name among all of this user's
        // processes: another one running would answer for it (and wait on a question).
        QVERIFY2(Processes::find("Pelcast").isEmpty() && Processes::find("OrbelnetPLCTool").isEmpty(),
                 "a Pelcast or OrbelnetPLCTool of this user runs already: end it first");
        setPlcAssistantProgramFolder(folder.path());
        // The copy keeps the file's permissions, so it can be executed. OrbelnetPLCTool is not put
        // there, which programChoice() relies on.
        QVERIFY(QFile::copy(PELCAST_STANDIN, folder.filePath("Pelcast")));
        TunnelKit::setConfigDirectory(tunnelDir.path());
        QFile cfg(tunnelDir.filePath("demoTunnel.cfg"));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write("[client]\nserver=tunnel.invalid:7781\nsysinfo=(Type){0}(DevID){}(MaxPeer){32}\n[peers]\n");
    }
    void cleanup()
    {
        Processes::kill("Pelcast", 2000);
        Processes::kill("OrbelnetPLCTool", 2000);
        // Removed after the programs have been told to end, so that they do not leave lines for
        // the next row.
        QFile::remove(folder.filePath("started.txt"));
    }

    // "orbelnet" is matched whatever its capitals, and other values fall back to Pelcast.
    void programChoice_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("program");
        QTest::newRow("absent") << QString() << "Pelcast";
        QTest::newRow("zent") << "zent" << "Pelcast";
        QTest::newRow("other word") << "pelcast2" << "Pelcast";
        QTest::newRow("capitals") << "ORBELNET" << "OrbelnetPLCTool";
        QTest::newRow("first capital") << "Orbelnet" << "OrbelnetPLCTool";
    }
    // The orbelnet program is not there: the warning names its path.
    void programChoice()
    {
        QFETCH(QString, value);
        QFETCH(QString, program);
        writeIni(value);
        if (program == "Pelcast") {
            QVERIFY(startPlcAssistantBackend("SN1"));
            QTRY_COMPARE_WITH_TIMEOUT(started(), QByteArray("[SN1]\n"), 15000);
        } else {
            TestSupport::ModalAnswerer answers;
            auto box = answers.acceptBox();
            QVERIFY(!startPlcAssistantBackend("SN1"));
            QVERIFY(box->seen);
            QVERIFY(box->text.contains(folder.filePath("OrbelnetPLCTool")));
            QCOMPARE(box->title, QString("提示"));
        }
        // Takes the key out again, so the later cases start Pelcast.
        writeIni(QString());
    }

    void startsAndStopsTunnelClient()
    {
        QCOMPARE(VNCTunnelConnect::getInstance()->StarTunnel(), 0);
        // Status 0 stands for a running tunnel client, so the nonzero value after the launch shows
        // that the launcher has stopped it.
        QCOMPARE(VNCTunnelConnect::getInstance()->StatusGet(), 0);
        QVERIFY(startPlcAssistantBackend(QString()));
        QVERIFY(VNCTunnelConnect::getInstance()->StatusGet() != 0);
        QTRY_COMPARE_WITH_TIMEOUT(started(), QByteArray("[]\n"), 15000);
    }

    void runningOneAsked_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("question");
        QTest::newRow("cancel, with sn") << "SN7" << false << "SN7正在使用下载通道，\r\n确认要强制关闭下载通道？";
        QTest::newRow("confirm, no sn") << "" << true << "Pelcast 已在运行。\r\n确认要强制关闭下载通道？";
    }
    void runningOneAsked()
    {
        QFETCH(QString, sn);
        QFETCH(bool, confirm);
        QFETCH(QString, question);
        QVERIFY(startPlcAssistantBackend("FIRST"));
        QTRY_COMPARE(Processes::find("Pelcast").size(), 1);
        // Started for good: it has written its line (a process ended before
        // that would leave none).
        QTRY_COMPARE_WITH_TIMEOUT(started(), QByteArray("[FIRST]\n"), 15000);
        // The process id tells the old program from a new one with the same name.
        const qint64 first = Processes::find("Pelcast").first();
        // The client runs before the question is asked, so the case can see that cancelling leaves
        // it alone and confirming stops it.
        QCOMPARE(VNCTunnelConnect::getInstance()->StarTunnel(), 0);
        TestSupport::ModalAnswerer answers;
        auto text = pressNext(answers, confirm ? "确认" : "取消");
        QCOMPARE(startPlcAssistantBackend(sn), confirm);
        QCOMPARE(*text, question);
        if (!confirm) {
            QCOMPARE(Processes::find("Pelcast"), QList<qint64>() << first);
            QCOMPARE(VNCTunnelConnect::getInstance()->StatusGet(), 0);
            VNCTunnelConnect::getInstance()->StopTunnel();
            return;
        }
        QTRY_COMPARE(Processes::find("Pelcast").size(), 1);
        QVERIFY(Processes::find("Pelcast").first() != first);
        QTRY_COMPARE_WITH_TIMEOUT(started(), QByteArray("[FIRST]\n[]\n"), 15000);
        QVERIFY(VNCTunnelConnect::getInstance()->StatusGet() != 0);
    }

    // The old one is asked to end and may take its time; the new one starts
    // only once it has exited (a start beside it would find its lock held and
    // write "busy"). One that ignores the request is ended after the grace.
    // Timers run meanwhile.
    void oldOneEndsFirst_data()
    {
        QTest::addColumn<QByteArray>("onTerm");
        QTest::addColumn<QByteArray>("lines");
        // The order of the lines is the proof: "ended" stands before the new program's "[]". In
        // the other row the program is ended by force and leaves no such line.
        QTest::newRow("slow to end") << QByteArray("slow") << QByteArray("[FIRST]\n[FIRST] ended\n[]\n");
        QTest::newRow("ignores the request") << QByteArray("ignore") << QByteArray("[FIRST]\n[]\n");
    }
    void oldOneEndsFirst()
    {
        QFETCH(QByteArray, onTerm);
        QFETCH(QByteArray, lines);
        // The child inherits the variable at its start. It is unset before the result is checked,
        // since a failed check returns at once, and before the second start, so that the new
        // program behaves normally.
        qputenv("STANDIN_ON_TERM", onTerm);
        const bool started1 = startPlcAssistantBackend("FIRST");
        qunsetenv("STANDIN_ON_TERM");
        QVERIFY(started1);
        QTRY_COMPARE_WITH_TIMEOUT(started(), QByteArray("[FIRST]\n"), 15000);
        TestSupport::ModalAnswerer answers;
        pressNext(answers, "确认");
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
        tick.start(100);
        QVERIFY(startPlcAssistantBackend(QString()));
        // Copied at once, because the polling below runs the event loop and would add ticks. Three
        // ticks of 100 ms need about 300 ms in which the launcher kept timers running.
        const int ticksDuring = ticks;
        QTRY_COMPARE_WITH_TIMEOUT(started(), lines, 15000);
        QCOMPARE(Processes::find("Pelcast").size(), 1);
        QVERIFY2(ticksDuring >= 3, QByteArray::number(ticksDuring).constData());
    }
};

QTEST_MAIN(TestPlcAssistantBackend)
#include "tst_plcassistantbackend.moc"
