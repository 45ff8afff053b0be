/*
 * Implements the four touch buttons: one writes a bit, one writes or steps a number, one changes
 * page and user level, and one runs a fixed function. Each constructor connects the base's
 * pressEffected signal to the class's action, which switches on a configured function number. The
 * two value buttons also use released, to write the second half of a momentary press or to stop a
 * repetition. Dialogs and screen switches run events in which the button may be deleted, so those
 * paths copy what they need first or check a QPointer before touching members again.
 */
#include "screen/buttonitems.h"

#include "devices/memoryblockvariable.h"
#include "screen/abstractitem_p.h"
#include "screen/numberentry.h"
#include "screen/view.h"
#include "project/objects/persistentobjects.h"
#include "project/objects/pomanager.h"
#include "project/view/hmiuserpasswordvo.h"
#include "project/view/projectvo.h"
#include "widgets/kit/inputdialog.h"
#include "widgets/kit/messagebox.h"

#include <QDebug>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {

// Shared by the drawItem() overrides of all four classes. With no brush it paints nothing, so
// whatever lies behind the item stays visible.
void fillBound(AbstractItem *item, QPainter *painter)
{
    const QBrush brush = item->getBrush();
    if (brush.style() != Qt::NoBrush)
        painter->fillRect(item->getBoundRect(), brush);
}

} // namespace

// ---- BitButton -----------------------------------------------------------------

class BitButtonPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    // Starts at 1, so a button whose function was not configured toggles its bit.
    int function = 1;
    // Matters only for function 2. With 0 the press writes 0 and the release 1; with 1 the press
    // writes 1 and the release 0.
    int touchEffect = 0;
};

// The private object is created with a null back pointer because only the base constructor
// receives the item. The base takes ownership of it.
BitButton::BitButton(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new BitButtonPrivate(nullptr), parent, scene)
{
    connect(this, &AbstractItem::pressEffected, this, &BitButton::onPressEffected);
    connect(this, &AbstractItem::released, this, &BitButton::onReleased);
    // The appearance follows the value reported here rather than the one the button wrote, so a
    // change from elsewhere shows up as well.
    connect(this, &AbstractItem::valueChanged, this, &BitButton::onValuechanged);
}
BitButton::~BitButton() = default;

int BitButton::function() const { return static_cast<const BitButtonPrivate *>(d_func())->function; }
void BitButton::setFunction(int function) { static_cast<BitButtonPrivate *>(d_func())->function = function; }
int BitButton::touchEffect() const { return static_cast<const BitButtonPrivate *>(d_func())->touchEffect; }
void BitButton::setTouchEffect(int effect) { static_cast<BitButtonPrivate *>(d_func())->touchEffect = effect; }

// Works out the new bit from the present value of the write variable, not of the monitored one,
// and hands it to setValue() as "0" or "1".
void BitButton::onPressEffected()
{
    OSTREL_ITEM_D(BitButton);
    MemoryBlockVariable *var = writeVar();
    if (!var) {
        qWarning() << "BitButton::onPressEffected writervar is nullptr" << description();
        return;
    }
    bool ok = false;
    // Any non-zero integer counts as 1, so a toggle turns 5 into 0. Text that is not a decimal
    // integer converts to 0, and a toggle then writes 1.
    const int current = var->toString().toInt(&ok, 10) != 0 ? 1 : 0;
    int bit = current;
    switch (dd->function) {
    case 1:
        bit = current ? 0 : 1;
        break;
    case 2:
        // The press half of a momentary button; onReleased() writes the other half. With
        // touchEffect 0 the variable goes to 0 here and to 1 on release.
        bit = dd->touchEffect == 0 ? 0 : (dd->touchEffect == 1 ? 1 : current);
        break;
    case 3:
        bit = 0;
        break;
    case 4:
        bit = 1;
        break;
    // An unknown function still reaches the write below, with the bit it read: 0 stays 0, and a
    // value such as 5 is written back as 1.
    default:
        break;
    }
    setValue(QString::number(bit));
}

void BitButton::onReleased()
{
    OSTREL_ITEM_D(BitButton);
    // The release value of a momentary button follows only a press that took effect.
    if (dd->function == 2 && pressTookEffect())
        setValue(dd->touchEffect == 0 ? QStringLiteral("1") : QStringLiteral("0"));
}

// Accepts decimal integers only. "-3" selects state 1 and "0" state 0, while "1.0" or "true" is
// refused with a warning and leaves the appearance as it was.
void BitButton::onValuechanged(QString value)
{
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok, 10);
    if (!ok) {
        qWarning() << "BitButton::on_valueChanged: The value is not a bool type" << value;
        return;
    }
    setState(n != 0 ? 1 : 0);
}

void BitButton::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) { fillBound(this, painter); }
AbstractItem *BitButton::clone(AbstractItem *parent, QGraphicsScene *scene) { return new BitButton(parent, scene); }
QString BitButton::typeName() const { return QStringLiteral("BitButton"); }

// ---- WordButton ----------------------------------------------------------------

class WordButtonPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    // The entered value as the raw text to write, or empty.
    QString getInputedValue(bool password);

    int function = 0;
    // Non-null while a repetition is set up, which is what isRepeating() reports. onReleased()
    // clears it.
    QPointer<QTimer> retriggerTimer;
    // In milliseconds. The initial -1 counts as not configured and is replaced by 10 when a
    // repetition starts.
    int delayTime = -1;
    int digits = 10;
    int decimalDigits = 2;
    // The constant as a number, used as the step of functions 4 to 7.
    double constValue = 0;
    // The same constant as the original text, which function 1 writes. "0010" therefore goes out
    // unchanged instead of as 10.
    QString constValueText;
    // Both limits start at 0, so until a maximum is set, a step of 1 up from 0 is refused because
    // 1 exceeds it.
    double minimum = 0;
    double maximum = 0;
};

// Asks the user for a number and returns the text to write. An empty result means write nothing;
// it covers a missing variable, a refused data type, a cancelled dialog and an entry outside the
// limits.
QString WordButtonPrivate::getInputedValue(bool password)
{
    QPointer<MemoryBlockVariable> var = q->writeVar();
    if (!var) {
        qWarning() << "WordButtonPrivate::getInputedValue: The write variable is not init";
        return QString();
    }
    // The type, like the decimals and limits below, is copied into a local before the dialog
    // opens. The dialog runs an event loop in which the button and this object may be deleted, so
    // the code after it must not read members.
    const int type = var->dataType();
    if (type == -1 || type == 7 || type == 9) {
        qWarning() << "WordButtonPrivate::getInputedValue: The write variable's type is invalid" << var->typeName();
        return QString();
    }
    const int dec = decimalDigits;
    const bool shift = NumberEntry::shifts(type, dec);
    const double initial = var->toString().toDouble();
    // The limits have to be on the scale of the typed number. When shifts() reports that the type
    // is entered with a shifted decimal point, both are converted before the dialog and the range
    // check use them.
    const double low = shift ? NumberEntry::shifted(minimum, dec) : minimum;
    const double high = shift ? NumberEntry::shifted(maximum, dec) : maximum;
    bool ok = false;
    const double entry = InputDialog::getDouble(nullptr, AbstractItem::tr("请输入数值"), var->typeName(), initial, low,
                                                high, dec, &ok, Qt::WindowFlags(),
                                                password ? QLineEdit::Password : QLineEdit::Normal);
    // Both limits are allowed values. Checking them here as well means the result does not depend
    // on the dialog to enforce them.
    if (!ok || entry < low || entry > high)
        return QString();
    return NumberEntry::rawText(type, entry, dec);
}

WordButton::WordButton(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new WordButtonPrivate(nullptr), parent, scene)
{
    connect(this, &AbstractItem::pressEffected, this, &WordButton::onPressEffected);
    connect(this, &AbstractItem::released, this, &WordButton::onReleased);
}
WordButton::~WordButton() = default;

void WordButton::setFunction(int function) { static_cast<WordButtonPrivate *>(d_func())->function = function; }
int WordButton::function() const { return static_cast<const WordButtonPrivate *>(d_func())->function; }
void WordButton::setDelayTime(int msecs) { static_cast<WordButtonPrivate *>(d_func())->delayTime = msecs; }
int WordButton::delayTime() const { return static_cast<const WordButtonPrivate *>(d_func())->delayTime; }
void WordButton::setDigits(int digits) { static_cast<WordButtonPrivate *>(d_func())->digits = digits; }

// A count outside 0 to MaxDecimals is refused and the former one kept, so the conversions in
// NumberEntry get only values from that range, the initial one being 2.
void WordButton::setDecimalDigits(int digits)
{
    if (digits < 0 || digits > NumberEntry::MaxDecimals) {
        qWarning() << "WordButton::setDecimalDigits: decimal digits outside 0 to" << NumberEntry::MaxDecimals
                   << "refused" << description() << digits;
        return;
    }
    static_cast<WordButtonPrivate *>(d_func())->decimalDigits = digits;
}

int WordButton::decimalDigits() const { return static_cast<const WordButtonPrivate *>(d_func())->decimalDigits; }
double WordButton::constValue() const { return static_cast<const WordButtonPrivate *>(d_func())->constValue; }
double WordButton::maximum() const { return static_cast<const WordButtonPrivate *>(d_func())->maximum; }
double WordButton::minimum() const { return static_cast<const WordButtonPrivate *>(d_func())->minimum; }
// True from the first scheduled repeat until the release, including the moments when a step is
// being written and no timeout is pending.
bool WordButton::isRepeating() const { return !static_cast<const WordButtonPrivate *>(d_func())->retriggerTimer.isNull(); }

// Keeps the text in any case and the number only if it parses. After "abc", function 1 would write
// "abc", while the step functions go on with the former number.
void WordButton::setConstValue(const QString &value)
{
    OSTREL_ITEM_D(WordButton);
    dd->constValueText = value;
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (ok)
        dd->constValue = v;
    else
        qWarning() << "WordButton::setConstValue: Failed to set value,  as the value can't covert to a double" << value;
}

// Text that is not a number leaves the former limit in force.
void WordButton::setMaxnum(const QString &value)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (ok)
        static_cast<WordButtonPrivate *>(d_func())->maximum = v;
    else
        qWarning() << "WordButton::setMaxnum: Failed to set value,  as the value can't covert to a double" << value;
}

void WordButton::setMinum(const QString &value)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (ok)
        static_cast<WordButtonPrivate *>(d_func())->minimum = v;
    else
        qWarning() << "WordButton::setMinum: Failed to set value,  as the value can't covert to a double" << value;
}

// Runs once for a press and, for functions 6 and 7, again for each timeout while the button is
// held. Both kinds of call take the same path, so the value and limits are read afresh for every
// step.
void WordButton::onPressEffected()
{
    OSTREL_ITEM_D(WordButton);
    MemoryBlockVariable *var = writeVar();
    const double current = var ? var->toString().toDouble() : 0;
    const double step = dd->constValue;
    switch (dd->function) {
    case 1:
        setValue(dd->constValueText);
        return;
    case 2:
    case 3: {
        // The entry dialog keeps processing events, for instance a screen change that deletes this
        // button. Once it returns, neither dd nor any member may be used until this pointer has
        // been tested.
        QPointer<WordButton> self(this);
        const QString text = dd->getInputedValue(dd->function == 3);
        if (!self)
            return; // deleted while the entry was open
        if (!text.isEmpty())
            setValue(text);
        // The finger or mouse button was lifted over the dialog, so no release event came here.
        // Without this call the press would stay due.
        if (isPressDue())
            mouseReleaseEvent(nullptr); // the dialog took the real release
        return;
    }
    // Steps up once (4) or repeatedly (6). A step that would pass the maximum is dropped, not
    // shortened: at 98 with step 5 and maximum 100 the value stays 98. Function 6 still arms its
    // timer then, so stepping resumes if the value falls while the button is held.
    case 4:
    case 6:
        if (!var)
            return;
        if (current + step <= dd->maximum)
            addValue(step);
        break;
    // A single step down, which may land exactly on the minimum: 5 minus 5 with minimum 0 is
    // written.
    case 5:
        if (!var)
            return;
        if (current - step >= dd->minimum)
            addValue(-step);
        return;
    case 7:
        if (!var)
            return;
        if (current - step > dd->minimum)
            addValue(-step);
        break;
    default:
        return;
    }
    // Function 4 also gets here and ends; only 6 and 7 go on to schedule a repeat.
    if (dd->function != 6 && dd->function != 7)
        return;
    if (!isPressDue())
        return; // released (or the press ended) while the step was written
    if (!dd->retriggerTimer) {
        dd->retriggerTimer = new QTimer(this);
        // Single shot, with a fresh start after each step, so a slow write delays the next step
        // instead of letting timeouts pile up.
        dd->retriggerTimer->setSingleShot(true);
        // Passing this as the context removes the connection when the button is destroyed, so the
        // captured pointer is not used afterwards.
        connect(dd->retriggerTimer, &QTimer::timeout, this, [this]() {
            // If either test fails the timer is not started again, so a disabled button stops
            // stepping until the next press.
            if (isEnable() && isPressDue())
                onPressEffected();
        });
    }
    int delay = dd->delayTime;
    // A start with 0 would repeat as fast as the event loop allows and flood the variable with
    // writes, so values below 1 become 10 ms.
    if (delay < 1) {
        qWarning() << "WordButton::onPressEffected: RetriggerTimer is invalid" << delay;
        delay = 10;
    }
    // The first repeat waits just as long as the later ones; there is no longer initial pause.
    dd->retriggerTimer->start(delay);
}

// Ends a repetition. The release can arrive while the timer's own slot is still running, because
// writing a step may process events, so the timer is stopped now but deleted later.
void WordButton::onReleased()
{
    OSTREL_ITEM_D(WordButton);
    if (dd->retriggerTimer) {
        dd->retriggerTimer->stop();
        dd->retriggerTimer->deleteLater();
        // Cleared by hand because the QPointer would turn null only at the deferred deletion.
        // Until then a new press would find the old timer and start one that is about to vanish.
        dd->retriggerTimer = nullptr;
    }
}

void WordButton::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) { fillBound(this, painter); }
AbstractItem *WordButton::clone(AbstractItem *parent, QGraphicsScene *scene) { return new WordButton(parent, scene); }
QString WordButton::typeName() const { return QStringLiteral("WordButton"); }

// ---- ScreenButton ----------------------------------------------------------------

class ScreenButtonPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    // Function 1 goes to pageIndex and function 2 to the previous page. Any other value changes no
    // page, but the user level below is still applied.
    int function = 0;
    int pageIndex = 0;
    // Below -1 leaves the user level alone, which is the initial setting. -1 sets level "0", and 0
    // or more picks among the permitted users, counted from 0.
    int userLevel = -2;
    bool requestLogin = false;
};

ScreenButton::ScreenButton(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new ScreenButtonPrivate(nullptr), parent, scene)
{
    connect(this, &AbstractItem::pressEffected, this, &ScreenButton::switchPage);
}
ScreenButton::~ScreenButton() = default;
int ScreenButton::function() const { return static_cast<const ScreenButtonPrivate *>(d_func())->function; }

// A number outside 1 to 4 is refused and the former function kept.
void ScreenButton::setFunction(int function)
{
    if (function < 1 || function > 4) {
        qWarning() << "ScreenButton::setFunction: The function value is invalid. " << function;
        return;
    }
    static_cast<ScreenButtonPrivate *>(d_func())->function = function;
}

int ScreenButton::pageIndex() const { return static_cast<const ScreenButtonPrivate *>(d_func())->pageIndex; }
void ScreenButton::setPageIndex(int index) { static_cast<ScreenButtonPrivate *>(d_func())->pageIndex = index; }
int ScreenButton::userLevel() const { return static_cast<const ScreenButtonPrivate *>(d_func())->userLevel; }
void ScreenButton::setUserLevel(int level) { static_cast<ScreenButtonPrivate *>(d_func())->userLevel = level; }
bool ScreenButton::isRequestLogin() const { return static_cast<const ScreenButtonPrivate *>(d_func())->requestLogin; }
void ScreenButton::setIsRequestLogin(bool on) { static_cast<ScreenButtonPrivate *>(d_func())->requestLogin = on; }
void ScreenButton::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) { fillBound(this, painter); }
AbstractItem *ScreenButton::clone(AbstractItem *parent, QGraphicsScene *scene) { return new ScreenButton(parent, scene); }
QString ScreenButton::typeName() const { return QStringLiteral("ScreenButton"); }

// Changes the page first and the user level second. Any failed lookup ends it without undoing the
// page change.
void ScreenButton::switchPage()
{
    QGraphicsScene *owner = scene();
    if (!owner) {
        qWarning() << "ScreenButton::switchPage: The item's scene is nullptr";
        return;
    }
    QPointer<View> view;
    // Takes the first view of the scene that is a View; views of other types are passed over.
    for (QGraphicsView *candidate : owner->views()) {
        if ((view = qobject_cast<View *>(candidate)))
            break;
    }
    if (!view)
        return;
    // Read before the switch, since the button may no longer exist after it. From the second view
    // check on, only locals are used.
    const int level = userLevel();
    const bool requestLogin = isRequestLogin();
    switch (function()) {
    case 1:
        view->switchScene(pageIndex(), false);
        break;
    case 2: {
        const int previous = view->previousSceneIndex();
        // A negative index means there is no page to go back to; the user level is still handled.
        if (previous >= 0)
            view->switchScene(previous, false);
        break;
    }
    default:
        break;
    }
    // Building a screen runs event passes: the button or its view may be gone.
    if (!view)
        return;
    if (level < -1)
        return;
    // Needs no project row, so it works even where no user is configured.
    if (level == -1) {
        view->setCurUsrLevelByPlcCtl(QStringLiteral("0"));
        return;
    }
    qDebug() << "getUserLevelIndex() " << level;
    POManager *store = view->deviceStore();
    auto *row = qobject_cast<HmiUserPasswordPO *>(store->getPO(QStringLiteral("HmiUserPassword"), 1));
    if (!row) {
        qWarning() << "ScreenButton::switchPage: The project has no HmiUserPassword row 1";
        return;
    }
    // Counts the columns User1 to User8 that are not 0, to find the one at position level. With
    // User2 = 2, User5 = 5, the rest 0 and level 1, column 2 is passed as number 0 and column 5
    // matches. A level beyond the last such column changes nothing.
    int count = 0;
    for (int n = 1; n <= 8; ++n) {
        // A missing property reads as 0 and is skipped like an unset column.
        const int permitted = row->property(QStringLiteral("User%1").arg(n).toLatin1().constData()).toInt();
        if (permitted == 0)
            continue;
        // The count goes up on each non-zero column, whether or not it matches.
        if (count++ != level)
            continue;
        if (!requestLogin) {
            view->setCurUsrLevelByPlcCtl(QString::number(n));
            return;
        }
        // Raised through the sign-in dialog, offering only the user that level N selects.
        QStringList flags;
        // Builds eight flags with a single 1 at the user's position: for user 5 the joined text is
        // "0+0+0+0+1+0+0+0".
        for (int i = 1; i <= 8; ++i)
            flags << (i == permitted ? QStringLiteral("1") : QStringLiteral("0"));
        view->showChangedUserDialog(flags.join(QLatin1Char('+')), false);
        return;
    }
}

// ---- FunctionButton --------------------------------------------------------------

class FunctionButtonPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    // Only 13, 14 and 23 lead to an action; the initial 0 does nothing.
    int function = 0;
    int language = -1;
    // Handed unchanged to the sign-in dialog call that ScreenButton supplies with eight flags
    // joined by "+".
    QString userNames;
};

FunctionButton::FunctionButton(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new FunctionButtonPrivate(nullptr), parent, scene)
{
    connect(this, &AbstractItem::pressEffected, this, &FunctionButton::setFunctionNumber);
}
FunctionButton::~FunctionButton() = default;
int FunctionButton::function() const { return static_cast<const FunctionButtonPrivate *>(d_func())->function; }
void FunctionButton::setFunction(int function) { static_cast<FunctionButtonPrivate *>(d_func())->function = function; }
int FunctionButton::language() const { return static_cast<const FunctionButtonPrivate *>(d_func())->language; }
void FunctionButton::setLanguage(int language) { static_cast<FunctionButtonPrivate *>(d_func())->language = language; }
QString FunctionButton::userNames() const { return static_cast<const FunctionButtonPrivate *>(d_func())->userNames; }
void FunctionButton::setUserNames(const QString &names) { static_cast<FunctionButtonPrivate *>(d_func())->userNames = names; }
void FunctionButton::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) { fillBound(this, painter); }
AbstractItem *FunctionButton::clone(AbstractItem *parent, QGraphicsScene *scene)
{
    return new FunctionButton(parent, scene);
}
QString FunctionButton::typeName() const { return QStringLiteral("FunctionButton"); }

// Despite its name it sets no number: it runs the configured function when a press takes effect.
void FunctionButton::setFunctionNumber()
{
    QGraphicsScene *owner = scene();
    // A button without a scene gets an empty list and so ends in the same error box as a scene
    // without views.
    const QList<QGraphicsView *> views = owner ? owner->views() : QList<QGraphicsView *>();
    if (views.isEmpty()) {
        MessageBox::error(QStringLiteral("views().size == 0"), nullptr, QString());
        return;
    }
    // Looks at the first view only, whereas ScreenButton searches them all. If that one is not a
    // View, the press has no effect beyond the warning.
    QPointer<View> view = qobject_cast<View *>(views.first());
    if (!view) {
        qWarning() << "FunctionButton::setFunctionNumber view is nullptr";
        return;
    }
    switch (function()) {
    case 13:
        view->showChangedUserDialog(userNames(), false);
        break;
    case 14: {
        // The project and its user manager may each be absent; either case ends in a warning and
        // leaves the current user as it is.
        ProjectVO *project = view->getProjectVO();
        if (!project) {
            qWarning() << "FunctionButton::setFunctionNumber: The view has no device object";
            return;
        }
        HmiUserPasswordVO *users = project->getUserManager();
        if (!users) {
            qWarning() << "FunctionButton::setFunctionNumber: The device object has no user manager";
            return;
        }
        users->setCurrentUser(-1);
        break;
    }
    case 23:
        // Passes the configured number on as it is, including the initial -1 when no language was
        // set.
        view->setCurrentLanguage(language());
        break;
    default:
        break;
    }
}
