/*
 * Builds the message dialog, fits its text to the screen and runs it for the static functions.
 * Each of those creates a box, adds its buttons and hands it to runBox, which sets icon, title and
 * button placement before the box is executed. Confirm and cancel buttons end the dialog through
 * accept and reject, while an apply button only emits a signal. The message goes through PlainText
 * both ways, so the text read back is the whole one even when the label shows it elided.
 */
#include "widgets/kit/messagebox.h"

#include "widgets/kit/plaintext.h"

#include "ui_messagebox.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {
// The most lines of a message, and about what the box needs beside them.
const int kMessageLines = 16;
const int kBesideMessage = 240;
} // namespace

MessageBox::MessageBox(QWidget *parent)
    : Widget(parent)
    , ui(new Ui::MessageBox)
{
    ui->setupUi(this);
    // Messages often quote a server's or a panel's text: never read as markup.
    ui->labelMessage->setTextFormat(Qt::PlainText);
    // Sends the form's own text through the same fitting as any later message.
    setText(ui->labelMessage->text());
    ui->widgetBottom->setAttribute(Qt::WA_StyledBackground, true);
    setupFrame(38, true, true, true, false);
    setTopLevelStrategy(AlawysTop);
}

MessageBox::MessageBox(const QString &text, QWidget *parent, const QString &title)
    : MessageBox(parent)
{
    setText(text);
    setWindowTitle(title);
}

MessageBox::~MessageBox()
{
    delete ui;
}

void MessageBox::setText(const QString &text)
{
    // Lines no wider and no more than leave the box inside the screen: a word
    // too long for a line is broken, a message too long is elided (its whole
    // text the tool tip).
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    QLabel *label = ui->labelMessage;
    // Applies the style sheet first, so that the metrics below are those of the font the label is
    // drawn with.
    label->ensurePolished();
    const QFontMetrics metrics = label->fontMetrics();
    // About 60 average characters, or less on a narrow screen: at 7 pixels a character and 1920
    // pixels of screen this is min(420, 1680) = 420.
    const int widest = qMin(metrics.averageCharWidth() * 60, available.width() - kBesideMessage);
    // Between 3 and 16 lines: with a line spacing of 16, a height of 1040 gives 800 / 16 = 50, cut
    // to 16, and a height of 300 gives 60 / 16 = 3. qMax keeps a zero line spacing from dividing.
    const int lines = qBound(3, (available.height() - kBesideMessage) / qMax(1, metrics.lineSpacing()), kMessageLines);
    // At least 100 pixels, even where the screen width less kBesideMessage is smaller or negative.
    PlainText::setText(label, text, lines, qMax(100, widest));
}

QString MessageBox::text() const
{
    return PlainText::text(ui->labelMessage);
}

void MessageBox::setIcon(Icon icon)
{
    static const char *const paths[] = {":/MessageBox/Information.png", ":/MessageBox/Question.png",
                                        ":/MessageBox/Warning.png", ":/MessageBox/Error.png"};
    // The values of Icon index the table, so both must keep the same order; a value outside it
    // leaves the icon as it is.
    const int index = int(icon);
    if (index < 0 || index > 3)
        return;
    setIconPixmap(QPixmap(QString::fromLatin1(paths[index])));
}

void MessageBox::setIconPixmap(const QPixmap &pixmap)
{
    // Stretched to the label's present size without keeping the proportions.
    ui->labelIcon->setPixmap(pixmap.scaled(ui->labelIcon->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

// Makes a button whose type decides its signal connection and, when the text is empty, its
// caption. A type outside the enum gives a button without either.
QPushButton *MessageBox::addButton(ButtonType type, const QString &text)
{
    auto *button = new QPushButton(text);
    switch (type) {
    case Confirm:
        if (text.isEmpty())
            button->setText(tr("确认"));
        connect(button, &QPushButton::clicked, this, &QDialog::accept);
        break;
    case Apply:
        if (text.isEmpty())
            button->setText(tr("应用"));
        connect(button, &QPushButton::clicked, this, &MessageBox::applied);
        break;
    case Cancel:
        if (text.isEmpty())
            button->setText(tr("取消"));
        connect(button, &QPushButton::clicked, this, &QDialog::reject);
        break;
    default:
        break;
    }
    // The caption has to be final here, since the other overload fixes the button's size from it.
    addButton(static_cast<QAbstractButton *>(button));
    return button;
}

QAbstractButton *MessageBox::addButton(QAbstractButton *button)
{
    if (!button)
        return nullptr;
    const QRect bounds = QFontMetrics(button->font()).boundingRect(button->text());
    // Room around the caption, but no less than 70 by 25: a caption of 24 by 14 gets 70 by 25, one
    // 90 wide gets a width of 100. The size is fixed, so a caption changed later does not widen
    // the button.
    button->setFixedSize(qMax(bounds.width() + 10, 70), qMax(bounds.height() + 4, 25));
    ui->horizontalLayoutButtons->addWidget(button);
    return button;
}

bool MessageBox::addButtons(const QList<QPair<ButtonType, QString>> &buttons)
{
    for (const auto &pair : buttons) {
        if (!addButton(pair.first, pair.second))
            return false;
    }
    return true;
}

bool MessageBox::addButtons(const QList<QAbstractButton *> &buttons)
{
    // Stops at the first null button; those added before it stay in the row.
    for (QAbstractButton *button : buttons) {
        if (!addButton(button))
            return false;
    }
    return true;
}

void MessageBox::setButtonPlacement(int placement)
{
    // The row is moved by the spacers on its two sides: the expanding one takes the free space and
    // pushes the buttons away from it, and two expanding ones centre them. Any other value changes
    // nothing.
    QSizePolicy::Policy left;
    QSizePolicy::Policy right;
    switch (placement) {
    case PlaceRight:
        left = QSizePolicy::Expanding;
        right = QSizePolicy::Minimum;
        break;
    case PlaceLeft:
        left = QSizePolicy::Minimum;
        right = QSizePolicy::Expanding;
        break;
    case PlaceCenter:
        left = QSizePolicy::Expanding;
        right = QSizePolicy::Expanding;
        break;
    default:
        return;
    }
    ui->horizontalSpacerLeft->changeSize(10, 10, left, QSizePolicy::Minimum);
    ui->horizontalSpacerRight->changeSize(10, 10, right, QSizePolicy::Minimum);
    // A layout does not notice changeSize on its spacers and would keep its cached sizes.
    ui->horizontalLayout_2->invalidate();
}

namespace {

int runBox(MessageBox *box, MessageBox::Icon icon, const QString &title, const QString &defaultTitle, int placement)
{
    box->setIcon(icon);
    // A title that is not empty was already set by the constructor.
    if (title.isEmpty())
        box->setWindowTitle(defaultTitle);
    // Zero, as error() passes, keeps the placement the form has.
    if (placement)
        box->setButtonPlacement(placement);
    return box->exec(true, false);
}

} // namespace

int MessageBox::warning(const QString &text, QWidget *parent, const QString &title)
{
    auto *box = new MessageBox(text, parent, title);
    box->addButton(Confirm);
    return runBox(box, Warning, title, tr("警告"), PlaceCenter);
}

int MessageBox::information(const QString &text, QWidget *parent, const QString &title)
{
    auto *box = new MessageBox(text, parent, title);
    box->addButton(Confirm);
    return runBox(box, Information, title, tr("提醒"), PlaceCenter);
}

int MessageBox::question(const QString &text, QWidget *parent, const QString &title)
{
    auto *box = new MessageBox(text, parent, title);
    box->addButton(Confirm);
    box->addButton(Cancel);
    return runBox(box, Question, title, tr("提醒"), PlaceLeft);
}

int MessageBox::error(const QString &text, QWidget *parent, const QString &title)
{
    auto *box = new MessageBox(text, parent, title);
    box->addButton(Confirm, tr("知道了"));
    return runBox(box, Error, title, tr("错误"), 0);
}

void MessageBox::showEvent(QShowEvent *event)
{
    Widget::showEvent(event);
    // Centred before its message was laid out, a box that grew is moved
    // back inside the screen's available area.
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        const QRect frame = frameGeometry();
        // right() is the last pixel inside, hence the + 1. With an area from 0 to 1919, a frame
        // 400 wide at 1700 moves to 1520. The outer qMax wins for a frame larger than the area, so
        // its top left corner stays in view.
        const int x = qMax(area.left(), qMin(frame.left(), area.right() + 1 - frame.width()));
        const int y = qMax(area.top(), qMin(frame.top(), area.bottom() + 1 - frame.height()));
        if (x != frame.left() || y != frame.top())
            move(pos() + QPoint(x - frame.left(), y - frame.top()));
    }
}
