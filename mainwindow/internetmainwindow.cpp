#include "mainwindow/internetmainwindow.h"

InternetMainWindow::InternetMainWindow(QWidget *parent)
    : MainWindow(parent)
{
}

InternetMainWindow::~InternetMainWindow() = default;
