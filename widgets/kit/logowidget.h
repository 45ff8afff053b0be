#pragma once

#include "ostrel_widgets_export.h"

#include <QPushButton>
#include <QWidget>

// A strip with minimise, maximise and close buttons in its top right corner;
// they act on the topmost widget above it.
class OSTREL_WIDGETS_EXPORT LogoWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LogoWidget(QWidget *parent = nullptr);
    ~LogoWidget() override;

private slots:
    void on_pushButtonMinimized_clicked();
    void on_pushButtonMaximized_clicked();
    void on_pushButtonClose_clicked();
};

// A push button that closes the topmost widget above it when clicked.
class OSTREL_WIDGETS_EXPORT CloseButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CloseButton(QWidget *parent = nullptr);
    ~CloseButton() override;

public slots:
    void closeAncestor();
};
