/*
 * Declares the main window and its about box. The language slots lead to retranslateAll, which
 * passes the change on to the dialog and its pages.
 */
#pragma once

#include <QDialog>
#include <QMainWindow>

namespace Ui {
class MainWindow;
class AboutDialog;
}

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;
    Ui::AboutDialog *form() const { return ui; }

public slots:
    void on_pushButton_clicked();

private:
    Ui::AboutDialog *ui;
};

// The only top-level window: the main dialog, the language menu, the about box.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(const QString &model, const QString &startLinkText, QWidget *parent = nullptr);
    ~MainWindow() override;
    Ui::MainWindow *form() const { return ui; }

signals:
    // Emitted before the window and the pages redo their own texts.
    void LanChanged();

public slots:
    void on_action_ZH_triggered();
    void on_action_En_triggered();
    void on_action_About_triggered();
    void updateCurHMIModelStatSlot(const QString &text);

private:
    void retranslateAll();

    // Owned here and deleted in the destructor; form() lends it out.
    Ui::MainWindow *ui;
};
