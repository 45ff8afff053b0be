#pragma once

#include "ostrel_widgets_export.h"

#include "widgets/kit/widget.h"

#include <QList>
#include <QPair>

class QAbstractButton;
class QPushButton;

namespace Ui {
class MessageBox;
}

// The program's modal message dialog: an icon, a word-wrapped message, shown
// as plain text within the screen (PlainText::setText), and a row of buttons. Reached through the static warning/information/question/
// error functions, which return 1 when the confirm button was clicked.
class OSTREL_WIDGETS_EXPORT MessageBox : public Widget
{
    Q_OBJECT

public:
    enum Icon { Information = 0, Question = 1, Warning = 2, Error = 3 };
    Q_ENUM(Icon)

    enum ButtonType { Confirm = 0, Apply = 1, Cancel = 2 };
    Q_ENUM(ButtonType)

    // Placements of the button row.
    enum ButtonPlacement { PlaceRight = 1, PlaceLeft = 2, PlaceCenter = 4 };

    explicit MessageBox(QWidget *parent = nullptr);
    MessageBox(const QString &text, QWidget *parent, const QString &title);
    ~MessageBox() override;

    void setText(const QString &text);
    QString text() const;
    void setIcon(Icon icon);
    void setIconPixmap(const QPixmap &pixmap);

    QPushButton *addButton(ButtonType type, const QString &text = QString());
    QAbstractButton *addButton(QAbstractButton *button);
    bool addButtons(const QList<QPair<ButtonType, QString>> &buttons);
    bool addButtons(const QList<QAbstractButton *> &buttons);
    void setButtonPlacement(int placement);

    static int warning(const QString &text, QWidget *parent = nullptr, const QString &title = QString());
    static int information(const QString &text, QWidget *parent = nullptr, const QString &title = QString());
    static int question(const QString &text, QWidget *parent = nullptr, const QString &title = QString());
    static int error(const QString &text, QWidget *parent = nullptr, const QString &title = QString());

signals:
    void applied();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::MessageBox *ui;
};
