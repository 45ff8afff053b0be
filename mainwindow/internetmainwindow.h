#pragma once

#include "mainwindow/mainwindow.h"

class InternetMainWindow : public MainWindow
{
    Q_OBJECT

public:
    explicit InternetMainWindow(QWidget *parent = nullptr);
    ~InternetMainWindow() override;

    Type type() const override { return Internet; }
};
