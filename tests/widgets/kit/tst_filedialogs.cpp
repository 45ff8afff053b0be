// File dialogs opened from styled windows: what they show must be readable on
// an X server without a compositor, where a transparent pixel shows black.

#include "tests/support/guitest.h"
#include "tests/support/looks.h"
#include "widgets/kit/filebrowserwidget.h"
#include "widgets/kit/filedialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using TestSupport::contrast;
using TestSupport::luminance;
using TestSupport::onPlainScreen;

// What the dialog looked like: its mean luminance and, for each label with a
// text, the contrast between the lightest and the darkest pixel of its text.
struct Look
{
    bool seen = false;
    double meanLuminance = 0;
    QStringList labels;
    QList<double> contrasts;
};

void look(QWidget *w, Look *seen)
{
    if (seen->seen)
        return;
    seen->seen = true;
    const QImage shown = onPlainScreen(w);
    double sum = 0;
    for (int y = 0; y < shown.height(); y += 2) {
        for (int x = 0; x < shown.width(); x += 2)
            sum += luminance(QColor(shown.pixel(x, y)));
    }
    seen->meanLuminance = sum / (((shown.height() + 1) / 2) * ((shown.width() + 1) / 2));
    for (QLabel *label : w->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        seen->labels.append(label->text());
        seen->contrasts.append(contrast(shown, QRect(label->mapTo(w, QPoint(0, 0)), label->size())));
    }
}

void expectReadableDialog(TestSupport::ModalAnswerer &answers, Look *seen)
{
    answers.expect(
        [seen](QWidget *w) {
            look(w, seen);
            static_cast<QDialog *>(w)->reject();
        },
        TestSupport::isFileDialog);
}

void verifyReadable(const Look &seen)
{
    QVERIFY(seen.seen);
    // Qt's own window ground is a light grey; a transparent one is black here.
    QVERIFY2(seen.meanLuminance > 0.4, qPrintable(QString::number(seen.meanLuminance)));
    QVERIFY(seen.labels.size() >= 2);
    for (int i = 0; i < seen.labels.size(); ++i)
        QVERIFY2(seen.contrasts.at(i) >= 4.5,
                 qPrintable(seen.labels.at(i) + QStringLiteral(": ") + QString::number(seen.contrasts.at(i))));
}

// The sheets of the windows the programs open file dialogs from: a tree
// row's, a frameless window's bare picture rule, a see-through window's.
void styles()
{
    QTest::addColumn<QString>("sheet");
    QTest::newRow("row") << QStringLiteral("QWidget{background-color:transparent;}QPushButton{border-style: none;}");
    QTest::newRow("bare rule") << QStringLiteral("background: transparent; color: rgb(20, 20, 20);");
    QTest::newRow("every widget") << QStringLiteral("* { background: transparent; color: white; }");
}

// Types name into a save dialog's name field and presses its Save button,
// as a user does.
void typeAndSave(QWidget *w, const QString &name)
{
    auto *edit = w->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *buttons = w->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(edit && buttons && buttons->button(QDialogButtonBox::Save));
    edit->clear();
    QTest::keyClicks(edit, name);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
}

} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    void readableOverStyledWindow_data()
    {
        styles();
    }

    // Each of the four kinds, opened from a widget deep in a styled window.
    void readableOverStyledWindow()
    {
        QFETCH(QString, sheet);
        QTemporaryDir dir;
        QWidget window;
        window.setStyleSheet(sheet);
        auto *inner = new QWidget(&window);
        auto *field = new QWidget(inner);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const std::function<void()> opens[] = {
            [&] { FileDialogs::openFileName(field, QStringLiteral("选择文件"), dir.path(), QStringLiteral("*.csv")); },
            [&] { FileDialogs::openFileNames(field, QStringLiteral("选取上传文件"), dir.path()); },
            [&] { FileDialogs::saveFileName(field, QStringLiteral("选择存储文件路径"), dir.filePath("a.csv")); },
            [&] { FileDialogs::existingDirectory(field, QStringLiteral("选择文件路径"), dir.path()); },
        };
        for (const auto &open : opens) {
            TestSupport::ModalAnswerer answers;
            Look seen;
            expectReadableDialog(answers, &seen);
            open();
            QVERIFY(answers.wait());
            verifyReadable(seen);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void browseFieldInStyledRow_data()
    {
        styles();
    }

    // The up/download rows' name field: its browse button's dialog.
    void browseFieldInStyledRow()
    {
        QFETCH(QString, sheet);
        QWidget row;
        row.setStyleSheet(sheet);
        auto *browser = new FileBrowserWidget(&row);
        (new QVBoxLayout(&row))->addWidget(browser);
        browser->setBrowseMode(FileBrowserWidget::SaveFile);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        TestSupport::ModalAnswerer answers;
        Look seen;
        expectReadableDialog(answers, &seen);
        QTest::mouseClick(browser->findChild<QPushButton *>(QStringLiteral("pushButtonBrowse")), Qt::LeftButton);
        QVERIFY(answers.wait());
        verifyReadable(seen);
    }

    // Modal over the window it came from, stays above it, and gives back
    // what was chosen with the chosen filter.
    void choiceAndPlacement()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("b.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QWidget window;
        auto *field = new QWidget(&window);
        window.setGeometry(100, 100, 800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TestSupport::ModalAnswerer answers;
        bool placed = false;
        answers.expect(
            [&](QWidget *w) {
                placed = !w->parentWidget() && w->windowHandle()
                         && w->windowHandle()->transientParent() == window.windowHandle()
                         && window.geometry().contains(w->geometry().center());
                TestSupport::acceptFileDialog(w, file.fileName());
            },
            TestSupport::isFileDialog);
        QString filter = QStringLiteral("Text (*.txt)");
        const QString chosen = FileDialogs::openFileName(field, QString(), dir.path(),
                                                         QStringLiteral("Pictures (*.png);;Text (*.txt)"), &filter);
        QVERIFY(answers.wait());
        QVERIFY(placed);
        QCOMPARE(chosen, file.fileName());
        QCOMPARE(filter, QStringLiteral("Text (*.txt)"));
    }

    void staysOnTheScreen_data()
    {
        QTest::addColumn<Qt::Corner>("corner");
        QTest::newRow("top left") << Qt::TopLeftCorner;
        QTest::newRow("bottom right") << Qt::BottomRightCorner;
        QTest::newRow("bottom left") << Qt::BottomLeftCorner;
    }

    // A small window in a corner of the screen: the dialog, larger than the
    // window, still shows whole (its buttons too) inside the screen's area.
    void staysOnTheScreen()
    {
        QFETCH(Qt::Corner, corner);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        window.resize(200, 150);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window's frame in the corner.
        QRect at = window.frameGeometry();
        if (corner == Qt::TopLeftCorner)
            at.moveTopLeft(area.topLeft());
        else if (corner == Qt::BottomRightCorner)
            at.moveBottomRight(area.bottomRight());
        else
            at.moveBottomLeft(area.bottomLeft());
        window.move(at.topLeft());
        QTRY_COMPARE(window.frameGeometry(), at);
        QTemporaryDir dir;
        TestSupport::ModalAnswerer answers;
        QRect shown;
        answers.expect(
            [&](QWidget *w) {
                shown = w->frameGeometry();
                static_cast<QDialog *>(w)->reject();
            },
            TestSupport::isFileDialog);
        FileDialogs::saveFileName(&window, QStringLiteral("选择存储文件路径"), dir.path(), QStringLiteral("*.csv"));
        QVERIFY(answers.wait());
        QVERIFY(shown.width() > at.width() && shown.height() > at.height());
        QVERIFY2(area.contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4 outside %5x%6")
                                                      .arg(shown.x()).arg(shown.y()).arg(shown.width())
                                                      .arg(shown.height()).arg(area.width()).arg(area.height())));
    }

    void saveNameGetsTheFilterSuffix_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("choose"); // the filter the user picks, "" for none
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("one filter") << QStringLiteral("HMI组态(*.vlr)") << QString() << "up1" << "up1.vlr";
        QTest::newRow("bare pattern") << QStringLiteral("*.csv") << QString() << "table" << "table.csv";
        QTest::newRow("first pattern") << QStringLiteral("Image(*.png *.jpg *.ico)") << QString() << "qr" << "qr.png";
        QTest::newRow("suffix typed") << QStringLiteral("HMI组态(*.vlr)") << QString() << "up1.old" << "up1.old";
        QTest::newRow("filter chosen") << QStringLiteral("Pictures (*.png);;Text (*.txt)")
                                       << QStringLiteral("Text (*.txt)") << "notes" << "notes.txt";
        QTest::newRow("any file") << QStringLiteral("*") << QString() << "plain" << "plain";
    }

    // A name typed without a suffix is saved as a file of the chosen filter.
    void saveNameGetsTheFilterSuffix()
    {
        QFETCH(QString, filter);
        QFETCH(QString, choose);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QTemporaryDir dir;
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TestSupport::ModalAnswerer answers;
        answers.expect(
            [&](QWidget *w) {
                // The filter chosen by the keyboard, as a user does.
                auto *types = w->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                QVERIFY(types);
                while (!choose.isEmpty() && types->currentText() != choose && types->currentIndex() + 1 < types->count())
                    QTest::keyClick(types, Qt::Key_Down);
                QCOMPARE(types->currentText(), choose.isEmpty() ? types->itemText(0) : choose);
                typeAndSave(w, typed);
            },
            TestSupport::isFileDialog);
        const QString chosen = FileDialogs::saveFileName(&window, QString(), dir.path(), filter);
        QVERIFY(answers.wait());
        QCOMPARE(chosen, dir.filePath(saved));
    }

    // The up/download rows' save field: "up1" for a panel's project is the
    // file "up1.vlr", not a folder.
    void browseFieldSavesAFile()
    {
        QWidget row;
        auto *browser = new FileBrowserWidget(&row);
        (new QVBoxLayout(&row))->addWidget(browser);
        browser->setBrowseMode(FileBrowserWidget::SaveFile);
        browser->setFilter(QStringLiteral("HMI组态(*.qxr *.vlr *.qxz *.bin)"));
        browser->setSaveHint(QStringLiteral("VL0001"));
        QTemporaryDir dir;
        browser->setFileName(dir.filePath(QStringLiteral("project")));
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        TestSupport::ModalAnswerer answers;
        QString folder;
        answers.expect(
            [&](QWidget *w) {
                folder = static_cast<QFileDialog *>(w)->directory().absolutePath();
                typeAndSave(w, QStringLiteral("up1"));
            },
            TestSupport::isFileDialog);
        QTest::mouseClick(browser->findChild<QPushButton *>(QStringLiteral("pushButtonBrowse")), Qt::LeftButton);
        QVERIFY(answers.wait());
        QCOMPARE(folder, QDir(dir.path()).absolutePath());
        QCOMPARE(browser->fileName(), QDir(folder).filePath(QStringLiteral("up1.vlr")));
    }
};

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"

static const TestSupport::Fixture fixture;
