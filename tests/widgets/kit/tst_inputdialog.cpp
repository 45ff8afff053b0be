/*
 * Tests the input dialog in two ways: through the static get functions, which block until the
 * dialog closes, and through dialog objects that a test builds and inspects itself. For the
 * blocking calls a handler is queued first; it runs while the dialog is up, types or clicks, and
 * leaves what it saw in local variables that are checked after the call returns. The helpers find
 * the editors and buttons by their place in the widget tree, so they depend on how the dialog
 * nests its children. Language, keyboard program and locale codec are process-wide, and cleanup()
 * resets them after each test.
 */
#include "core/applicationconfigmanager.h"
#include "tests/support/guitest.h"
#include "widgets/kit/inputdialog.h"
#include "widgets/kit/lengthvalidator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>
#include <QTest>

#include <functional>


namespace {
// At namespace scope, so it is constructed before the main() of QTEST_MAIN runs and creates the
// application object.
const TestSupport::Fixture fixture;

// Types text key by key, non-ASCII characters included.
void typeText(QWidget *widget, const QString &text)
{
    // The events carry only text and no key code, which is enough for a line edit to insert them.
    // They go straight to the widget, so it needs no focus. The loop steps by UTF-16 unit: a
    // character outside the basic plane would arrive as two separate halves.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// Searches direct children only, since spin boxes and editable combo boxes have line edits of
// their own further down. value(0) gives null when there is none.
QLineEdit *textEdit(QWidget *dialog)
{
    return dialog->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly).value(0);
}

// The dialog must own a button box, as the result of findChild is used unchecked. The button
// itself is null if the box has none of that kind.
QPushButton *dialogButton(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    return dialog->findChild<QDialogButtonBox *>()->button(which);
}

// A real click rather than a call to accept(), so a disabled OK button would leave the dialog
// open.
void clickOk(QWidget *dialog)
{
    QTest::mouseClick(dialogButton(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
}

void clickCancel(QWidget *dialog)
{
    QTest::mouseClick(dialogButton(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
}

// The keyboard button is recognised by having no object name; giving it one in the dialog would
// make this return null. OK and Cancel are not met here, because they are children of the button
// box and not of the dialog.
QPushButton *keyboardButton(QWidget *dialog)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (b->objectName().isEmpty())
            return b;
    }
    return nullptr;
}
} // namespace

// QtTest runs the private slots as tests, feeding each the rows of the slot with the same name
// plus _data. setLanguage() stays outside the slots section so that it is not run as a test.
class TestInputDialog : public QObject
{
    Q_OBJECT

    void setLanguage(const QVariant &value)
    {
        // An invalid value removes the key instead of storing it, which gives the "absent"
        // language row and lets cleanup() undo any setting.
        if (value.isValid())
            ApplicationConfigManager::instance()->setData(QStringLiteral("appLanguage"), value, false);
        else
            ApplicationConfigManager::instance()->removeKey(QStringLiteral("appLanguage"), false);
    }

private slots:
    // Runs once before the first test, so the names are in place before any test here touches the
    // configuration. Qt builds per-application settings and data paths from them.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("OstrelTestOrg"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_inputdialog"));
    }

    // Runs after each test and each data row, failed and skipped ones too, so no setting leaks
    // into the next. A null codec makes Qt return to its default for the locale.
    void cleanup()
    {
        setLanguage(QVariant());
        ApplicationConfigManager::instance()->removeKey(QStringLiteral("softKeyboardProgram"), false);
        QTextCodec::setCodecForLocale(nullptr);
    }

    // Closing by the frame's button must count as a cancel: ok is false and the text is null.
    void getText_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("expectedOk");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ok") << "ok" << true << QStringLiteral("新名称");
        QTest::newRow("cancel") << "cancel" << false << QString();
        QTest::newRow("frame close") << "close" << false << QString();
    }

    void getText()
    {
        TestSupport::ModalAnswerer answers;
        QFETCH(QString, answer);
        QFETCH(bool, expectedOk);
        QFETCH(QString, expected);
        QString seenTitle;
        QString seenLabel;
        // Queued before getText(), which does not return until the dialog has closed. Capturing
        // the locals by reference is fine because they outlive that call.
        answers.expect([&](QWidget *dialog) {
            seenTitle = dialog->windowTitle();
            seenLabel = dialog->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly)->text();
            QLineEdit *edit = textEdit(dialog);
            QCOMPARE(edit->text(), QStringLiteral("旧"));
            // The old text is selected so that typing replaces it rather than adding to it.
            edit->selectAll();
            typeText(edit, QStringLiteral("新名称"));
            if (answer == QLatin1String("ok"))
                clickOk(dialog);
            else if (answer == QLatin1String("cancel"))
                clickCancel(dialog);
            else
                QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonClose")), Qt::LeftButton);
        });
        // Starts as the opposite of the expected value, so a call that never writes ok fails the
        // test.
        bool ok = !expectedOk;
        const QString text = InputDialog::getText(nullptr, QStringLiteral("重命名"), QStringLiteral("设备名称"),
                                                  QLineEdit::Normal, QStringLiteral("旧"), &ok);
        QCOMPARE(ok, expectedOk);
        QCOMPARE(text, expected);
        // The comparison above treats a null and an empty string as equal; this one demands a null
        // string on cancel and a non-null one on OK.
        QCOMPARE(text.isNull(), !expectedOk);
        QCOMPARE(seenTitle, QStringLiteral("重命名"));
        QCOMPARE(seenLabel, QStringLiteral("设备名称"));
    }

    // The ok pointer is left out here, and the untouched start text must come back.
    void getTextWithoutOk()
    {
        TestSupport::ModalAnswerer answers;
        answers.expect([](QWidget *dialog) { clickOk(dialog); });
        QCOMPARE(InputDialog::getText(nullptr, QString(), QString(), QLineEdit::Normal, QStringLiteral("abc")),
                 QStringLiteral("abc"));
    }

    void escapeDoesNotClose()
    {
        TestSupport::ModalAnswerer answers;
        bool stillOpen = false;
        answers.expect([&](QWidget *dialog) {
            QTest::keyClick(textEdit(dialog), Qt::Key_Escape);
            stillOpen = dialog->isVisible();
            // Needed even though Escape is what is tested: the dialog is still open, and getText()
            // returns only once something closes it.
            clickOk(dialog);
        });
        bool ok = false;
        InputDialog::getText(nullptr, QString(), QString(), QLineEdit::Normal, QString(), &ok);
        QVERIFY(stillOpen);
        QVERIFY(ok);
    }

    void textLengthLimit()
    {
        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        if (!gbk)
            QSKIP("no GBK codec");
        // The limit counts bytes in the locale's codec, so the test fixes the codec to one where a
        // Chinese character takes two bytes.
        QTextCodec::setCodecForLocale(gbk);

        QScopedPointer<InputDialog> unlimited(InputDialog::createTextDialog(nullptr, QString(), QString()));
        QVERIFY(!unlimited->textValidator());

        // The dialog has no parent, so the scoped pointer is what deletes it.
        QScopedPointer<InputDialog> dialog(InputDialog::createTextDialog(nullptr, QString(), QString(),
                                                                         QLineEdit::Normal, QString(), 0, 20));
        auto *validator = qobject_cast<const LengthValidator *>(dialog->textValidator());
        QVERIFY(validator);
        dialog->show();
        QLineEdit *edit = textEdit(dialog.data());
        typeText(edit, QString(11, QChar(0x4E2D))); // 11 × 中, two bytes each
        QCOMPARE(edit->text(), QString(10, QChar(0x4E2D)));
        // Ten characters at two bytes each already fill the 20 bytes, so even a one-byte letter is
        // refused. In plain ASCII the same limit lets 20 letters in, from a to t.
        typeText(edit, QStringLiteral("a"));
        QCOMPARE(edit->text().size(), 10);
        edit->clear();
        typeText(edit, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        QCOMPARE(edit->text(), QStringLiteral("abcdefghijklmnopqrst"));
    }

    void createTextDialog()
    {
        QScopedPointer<InputDialog> dialog(InputDialog::createTextDialog(
            nullptr, QStringLiteral("项目密码"), QStringLiteral("请输入密码"), QLineEdit::Password, QStringLiteral("x")));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("项目密码"));
        QCOMPARE(dialog->labelText(), QStringLiteral("请输入密码"));
        QCOMPARE(dialog->textValue(), QStringLiteral("x"));
        QCOMPARE(dialog->textEchoMode(), QLineEdit::Password);
        QVERIFY(!dialog->isVisible());
        auto *check = dialog->findChild<QCheckBox *>();
        QVERIFY(check);
        // The dialog has not been shown, so isVisible() would be false for the check box in any
        // case. isHidden() tells whether it was hidden itself.
        QVERIFY(check->isHidden());
        dialog->setRememberPasswordVisible(true);
        QVERIFY(!check->isHidden());
        QVERIFY(!dialog->isRememberPasswordChecked());
        dialog->setRememberPasswordChecked(true);
        QVERIFY(dialog->isRememberPasswordChecked());
    }

    // Two failures give different values: cancelling returns the start value 7.0, while accepting
    // an empty or out-of-range text returns 0.0, both with ok false. In "1.234" the last digit is
    // refused while typing, as two decimals are allowed, so 1.23 is accepted.
    void getDouble_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("expectedOk");
        QTest::addColumn<double>("expected");
        QTest::newRow("number") << "42.5" << true << true << 42.5;
        QTest::newRow("empty field") << "" << true << false << 0.0;
        QTest::newRow("cancel returns value") << "42.5" << false << false << 7.0;
        QTest::newRow("below range is no number") << "5" << true << false << 0.0;
        QTest::newRow("too many decimals refused") << "1.234" << true << true << 1.23;
    }

    void getDouble()
    {
        TestSupport::ModalAnswerer answers;
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(bool, expectedOk);
        QFETCH(double, expected);
        QString label;
        // A start value the dialog would not show, so the empty text checked below proves that the
        // handler ran. The field opens empty although 7.0 is passed in.
        QString startText = QStringLiteral("unset");
        answers.expect([&](QWidget *dialog) {
            label = dialog->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly)->text();
            QLineEdit *edit = textEdit(dialog);
            startText = edit->text();
            typeText(edit, typed);
            accept ? clickOk(dialog) : clickCancel(dialog);
        });
        // Only this row gets a lower bound of 10, which puts the typed 5 below the range. The row
        // is found by its name, so renaming it in getDouble_data() means changing it here too.
        const double min = QTest::currentDataTag() == QByteArray("below range is no number") ? 10 : 0;
        bool ok = !expectedOk;
        const double result = InputDialog::getDouble(nullptr, QStringLiteral("写入"), QStringLiteral("数值"), 7.0, min,
                                                     100, 2, &ok);
        QCOMPARE(ok, expectedOk);
        QCOMPARE(result, expected);
        QCOMPARE(label, min == 0 ? QStringLiteral("数值(0~100)") : QStringLiteral("数值(10~100)"));
        QCOMPARE(startText, QString());
    }

    // The bounds in the label are written with six significant digits, not with the decimals of
    // the field: 1234567 becomes 1.23457e+06 although one decimal is asked for.
    void getDoubleLabelFormat()
    {
        TestSupport::ModalAnswerer answers;
        QString label;
        answers.expect([&](QWidget *dialog) {
            label = dialog->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly)->text();
            clickCancel(dialog);
        });
        InputDialog::getDouble(nullptr, QString(), QStringLiteral("v"), 0, -1.5, 1234567.0, 1);
        QCOMPARE(label, QStringLiteral("v(-1.5~1.23457e+06)"));
    }

    void getItem_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("expected");
        QTest::newRow("preselected item") << 1 << true << QStringLiteral("乙");
        QTest::newRow("cancel gives empty") << 1 << false << QString();
        // The list has three items, so index 5 selects none. Accepting then still sets ok to true,
        // with an empty text: ok tells which button was pressed, not whether an item was chosen.
        QTest::newRow("out of range preselects nothing") << 5 << true << QString();
        QTest::newRow("out of range cancel") << 5 << false << QString();
        QTest::newRow("negative") << -1 << true << QString();
    }

    void getItem()
    {
        TestSupport::ModalAnswerer answers;
        QFETCH(int, current);
        QFETCH(bool, accept);
        QFETCH(QString, expected);
        QString shown = QStringLiteral("unset");
        answers.expect([&](QWidget *dialog) {
            shown = dialog->findChild<QComboBox *>()->currentText();
            accept ? clickOk(dialog) : clickCancel(dialog);
        });
        bool ok = !accept;
        const QString result = InputDialog::getItem(nullptr, QStringLiteral("分组"), QStringLiteral("选择分组"),
                                                    {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")},
                                                    current, false, &ok);
        QCOMPARE(ok, accept);
        QCOMPARE(result, expected);
        QCOMPARE(shown, current == 1 ? QStringLiteral("乙") : QString());
    }

    void getItemEditable()
    {
        TestSupport::ModalAnswerer answers;
        answers.expect([](QWidget *dialog) {
            auto *combo = dialog->findChild<QComboBox *>();
            QVERIFY(combo->isEditable());
            // Replaces the preselected "a", so the result is a text that is not in the list.
            combo->lineEdit()->selectAll();
            typeText(combo->lineEdit(), QStringLiteral("新分组"));
            clickOk(dialog);
        });
        QCOMPARE(InputDialog::getItem(nullptr, QString(), QString(), {QStringLiteral("a")}, 0, true),
                 QStringLiteral("新分组"));
    }

    void getInt()
    {
        TestSupport::ModalAnswerer answers;
        answers.expect([](QWidget *dialog) {
            auto *spin = dialog->findChild<QSpinBox *>();
            QCOMPARE(spin->minimum(), 1);
            QCOMPARE(spin->maximum(), 9);
            QCOMPARE(spin->singleStep(), 2);
            // One step up from 4 with a step of 2 gives the expected 6, inside the range 1 to 9.
            QTest::keyClick(spin, Qt::Key_Up);
            clickOk(dialog);
        });
        bool ok = false;
        QCOMPARE(InputDialog::getInt(nullptr, QString(), QString(), 4, 1, 9, 2, &ok), 6);
        QVERIFY(ok);
    }

    void language_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<QStringList>("texts"); // OK, Cancel, keyboard, check box
        QTest::newRow("english") << QVariant(QStringLiteral("english"))
                                 << QStringList{"OK", "Cancel", "keyboard", "Save"};
        QTest::newRow("chinese") << QVariant(QStringLiteral("chinese"))
                                 << QStringList{"确认", "取消", "软键盘", "记住密码"};
        // With no setting the texts are the Chinese ones.
        QTest::newRow("absent") << QVariant() << QStringList{"确认", "取消", "软键盘", "记住密码"};
    }

    void language()
    {
        QFETCH(QVariant, setting);
        QFETCH(QStringList, texts);
        // Set before the dialog is built, so the test does not rely on an open dialog following a
        // language change. The default label checked at the end is English in every row.
        setLanguage(setting);
        InputDialog dialog;
        QCOMPARE(dialog.okButtonText(), texts.at(0));
        QCOMPARE(dialog.cancelButtonText(), texts.at(1));
        QCOMPARE(keyboardButton(&dialog)->text(), texts.at(2));
        QCOMPARE(dialog.findChild<QCheckBox *>()->text(), texts.at(3));
        QCOMPARE(dialog.labelText(), QStringLiteral("Enter a value:"));
    }

    void noButtonsOption()
    {
        InputDialog dialog;
        dialog.setOptions(InputDialog::NoButtons);
        // isVisible() is true only for children of a shown window. The option hides the button box
        // alone and leaves the keyboard button.
        dialog.show();
        QVERIFY(!dialog.findChild<QDialogButtonBox *>()->isVisible());
        QVERIFY(keyboardButton(&dialog)->isVisible());
        dialog.setOption(InputDialog::NoButtons, false);
        QVERIFY(dialog.findChild<QDialogButtonBox *>()->isVisible());
    }

    // Return on an emptied spin box restores the last value and enables OK again, but must not
    // accept the dialog with that same key press.
    void spinBoxEnterWithUnacceptableText()
    {
        InputDialog dialog;
        dialog.setIntRange(0, 50);
        dialog.setIntValue(5);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.show();
        auto *spin = dialog.findChild<InputDialogSpinBox *>();
        QVERIFY(spin);
        QSignalSpy textChanged(spin, &InputDialogSpinBox::textChanged);
        QLineEdit *edit = spin->findChild<QLineEdit *>();
        edit->selectAll();
        QTest::keyClick(spin, Qt::Key_Backspace);
        QVERIFY(!spin->hasAcceptableInput());
        QVERIFY(!dialogButton(&dialog, QDialogButtonBox::Ok)->isEnabled());
        // Drops the signals caused by the deletion, so what follows comes from Return alone. The
        // signal's argument is true when the text is acceptable again.
        textChanged.clear();
        QTest::keyClick(spin, Qt::Key_Return);
        QCOMPARE(edit->text(), QStringLiteral("5"));
        QVERIFY(!textChanged.isEmpty());
        QCOMPARE(textChanged.last().at(0).toBool(), true);
        QVERIFY(dialogButton(&dialog, QDialogButtonBox::Ok)->isEnabled());
        QCOMPARE(accepted.count(), 0);
        QVERIFY(dialog.isVisible());
    }

    // One dialog is taken through its modes in sequence, and each step builds on the state the
    // previous one left. Setting a value or the combo items switches the mode by itself.
    // isVisibleTo() is used because the dialog is not shown.
    void modesAndEditors()
    {
        InputDialog dialog;
        QCOMPARE(dialog.inputMode(), InputDialog::TextInput);
        QCOMPARE(dialog.intMaximum(), 99);
        QCOMPARE(dialog.doubleMaximum(), 99.99);
        QCOMPARE(dialog.doubleDecimals(), 2);
        QSignalSpy changed(&dialog, &InputDialog::textValueChanged);
        dialog.setTextValue(QStringLiteral("a"));
        QCOMPARE(changed.count(), 1);
        dialog.setIntValue(3);
        QCOMPARE(dialog.inputMode(), InputDialog::IntInput);
        QVERIFY(dialog.findChild<QSpinBox *>()->isVisibleTo(&dialog));
        QVERIFY(!textEdit(&dialog)->isVisibleTo(&dialog));
        dialog.setDoubleValue(2.5);
        QCOMPARE(dialog.inputMode(), InputDialog::DoubleInput);
        QVERIFY(!dialog.findChild<QSpinBox *>()->isVisibleTo(&dialog));

        // Back to text: the line edit shows the stored text again.
        dialog.setInputMode(InputDialog::TextInput);
        QCOMPARE(textEdit(&dialog)->text(), QStringLiteral("a"));

        dialog.setOption(InputDialog::UsePlainTextEditForTextInput);
        auto *plain = dialog.findChild<QPlainTextEdit *>();
        QVERIFY(plain && plain->isVisibleTo(&dialog));
        QCOMPARE(plain->toPlainText(), QStringLiteral("a"));

        dialog.setComboBoxItems({QStringLiteral("x"), QStringLiteral("y")});
        QCOMPARE(dialog.comboBoxItems(), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
        QVERIFY(dialog.findChild<QComboBox *>()->isVisibleTo(&dialog));
        // The earlier text "a" is not among the new items, so the value becomes the first item.
        QCOMPARE(dialog.textValue(), QStringLiteral("x"));
        dialog.setTextValue(QStringLiteral("y"));
        QCOMPARE(dialog.textValue(), QStringLiteral("y"));

        dialog.setOption(InputDialog::UseListViewForComboBoxItems);
        auto *list = dialog.findChild<QListView *>();
        QVERIFY(list && list->isVisibleTo(&dialog));
        // Changing from combo box to list must keep the chosen "y", not fall back to the first
        // item.
        QCOMPARE(dialog.textValue(), QStringLiteral("y"));
        QVERIFY(dialogButton(&dialog, QDialogButtonBox::Ok)->isEnabled());

        QSignalSpy selected(&dialog, &InputDialog::textValueSelected);
        dialog.accept();
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toString(), QStringLiteral("y"));
    }

    void intValueSelectedOnAccept()
    {
        InputDialog dialog;
        dialog.setIntValue(8);
        QSignalSpy selected(&dialog, &InputDialog::intValueSelected);
        // Rejecting first shows that the signal belongs to accepting only; the same dialog is then
        // accepted and reports 8 once.
        dialog.reject();
        QCOMPARE(selected.count(), 0);
        dialog.accept();
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toInt(), 8);
    }

    void softKeyboardMissing()
    {
        InputDialog dialog;
        dialog.show();
        // Focus starts on the button, so the last check shows that the click moved it to the text
        // field.
        keyboardButton(&dialog)->setFocus();
        // Has to come before the click. QtTest fails the test if the expected message does not
        // appear.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^InputDialog::opensoftkeyboard: "));
        QTest::mouseClick(keyboardButton(&dialog), Qt::LeftButton);
        QCOMPARE(dialog.focusWidget(), textEdit(&dialog));
    }

    void softKeyboardStarts()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("started"));
        const QString program = dir.filePath(QStringLiteral("keyboard"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes the number of its arguments to the marker file, which shows both that
        // it ran and how it was called.
        script.write(QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(marker).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ApplicationConfigManager::instance()->setData(QStringLiteral("softKeyboardProgram"), program, false);
        InputDialog dialog;
        dialog.show();
        QTest::mouseClick(keyboardButton(&dialog), Qt::LeftButton);
        // Gives an empty array while the marker is missing or still empty, so the check below can
        // poll until the separately running script has written it.
        auto written = [&marker] {
            QFile f(marker);
            return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
        };
        QTRY_COMPARE(written(), QByteArray("0")); // started with no arguments
    }
};

// Supplies main() and the application object; the moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestInputDialog)
#include "tst_inputdialog.moc"
