#pragma once

#include "ostrel_widgets_export.h"

#include <QLineEdit>

#include <memory>

class LineEditPrivate;

// Line edit with a clear button that shows only while the mouse is over the
// field, and a switch that blocks pasting from the keyboard.
class OSTREL_WIDGETS_EXPORT LineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit LineEdit(QWidget *parent = nullptr);
    explicit LineEdit(const QString &contents, QWidget *parent = nullptr);
    ~LineEdit() override;

    void setClearButtonEnabled(bool enable);
    bool isClearButtonEnabled() const;
    void setPasteEnabled(bool enabled);
    bool isPasteEnabled() const;
    void setPasswordVisible(bool visible);

protected:
    bool event(QEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Q_DISABLE_COPY(LineEdit)
    std::unique_ptr<LineEditPrivate> d;
};
