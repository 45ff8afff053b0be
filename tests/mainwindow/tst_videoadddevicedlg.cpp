// The add-camera dialog: what OK sends for each kind and text, the captions
// and placeholder of the kind buttons, the edition's caption, the exit button.

#include "mainwindow/videoadddevicedlg.h"

#include "tests/support/fixture.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// Built before QTEST_MAIN's main() runs, so the program folder is ready before the first dialog.
// Both init() and captionByEdition() write version.ini through it.
static const TestSupport::Fixture fixture;

class tst_VideoAddDeviceDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void okSends_data();
    void okSends();
    void kindButtons();
    void setDataKeepsTheLooks();
    void opensMarkedAtItsSize_data();
    void opensMarkedAtItsSize();
    void captionByEdition_data();
    void captionByEdition();
    void exitSendsNothing();
};

// Qt Test calls this before every test function and again before every data row, so each dialog
// starts from the maker's edition even after captionByEdition() has replaced version.ini.
void tst_VideoAddDeviceDlg::init()
{
    fixture.writeProgramIni("version.ini", {{"version", "velmora"}});
}

// setKind holds 0 for another maker's camera and 1 for the maker's own. In the rows with sent
// false the velmora value is never compared, because okSends() returns before reading it.
void tst_VideoAddDeviceDlg::okSends_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("clicks"); // kind buttons clicked in order: v = maker's, o = other
    QTest::addColumn<int>("setKind");    // -1: no setData
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("velmora");
    QTest::newRow("both texts, no kind clicked") << "Gate" << "P2P-001" << "" << -1 << true << true;
    QTest::newRow("empty address") << "Gate" << "" << "" << -1 << false << false;
    QTest::newRow("empty name") << "" << "rtmp://a" << "" << -1 << false << false;
    // Blanks count as text and are not trimmed: okSends() expects "   " and " x " back in the
    // signal exactly as typed.
    QTest::newRow("blanks are a name") << "   " << " x " << "" << -1 << true << true;
    QTest::newRow("other kind") << "Yard" << "rtmp://10.0.0.5/live" << "o" << -1 << true << false;
    // The last click decides: "ov" clicks the other kind, then the maker's, so velmora is expected
    // to be true.
    QTest::newRow("other, then maker's") << "Yard" << "id" << "ov" << -1 << true << true;
    QTest::newRow("modify an other camera") << "Yard" << "rtmp://b" << "" << 0 << true << false;
}

// The steps follow a user's order: open, preset, choose the kind, type, press OK. The typed texts
// replace the "old" and "old-data" that setData() put in, so the signal has to carry what the
// fields hold when OK is clicked.
void tst_VideoAddDeviceDlg::okSends()
{
    QFETCH(QString, name);
    QFETCH(QString, data);
    QFETCH(QString, clicks);
    QFETCH(int, setKind);
    QFETCH(bool, sent);
    QFETCH(bool, velmora);
    VideoAddDeviceDlg dialog;
    dialog.show(false, false, Widget::Plain);
    // For the row with setKind 0 the comparison gives false, so the dialog takes the other kind
    // with no button clicked.
    if (setKind >= 0)
        dialog.setData("old", "old-data", setKind == 1);
    for (QChar c : clicks)
        QTest::mouseClick(c == 'v' ? dialog.toolButtonVelmora() : dialog.toolButtonOther(), Qt::LeftButton);
    dialog.lineEdit()->setText(name);
    dialog.lineEdit_2()->setText(data);
    QSignalSpy spy(&dialog, &VideoAddDeviceDlg::sendAddVideo);
    QTest::mouseClick(dialog.pushButtonOK(), Qt::LeftButton);
    QCOMPARE(spy.count(), sent ? 1 : 0);
    // A refused OK leaves the dialog open for correction; an accepted one closes it.
    QCOMPARE(dialog.isVisible(), !sent);
    // With no signal recorded, spy.first() would read from an empty list, so the refused rows end
    // here.
    if (!sent)
        return;
    QCOMPARE(spy.first().at(0).toString(), name);
    QCOMPARE(spy.first().at(1).toString(), data);
    QCOMPARE(spy.first().at(2).toBool(), velmora);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// A new dialog already counts as the maker's kind, yet both captions are enabled and the ID
// placeholder is the Chinese one. A click changes the placeholder and disables the caption of the
// kind not chosen; clicking back to the maker's kind gives a third placeholder, not the first one
// again.
void tst_VideoAddDeviceDlg::kindButtons()
{
    VideoAddDeviceDlg dialog;
    QCOMPARE(dialog.lineEdit()->placeholderText(), QStringLiteral("请输入摄像头名称"));
    QCOMPARE(dialog.lineEdit_2()->placeholderText(), QStringLiteral("请输入摄像头ID"));
    QVERIFY(dialog.labelVelmora()->isEnabled() && dialog.label_2()->isEnabled());
    QVERIFY(dialog.isVelmora());
    QTest::mouseClick(dialog.toolButtonOther(), Qt::LeftButton);
    QCOMPARE(dialog.lineEdit_2()->placeholderText(), QStringLiteral("RTMP-Camera Address"));
    QVERIFY(!dialog.labelVelmora()->isEnabled() && dialog.label_2()->isEnabled());
    QVERIFY(!dialog.isVelmora());
    QTest::mouseClick(dialog.toolButtonVelmora(), Qt::LeftButton);
    QCOMPARE(dialog.lineEdit_2()->placeholderText(), QStringLiteral("P2P-Camera ID"));
    QVERIFY(dialog.labelVelmora()->isEnabled() && !dialog.label_2()->isEnabled());
    QVERIFY(dialog.isVelmora());
}

// Unlike a click on a kind button, setData() changes the texts and the kind but leaves the
// placeholder and both captions as they were at the start.
void tst_VideoAddDeviceDlg::setDataKeepsTheLooks()
{
    VideoAddDeviceDlg dialog;
    dialog.setData("Cam", "rtmp://c", false);
    QCOMPARE(dialog.lineEdit()->text(), QStringLiteral("Cam"));
    QCOMPARE(dialog.lineEdit_2()->text(), QStringLiteral("rtmp://c"));
    QVERIFY(!dialog.isVelmora());
    QCOMPARE(dialog.lineEdit_2()->placeholderText(), QStringLiteral("请输入摄像头ID"));
    QVERIFY(dialog.labelVelmora()->isEnabled() && dialog.label_2()->isEnabled());
}

void tst_VideoAddDeviceDlg::opensMarkedAtItsSize_data()
{
    QTest::addColumn<bool>("velmora");
    QTest::newRow("maker's kind") << true;
    QTest::newRow("other kind") << false;
}

// A change dialog opens at the size of its form, its camera's kind framed:
// the kind button's edge shows the frame's blue, the other's does not.
void tst_VideoAddDeviceDlg::opensMarkedAtItsSize()
{
    QFETCH(bool, velmora);
    VideoAddDeviceDlg dialog;
    dialog.setData("Cam", "rtmp://c", velmora);
    dialog.show(false, false, Widget::Plain);
    // The size and the painted edges are only read once the window is exposed, when its layout has
    // been applied.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), dialog.sizeHint());
    // Grabs the button and looks along its second pixel row. A pixel counts when it is nearly
    // opaque, strongly blue and low in red, and more than half the width must count: a button 100
    // pixels wide needs at least 51. Rounded corners or a few blue icon pixels therefore don't
    // decide the result.
    auto framed = [](QToolButton *button) {
        const QImage image = button->grab().toImage();
        int blue = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, 1);
            blue += c.alpha() > 200 && c.blue() > 200 && c.red() < 90;
        }
        return blue > image.width() / 2;
    };
    // Both buttons are checked, so a row fails when neither or both are framed.
    QCOMPARE(framed(dialog.toolButtonVelmora()), velmora);
    QCOMPARE(framed(dialog.toolButtonOther()), !velmora);
}

void tst_VideoAddDeviceDlg::captionByEdition_data()
{
    QTest::addColumn<QVariantMap>("ini");
    QTest::addColumn<QString>("caption");
    QTest::newRow("maker") << QVariantMap{{"version", "velmora"}} << "维墨";
    // The edition name is matched without regard to case.
    QTest::newRow("maker in capitals") << QVariantMap{{"version", "VELMORA"}} << "维墨";
    QTest::newRow("partner") << QVariantMap{{"version", "tesmira"}} << "P2P";
    // The ini file has content here but no version key, and the caption falls back to the same
    // "P2P" as for a partner.
    QTest::newRow("no key") << QVariantMap{{"opcMode", "true"}} << "P2P";
    QTest::newRow("no file") << QVariantMap() << "P2P";
}

void tst_VideoAddDeviceDlg::captionByEdition()
{
    QFETCH(QVariantMap, ini);
    QFETCH(QString, caption);
    // Replaces the file from init() before the dialog is constructed, because the caption is read
    // straight after construction.
    fixture.writeProgramIni("version.ini", ini);
    VideoAddDeviceDlg dialog;
    QCOMPARE(dialog.labelVelmora()->text(), caption);
}

// Both fields are filled, so OK would have sent these texts; the missing signal is therefore due
// to the exit button and not to an empty field.
void tst_VideoAddDeviceDlg::exitSendsNothing()
{
    VideoAddDeviceDlg dialog;
    dialog.show(false, false, Widget::Plain);
    dialog.lineEdit()->setText("a");
    dialog.lineEdit_2()->setText("b");
    QSignalSpy spy(&dialog, &VideoAddDeviceDlg::sendAddVideo);
    QTest::mouseClick(dialog.pushButtonCancel(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(spy.count(), 0);
}

// Supplies a main() with a QApplication, which widgets need. The .moc include has to follow
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_VideoAddDeviceDlg)
#include "tst_videoadddevicedlg.moc"
