// The about window: the name and version line, the statement by edition, the
// frame without a usable minimise button.

#include "mainwindow/aboutwidget.h"

#include "tests/support/fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

// Shows the about window once per data row and checks its title, version line, maker statement and
// buttons. The application name and version are set once before the rows run, because the version
// line joins them with a hyphen. Each row writes version.ini before it constructs its window.
static const TestSupport::Fixture fixture;

class tst_AboutWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void statementByEdition_data();
    void statementByEdition();
};

void tst_AboutWidget::initTestCase()
{
    QCoreApplication::setApplicationName("Ostrel");
    QCoreApplication::setApplicationVersion("V2.0.16_20260403");
}

void tst_AboutWidget::statementByEdition_data()
{
    QTest::addColumn<QString>("edition"); // empty: no version.ini
    QTest::addColumn<bool>("statement");
    QTest::newRow("no file") << QString() << false;
    QTest::newRow("partner") << "tesmira" << false;
    QTest::newRow("maker") << "velmora" << true;
    QTest::newRow("maker, any case") << "VelMora" << true;
}

void tst_AboutWidget::statementByEdition()
{
    QFETCH(QString, edition);
    QFETCH(bool, statement);
    // A null edition passes a map with no version key at all.
    fixture.writeProgramIni("version.ini", edition.isEmpty() ? QVariantMap() : QVariantMap{{"version", edition}});
    AboutWidget about;
    about.show(false, false, Widget::Plain);
    QCOMPARE(about.windowTitle(), QStringLiteral("关于"));
    QCOMPARE(about.labelVersion()->text(), QStringLiteral("Ostrel-V2.0.16_20260403"));
    // isVisible() is also false for a child of a hidden window, so the window has to be shown
    // before this says anything about the edition.
    QCOMPARE(about.labelStatement()->isVisible(), statement);
    QCOMPARE(about.findChild<QLabel *>("labelVersion"), about.labelVersion());
    // The minimise button is there but cannot be used.
    bool disabledMinimise = false;
    for (QPushButton *button : about.findChildren<QPushButton *>())
        disabledMinimise |= !button->isEnabled();
    QVERIFY(disabledMinimise);
}

QTEST_MAIN(tst_AboutWidget)
#include "tst_aboutwidget.moc"
