/*
 * Declares a modal prompt for a single value, together with two spin boxes that signal whether
 * their current text is acceptable. A caller either uses one of the static get functions, which
 * take the whole setup as arguments and return the value, or builds an InputDialog, configures it
 * through setters and connects to its signals. Text, integer and floating-point values have
 * separate accessors, and the input mode names the kind being asked for. The dialog's state sits
 * behind the d pointer, so the class declares no other data member.
 */
#pragma once

#include "ostrel_widgets_export.h"

#include "widgets/kit/widget.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

#include <memory>

class InputDialogPrivate;
class QModelIndex;

// Integer editor of the input dialog: Enter on an unacceptable text puts the
// last valid value back instead of accepting the dialog.
class OSTREL_WIDGETS_EXPORT InputDialogSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit InputDialogSpinBox(QWidget *parent = nullptr);

signals:
    // Carries only whether the text is acceptable, not the text itself. The name hides a
    // textChanged of the base class, so &InputDialogSpinBox::textChanged refers to this bool
    // signal.
    void textChanged(bool acceptable);

private slots:
    void notifyTextChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// Floating-point editor of the input dialog, same rules as InputDialogSpinBox.
class OSTREL_WIDGETS_EXPORT InputDialogDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit InputDialogDoubleSpinBox(QWidget *parent = nullptr);

signals:
    void textChanged(bool acceptable);

private slots:
    void notifyTextChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// Modal dialog for one value: a text (one or several lines), an item of a
// list, an integer or a number. Works like QInputDialog and adds a
// remember-password check box, an on-screen keyboard button, button texts by
// the interface language, a length-limited text dialog and a range-checked
// number dialog.
class OSTREL_WIDGETS_EXPORT InputDialog : public Widget
{
    Q_OBJECT

public:
    // Lists and multi-line text have no mode of their own; the values separate only text, int and
    // double.
    enum InputMode { TextInput = 0, IntInput = 1, DoubleInput = 2 };
    Q_ENUM(InputMode)

    enum InputDialogOption { NoButtons = 0x1, UseListViewForComboBoxItems = 0x2, UsePlainTextEditForTextInput = 0x4 };
    // The options are single bits and can be combined: 0x2 | 0x4 gives 0x6, which holds both
    // without touching NoButtons.
    Q_DECLARE_FLAGS(InputDialogOptions, InputDialogOption)
    Q_FLAG(InputDialogOptions)

    explicit InputDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Has to be defined where InputDialogPrivate is complete, because unique_ptr needs the full
    // type to delete it. Defaulting it here would break files that include only this header.
    ~InputDialog() override;

    void setInputMode(InputMode mode);
    InputMode inputMode() const;

    void setLabelText(const QString &text);
    QString labelText() const;

    void setOption(InputDialogOption option, bool on = true);
    bool testOption(InputDialogOption option) const;
    void setOptions(InputDialogOptions options);
    InputDialogOptions options() const;

    void setTextValue(const QString &text);
    QString textValue() const;
    void setTextEchoMode(QLineEdit::EchoMode mode);
    QLineEdit::EchoMode textEchoMode() const;
    void setTextValidator(const QValidator *validator);
    const QValidator *textValidator() const;

    void setComboBoxEditable(bool editable);
    bool isComboBoxEditable() const;
    void setComboBoxItems(const QStringList &items);
    QStringList comboBoxItems() const;

    void setIntValue(int value);
    int intValue() const;
    void setIntMinimum(int min);
    int intMinimum() const;
    void setIntMaximum(int max);
    int intMaximum() const;
    void setIntRange(int min, int max);
    void setIntStep(int step);
    int intStep() const;

    void setDoubleValue(double value);
    double doubleValue() const;
    void setDoubleMinimum(double min);
    double doubleMinimum() const;
    void setDoubleMaximum(double max);
    double doubleMaximum() const;
    void setDoubleRange(double min, double max);
    void setDoubleDecimals(int decimals);
    int doubleDecimals() const;
    void setDoubleStep(double step);
    double doubleStep() const;

    void setOkButtonText(const QString &text);
    QString okButtonText() const;
    void setCancelButtonText(const QString &text);
    QString cancelButtonText() const;

    void setRememberPasswordVisible(bool visible);
    bool isRememberPasswordChecked() const;
    void setRememberPasswordChecked(bool checked);

    using QDialog::open;
    // This overload would hide the open() of QDialog without arguments; the using declaration
    // above keeps both callable.
    void open(QObject *receiver, const char *member);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // QWidget::show() and hide() go through this virtual, so the override sees both directions and
    // has to tell them apart by the argument.
    void setVisible(bool visible) override;
    // QDialog's accept() and reject() both arrive here with their result code, which makes this
    // the common point for either outcome.
    void done(int result) override;

    static InputDialog *createTextDialog(QWidget *parent, const QString &title, const QString &label,
                                         QLineEdit::EchoMode mode = QLineEdit::Normal, const QString &text = QString(),
                                         int minLength = 0, int maxLength = -1,
                                         Qt::WindowFlags flags = Qt::WindowFlags(),
                                         Qt::InputMethodHints hints = Qt::ImhNone);
    // Unlike in QInputDialog::getText, the two length limits stand between ok and flags. A window
    // flag passed directly after ok converts to int and is taken as minLength, so write out 0 and
    // -1 before the flags.
    static QString getText(QWidget *parent, const QString &title, const QString &label,
                           QLineEdit::EchoMode mode = QLineEdit::Normal, const QString &text = QString(),
                           bool *ok = nullptr, int minLength = 0, int maxLength = -1,
                           Qt::WindowFlags flags = Qt::WindowFlags(), Qt::InputMethodHints hints = Qt::ImhNone);
    static QString getMultiLineText(QWidget *parent, const QString &title, const QString &label,
                                    const QString &text = QString(), bool *ok = nullptr,
                                    Qt::WindowFlags flags = Qt::WindowFlags(),
                                    Qt::InputMethodHints hints = Qt::ImhNone);
    // Every int can be a genuine answer, so the return value alone cannot reveal a cancel; pass ok
    // to learn that. The default minimum is one above the smallest 32-bit int: -2147483648 lies
    // outside the default range.
    static int getInt(QWidget *parent, const QString &title, const QString &label, int value = 0,
                      int min = -2147483647, int max = 2147483647, int step = 1, bool *ok = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags());
    // The default limits are those of getInt, not of double, so a value such as 3e9 needs an
    // explicit max.
    static double getDouble(QWidget *parent, const QString &title, const QString &label, double value = 0,
                            double min = -2147483647, double max = 2147483647, int decimals = 1,
                            bool *ok = nullptr, Qt::WindowFlags flags = Qt::WindowFlags(),
                            QLineEdit::EchoMode mode = QLineEdit::Normal);
    // The type of the tenth argument selects the overload: 0.5 or 1 is a step and comes here,
    // while QLineEdit::Password picks the version above. That is why step has no default value.
    static double getDouble(QWidget *parent, const QString &title, const QString &label, double value,
                            double min, double max, int decimals, bool *ok, Qt::WindowFlags flags,
                            double step, QLineEdit::EchoMode mode = QLineEdit::Normal);
    static QString getItem(QWidget *parent, const QString &title, const QString &label, const QStringList &items,
                           int current = 0, bool editable = true, bool *ok = nullptr,
                           Qt::WindowFlags flags = Qt::WindowFlags(), Qt::InputMethodHints hints = Qt::ImhNone);

signals:
    // The Changed and Selected signals of a kind share one parameter type, so connecting a slot to
    // the wrong one still compiles.
    void textValueChanged(const QString &text);
    void textValueSelected(const QString &text);
    void intValueChanged(int value);
    void intValueSelected(int value);
    void doubleValueChanged(double value);
    void doubleValueSelected(double value);

public slots:
    void opensoftkeyboard();

private slots:
    void _q_textChanged(const QString &text);
    void _q_plainTextEditTextChanged();
    // Has the parameter order of QItemSelectionModel::currentRowChanged, with the new index first.
    void _q_currentRowChanged(const QModelIndex &newIndex, const QModelIndex &oldIndex);

private:
    friend class InputDialogPrivate;
    std::unique_ptr<InputDialogPrivate> d;
};

// Needed at namespace scope, after the class. Without it, or-ing two options yields a plain int,
// which setOptions() does not accept.
Q_DECLARE_OPERATORS_FOR_FLAGS(InputDialog::InputDialogOptions)
