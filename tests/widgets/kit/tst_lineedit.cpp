/*
 * Exercises a line edit widget and the factory that turns it into a username, phone, password or
 * similar field. Each case builds its own edit, so what they share is the system clipboard, which
 * the paste cases fill before they send the paste key. The static helpers read the edit's actions
 * or send that key, and the cases then compare text, placeholder, echo mode and actions.
 */
#include "widgets/kit/lineedit.h"
#include "widgets/kit/lineeditfactory.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QRegExpValidator>
#include <QTest>

class TestLineEdit : public QObject
{
    Q_OBJECT

    static QAction *clearAction(LineEdit &edit)
    {
        // Qt itself gives the clear button's action this name. The result is null while the edit
        // has no clear button.
        return edit.findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
    }

    // Leaves out the clear action by name, so the sizes checked below count the kind's own icons.
    static QList<QAction *> leadingActions(LineEdit &edit)
    {
        QList<QAction *> list;
        for (QAction *a : edit.actions()) {
            if (a->objectName() != QLatin1String("_q_qlineeditclearaction"))
                list.append(a);
        }
        return list;
    }

    static void sendPaste(QWidget *w)
    {
        const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Paste);
        QVERIFY(!keys.isEmpty());
        // The binding packs key and modifiers into one int. Ctrl+V is 0x04000056: the mask splits
        // it into 0x04000000 for Ctrl and 0x56 for V.
        const int combined = keys.first()[0];
        QTest::keyClick(w, Qt::Key(combined & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
    }

private slots:
    void clearButtonFollowsMouse()
    {
        LineEdit edit;
        edit.setText(QStringLiteral("abc"));
        edit.setClearButtonEnabled(true);
        QVERIFY(edit.isClearButtonEnabled());
        QAction *action = clearAction(edit);
        QVERIFY(action);
        QVERIFY(!action->isVisible()); // no focus
        // Sent straight to the edit, so the case needs no real pointer and no shown window. The
        // action's own visible flag is what changes.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&edit, &enter);
        QVERIFY(action->isVisible());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&edit, &leave);
        QVERIFY(!action->isVisible());
    }

    void pasteSwitch_data()
    {
        QTest::addColumn<bool>("pasteAllowed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("allowed") << true << QStringLiteral("粘贴");
        // A null QString compares equal to an empty one, so this row expects an edit that stayed
        // empty.
        QTest::newRow("blocked") << false << QString();
    }

    void pasteSwitch()
    {
        QFETCH(bool, pasteAllowed);
        QFETCH(QString, expected);
        // Filled for both rows, so that an empty result comes from the paste switch and not from
        // an empty clipboard.
        QApplication::clipboard()->setText(QStringLiteral("粘贴"));
        LineEdit edit;
        edit.setPasteEnabled(pasteAllowed);
        edit.show();
        sendPaste(&edit);
        QCOMPARE(edit.text(), expected);
    }

    void passwordField()
    {
        QApplication::clipboard()->setText(QStringLiteral("secret"));
        LineEdit edit;
        QVERIFY(LineEditFactory::decorate(&edit, QStringLiteral("password")));
        QCOMPARE(edit.echoMode(), QLineEdit::Password);
        QCOMPARE(edit.contextMenuPolicy(), Qt::NoContextMenu);
        QVERIFY(!edit.testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(!edit.isPasteEnabled());
        QCOMPARE(edit.placeholderText(), QStringLiteral("请输入密码"));
        edit.show();
        sendPaste(&edit);
        QCOMPARE(edit.text(), QString());

        // Decorating again with another kind keeps paste off and the echo mode.
        QVERIFY(LineEditFactory::decorate(&edit, QStringLiteral("email")));
        QVERIFY(!edit.isPasteEnabled());
        QCOMPARE(edit.echoMode(), QLineEdit::Password);
        // One action after two calls: the second kind's icon does not pile up beside an earlier
        // one.
        QCOMPARE(leadingActions(edit).size(), 1);
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<bool>("inputMethod");
        // The capitals here and in EMAIL check that a kind is matched without regard to case.
        QTest::newRow("username mixed case") << "UserName" << "请输入用户名" << true;
        QTest::newRow("phonenumber") << "phonenumber" << "请输入手机号" << false;
        QTest::newRow("verification") << "verification" << "请输入验证码" << false;
        QTest::newRow("email") << "EMAIL" << "请输入邮箱" << false;
        QTest::newRow("find") << "find" << "搜索" << true;
        QTest::newRow("search") << "search" << "搜索" << true;
    }

    void kinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, placeholder);
        QFETCH(bool, inputMethod);
        LineEdit edit;
        // An empty placeholder argument selects the kind's own text, while a given one, as in the
        // second call below, replaces it.
        QVERIFY(LineEditFactory::decorate(&edit, kind, QString(), QStringLiteral("t")));
        QCOMPARE(edit.placeholderText(), placeholder);
        QCOMPARE(edit.testAttribute(Qt::WA_InputMethodEnabled), inputMethod);
        QCOMPARE(edit.text(), QStringLiteral("t"));
        const QList<QAction *> actions = leadingActions(edit);
        QCOMPARE(actions.size(), 1);
        QVERIFY(!actions.first()->icon().isNull());
        QVERIFY(actions.first()->text().isEmpty());

        QVERIFY(LineEditFactory::decorate(&edit, kind, QStringLiteral("自定义")));
        QCOMPARE(edit.placeholderText(), QStringLiteral("自定义"));
        QCOMPARE(leadingActions(edit).size(), 1); // old actions removed
        // The second call passed no text, and that clears the earlier "t" instead of keeping it.
        QCOMPARE(edit.text(), QString());
    }

    void unknownKind()
    {
        LineEdit edit;
        // Parented to the edit, which therefore deletes it even after decorate() has detached it.
        edit.setValidator(new QRegExpValidator(QRegExp(QStringLiteral("a*")), &edit));
        // An unknown kind still returns true: it drops the validator, ignores the placeholder "p"
        // and applies the text "x". A null edit is what returns false.
        QVERIFY(LineEditFactory::decorate(&edit, QStringLiteral("nothing"), QStringLiteral("p"), QStringLiteral("x")));
        QVERIFY(!edit.validator());
        QVERIFY(leadingActions(edit).isEmpty());
        QCOMPARE(edit.placeholderText(), QString());
        QCOMPARE(edit.text(), QStringLiteral("x"));
        QVERIFY(!LineEditFactory::decorate(nullptr, QStringLiteral("username")));
    }

    void phoneNumber()
    {
        LineEdit edit;
        LineEditFactory::decorate(&edit, QStringLiteral("phonenumber"));
        edit.show();
        // Typed key by key, because a validator filters user input and not setText(). Without a
        // and b 15 digits remain, 123456789012345, and the first 11 are kept.
        QTest::keyClicks(&edit, QStringLiteral("1a2b3456789012345"));
        QCOMPARE(edit.text(), QStringLiteral("12345678901"));
    }

    void create()
    {
        // Created without a parent, so the scoped pointer is the owner that deletes it.
        QScopedPointer<LineEdit> edit(LineEditFactory::create(QStringLiteral("search")));
        QVERIFY(edit);
        QVERIFY(!edit->parent());
        QCOMPARE(edit->placeholderText(), QStringLiteral("搜索"));
    }

    void passwordVisible()
    {
        LineEdit edit;
        edit.setPasswordVisible(false);
        QCOMPARE(edit.echoMode(), QLineEdit::Password);
        edit.setPasswordVisible(true);
        QCOMPARE(edit.echoMode(), QLineEdit::Normal);
    }
};

QTEST_MAIN(TestLineEdit)
#include "tst_lineedit.moc"
