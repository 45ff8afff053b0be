/*
 * Asks the user for one value: a text, a list item, an integer or a decimal number. Editors are
 * made on demand, and setInputWidget swaps the current one into the layout. Text editors report
 * each change into textValue, which is what the caller reads, while numbers stay in their spin
 * box. The static get functions build a dialog, run it, read the value if it was accepted and
 * delete it. With open() the value goes out by signal instead, and done() cuts the receiver off
 * again.
 */
#include "widgets/kit/inputdialog.h"

#include "core/applicationconfigmanager.h"
#include "platform/processes.h"
#include "widgets/kit/doublevalidator.h"
#include "widgets/kit/lengthvalidator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Setting that names the on-screen keyboard program.
const char softKeyboardKey[] = "softKeyboardProgram";
const char softKeyboardDefault[] = "C:\\Windows\\System32\\osk.exe";

// ensureLayout asks once, so a dialog keeps the button texts of the language it was built in.
bool isEnglish()
{
    return ApplicationConfigManager::instance()
               ->getData(QStringLiteral("appLanguage"), false, QStringLiteral("chinese"))
               .toString()
        == QLatin1String("english");
}

} // namespace

// ---------------------------------------------------------------------------

InputDialogSpinBox::InputDialogSpinBox(QWidget *parent)
    : QSpinBox(parent)
{
    // Each edit reports whether the text is a valid number; ensureEnabledConnection ties this to
    // the OK button.
    connect(lineEdit(), &QLineEdit::textChanged, this, &InputDialogSpinBox::notifyTextChanged);
    connect(this, &QAbstractSpinBox::editingFinished, this, &InputDialogSpinBox::notifyTextChanged);
}

void InputDialogSpinBox::notifyTextChanged()
{
    emit textChanged(hasAcceptableInput());
}

void InputDialogSpinBox::keyPressEvent(QKeyEvent *event)
{
    // Setting the value to itself makes the box write its text anew, which replaces unfinished
    // input. The key is not passed on, so Return does not close the dialog with such input.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !hasAcceptableInput())
        setProperty("value", property("value"));
    else
        QSpinBox::keyPressEvent(event);
    notifyTextChanged();
}

void InputDialogSpinBox::mousePressEvent(QMouseEvent *event)
{
    QSpinBox::mousePressEvent(event);
    // A click on an arrow steps the value and can turn invalid text into valid text, so the state
    // is reported again.
    notifyTextChanged();
}

InputDialogDoubleSpinBox::InputDialogDoubleSpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    connect(lineEdit(), &QLineEdit::textChanged, this, &InputDialogDoubleSpinBox::notifyTextChanged);
    connect(this, &QAbstractSpinBox::editingFinished, this, &InputDialogDoubleSpinBox::notifyTextChanged);
}

void InputDialogDoubleSpinBox::notifyTextChanged()
{
    emit textChanged(hasAcceptableInput());
}

void InputDialogDoubleSpinBox::keyPressEvent(QKeyEvent *event)
{
    // As in the integer box: Return on invalid text restores the last value instead of accepting
    // the dialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !hasAcceptableInput())
        setProperty("value", property("value"));
    else
        QDoubleSpinBox::keyPressEvent(event);
    notifyTextChanged();
}

void InputDialogDoubleSpinBox::mousePressEvent(QMouseEvent *event)
{
    QDoubleSpinBox::mousePressEvent(event);
    notifyTextChanged();
}

// ---------------------------------------------------------------------------

class InputDialogPrivate
{
public:
    explicit InputDialogPrivate(InputDialog *q)
        : q(q)
    {
    }

    void ensureLayout();
    void ensureLineEdit();
    void ensurePlainTextEdit();
    void ensureComboBox();
    void ensureListView();
    void ensureIntSpinBox();
    void ensureDoubleSpinBox();
    // Needs the OK button, so it does nothing before the layout is built.
    void ensureEnabledConnection(QAbstractSpinBox *spinBox);
    // The one place that changes the current editor once the layout stands.
    void setInputWidget(QWidget *widget);
    void chooseRightTextInputWidget();
    void setComboBoxText(const QString &text);
    void setListViewText(const QString &text);
    QString listViewText() const;
    QPushButton *okButton() const;

    InputDialog *q;
    // The widgets below belong to the dialog as their Qt parent and are deleted with it, not by
    // this class.
    QLabel *label = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    QLineEdit *lineEdit = nullptr;
    QPlainTextEdit *plainTextEdit = nullptr;
    InputDialogSpinBox *intSpinBox = nullptr;
    InputDialogDoubleSpinBox *doubleSpinBox = nullptr;
    // Holds the items even when listView shows them; both use one model.
    QComboBox *comboBox = nullptr;
    QListView *listView = nullptr;
    // The editor in use, one of the five above; inputMode() is derived from it.
    QWidget *inputWidget = nullptr;
    // Set once, at the end of building; non-null tells ensureLayout that nothing is left to do.
    QVBoxLayout *mainLayout = nullptr;
    QHBoxLayout *inputRow = nullptr;
    QCheckBox *checkBox = nullptr;
    QPushButton *keyboardButton = nullptr;
    InputDialog::InputDialogOptions opts;
    // Last text reported by a text editor; kept across a change of editor and copied into the next
    // one.
    QString textValue;
    // Guarded, since the receiver may be destroyed while the dialog is open.
    QPointer<QObject> receiverToDisconnectOnClose;
    QByteArray memberToDisconnectOnClose;
};

QPushButton *InputDialogPrivate::okButton() const
{
    return buttonBox ? buttonBox->button(QDialogButtonBox::Ok) : nullptr;
}

void InputDialogPrivate::ensureLayout()
{
    // Safe to repeat, because setters and size hints call this before they touch the label or the
    // buttons.
    if (mainLayout)
        return;
    // Without an earlier choice the dialog starts as a line edit.
    if (!inputWidget) {
        ensureLineEdit();
        inputWidget = lineEdit;
    }
    if (!label)
        label = new QLabel(InputDialog::tr("Enter a value:"), q);
    label->setBuddy(inputWidget);
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);

    const bool english = isEnglish();
    // Has no parent yet; it gets the dialog as parent when its row joins the main layout.
    if (!checkBox)
        checkBox = new QCheckBox(english ? QStringLiteral("Save") : InputDialog::tr("记住密码"));

    inputRow = new QHBoxLayout;
    inputRow->addWidget(inputWidget);
    inputRow->addWidget(checkBox);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, q);
    buttonBox->button(QDialogButtonBox::Ok)->setText(english ? QStringLiteral("OK") : InputDialog::tr("确认"));
    buttonBox->button(QDialogButtonBox::Cancel)->setText(english ? QStringLiteral("Cancel") : InputDialog::tr("取消"));
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, q, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, q, &QDialog::reject);

    keyboardButton = new QPushButton(english ? QStringLiteral("keyboard") : InputDialog::tr("软键盘"), q);
    QObject::connect(keyboardButton, &QPushButton::clicked, q, &InputDialog::opensoftkeyboard);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(keyboardButton);
    buttonRow->addWidget(buttonBox);

    mainLayout = new QVBoxLayout(q);
    mainLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    mainLayout->addWidget(label);
    mainLayout->addLayout(inputRow);
    mainLayout->addLayout(buttonRow);

    if (inputWidget == intSpinBox || inputWidget == doubleSpinBox)
        ensureEnabledConnection(qobject_cast<QAbstractSpinBox *>(inputWidget));
    // Stays hidden until setRememberPasswordVisible() asks for it, while the editor, made hidden,
    // has to be shown explicitly.
    checkBox->hide();
    inputWidget->show();
}

void InputDialogPrivate::ensureLineEdit()
{
    if (lineEdit)
        return;
    lineEdit = new QLineEdit(q);
    // Hidden until it is the current editor; a child outside the layout would otherwise appear in
    // the dialog's corner.
    lineEdit->hide();
    QObject::connect(lineEdit, &QLineEdit::textChanged, q, &InputDialog::_q_textChanged);
}

void InputDialogPrivate::ensurePlainTextEdit()
{
    if (plainTextEdit)
        return;
    plainTextEdit = new QPlainTextEdit(q);
    plainTextEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    plainTextEdit->hide();
    // This signal carries no text, so it has a slot of its own that reads the editor.
    QObject::connect(plainTextEdit, &QPlainTextEdit::textChanged, q, &InputDialog::_q_plainTextEditTextChanged);
}

void InputDialogPrivate::ensureComboBox()
{
    if (comboBox)
        return;
    comboBox = new QComboBox(q);
    comboBox->hide();
    // Typing in an editable box arrives through the first signal, choosing an item through the
    // second. One change may raise both; _q_textChanged ignores the repeat.
    QObject::connect(comboBox, &QComboBox::editTextChanged, q, &InputDialog::_q_textChanged);
    QComboBox *box = comboBox;
    InputDialog *dialog = q;
    QObject::connect(comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), q,
                     [box, dialog](int index) { dialog->_q_textChanged(box->itemText(index)); });
}

void InputDialogPrivate::ensureListView()
{
    if (listView)
        return;
    // The list shows the combo box's model, so the box must exist first.
    ensureComboBox();
    listView = new QListView(q);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView->setSelectionMode(QAbstractItemView::SingleSelection);
    listView->setModel(comboBox->model());
    listView->setCurrentIndex(QModelIndex());
    listView->hide();
    // Connected after setModel, which gives the view a new selection model; a connection to the
    // former one would stay silent.
    QObject::connect(listView->selectionModel(), &QItemSelectionModel::currentRowChanged, q,
                     &InputDialog::_q_currentRowChanged);
}

void InputDialogPrivate::ensureIntSpinBox()
{
    if (intSpinBox)
        return;
    intSpinBox = new InputDialogSpinBox(q);
    intSpinBox->hide();
    QObject::connect(intSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), q, &InputDialog::intValueChanged);
}

void InputDialogPrivate::ensureDoubleSpinBox()
{
    if (doubleSpinBox)
        return;
    doubleSpinBox = new InputDialogDoubleSpinBox(q);
    doubleSpinBox->hide();
    QObject::connect(doubleSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), q,
                     &InputDialog::doubleValueChanged);
}

void InputDialogPrivate::ensureEnabledConnection(QAbstractSpinBox *spinBox)
{
    QPushButton *ok = okButton();
    if (!spinBox || !ok)
        return;
    // Runs each time a spin box becomes the editor, so the connection is unique to keep it from
    // piling up.
    if (auto *s = qobject_cast<InputDialogSpinBox *>(spinBox))
        QObject::connect(s, &InputDialogSpinBox::textChanged, ok, &QPushButton::setEnabled, Qt::UniqueConnection);
    else if (auto *s = qobject_cast<InputDialogDoubleSpinBox *>(spinBox))
        QObject::connect(s, &InputDialogDoubleSpinBox::textChanged, ok, &QPushButton::setEnabled,
                         Qt::UniqueConnection);
}

void InputDialogPrivate::setInputWidget(QWidget *widget)
{
    // The current editor is left alone, including the text it shows.
    if (!widget || inputWidget == widget)
        return;
    // Before the layout exists the choice is just recorded, and ensureLayout places the widget.
    if (mainLayout) {
        QWidget *old = inputWidget;
        if (old) {
            old->hide();
            mainLayout->removeWidget(old);
            if (QPushButton *ok = okButton()) {
                // A hidden spin box can still change, for example through setIntRange(), and must
                // no longer switch the OK button.
                if (old == intSpinBox)
                    QObject::disconnect(intSpinBox, &InputDialogSpinBox::textChanged, ok, &QPushButton::setEnabled);
                else if (old == doubleSpinBox)
                    QObject::disconnect(doubleSpinBox, &InputDialogDoubleSpinBox::textChanged, ok,
                                        &QPushButton::setEnabled);
            }
        }
        // The first editor sits in the row beside the check box; take it out
        // before it moves under the label.
        if (inputRow && inputRow->indexOf(widget) >= 0)
            inputRow->removeWidget(widget);
        // Index 0 is the label, so the editor lands directly below it.
        mainLayout->insertWidget(1, widget);
        widget->show();
        if (QPushButton *ok = okButton()) {
            if (widget == intSpinBox || widget == doubleSpinBox) {
                auto *spinBox = qobject_cast<QAbstractSpinBox *>(widget);
                ensureEnabledConnection(spinBox);
                // The signal reports later changes only, so the button is set from the present
                // text once.
                ok->setEnabled(spinBox->hasAcceptableInput());
            } else {
                // Undoes the disabled state that a spin box with invalid text may have left
                // behind.
                ok->setEnabled(true);
            }
        }
    }
    // Recorded before the text is filled in, because ensureLayout in the list branch builds around
    // inputWidget.
    inputWidget = widget;

    // Hands the known text to the new editor, so that switching editors does not lose it. Number
    // editors keep their own value.
    if (widget == lineEdit) {
        lineEdit->setText(textValue);
    } else if (widget == plainTextEdit) {
        plainTextEdit->setPlainText(textValue);
    } else if (widget == comboBox) {
        setComboBoxText(textValue);
    } else if (widget == listView) {
        setListViewText(textValue);
        ensureLayout();
        // OK needs a selected row here; _q_currentRowChanged enables it once the user picks one.
        okButton()->setEnabled(listView->selectionModel()->hasSelection());
    }
}

void InputDialogPrivate::chooseRightTextInputWidget()
{
    QWidget *widget;
    // Items win over the plain text option, and a combo box without items is passed over. An
    // editable box is never shown as a list, since a list has no place to type.
    if (comboBox && comboBox->count() > 0) {
        if (opts.testFlag(InputDialog::UseListViewForComboBoxItems) && !comboBox->isEditable()) {
            ensureListView();
            widget = listView;
        } else {
            widget = comboBox;
        }
    } else if (opts.testFlag(InputDialog::UsePlainTextEditForTextInput)) {
        ensurePlainTextEdit();
        widget = plainTextEdit;
    } else {
        ensureLineEdit();
        widget = lineEdit;
    }
    setInputWidget(widget);
    // The editor may show something other than textValue, so the value is taken back from it. With
    // items "A" and "B" and an empty textValue, no item matches, the box stays on "A", and "A"
    // becomes the value.
    if (inputWidget == comboBox)
        q->_q_textChanged(comboBox->currentText());
    else if (inputWidget == listView)
        q->_q_textChanged(listViewText());
}

void InputDialogPrivate::setComboBoxText(const QString &text)
{
    // The match is exact and case-sensitive. Text that is no item is taken by an editable box; a
    // fixed one keeps its current choice.
    const int index = comboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index != -1)
        comboBox->setCurrentIndex(index);
    else if (comboBox->isEditable())
        comboBox->setEditText(text);
}

void InputDialogPrivate::setListViewText(const QString &text)
{
    const int row = comboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row != -1) {
        const QModelIndex index = comboBox->model()->index(row, 0);
        // Sets the current row and selects it in one step; the row change then updates textValue.
        // An unknown text leaves the selection as it was.
        listView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
}

QString InputDialogPrivate::listViewText() const
{
    if (listView && listView->selectionModel()->hasSelection()) {
        const QModelIndexList rows = listView->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            return rows.first().data().toString();
    }
    return QString();
}

// ---------------------------------------------------------------------------

InputDialog::InputDialog(QWidget *parent, Qt::WindowFlags flags)
    : Widget(parent, flags)
    , d(std::make_unique<InputDialogPrivate>(this))
{
    setGeometry(0, 0, 260, 106);
    // Built at once, so the label, the buttons and the line edit exist for every setter that
    // follows.
    d->ensureLayout();
    setupFrame(35, true, true, true, false);
    setTopLevelStrategy(AlawysTop);
}

// Defined here, where InputDialogPrivate is complete, as its unique_ptr needs to delete it.
InputDialog::~InputDialog() = default;

void InputDialog::setInputMode(InputMode mode)
{
    if (mode == IntInput) {
        d->ensureIntSpinBox();
        d->setInputWidget(d->intSpinBox);
    } else if (mode == DoubleInput) {
        d->ensureDoubleSpinBox();
        d->setInputWidget(d->doubleSpinBox);
    } else {
        // Text is the one mode with several editors, so items and options decide which.
        d->chooseRightTextInputWidget();
    }
}

InputDialog::InputMode InputDialog::inputMode() const
{
    if (d->inputWidget) {
        if (d->inputWidget == d->intSpinBox)
            return IntInput;
        if (d->inputWidget == d->doubleSpinBox)
            return DoubleInput;
    }
    return TextInput;
}

void InputDialog::setLabelText(const QString &text)
{
    if (!d->label)
        d->label = new QLabel(text, this);
    else
        d->label->setText(text);
}

QString InputDialog::labelText() const
{
    d->ensureLayout();
    return d->label->text();
}

void InputDialog::setOption(InputDialogOption option, bool on)
{
    InputDialogOptions options = d->opts;
    options.setFlag(option, on);
    setOptions(options);
}

bool InputDialog::testOption(InputDialogOption option) const
{
    return d->opts.testFlag(option);
}

void InputDialog::setOptions(InputDialogOptions options)
{
    // The bits that differ; setting an option to the value it already has does nothing.
    const InputDialogOptions changed = options ^ d->opts;
    if (!changed)
        return;
    d->opts = options;
    d->ensureLayout();
    if (changed & NoButtons)
        d->buttonBox->setVisible(!(options & NoButtons));
    // In a number mode these two options are just stored and take effect when text input is chosen
    // next.
    if ((changed & (UseListViewForComboBoxItems | UsePlainTextEditForTextInput)) && inputMode() == TextInput)
        d->chooseRightTextInputWidget();
}

InputDialog::InputDialogOptions InputDialog::options() const
{
    return d->opts;
}

void InputDialog::setTextValue(const QString &text)
{
    // Picks the editor first, so the branches below see the one that will be shown. What remains
    // for the last branch is the list view.
    setInputMode(TextInput);
    if (d->inputWidget == d->lineEdit)
        d->lineEdit->setText(text);
    else if (d->inputWidget == d->plainTextEdit)
        d->plainTextEdit->setPlainText(text);
    else if (d->inputWidget == d->comboBox)
        d->setComboBoxText(text);
    else
        d->setListViewText(text);
}

QString InputDialog::textValue() const
{
    return d->textValue;
}

void InputDialog::setTextEchoMode(QLineEdit::EchoMode mode)
{
    // Acts on the line edit even while another editor is shown; the other editors have no echo
    // mode.
    d->ensureLineEdit();
    d->lineEdit->setEchoMode(mode);
}

QLineEdit::EchoMode InputDialog::textEchoMode() const
{
    return d->lineEdit ? d->lineEdit->echoMode() : QLineEdit::Normal;
}

void InputDialog::setTextValidator(const QValidator *validator)
{
    // The line edit does not take ownership, so the validator must outlive its use or have the
    // dialog as parent.
    d->ensureLineEdit();
    d->lineEdit->setValidator(validator);
}

const QValidator *InputDialog::textValidator() const
{
    if (!d->lineEdit) {
        qWarning() << "InputDialog::textValidator: The text line edit is not exist";
        return nullptr;
    }
    return d->lineEdit->validator();
}

void InputDialog::setComboBoxEditable(bool editable)
{
    d->ensureComboBox();
    d->comboBox->setEditable(editable);
    // An editable box cannot be replaced by the list view, so the editor is chosen again.
    if (inputMode() == TextInput)
        d->chooseRightTextInputWidget();
}

bool InputDialog::isComboBoxEditable() const
{
    return d->comboBox ? d->comboBox->isEditable() : false;
}

void InputDialog::setComboBoxItems(const QStringList &items)
{
    d->ensureComboBox();
    {
        // Keeps clear() and addItems() from sending an empty text and then the first item as value
        // changes. The new value is taken over once, by chooseRightTextInputWidget below.
        const QSignalBlocker blocker(d->comboBox);
        d->comboBox->clear();
        d->comboBox->addItems(items);
    }
    if (inputMode() == TextInput)
        d->chooseRightTextInputWidget();
}

QStringList InputDialog::comboBoxItems() const
{
    QStringList items;
    if (d->comboBox) {
        for (int i = 0; i < d->comboBox->count(); ++i)
            items.append(d->comboBox->itemText(i));
    }
    return items;
}

void InputDialog::setIntValue(int value)
{
    // The spin box cuts the value to its range, so a range other than the default 0 to 99 has to
    // be set first.
    setInputMode(IntInput);
    d->intSpinBox->setValue(value);
}

int InputDialog::intValue() const
{
    // Without a spin box, this and the getters below answer with what a new one would have, and
    // make none.
    return d->intSpinBox ? d->intSpinBox->value() : 0;
}

void InputDialog::setIntMinimum(int min)
{
    d->ensureIntSpinBox();
    // Makes the box but does not switch to it, so limits can be prepared before integer input is
    // chosen.
    d->intSpinBox->setMinimum(min);
}

int InputDialog::intMinimum() const
{
    return d->intSpinBox ? d->intSpinBox->minimum() : 0;
}

void InputDialog::setIntMaximum(int max)
{
    d->ensureIntSpinBox();
    d->intSpinBox->setMaximum(max);
}

int InputDialog::intMaximum() const
{
    return d->intSpinBox ? d->intSpinBox->maximum() : 99;
}

void InputDialog::setIntRange(int min, int max)
{
    d->ensureIntSpinBox();
    d->intSpinBox->setRange(min, max);
}

void InputDialog::setIntStep(int step)
{
    d->ensureIntSpinBox();
    d->intSpinBox->setSingleStep(step);
}

int InputDialog::intStep() const
{
    return d->intSpinBox ? d->intSpinBox->singleStep() : 1;
}

void InputDialog::setDoubleValue(double value)
{
    setInputMode(DoubleInput);
    // The box rounds to its decimals and cuts to its range: with the defaults of 2 decimals and
    // 99.99 at most, 1.236 becomes 1.24 and 150 becomes 99.99. Set decimals and range before the
    // value.
    d->doubleSpinBox->setValue(value);
}

double InputDialog::doubleValue() const
{
    return d->doubleSpinBox ? d->doubleSpinBox->value() : 0.0;
}

void InputDialog::setDoubleMinimum(double min)
{
    d->ensureDoubleSpinBox();
    d->doubleSpinBox->setMinimum(min);
}

double InputDialog::doubleMinimum() const
{
    return d->doubleSpinBox ? d->doubleSpinBox->minimum() : 0.0;
}

void InputDialog::setDoubleMaximum(double max)
{
    d->ensureDoubleSpinBox();
    d->doubleSpinBox->setMaximum(max);
}

double InputDialog::doubleMaximum() const
{
    return d->doubleSpinBox ? d->doubleSpinBox->maximum() : 99.99;
}

void InputDialog::setDoubleRange(double min, double max)
{
    d->ensureDoubleSpinBox();
    // Like the integer limits, this leaves the current editor in place.
    d->doubleSpinBox->setRange(min, max);
}

void InputDialog::setDoubleDecimals(int decimals)
{
    d->ensureDoubleSpinBox();
    d->doubleSpinBox->setDecimals(decimals);
}

int InputDialog::doubleDecimals() const
{
    return d->doubleSpinBox ? d->doubleSpinBox->decimals() : 2;
}

void InputDialog::setDoubleStep(double step)
{
    d->ensureDoubleSpinBox();
    d->doubleSpinBox->setSingleStep(step);
}

double InputDialog::doubleStep() const
{
    return d->doubleSpinBox ? d->doubleSpinBox->singleStep() : 1.0;
}

void InputDialog::setOkButtonText(const QString &text)
{
    d->ensureLayout();
    d->buttonBox->button(QDialogButtonBox::Ok)->setText(text);
}

QString InputDialog::okButtonText() const
{
    d->ensureLayout();
    return d->buttonBox->button(QDialogButtonBox::Ok)->text();
}

void InputDialog::setCancelButtonText(const QString &text)
{
    d->ensureLayout();
    d->buttonBox->button(QDialogButtonBox::Cancel)->setText(text);
}

QString InputDialog::cancelButtonText() const
{
    d->ensureLayout();
    return d->buttonBox->button(QDialogButtonBox::Cancel)->text();
}

void InputDialog::setRememberPasswordVisible(bool visible)
{
    d->ensureLayout();
    d->checkBox->setVisible(visible);
}

bool InputDialog::isRememberPasswordChecked() const
{
    // The state counts whether or not the box is visible.
    return d->checkBox ? d->checkBox->isChecked() : false;
}

void InputDialog::setRememberPasswordChecked(bool checked)
{
    d->ensureLayout();
    d->checkBox->setChecked(checked);
}

// Finds the value signal whose arguments fit the given slot: one taking (int) fits
// intValueSelected(int). open() and done() both call it, so the signal that was connected is also
// the one disconnected.
static const char *signalForMember(const char *member)
{
    static const char *const candidates[] = {SIGNAL(textValueSelected(QString)), SIGNAL(intValueSelected(int)),
                                             SIGNAL(doubleValueSelected(double))};
    // checkConnectArgs compares the argument lists as text and so needs the normalized spelling,
    // without extra spaces or const references.
    const QByteArray normalized = QMetaObject::normalizedSignature(member);
    for (const char *candidate : candidates) {
        if (QMetaObject::checkConnectArgs(candidate, normalized.constData()))
            return candidate;
    }
    return SIGNAL(accepted());
}

void InputDialog::open(QObject *receiver, const char *member)
{
    connect(this, signalForMember(member), receiver, member);
    // Remembered for done(); without the disconnect there, opening the dialog again with the same
    // slot would call it twice.
    d->receiverToDisconnectOnClose = receiver;
    d->memberToDisconnectOnClose = member;
    // Named with its class because the overload here hides it.
    QDialog::open();
}

QSize InputDialog::minimumSizeHint() const
{
    d->ensureLayout();
    return QDialog::minimumSizeHint();
}

QSize InputDialog::sizeHint() const
{
    d->ensureLayout();
    return QDialog::sizeHint();
}

void InputDialog::setVisible(bool visible)
{
    if (visible) {
        d->ensureLayout();
        // Focus and selection are set before the window appears, so the first key typed replaces
        // the proposed value.
        d->inputWidget->setFocus(Qt::OtherFocusReason);
        if (d->inputWidget == d->lineEdit)
            d->lineEdit->selectAll();
        else if (d->inputWidget == d->plainTextEdit)
            d->plainTextEdit->selectAll();
        else if (d->inputWidget == d->intSpinBox)
            d->intSpinBox->selectAll();
        else if (d->inputWidget == d->doubleSpinBox)
            d->doubleSpinBox->selectAll();
    }
    QDialog::setVisible(visible);
}

void InputDialog::done(int result)
{
    // Closes the dialog first, so receivers of the value signals find it already hidden.
    QDialog::done(result);
    if (result) {
        // Zero means rejected and sends no value. Otherwise the one signal that belongs to the
        // current editor goes out.
        switch (inputMode()) {
        case DoubleInput:
            emit doubleValueSelected(doubleValue());
            break;
        case IntInput:
            emit intValueSelected(intValue());
            break;
        default:
            emit textValueSelected(textValue());
            break;
        }
    }
    // Comes after the signals, so the receiver still gets this value. The pointer is null when the
    // receiver is gone, and Qt has dropped the connection by then.
    if (d->receiverToDisconnectOnClose) {
        disconnect(this, signalForMember(d->memberToDisconnectOnClose.constData()), d->receiverToDisconnectOnClose,
                   d->memberToDisconnectOnClose.constData());
        d->receiverToDisconnectOnClose = nullptr;
    }
    d->memberToDisconnectOnClose.clear();
}

void InputDialog::opensoftkeyboard()
{
    // Read at each click, so a changed setting works in a dialog that is already open.
    const QString configured = ApplicationConfigManager::instance()
                                   ->getData(QLatin1String(softKeyboardKey), false, QLatin1String(softKeyboardDefault))
                                   .toString();
    const QString program = Processes::locate(configured);
    if (program.isEmpty())
        qInfo().noquote() << "InputDialog::opensoftkeyboard: the on-screen keyboard is not installed:" << configured;
    else if (!Processes::startDetached(program))
        qInfo().noquote() << "InputDialog::opensoftkeyboard: failed to start" << program;
    // The click moved the focus to the button; it goes back so that the keyboard's input reaches
    // the editor.
    if (d->inputWidget)
        d->inputWidget->setFocus(Qt::OtherFocusReason);
}

void InputDialog::_q_textChanged(const QString &text)
{
    // Several signals can report the same change, so textValueChanged is sent just when the text
    // differs.
    if (d->textValue != text) {
        d->textValue = text;
        emit textValueChanged(text);
    }
}

void InputDialog::_q_plainTextEditTextChanged()
{
    const QString text = d->plainTextEdit->toPlainText();
    if (d->textValue != text) {
        d->textValue = text;
        emit textValueChanged(text);
    }
}

void InputDialog::_q_currentRowChanged(const QModelIndex &newIndex, const QModelIndex &)
{
    // An invalid index, as when no row is current, gives an empty text.
    _q_textChanged(d->comboBox->model()->data(newIndex).toString());
    if (QPushButton *ok = d->okButton())
        ok->setEnabled(true);
}

// ---------------------------------------------------------------------------

InputDialog *InputDialog::createTextDialog(QWidget *parent, const QString &title, const QString &label,
                                           QLineEdit::EchoMode mode, const QString &text, int minLength,
                                           int maxLength, Qt::WindowFlags flags, Qt::InputMethodHints hints)
{
    auto *dialog = new InputDialog(parent, flags);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setTextValue(text);
    dialog->setTextEchoMode(mode);
    dialog->setInputMethodHints(hints);
    // A new dialog has neither items nor options, so setTextValue above has settled on the line
    // edit.
    dialog->d->lineEdit->setInputMethodHints(hints);
    // 0 and -1 together mean no limit. With a minimum of 3 and a maximum of -1, the maximum turns
    // into the largest unsigned value, 4294967295, so just the minimum counts.
    if (!(minLength == 0 && maxLength == -1))
        dialog->d->lineEdit->setValidator(new LengthValidator(uint(minLength), uint(maxLength), dialog));
    return dialog;
}

QString InputDialog::getText(QWidget *parent, const QString &title, const QString &label, QLineEdit::EchoMode mode,
                             const QString &text, bool *ok, int minLength, int maxLength, Qt::WindowFlags flags,
                             Qt::InputMethodHints hints)
{
    // The dialog may be deleted together with its parent while it runs. The guarded pointer is
    // null then, the result stays empty and the delete below does nothing.
    QPointer<InputDialog> dialog = createTextDialog(parent, title, label, mode, text, minLength, maxLength, flags, hints);
    const int ret = dialog->exec(false, false);
    if (ok)
        *ok = ret != 0;
    // Cancelling also gives an empty text; ok tells it from an empty text that was confirmed.
    QString result;
    if (dialog && ret)
        result = dialog->textValue();
    delete dialog;
    return result;
}

QString InputDialog::getMultiLineText(QWidget *parent, const QString &title, const QString &label,
                                      const QString &text, bool *ok, Qt::WindowFlags flags,
                                      Qt::InputMethodHints hints)
{
    QPointer<InputDialog> dialog = new InputDialog(parent, flags);
    // Must come first: it creates the plain text editor that setTextValue fills and that is used
    // directly below.
    dialog->setOptions(UsePlainTextEditForTextInput);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setTextValue(text);
    dialog->setInputMethodHints(hints);
    dialog->d->plainTextEdit->setInputMethodHints(hints);
    const int ret = dialog->exec(false, false);
    if (ok)
        *ok = ret != 0;
    QString result;
    if (dialog && ret)
        result = dialog->textValue();
    delete dialog;
    return result;
}

int InputDialog::getInt(QWidget *parent, const QString &title, const QString &label, int value, int min, int max,
                        int step, bool *ok, Qt::WindowFlags flags)
{
    QPointer<InputDialog> dialog = new InputDialog(parent, flags);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    // The range precedes the value: for 150 in 0 to 200, the default maximum of 99 would cut it to
    // 99.
    dialog->setIntRange(min, max);
    dialog->setIntValue(value);
    dialog->setIntStep(step);
    const int ret = dialog->exec(false, false);
    if (ok)
        *ok = ret != 0;
    // Cancelling returns the value passed in.
    int result = value;
    if (dialog && ret)
        result = dialog->intValue();
    delete dialog;
    return result;
}

double InputDialog::getDouble(QWidget *parent, const QString &title, const QString &label, double value, double min,
                              double max, int decimals, bool *ok, Qt::WindowFlags flags, QLineEdit::EchoMode mode)
{
    // The step has no effect, since the number is typed into a line edit and the other overload
    // leaves that parameter unused.
    return getDouble(parent, title, label, value, min, max, decimals, ok, flags, 1.0, mode);
}

double InputDialog::getDouble(QWidget *parent, const QString &title, const QString &label, double value, double min,
                              double max, int decimals, bool *ok, Qt::WindowFlags flags, double,
                              QLineEdit::EchoMode mode)
{
    QPointer<InputDialog> dialog = new InputDialog(parent, flags);
    dialog->setWindowTitle(title);
    // "Speed" with 0.5 and 100 becomes "Speed(0.5~100)". Six significant digits are shown, so
    // 1234567 appears as 1.23457e+06.
    dialog->setLabelText(label + QStringLiteral("(%1~%2)").arg(QString::number(min, 'g', 6), QString::number(max, 'g', 6)));
    dialog->d->ensureLineEdit();
    dialog->d->lineEdit->setValidator(new DoubleValidator(min, max, decimals, dialog));
    dialog->d->lineEdit->setEchoMode(mode);
    // The field starts empty; the value passed in is not shown and serves as the result when the
    // user cancels.
    dialog->setTextValue(QString());
    const int ret = dialog->exec(false, false);
    if (ok)
        *ok = ret != 0;
    double result = value;
    if (dialog && ret) {
        // Only a complete number inside the range counts; partial input
        // (an empty field, "5" for 10 to 100) is no number.
        if (dialog->d->lineEdit->hasAcceptableInput()) {
            // Writes ok a second time, now with the outcome of the conversion; a null ok is
            // accepted.
            result = dialog->textValue().toDouble(ok);
        } else {
            // A confirmed but incomplete entry gives 0 with ok false, while cancelling gives the
            // passed value with ok false.
            result = 0;
            if (ok)
                *ok = false;
        }
    }
    delete dialog;
    return result;
}

QString InputDialog::getItem(QWidget *parent, const QString &title, const QString &label, const QStringList &items,
                             int current, bool editable, bool *ok, Qt::WindowFlags flags, Qt::InputMethodHints hints)
{
    // An index outside the list means no preselection.
    const QString text = (current >= 0 && current < items.size()) ? items.at(current) : QString();
    QPointer<InputDialog> dialog = new InputDialog(parent, flags);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    // Comes before the text, so that the combo box is the editor which then selects the item. An
    // empty list leaves the line edit in place.
    dialog->setComboBoxItems(items);
    dialog->setTextValue(text);
    dialog->setComboBoxEditable(editable);
    dialog->setInputMethodHints(hints);
    if (dialog->d->comboBox) {
        dialog->d->comboBox->setInputMethodHints(hints);
        // Nothing preselected when the current index names no item.
        if (text.isEmpty() && (current < 0 || current >= items.size()))
            dialog->d->comboBox->setCurrentIndex(-1);
    }
    const int ret = dialog->exec(false, false);
    if (ok)
        *ok = ret != 0;
    // If the user confirms with nothing chosen, the index is -1, its text is empty and so is the
    // result, while ok is true.
    QString result;
    if (dialog && ret)
        result = dialog->textValue();
    delete dialog;
    return result;
}
