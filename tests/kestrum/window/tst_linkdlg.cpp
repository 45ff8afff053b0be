// The link panel: input checks, the link file, the probe of the panel's model
// and firmware number; the simulator's connection dialog.

#include "kestrum.h"
#include "linkdlg.h"
#include "pagetest.h"
#include "vlthread.h"

#include "platform/usblink.h"
#include "tests/support/fixture.h"
#include "tests/support/panelpeer.h"

#include "ui_comdlg.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QDataStream>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace {

const TestSupport::Fixture fixture("KestrumTest");
// A loopback address that the probe test types as 127.000.000.024. It matches only if the zeros
// are dropped and the octet is read as decimal; as octal, 024 would be 20.
const QHostAddress PanelAddress(QStringLiteral("127.0.0.24"));

// Gives empty bytes both for a missing and for an empty file, so tests that care about the
// difference ask QFile::exists().
QByteArray linkFile()
{
    QFile f(LinkDlg::linkFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each link test builds its own Kestrum and LinkDlg, works the panel through clicks and
// on_btnSet_clicked(), and reads the outcome from the main dialog's fields, the boxes shown or the
// link file. The link file and the UsbLink transport outlive a test, so tests that depend on them
// set or remove them first. The last tests check ComDlg, decimalIpv4() and NetDlg on their own.
class LinkDlgTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // These settings hold for the whole run and must be shortened before the first probe,
        // because several tests press the button with no panel to answer.
        VLThread::waits().queryMs = 400;
        VLThread::waits().connectMs = 800;
        VLThread::waits().usbAttemptMs = 10;
        UsbLink::setReadTimeout(400);
    }

    void addressAndPort_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        // The one warning expected; empty means the input is accepted.
        QTest::addColumn<QString>("box");
        QTest::newRow("leading zeros") << "192.168.001.010" << "12345" << "";
        QTest::newRow("256") << "256.1.1.1" << "12345" << "输入IP地址非法，请重新输入！";
        QTest::newRow("three octets") << "10.0.0." << "12345" << "输入IP地址非法，请重新输入！";
        // 65535 is the largest 16-bit port, so this row and the next sit on either side of the
        // limit. Text that is no number, as in "12a", has a message of its own.
        QTest::newRow("65535") << "127.0.0.1" << "65535" << "";
        QTest::newRow("65536") << "127.0.0.1" << "65536" << "输入端口号范围不正确，请重新输入！";
        QTest::newRow("12a") << "127.0.0.1" << "12a" << "输入端口号不正确，请重新输入！";
    }
    void addressAndPort()
    {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(QString, box);
        Kestrum main(nullptr, QString());
        LinkDlg link(&main);
        // The net panel has to be chosen first: netDlg() is null while USB is selected.
        link.btnNet()->click();
        link.netDlg()->lineEditIP()->setText(ip);
        link.netDlg()->lineEditPort()->setText(port);
        // A file left by an earlier row would fail a refused row and let an accepted row pass
        // without writing anything.
        QFile::remove(LinkDlg::linkFilePath());
        // Has to exist before the slot runs, since it collects the texts of the boxes raised
        // there.
        PageAnswerer answers;
        link.on_btnSet_clicked();
        QCOMPARE(answers.texts, box.isEmpty() ? QStringList() : QStringList{box});
        // The flag starts false, so a refused input must leave it alone and an accepted one must
        // raise it.
        QCOMPARE(main.modelSupported.load(), box.isEmpty());
        QCOMPARE(QFile::exists(LinkDlg::linkFilePath()), box.isEmpty());
    }

    void linkFileFormat()
    {
        Kestrum main(nullptr, QString());
        LinkDlg link(&main);
        link.btnUSB()->click();
        link.on_btnSet_clicked();
        // USB stores only its type, a 32-bit zero. The explicit length is needed because the array
        // would otherwise end at the first zero byte.
        QCOMPARE(linkFile(), QByteArray("\0\0\0\0", 4));
        link.btnNet()->click();
        link.netDlg()->lineEditIP()->setText("127.0.0.9");
        link.on_btnSet_clicked();
        QByteArray expected;
        QDataStream out(&expected, QIODevice::WriteOnly);
        // Type, address and port, the port being the panel's default since none was typed.
        // QDataStream writes a QString as a 4-byte length and UTF-16 text, so this comes to 4 + (4
        // + 18) + (4 + 10) = 40 bytes.
        out << qint32(1) << QString("127.0.0.9") << QString("12345");
        QCOMPARE(linkFile(), expected);

        // A page built later reads it back.
        LinkDlg again(&main);
        // The callback receives the stored type, and setType() selects the net panel whose address
        // field is read below.
        again.readLinkFile([&again](int type) { again.setType(type); });
        QVERIFY(again.btnNet()->isChecked());
        QCOMPARE(again.netDlg()->lineEditIP()->text(), QString("127.0.0.9"));
    }

    void netPanelIsFresh()
    {
        Kestrum main(nullptr, QString());
        LinkDlg link(&main);
        link.btnNet()->click();
        link.netDlg()->lineEditIP()->setText("1.2.3.4");
        link.netDlg()->lineEditPort()->setText("9");
        // Clicking the button again, though already chosen, brings back a panel with default
        // values. Fetch netDlg() anew after each click instead of keeping the pointer.
        link.btnNet()->click();
        QCOMPARE(link.netDlg()->lineEditPort()->text(), QString("12345"));
        // An empty address still reads as its three dots, which belong to the input mask.
        QCOMPARE(link.netDlg()->lineEditIP()->text(), QString("..."));
        link.btnUSB()->click();
        QVERIFY(!link.netDlg());
        QCOMPARE(link.type(), 0);
    }

    void startLinkFromCommandLine()
    {
        // Type, address and port, separated by "#". The dialog takes them up in its constructor,
        // with no click.
        Kestrum main(nullptr, "1#10.0.0.7#2000");
        LinkDlg link(&main);
        QVERIFY(link.btnNet()->isChecked());
        QCOMPARE(link.netDlg()->lineEditIP()->text(), QString("10.0.0.7"));
        QCOMPARE(link.netDlg()->lineEditPort()->text(), QString("2000"));
        Kestrum plain(nullptr, QString());
        LinkDlg usb(&plain);
        QVERIFY(usb.btnUSB()->isChecked());
    }

    // The probe reports the model and the firmware number; the model rule decides.
    void probe_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<bool>("supported");
        QTest::newRow("tcp") << int(PanelPeer::Tcp) << QByteArray("VL-070RTp1") << true;
        // The "30@" prefix on an RZ model is what the rule refuses; modelRule() in the main
        // dialog's tests covers the rule alone.
        QTest::newRow("tcp refused") << int(PanelPeer::Tcp) << QByteArray("30@VL-070RZp1") << false;
        QTest::newRow("usb") << int(PanelPeer::Usb) << QByteArray("VL-070RTp1") << true;
        QTest::newRow("usb refused") << int(PanelPeer::Usb) << QByteArray("30@VL-070RZp1") << false;
    }
    void probe()
    {
        QFETCH(int, link);
        QFETCH(QByteArray, model);
        PeerThread panel;
        // The script is filled in before listen(), so the panel has its answers when the first
        // query comes.
        panel.script().model = model;
        panel.script().version = "X-V6.20.40";
        // TCP needs port 12345, the net panel's default. For USB, port 0 lets the system pick a
        // free one, which panel.port() reports below.
        QVERIFY(panel.listen(PanelAddress, link == PanelPeer::Tcp ? 12345 : 0, PanelPeer::Link(link)));
        Kestrum main(nullptr, QString());
        // Attached before the button is pressed, or the signal would be missed.
        QSignalSpy status(&main, &Kestrum::updateCurHMIModelStat);
        LinkDlg dlg(&main);
        if (link == PanelPeer::Tcp) {
            dlg.btnNet()->click();
            dlg.netDlg()->lineEditIP()->setText("127.000.000.024");
            // The transport is shared by the process, so the one set by a USB row must not stay in
            // force here.
            UsbLink::setTransport(QString());
        } else {
            UsbLink::setTransport(QString("tcp:%1:%2").arg(PanelAddress.toString()).arg(panel.port()));
        }
        dlg.on_btnSet_clicked();
        // Read straight after the slot, so the probe's result has to be in by the time it returns.
        QTEST(main.modelSupported.load(), "supported");
        // 6, 20 and 40 from the version text become 62040, for refused models too.
        QCOMPARE(main.firmwareNumber, 62040);
        QCOMPARE(status.size(), 1);
        QVERIFY(status.at(0).at(0).toString().startsWith("当前触摸屏型号："));
        // The probe lets go of the USB link on the thread that took it.
        QTRY_COMPARE(UsbLink::holderCount(), 0);
    }

    // No panel: nothing reported, and the flag stays true.
    void probeWithoutPanel()
    {
        // Drops the transport that the last probe row pointed at its own panel.
        UsbLink::setTransport(QString());
        Kestrum main(nullptr, QString());
        LinkDlg dlg(&main);
        dlg.on_btnSet_clicked();
        QVERIFY(main.modelSupported);
        QCOMPARE(main.firmwareNumber, 0);
        QCOMPARE(UsbLink::holderCount(), 0);
    }

    void comDialog()
    {
        ComDlg dlg;
        auto *combo = dlg.findChild<QComboBox *>("comboBox");
        QCOMPARE(combo->count(), 17);
        QCOMPARE(combo->itemText(0), QString("COM1"));
        QCOMPARE(combo->itemText(16), QString("以太网口1"));
        QSignalSpy chosen(&dlg, &ComDlg::sendComStr);
        combo->setCurrentIndex(4);
        dlg.on_buttonBox_accepted();
        // Index 4 is "COM5", as the list starts at COM1. value() gives an empty default if no
        // signal came, so the compare fails instead of reading past the end.
        QCOMPARE(chosen.value(0).value(0).toString(), QString("COM5"));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void decimalOctets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        // "010" must become 10, not octal 8. Text without four octets, or with one above 255,
        // comes back unchanged.
        QTest::newRow("leading zeros") << "192.168.001.010" << "192.168.1.10";
        QTest::newRow("plain") << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("not four") << "1.2.3" << "1.2.3";
        QTest::newRow("too large") << "1.2.3.300" << "1.2.3.300";
    }
    void decimalOctets()
    {
        QFETCH(QString, text);
        QTEST(decimalIpv4(text), "address");
    }

    // An empty address field is typed from its start, wherever it was clicked
    // or however it got the focus.
    void addressTypedFromTheStart_data()
    {
        QTest::addColumn<QString>("how");
        // Where to click, as a fraction of the field's width; unused by the "focus" row.
        QTest::addColumn<double>("at");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("click in the middle") << "click" << 0.5 << "" << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("click near the end") << "click" << 0.9 << "" << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("click at the start") << "click" << 0.02 << "" << "10.1.2.3" << "10.1.2.3";
        QTest::newRow("double click") << "double" << 0.6 << "" << "192.168.1.20" << "192.168.1.20";
        QTest::newRow("focus without a click") << "focus" << 0.0 << "" << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("emptied, then clicked") << "click" << 0.7 << "1.2.3.4" << "127.0.0.1" << "127.0.0.1";
    }
    void addressTypedFromTheStart()
    {
        QFETCH(QString, how);
        QFETCH(double, at);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        NetDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.activateWindow();
        // Keyboard focus is given only in an active window, so the steps below wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QLineEdit *ip = dlg.lineEditIP();
        if (!before.isEmpty()) {
            // Filled, then emptied by the user: the cursor was left at the end.
            ip->setText(before);
            ip->setFocus();
            ip->selectAll();
            QTest::keyClick(ip, Qt::Key_Delete);
            QCOMPARE(ip->text(), QString("..."));
            // displayText() keeps the mask's blanks that text() drops, so its length is the far
            // end of the field.
            ip->setCursorPosition(ip->displayText().size());
        }
        // Moves the focus away first, so that the address field really gains it in the step under
        // test.
        dlg.lineEditPort()->setFocus();
        QTRY_VERIFY(dlg.lineEditPort()->hasFocus());
        const QPoint point(int(ip->width() * at), ip->height() / 2);
        if (how == "click")
            QTest::mouseClick(ip, Qt::LeftButton, Qt::NoModifier, point);
        else if (how == "double")
            QTest::mouseDClick(ip, Qt::LeftButton, Qt::NoModifier, point);
        else
            ip->setFocus();
        QTRY_VERIFY(ip->hasFocus());
        // Typed as key events, which start at the cursor. setText() would ignore the cursor and
        // prove nothing.
        QTest::keyClicks(ip, typed);
        QCOMPARE(ip->text(), expected);
    }
};

QTEST_MAIN(LinkDlgTest)
#include "tst_linkdlg.moc"
