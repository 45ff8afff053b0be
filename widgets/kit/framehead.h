#pragma once

#include "ostrel_widgets_export.h"

#include <QWidget>

namespace Ui {
class FrameHead;
}

// Title strip of a frameless Widget: repeats the parent window's title, cut
// short with "..." where the strip has no room for it (the whole title is
// then its tool tip).
class OSTREL_WIDGETS_EXPORT FrameHead : public QWidget
{
    Q_OBJECT

public:
    explicit FrameHead(QWidget *parent = nullptr);
    ~FrameHead() override;

    QString title() const;
    // The width the whole title needs in the strip's title font.
    int titleAdvance() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setTitle(const QString &title);
    void showTitle();

    Ui::FrameHead *ui;
    QString m_title;
};
