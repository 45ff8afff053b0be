// File dialogs opened from styled windows: what they show must be readable on
// an X server without a compositor, where a transparent pixel shows black.

#include "tests/support/guitest.h"
#include "tests/support/looks.h"
#include "widgets/kit/filebrowserwidget.h"
#include "widgets/kit/filedialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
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
};

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"

static const TestSupport::Fixture fixture;
