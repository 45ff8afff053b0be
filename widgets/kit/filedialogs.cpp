#include "widgets/kit/filedialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

namespace {

struct Request
{
    QFileDialog::FileMode mode = QFileDialog::ExistingFile;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
    QFileDialog::Options options = QFileDialog::DontUseNativeDialog;
};

// The suffix of a name filter's first pattern: "HMI组态(*.vlr)" gives "vlr",
// "Image(*.png *.jpg)" "png"; none for "*" or "*.*".
QString filterSuffix(const QString &filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s*?\\[\\]()]+)"));
    const int open = filter.lastIndexOf(QLatin1Char('('));
    const QRegularExpressionMatch match = pattern.match(open < 0 ? filter : filter.mid(open + 1));
    return match.hasMatch() ? match.captured(1) : QString();
}

// Centred over window, inside the available area of the window's screen, as
// QDialog places a dialog over its parent. The dialog's frame is taken to be
// as wide as the window's.
QPoint placement(const QWidget *window, const QSize &size)
{
    const QRect frame = window->frameGeometry();
    QRect placed(QPoint(), size + frame.size() - window->geometry().size());
    placed.moveCenter(frame.center());
    const QScreen *screen = window->screen();
    if (!screen)
        return placed.topLeft();
    const QRect area = screen->availableGeometry();
    placed.moveRight(qMin(placed.right(), area.right()));
    placed.moveLeft(qMax(placed.left(), area.left()));
    placed.moveBottom(qMin(placed.bottom(), area.bottom()));
    placed.moveTop(qMax(placed.top(), area.top()));
    return placed.topLeft();
}

QStringList run(QWidget *over, const QString &caption, const QString &dir, const QString &filter,
                QString *selectedFilter, const Request &request)
{
    QFileDialog dialog(nullptr, caption, dir, filter);
    dialog.setOptions(request.options);
    dialog.setFileMode(request.mode);
    dialog.setAcceptMode(request.accept);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    if (request.accept == QFileDialog::AcceptSave) {
        // A name typed without a suffix is a file of the chosen filter, not
        // a folder.
        dialog.setDefaultSuffix(filterSuffix(dialog.selectedNameFilter()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString &chosen) { dialog.setDefaultSuffix(filterSuffix(chosen)); });
    }
    QWidget *window = over ? over->window() : QApplication::activeWindow();
    if (window) {
        // The native window first, so that the dialog is the window's
        // transient one from its first show.
        dialog.winId();
        if (QWindow *handle = dialog.windowHandle())
            handle->setTransientParent(window->windowHandle());
        // The size it shows with, before it is placed.
        if (!dialog.testAttribute(Qt::WA_Resized))
            dialog.adjustSize();
        dialog.move(placement(window, dialog.size()));
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles();
}

} // namespace

namespace FileDialogs {

QString openFileName(QWidget *over, const QString &caption, const QString &dir, const QString &filter,
                     QString *selectedFilter)
{
    return run(over, caption, dir, filter, selectedFilter, Request()).value(0);
}

QStringList openFileNames(QWidget *over, const QString &caption, const QString &dir, const QString &filter,
                          QString *selectedFilter)
{
    Request request;
    request.mode = QFileDialog::ExistingFiles;
    return run(over, caption, dir, filter, selectedFilter, request);
}

QString saveFileName(QWidget *over, const QString &caption, const QString &dir, const QString &filter,
                     QString *selectedFilter)
{
    Request request;
    request.mode = QFileDialog::AnyFile;
    request.accept = QFileDialog::AcceptSave;
    return run(over, caption, dir, filter, selectedFilter, request).value(0);
}

QString existingDirectory(QWidget *over, const QString &caption, const QString &dir)
{
    Request request;
    request.mode = QFileDialog::Directory;
    request.options |= QFileDialog::ShowDirsOnly;
    return run(over, caption, dir, QString(), nullptr, request).value(0);
}

} // namespace FileDialogs
