/*
 * Builds the widgets of the device and alarm rows and paints the parts of the compact row. Each
 * setupUi() fills its form's pointers with children of the widget it is given, which then owns
 * them, and sets sample texts for the row to replace. CompactDeviceLine is a widget of its own,
 * put together from a RowCheckBox, a plain name label and two PaintedLabel objects that draw
 * themselves from a fixed look. The forms connect almost nothing: tying actions to slots is left
 * to the row that uses them.
 */
#include "devicetree/rowforms.h"

#include "widgets/kit/iconcache.h"
#include "widgets/kit/signalbutton.h"
#include "widgets/kit/warningmessagebutton.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace RowForms {

namespace {

// Makes an action owned by the form. The text is translated once, here, so a later change of
// language does not reach it. Without the tooltip flag Qt shows the action's text as its tool tip,
// unless the caller sets another.
QAction *makeAction(QWidget *form, const char *name, const char *context, const char *text, bool tooltip,
                    const char *icon)
{
    auto *action = new QAction(form);
    action->setObjectName(QString::fromLatin1(name));
    action->setText(QCoreApplication::translate(context, text));
    if (tooltip)
        action->setToolTip(QCoreApplication::translate(context, text));
    action->setIcon(IconCache::icon(QString::fromLatin1(icon)));
    return action;
}

// Gives the tool buttons of both device forms the same 42 by 42 icon size. The caller still has to
// put the button into a layout.
QToolButton *iconButton(QWidget *form, const char *name, const char *icon)
{
    auto *button = new QToolButton(form);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(IconCache::icon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(42, 42));
    return button;
}

// The row widget's own sheet of bare declarations (its transparent
// background) as a rule for the row widget, its labels, tool buttons and
// action panel. Left bare it is a rule for every widget under the row and for
// the tool tips they show, which then paint nothing behind their text (black
// without a compositor), and for the check box, whose box is drawn in the
// palette's window colour. Followed by rules, a bare sheet is dropped, so it
// goes first as that rule.
QString rowSheet(const QWidget *form)
{
    const QString own = form->styleSheet();
    // A sheet with a brace already consists of rules and can be followed by more, so it passes
    // unchanged, as does an empty one.
    if (own.isEmpty() || own.contains(QLatin1Char('{')))
        return own;
    // For a row named "treeItemWidget" the selector begins "QWidget#treeItemWidget, QLabel,
    // QToolButton", and the old declarations go between the braces. The form must have its name by
    // now, or the part after "#" would be empty.
    const QString self = QStringLiteral("QWidget#") + form->objectName();
    return self + QStringLiteral(", QLabel, QToolButton, QWidget#widgetActions {") + own + QLatin1Char('}');
}

} // namespace

// Lays the cloud row out in a grid. Name and serial number lie in rows 1 and 2 across columns 2 to
// 5, with check box and show button to their left and signal, warning and menu buttons to their
// right, each two rows high. Row 3 holds the action panel.
void InternetDeviceItemWidget::setupUi(QWidget *form)
{
    const char *ctx = "InternetDeviceItemWidget";
    // A name set by the caller is kept. Some name is needed before rowSheet() runs, since its rule
    // selects the row by it.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("InternetDeviceItemWidget"));
    form->resize(308, 87);
    // The sheet is whole before the first child asks the style anything: a
    // change of an unpolished widget's sheet leaves the rules Qt matched for
    // its children as they were.
    form->setStyleSheet(rowSheet(form) + QStringLiteral("QLabel#labelDeviceName{font-size: 12pt; font-weight: bold;}"
                                             "QLabel#labelSerialNumber{font-size: 9pt;}"
                                             "QToolButton{border: none; border-image: none; background: transparent;}"));
    gridLayout = new QGridLayout(form);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    // Narrow sides: with the action panel open the row still fits the cloud
    // window, so the layout does not take the lacking width from the serial.
    gridLayout->setContentsMargins(6, 9, 6, 9);
    checkBoxIsSelected = new QCheckBox(form);
    checkBoxIsSelected->setObjectName(QStringLiteral("checkBoxIsSelected"));
    gridLayout->addWidget(checkBoxIsSelected, 1, 0, 2, 1);
    toolButtonShow = iconButton(form, "toolButtonShow", ":/image/1-1-handShap_VL_2X.png");
    toolButtonShow->setMinimumSize(45, 45);
    gridLayout->addWidget(toolButtonShow, 1, 1, 2, 1);
    labelDeviceName = new QLabel(form);
    labelDeviceName->setObjectName(QStringLiteral("labelDeviceName"));
    // Names, serial numbers, addresses and alarms come from the server or the panel.
    labelDeviceName->setTextFormat(Qt::PlainText);
    // Caps the label, so a very long name cannot claim more than 800 pixels.
    labelDeviceName->setMaximumWidth(800);
    labelDeviceName->setText(QCoreApplication::translate(ctx, "设备名"));
    gridLayout->addWidget(labelDeviceName, 1, 2, 1, 4);
    labelSerialNumber = new QLabel(form);
    labelSerialNumber->setObjectName(QStringLiteral("labelSerialNumber"));
    labelSerialNumber->setTextFormat(Qt::PlainText);
    labelSerialNumber->setText(QCoreApplication::translate(ctx, "序列号"));
    // Under the name across the same columns: where the row lacks width (an
    // open action panel in a narrow window, the check box shown), the layout
    // takes it from the widest column, never all from the serial number's.
    gridLayout->addWidget(labelSerialNumber, 2, 2, 1, 4);
    toolButtonSignal = new SignalButton(form);
    toolButtonSignal->setObjectName(QStringLiteral("toolButtonSignal"));
    toolButtonSignal->setIcon(IconCache::icon(QStringLiteral(":/image/1-1-bt-zhuzi2_2X.png")));
    toolButtonSignal->setIconSize(QSize(42, 42));
    toolButtonSignal->setText(QStringLiteral("Wifi/4G"));
    gridLayout->addWidget(toolButtonSignal, 1, 6, 2, 1);
    toolButtonWarning = new WarningMessageButton(form);
    toolButtonWarning->setObjectName(QStringLiteral("toolButtonWarning"));
    toolButtonWarning->setIcon(IconCache::icon(QStringLiteral(":/image/1-1-bt-penlices_2X.png")));
    toolButtonWarning->setIconSize(QSize(42, 42));
    gridLayout->addWidget(toolButtonWarning, 1, 7, 2, 1);
    toolButtonAllActions = iconButton(form, "toolButtonAllActions", ":/image/1-1-bt-list_2X.png");
    // Checkable, so the button itself remembers whether it is on. setupUi() does not link that
    // state to widgetActions.
    toolButtonAllActions->setCheckable(true);
    toolButtonAllActions->setToolTip(QCoreApplication::translate(ctx, "更多功能"));
    gridLayout->addWidget(toolButtonAllActions, 1, 8, 2, 1);
    widgetActions = new QWidget(form);
    widgetActions->setObjectName(QStringLiteral("widgetActions"));
    auto *actionsLayout = new QHBoxLayout(widgetActions);
    actionsLayout->setSpacing(4);
    actionsLayout->setContentsMargins(6, 6, 6, 6);
    // Created without a parent; addLayout() below hands it to actionsLayout. It stays empty here
    // and is the place for the action buttons.
    gridLayoutActions = new QGridLayout;
    gridLayoutActions->setObjectName(QStringLiteral("gridLayoutActions"));
    gridLayoutActions->setSpacing(1);
    actionsLayout->addLayout(gridLayoutActions);
    // The panel starts closed. A hidden widget takes no room in a layout, so row 3 adds no height
    // for it.
    widgetActions->hide();
    // Columns 2 to 7: the panel opens under the labels and the signal and warning buttons.
    gridLayout->addWidget(widgetActions, 3, 2, 1, 6);
    // Every action of the panel says what it does: its buttons show only the icon.

    actionShowDeviceInfo = makeAction(form, "actionShowDeviceInfo", ctx, "设备信息", true, ":/image/1-2-icon-news-_2X.png");
    // These actions get neither a slot nor a button here. As children of the form they are deleted
    // with it, so pointers to them must not outlive the row widget.
    actionUpDownload = makeAction(form, "actionUpDownload", ctx, "上载/下载", true, ":/image/1-2-icon-download-_2X.png");
    actionShowCloundConfiguration =
        makeAction(form, "actionShowCloundConfiguration", ctx, "云组态", true, ":/image/1-2-icon-YUN-_2X.png");
    actionShowVNC = makeAction(form, "actionShowVNC", ctx, "VNC", true, ":/image/1-2-icon-VcN-_2X.png");
    actionShowLocation = makeAction(form, "actionShowLocation", ctx, "位置", true, ":/image/1-2-icon-site-_2X.png");
    actionOperateWarning =
        makeAction(form, "actionOperateWarning", ctx, "报警", true, ":/image/1-2-icon-Police-_2X.png");
    actionDeleteItem = makeAction(form, "actionDeleteItem", ctx, "删除", true, ":/image/1-2-icon-delete-_2X.png");
    actionTransfer = makeAction(form, "actionTransfer", ctx, "移交", true, ":/image/1-2-icon-give-_2X.png");
    actionShare = makeAction(form, "actionShare", ctx, "共享", true, ":/image/1-2-icon-share-_3X.png");
    actionReplace = makeAction(form, "actionReplace", ctx, "替换", true, ":/image/1-2-icon-chance-_2X.png");
    actionShowHistoricalData =
        makeAction(form, "actionShowHistoricalData", ctx, "历史数据", true, ":/image/1-2-icon-census-_2X.png");
    actionPLCDownload =
        makeAction(form, "actionPLCDownload", ctx, "PLC下载助手", true, ":/image/1-8-1-icon-human-_3Xplc.png");
    actionVideoShow = makeAction(form, "actionVideoShow", ctx, "摄像头", true, ":/image/video_default.png");
}

// Lays the LAN row out in one line: check box, show button, name above address, signal, warning.
// LANDeviceTreeItem::updateItem() appends its action buttons to horizontalLayout afterwards, so
// they follow the warning button.
void LANDeviceItemWidget::setupUi(QWidget *form)
{
    const char *ctx = "LANDeviceItemWidget";
    // As in the cloud form, the name must exist before rowSheet() builds its selector from it.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("LANDeviceItemWidget"));
    form->resize(259, 66);
    form->setStyleSheet(rowSheet(form));
    horizontalLayout = new QHBoxLayout(form);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    checkBoxIsSelected = new QCheckBox(form);
    checkBoxIsSelected->setObjectName(QStringLiteral("checkBoxIsSelected"));
    horizontalLayout->addWidget(checkBoxIsSelected);
    toolButtonShow = iconButton(form, "toolButtonShow", ":/image/1-1-shape-hand_2X.png");
    toolButtonShow->setText(QStringLiteral("..."));
    toolButtonShow->setMinimumSize(45, 45);
    horizontalLayout->addWidget(toolButtonShow);
    // Has no parent until addLayout() gives it to horizontalLayout.
    verticalLayout = new QVBoxLayout;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    labelDeviceName = new QLabel(form);
    labelDeviceName->setObjectName(QStringLiteral("labelDeviceName"));
    labelDeviceName->setTextFormat(Qt::PlainText);
    // A changed copy of the label's font, so the family stays what the label already had. Weight
    // 75 is QFont::Bold and 50, used for the address, is QFont::Normal.
    QFont nameFont = labelDeviceName->font();
    nameFont.setPointSize(12);
    nameFont.setWeight(75);
    labelDeviceName->setFont(nameFont);
    labelDeviceName->setText(QCoreApplication::translate(ctx, "设备名"));
    verticalLayout->addWidget(labelDeviceName);
    labelIPAddress = new QLabel(form);
    labelIPAddress->setObjectName(QStringLiteral("labelIPAddress"));
    labelIPAddress->setTextFormat(Qt::PlainText);
    QFont ipFont = labelIPAddress->font();
    ipFont.setPointSize(9);
    ipFont.setWeight(50);
    labelIPAddress->setFont(ipFont);
    labelIPAddress->setText(QCoreApplication::translate(ctx, "IP地址"));
    verticalLayout->addWidget(labelIPAddress);
    horizontalLayout->addLayout(verticalLayout);
    toolButtonSignal = iconButton(form, "toolButtonSignal", ":/image/1-1-bt-zhuzi2_2X.png");
    toolButtonSignal->setText(QStringLiteral("Wifi/4G"));
    horizontalLayout->addWidget(toolButtonSignal);
    toolButtonWarning = iconButton(form, "toolButtonWarning", ":/image/1-1-bt-penlices_2X.png");
    toolButtonWarning->setText(QStringLiteral("..."));
    horizontalLayout->addWidget(toolButtonWarning);

    // The flag is false because this action's tool tip differs from its text and is set on the
    // next line; actionConfig does the same.
    actionShowDeviceInfo = makeAction(form, "actionShowDeviceInfo", ctx, "设备状态", false, ":/image/1-2-icon-chance-_2X.png");
    actionShowDeviceInfo->setToolTip(QCoreApplication::translate(ctx, "刷新状态"));
    actionUpDownload = makeAction(form, "actionUpDownload", ctx, "上载/下载", false, ":/image/1-2-icon-download-_2X.png");
    actionShowVNC = makeAction(form, "actionShowVNC", ctx, "VNC", true, ":/image/1-2-icon-VcN-_2X.png");
    actionConfig = makeAction(form, "actionConfig", ctx, "云组态", false, ":/image/1-2-icon-YUN-_2X.png");
    actionConfig->setToolTip(QCoreApplication::translate(ctx, "云组态显示"));
}

// Lays an alarm row out in a grid: level picture on the left, message above time in the middle,
// confirm button on the right.
void AlarmItemWidget::setupUi(QWidget *form)
{
    const char *ctx = "AlarmItemWidget";
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("AlarmItemWidget"));
    form->resize(368, 66);
    // The level name stands white on the level's picture, grey when the row
    // is disabled. In the form's sheet, not in a palette of the label's own:
    // the label's sheet of its picture makes the style set its palette anew.
    form->setStyleSheet(QStringLiteral("QLabel#labelOccurTime{font-size: 9pt;}"
                                       "QLabel#labelWarningLevel{color: white;}"
                                       "QLabel#labelWarningLevel:disabled{color: rgb(120, 120, 120);}"));
    gridLayout = new QGridLayout(form);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    actionConfirmWarning = new QAction(form);
    actionConfirmWarning->setObjectName(QStringLiteral("actionConfirmWarning"));
    actionConfirmWarning->setText(QCoreApplication::translate(ctx, "确认告警"));
    labelWarningLevel = new QLabel(form);
    labelWarningLevel->setObjectName(QStringLiteral("labelWarningLevel"));
    labelWarningLevel->setFixedSize(48, 48);
    labelWarningLevel->setAlignment(Qt::AlignCenter);
    labelWarningLevel->setText(QCoreApplication::translate(ctx, "一级"));
    // Sets the picture only. The text colour comes from the form's sheet, so another picture can
    // replace this one without touching it.
    labelWarningLevel->setStyleSheet(QStringLiteral("border-image: url(:/image/1-6-1-equipment01-_3X.png);"));
    gridLayout->addWidget(labelWarningLevel, 0, 0, 2, 1);
    verticalLayout_3 = new QVBoxLayout;
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    labelWarningMessage = new QLabel(form);
    labelWarningMessage->setObjectName(QStringLiteral("labelWarningMessage"));
    labelWarningMessage->setTextFormat(Qt::PlainText);
    QFont messageFont = labelWarningMessage->font();
    messageFont.setPointSize(12);
    messageFont.setWeight(50);
    labelWarningMessage->setFont(messageFont);
    // A long message wraps onto more lines instead of widening the row.
    labelWarningMessage->setWordWrap(true);
    labelWarningMessage->setText(QCoreApplication::translate(ctx, "温度过高"));
    // Stretch 3 against 1 for the time: of 40 pixels shared by stretch alone, the message gets 30
    // and the time 10.
    verticalLayout_3->addWidget(labelWarningMessage, 3);
    labelOccurTime = new QLabel(form);
    labelOccurTime->setObjectName(QStringLiteral("labelOccurTime"));
    labelOccurTime->setText(QStringLiteral("19：50"));
    verticalLayout_3->addWidget(labelOccurTime, 1);
    gridLayout->addLayout(verticalLayout_3, 0, 3, 3, 3);
    // This spacer and the one in column 8 expand alike, so spare width falls on both sides of the
    // confirm button.
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 6);
    pushButtonWarningConfirm = new QPushButton(form);
    pushButtonWarningConfirm->setObjectName(QStringLiteral("pushButtonWarningConfirm"));
    pushButtonWarningConfirm->setFixedSize(75, 28);
    pushButtonWarningConfirm->setText(QCoreApplication::translate(ctx, "确定"));
    pushButtonWarningConfirm->setStyleSheet(
        QStringLiteral("QPushButton{border-image: url(:/image/button_white.png); background: transparent;}"
                       "QPushButton:hover{border-image: url(:/image/button_white_hightlight.png);}"
                       "QPushButton:disabled{border-image: url(:/image/button_white.png); color: rgb(150, 150, 150);}"));
    gridLayout->addWidget(pushButtonWarningConfirm, 0, 7, 2, 1);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 8);
    // A click is passed on to the action, so code that handles actionConfirmWarning also handles
    // the button.
    QObject::connect(pushButtonWarningConfirm, &QPushButton::clicked, actionConfirmWarning, &QAction::trigger);
}

// A label that draws background and text itself from its look, with no style sheet. sizeHint() and
// paintEvent() share lineFont() and the padding, so what is measured is what is drawn; a change to
// one has to be made in the other.
PaintedLabel::PaintedLabel(const Look &look, QWidget *parent) : QLabel(parent), m_look(look)
{
    // Painted as it stands; measured so too.
    setTextFormat(Qt::PlainText);
}

// Only the size comes from the look; family and weight follow the widget's font. The F variant is
// needed for sizes such as 10.5.
QFont PaintedLabel::lineFont() const
{
    QFont f = font();
    f.setPointSizeF(m_look.pointSize);
    return f;
}

// The text's width plus padding on both sides: 14 pixels of text with a padding of 6 ask for 14 +
// 12 = 26, before margins. Empty text still asks for the padding and a full line's height, so the
// height does not jump when text comes or goes.
QSize PaintedLabel::sizeHint() const
{
    const QFontMetrics fm(lineFont());
    const QMargins m = contentsMargins();
    const int width = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    return QSize(width + 2 * m_look.padding + m.left() + m.right(), fm.height() + m.top() + m.bottom());
}

// The text is drawn without an ellipsis, so a narrower label would lose part of it. The full hint
// is therefore also the least size, unless a minimum size is set on the label.
QSize PaintedLabel::minimumSizeHint() const
{
    return sizeHint();
}

// QLabel's own painting is not called, so whatever should appear has to be drawn here.
void PaintedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Alpha 0 means no background, as in serialLook(), and the rounded rectangle is skipped.
    if (qAlpha(m_look.background)) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(m_look.background));
        painter.drawRoundedRect(QRectF(rect()), m_look.radius, m_look.radius);
    }
    if (text().isEmpty())
        return;
    painter.setFont(lineFont());
    // A disabled label leaves the look's colour for the palette's disabled one, so it greys with
    // the rest of the row.
    painter.setPen(isEnabled() ? QColor::fromRgba(m_look.text) : palette().color(QPalette::Disabled, QPalette::WindowText));
    // Takes off the padding that sizeHint() added, 6 pixels on each side for the badge.
    painter.drawText(contentsRect().adjusted(m_look.padding, 0, -m_look.padding, 0), int(alignment()), text());
}

// Holds one listener: a second call replaces the first, and an empty function switches the telling
// off.
void RowCheckBox::setListener(std::function<void(bool)> listener)
{
    m_listener = std::move(listener);
}

// Qt calls this from setChecked(), even when the state stays the same, so the listener can hear
// one value twice and must bear it. Being a direct call and no signal, it also gets through while
// the box's signals are blocked.
void RowCheckBox::checkStateSet()
{
    // The base keeps QCheckBox's own record of the state and emits stateChanged, so it must still
    // run.
    QCheckBox::checkStateSet();
    tell();
}

void RowCheckBox::nextCheckState()
{
    // A click comes here; QCheckBox then updates its state without the
    // virtual checkStateSet.
    QCheckBox::nextCheckState();
    tell();
}

// Both ways of changing the box, by code and by click, end here. The test is needed because
// calling an empty std::function throws.
void RowCheckBox::tell()
{
    if (m_listener)
        m_listener(isChecked());
}

// Builds the light row from left to right: check box, name, badge, serial number. The name has the
// only stretch, so it takes the spare width and pushes the other two to the right edge.
CompactDeviceLine::CompactDeviceLine(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("treeItemWidgetLite"));
    // Transparent: the line draws only its rule.
    setAttribute(Qt::WA_NoSystemBackground);
    // The margins take 12 pixels above and below, which leaves the children 56 - 24 = 32.
    setMinimumHeight(56);
    layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    checkBox = new RowCheckBox(this);
    // A box outside any group scans its siblings on every uncheck.
    boxGroup = new QButtonGroup(this);
    // In an exclusive group a click could not uncheck the only box again.
    boxGroup->setExclusive(false);
    boxGroup->addButton(checkBox);
    layout->addWidget(checkBox, 0, Qt::AlignVCenter);
    nameLabel = new QLabel(this);
    nameLabel->setObjectName(QStringLiteral("labelDeviceName"));
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The line starts in the offline look, until another style is set on the label.
    nameLabel->setStyleSheet(offlineStyle());
    layout->addWidget(nameLabel, 1, Qt::AlignVCenter);
    badgeLabel = new PaintedLabel(badgeLook(), this);
    badgeLabel->setObjectName(QStringLiteral("labelBadge"));
    // Hidden from the start, so a row without a badge keeps no gap for it.
    badgeLabel->hide();
    badgeLabel->setAlignment(Qt::AlignCenter);
    // At the least height of 18 the look's corner radius of 9 is just half, which makes the ends
    // round. The width of 22 keeps a single character from giving a sliver.
    badgeLabel->setMinimumSize(22, 18);
    badgeLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addWidget(badgeLabel, 0, Qt::AlignVCenter);
    serialLabel = new PaintedLabel(serialLook(), this);
    serialLabel->setObjectName(QStringLiteral("labelSerialNumber"));
    serialLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    // Minimum lets the serial number grow but not shrink below its hint.
    serialLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    layout->addWidget(serialLabel, 0, Qt::AlignVCenter);
}

// This style and the two below are each one static string shared by all lines, so the reference
// stays valid. All three use 11.5pt, so a change of state does not change the text size.
const QString &CompactDeviceLine::unnamedStyle()
{
    static const QString style = QStringLiteral("color: rgb(230, 126, 34); font-size: 11.5pt; font-style: italic;");
    return style;
}

const QString &CompactDeviceLine::onlineStyle()
{
    static const QString style = QStringLiteral("color: rgb(39, 174, 96); font-size: 11.5pt;");
    return style;
}

const QString &CompactDeviceLine::offlineStyle()
{
    // Names no colour, so the label keeps the text colour it would have without a sheet.
    static const QString style = QStringLiteral("font-size: 11.5pt;");
    return style;
}

const PaintedLabel::Look &CompactDeviceLine::badgeLook()
{
    // White on red, 10 pt, corners of 9 px, 6 px each side.
    static const PaintedLabel::Look look{10, qRgb(255, 255, 255), qRgb(220, 53, 69), 9, 6};
    // In order: point size, text colour, background, corner radius, side padding.
    return look;
}

const PaintedLabel::Look &CompactDeviceLine::serialLook()
{
    // Black at 60 %, 10.5 pt.
    static const PaintedLabel::Look look{10.5, qRgba(0, 0, 0, 153), qRgba(0, 0, 0, 0), 0, 0};
    // 60 % of 255 is 153. The background's alpha of 0 makes paintEvent() draw the text alone, so
    // radius and padding can be 0.
    return look;
}

QColor CompactDeviceLine::ruleColor()
{
    // Black at 8 %.
    return QColor(0, 0, 0, 20);
}

// Draws the dividing line on the last pixel row, y = 55 at a height of 56. That lies within the
// bottom margin of 12, so the children in the layout do not cover it.
void CompactDeviceLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), ruleColor());
}

} // namespace RowForms
