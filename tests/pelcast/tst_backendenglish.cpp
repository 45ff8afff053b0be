/*
 * Compares the backend window's English texts with fixed expectations, then checks which font
 * really draws each symbol. All cases share one window that is never shown, so their order counts:
 * form() must read the create button and the tip before states() and tipCodes() overwrite them.
 * The font tests lay out single symbols in each widget's font and read the family from the
 * resulting glyphs. symbolsDraw() switches the language and sets English again at its end.
 */
#include "backendrig.h"

#include "apps/pelcast/backendform.h"
#include "plcchannel/pcapoperator.h"
#include "tests/support/fixture.h"
#include "tests/support/requiredtools.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QTextLayout>

// The backend window in English, as the program starts it when its last
// argument begins with "en": the form, the create button through the channel
// states, the tip codes, and the form's emoji in both languages.
namespace {
const TestSupport::Fixture fixture;
}

using Pelcast::PLCDownloadAssistant;
using State = Pelcast::PLCDownloadPassThrough::State;

class TestBackendEnglish : public QObject
{
    Q_OBJECT
    PLCDownloadAssistant *window = nullptr;

    // findChild() searches only below the window, so the window's own name is handled separately.
    // An unknown object gives a text such as "<no titleLabel>", which makes the comparison fail
    // with the name in it instead of using a null pointer.
    QString shown(const QString &object, const char *property)
    {
        QObject *target = object == window->objectName() ? window : window->findChild<QObject *>(object);
        return target ? target->property(property).toString() : QStringLiteral("<no %1>").arg(object);
    }

private slots:
    void initTestCase()
    {
        TestSupport::Fixture::useSettings("tst_backendenglish");
        PCapOperator::setVariant(PCapOperator::Backend);
        TunnelKit::setConfigDirectory(fixture.programFolder());
        QVERIFY(BackendRig::writeTunnelConfig(fixture.programFolder(), "PCAST1=127.0.0.41\n"));
        window = new PLCDownloadAssistant;
        // False selects English, true Chinese; symbolsDraw() passes its chinese column straight
        // in.
        window->changeLanguage(false);
    }
    // Deletes the window while the application object still exists. If initTestCase() stopped
    // early the pointer is still null, which delete accepts.
    void cleanupTestCase()
    {
        delete window;
    }

    // Each row names an object, one of its properties and the exact text expected; leading blanks
    // and final line breaks count.
    void form_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("english");
        QTest::newRow("title") << "PLCDownloadAssistant" << QByteArray("windowTitle") << "OS-HMI Tunnel";
        // A text without a translation entry stays in its source language, so Chinese is the
        // expected result here.
        QTest::newRow("heading: no English entry") << "titleLabel" << QByteArray("text") << "远程PLC透传工具";
        QTest::newRow("China server") << "btnChinaServer" << QByteArray("text") << "Chinese server";
        QTest::newRow("China server tip") << "btnChinaServer" << QByteArray("toolTip") << "Switch to Chinese server";
        QTest::newRow("Singapore server") << "btnSingaporeServer" << QByteArray("text") << " Singapore server";
        QTest::newRow("Singapore server tip") << "btnSingaporeServer" << QByteArray("toolTip")
                                              << "Switch to Singapore server";
        QTest::newRow("minimise") << "minimizeButton" << QByteArray("toolTip") << "Min";
        QTest::newRow("maximise") << "maximizeButton" << QByteArray("toolTip") << "Max";
        QTest::newRow("close") << "closeButton" << QByteArray("toolTip") << "Close";
        QTest::newRow("version") << "versionLabel" << QByteArray("text") << "2.2.4";
        QTest::newRow("serial") << "snLabel" << QByteArray("text") << "📟 Device SN";
        QTest::newRow("serial field") << "lineEditDeviceSn" << QByteArray("placeholderText")
                                      << "Please Input Device SN ...";
        QTest::newRow("query") << "btnQueryStatus" << QByteArray("text") << "Query";
        QTest::newRow("connection") << "connectionLabel" << QByteArray("text") << "PLC Port：";
        QTest::newRow("PLC parameters") << "plcTitleLabel" << QByteArray("text") << "⚙️ PLC Communication Params";
        QTest::newRow("PLC address") << "plcIpLabel" << QByteArray("text") << "IP Address";
        QTest::newRow("PLC port") << "plcPortLabel" << QByteArray("text") << "Port";
        QTest::newRow("QN") << "btnQNSeries" << QByteArray("text") << "QN Series";
        QTest::newRow("PX") << "btnPXSeries" << QByteArray("text") << "PX Series";
        QTest::newRow("hint") << "plcHintLabel" << QByteArray("text") << " PX Serial Port: 9016 | QN Serial Port:11740";
        // This is the form's own text for the button. After a change to Idle the same button reads
        // "Start Tunnel", so this row holds only before states() has run.
        QTest::newRow("create") << "pushButtonCreateChannel" << QByteArray("text") << "Create Tunnel";
        QTest::newRow("close channel") << "pushButtonDisConnectChannel" << QByteArray("text") << "⏹️ Close Tunnel";
        // The two literals form one string, which ends in two line breaks.
        QTest::newRow("tip") << "labelTip" << QByteArray("text")
                             << "Please ensure the device is properly connected, then enter the correct PLC parameters "
                                "and click \"Create Connection Channel\" to start data transmission.\n\n";
    }
    void form()
    {
        QFETCH(QString, object);
        QFETCH(QByteArray, property);
        QFETCH(QString, english);
        QCOMPARE(shown(object, property.constData()), english);
    }

    // States travel as int, which needs no metatype registration for a data column, and states()
    // casts them back.
    void states_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("english");
        QTest::newRow("connecting network") << int(State::ConnectingNetwork) << "Connecting network";
        QTest::newRow("connecting device") << int(State::ConnectingDevice) << "Connecting Device";
        QTest::newRow("created") << int(State::ChannelCreated) << "Connected";
        QTest::newRow("disconnecting") << int(State::Disconnecting) << "Disconnecting ";
        QTest::newRow("idle") << int(State::Idle) << "Start Tunnel";
        QTest::newRow("HMI ready") << int(State::HmiReady) << "Success";
    }
    // Calls the slot directly, so each caption is checked without a peer or a real channel.
    void states()
    {
        QFETCH(int, state);
        QFETCH(QString, english);
        window->onStateChanged(State(state));
        QCOMPARE(window->form()->pushButtonCreateChannel->text(), english);
    }

    void tipCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("english");
        QTest::newRow("0") << "0" << "Failed to build Tunnel";
        QTest::newRow("1") << "1" << "Faild to start tunnel unit";
        QTest::newRow("2") << "2" << "Connect Timeout";
        QTest::newRow("3") << "3" << "Please operate on PLC software";
    }
    // setTipText() gets a one-digit code and the label must show the sentence for it, not the
    // digit.
    void tipCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, english);
        window->setTipText(code);
        QCOMPARE(window->form()->labelTip->text(), english);
    }

    // Every emoji on the form (a symbol at U+1F000 and above, or one asked
    // for in emoji form by U+FE0F) draws, in the font of the widget that
    // shows it, from that font as the system matches it or from the symbol
    // font, never from a fallback the system prefers; other symbols draw from
    // some font.
    void symbolsDraw_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::newRow("English") << false;
        QTest::newRow("Chinese") << true;
    }
    void symbolsDraw()
    {
        QFETCH(bool, chinese);
        // Without this font the emoji could only come from a fallback, and the check would report
        // the machine's fonts and not the form.
        if (!QFontDatabase().hasFamily(PLCDownloadAssistant::symbolFont()))
            OSTREL_MISSING_TOOL("the symbol font Symbola (Debian fonts-symbola) is not installed");
        // The language is switched before the widgets are read, because their texts, and so their
        // symbols, come from it.
        window->changeLanguage(chinese);
        QStringList wrong;
        int emoji = 0;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            // Stays empty for widgets that are neither label nor button, and the loop over its
            // characters then does nothing.
            QString text;
            if (auto *label = qobject_cast<QLabel *>(w))
                text = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                text = button->text();
            // A hidden widget may not have been polished yet, and a font from a style sheet
            // reaches font() only through polishing.
            w->ensurePolished();
            // Works on whole code points: U+1F4DF takes two QChars in a QString, and neither half
            // alone has the category or value tested below.
            const QVector<uint> points = text.toUcs4();
            for (int i = 0; i < points.size(); ++i) {
                const uint ucs4 = points.at(i);
                // Also skips U+FE0F itself, which is a combining mark and not a symbol.
                if (QChar::category(ucs4) != QChar::Symbol_Other)
                    continue;
                // U+1F4DF passes by its value. U+2699 in the PLC parameters title is below 0x1F000
                // and passes because U+FE0F follows it. The bound on i + 1 protects a symbol at
                // the end of the text.
                const bool isEmoji = ucs4 >= 0x1F000 || (i + 1 < points.size() && points.at(i + 1) == 0xFE0F);
                emoji += isEmoji;
                // Laying out the one symbol alone means the first glyph run belongs to it and not
                // to neighbouring text.
                QTextLayout layout(QString::fromUcs4(&ucs4, 1), w->font());
                layout.beginLayout();
                layout.createLine();
                layout.endLayout();
                const QList<QGlyphRun> runs = layout.glyphRuns();
                const QRawFont raw = runs.isEmpty() ? QRawFont() : runs.first().rawFont();
                // A font can also supply an empty box for a character it lacks, so
                // supportsCharacter() is asked before the font counts as having drawn it.
                const QString drawnBy = raw.isValid() && raw.supportsCharacter(ucs4) ? raw.familyName() : QString("nothing");
                // QFontInfo gives the family the system actually matched, which may differ from
                // the one the widget asked for.
                const bool own = drawnBy.compare(QFontInfo(w->font()).family(), Qt::CaseInsensitive) == 0
                    || drawnBy.compare(PLCDownloadAssistant::symbolFont(), Qt::CaseInsensitive) == 0;
                // Every symbol must be drawn by something; only emoji are also bound to the
                // widget's font or the symbol font.
                if (drawnBy == "nothing" || (isEmoji && !own))
                    wrong << QStringLiteral("%1 U+%2 drawn by %3").arg(w->objectName()).arg(ucs4, 0, 16).arg(drawnBy);
            }
        }
        // Offenders are collected first, so one run names them all with widget, code point and
        // font.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));
        // Keeps the test from passing because hardly any emoji were found, for example when the
        // texts came out empty.
        QVERIFY(emoji >= 4);
        // Puts the shared window back to English after the Chinese row.
        window->changeLanguage(false);
    }

    // A symbol that a widget's font lacks comes from the symbol font before
    // any font the system would choose: U+2312 (arc), which the system's
    // sans-serif lacks and a CJK font also has.
    void symbolFontComesFirst()
    {
        if (!QFontDatabase().hasFamily(PLCDownloadAssistant::symbolFont()))
            OSTREL_MISSING_TOOL("the symbol font Symbola (Debian fonts-symbola) is not installed");
        const uint arc = 0x2312;
        QStringList wrong;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            w->ensurePolished();
            // A font that has the arc draws it itself, so only widgets that need a fallback say
            // anything about the order of fallbacks.
            if (QRawFont::fromFont(w->font()).supportsCharacter(arc))
                continue;
            // A QFont is used for the layout because it brings in the fallback families; the
            // QRawFont above stands for one font file only.
            QTextLayout layout(QString::fromUcs4(&arc, 1), w->font());
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            const QString drawnBy = runs.isEmpty() ? QString("nothing") : runs.first().rawFont().familyName();
            // Another family fails even if it draws the arc correctly, and so does a missing glyph
            // run.
            if (drawnBy.compare(PLCDownloadAssistant::symbolFont(), Qt::CaseInsensitive) != 0)
                wrong << QStringLiteral("%1 (%2) drawn by %3").arg(w->objectName(), w->font().family(), drawnBy);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));
    }
};

// The window and the font database need a GUI application, which this macro creates before the
// tests run.
QTEST_MAIN(TestBackendEnglish)
#include "tst_backendenglish.moc"
