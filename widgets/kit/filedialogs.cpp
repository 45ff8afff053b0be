#include "widgets/kit/filedialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QWindow>

namespace {

struct Request
{
    QFileDialog::FileMode mode = QFileDialog::ExistingFile;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
    QFileDialog::Options options = QFileDialog::DontUseNativeDialog;
    QString defaultSuffix;
};

QStringList run(QWidget *over, const QString &caption, const QString &dir, const QString &filter,
                QString *selectedFilter, const Request &request)
{
    QFileDialog dialog(nullptr, caption, dir, filter);
    dialog.setOptions(request.options);
    dialog.setFileMode(request.mode);
    dialog.setAcceptMode(request.accept);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    QWidget *window = over ? over->window() : QApplication::activeWindow();
    if (window) {
        // The native window first, so that the dialog is the window's
        // transient one from its first show.
        dialog.winId();
        if (QWindow *handle = dialog.windowHandle())
            handle->setTransientParent(window->windowHandle());
        const QRect frame = window->frameGeometry();
        dialog.move(frame.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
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
                     QString *selectedFilter, const QString &defaultSuffix)
{
    Request request;
    request.mode = QFileDialog::AnyFile;
    request.accept = QFileDialog::AcceptSave;
    request.defaultSuffix = defaultSuffix;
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
