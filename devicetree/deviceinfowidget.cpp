/*
 * Builds and fills a window with the details of one device, and sends the requests its controls
 * ask for. Construction creates the child widgets first, then the frame, then the style sheet;
 * setDeviceInfo() copies a record into the private object and spreads its fields over the labels.
 * A record with an ICCID may also start an asynchronous GET to the carrier, whose answer
 * replyIccid() writes over the SIM label. The rename and pin slots are connected by object name
 * and take the serial number from the stored record, not from the editable field on the form.
 */
#include "devicetree/deviceinfowidget.h"

#include "cloud/deviceapi.h"
#include "core/applicationconfigmanager.h"
#include "devices/devicemanager.h"
#include "devicetree/programedition.h"
#include "platform/passwordstore.h"
#include "widgets/kit/inputdialog.h"
#include "widgets/kit/widget_p.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// Holds the window's own copy of the record, so the slots and deviceInfo() work from what was last
// set and not from the texts on the form.
class DeviceInfoWidgetPrivate : public WidgetPrivate
{
public:
    using WidgetPrivate::WidgetPrivate;
    DeviceInfo info;
};

namespace {
// Looks the text up in the "DeviceInfoWidget" context, so the file-local helpers and the caption
// table share one set of translations. Without a translation the source text itself comes back.
QString trInfo(const char *text)
{
    return QCoreApplication::translate("DeviceInfoWidget", text);
}

// The window's one sheet. Each picture rule names its widget, so no child
// paints the picture again; the left pane's texts stand out from its ground;
// the frame's minimise and close glyphs (white) lie on the left pane's blue,
// not on the white of the right side.
QString lookSheet(bool maker)
{
    const QString frame = maker ? QStringLiteral(":/image/velmoraBack.png") : QStringLiteral(":/Tesmira/velmoraBack.png");
    const QString bottom = maker ? QStringLiteral("background-color: rgba(0, 0, 0, 85);")
                                 : QStringLiteral("border-image: url(:/image/4-1-about-bg-_2X.png);");
    // White on the dark ground, dark grey on the light picture of the other edition.
    const QString text = maker ? QStringLiteral("white") : QStringLiteral("rgb(40, 40, 40)");
    // The three-argument arg() fills the markers in one pass, and %3 may stand in many places:
    // with maker false each %3 becomes rgb(40, 40, 40). The rules select by object name, so
    // renaming a widget in setUpForm() without changing its rule here silently drops its look.
    return QStringLiteral(
               "QWidget#widgetLeftFrame{border-image: url(%1); border-top-left-radius: 5px;"
               " border-bottom-left-radius: 5px;}"
               "QWidget#widgetLeftBottom{%2}"
               "QWidget#widgetLeftBottom QLabel{color: %3; background: transparent;}"
               "QWidget#widgetLeftBottom QCheckBox{color: %3; background: transparent;}"
               "QCheckBox#checkBoxOnTop::indicator{width: 12px; height: 12px; border: 1px solid %3; border-radius: 2px;}"
               "QCheckBox#checkBoxOnTop::indicator:checked{background-color: %3;}"
               "QLabel#labelDeviceName{font-size: 12pt;}"
               "QLineEdit#lineEditSerialNumber{color: %3; font-size: 9pt; background: transparent; border: none;}"
               "QLineEdit#lineEditSerialNumber:focus{color: black; background: white;"
               " border: 1px solid rgb(200, 200, 200);}"
               "QPushButton#pushButtonHead{background: transparent; border: none; margin: 5px;}"
               "QPushButton#pushButtonChangeName{font-family: \"微软雅黑\"; font-size: 12pt;}"
               "QWidget#DeviceInfoWidget > QPushButton#pushButtonMinimize,"
               " QWidget#DeviceInfoWidget > QPushButton#pushButtonClose{background-color: rgb(38, 110, 200);}")
        .arg(frame, bottom, text);
}

// Shows epoch seconds in the computer's time zone: 86400 gives 1970/01/02 08:00:00 at UTC+8. Zero
// gets no special text; it is formatted as the epoch itself.
QString timeText(uint seconds)
{
    return QDateTime::fromSecsSinceEpoch(qint64(seconds)).toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}
} // namespace

DeviceInfoWidget::DeviceInfoWidget(QWidget *parent) : DeviceInfoWidget(*new DeviceInfoWidgetPrivate(this), parent) {}

DeviceInfoWidget::DeviceInfoWidget(const DeviceInfo &info, QWidget *parent) : DeviceInfoWidget(parent)
{
    setDeviceInfo(info);
}

// The other constructors end up here. setUpForm() has to come first, because it creates the labels
// that setDeviceInfo() later writes through without a null check.
DeviceInfoWidget::DeviceInfoWidget(DeviceInfoWidgetPrivate &dd, QWidget *parent) : Widget(dd, parent)
{
    setUpForm();
    setupFrame(0, true, true, true, false);
    connect(DeviceManager::instance(), &DeviceManager::modified, this, &DeviceInfoWidget::dealModify);
    applyLook(ProgramEdition::isMaker());
}

DeviceInfoWidget::~DeviceInfoWidget() = default;

void DeviceInfoWidget::applyLook(bool maker)
{
    setStyleSheet(lookSheet(maker));
}

// The downcast holds because the public constructors create a DeviceInfoWidgetPrivate. A subclass
// using the protected constructor has to pass that type or one derived from it, which the
// parameter type enforces.
DeviceInfoWidgetPrivate *DeviceInfoWidget::d_func() const
{
    return static_cast<DeviceInfoWidgetPrivate *>(Widget::d_func());
}

// Names the configuration entry that requestSimState() reads; an unset entry yields an empty
// string there, which turns the query off.
QString DeviceInfoWidget::carrierBaseKey()
{
    return QStringLiteral("carrierApiBaseUrl");
}

// Names the password store entry whose content goes into the Authorization header unchanged, so it
// must be stored already in the encoded form that HTTP Basic expects.
QString DeviceInfoWidget::carrierCredentialKey()
{
    return QStringLiteral("carrierApiCredential");
}

// Creates the widgets and layouts, with the left pane for identity and controls and a right grid
// for the values. Object names matter twice here: the style sheet selects by them and
// connectSlotsByName() finds signal senders by them.
void DeviceInfoWidget::setUpForm()
{
    setObjectName(QStringLiteral("DeviceInfoWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(720, 522);
    auto *outer = new QHBoxLayout(this);
    widgetLeftFrame = new QWidget(this);
    widgetLeftFrame->setObjectName(QStringLiteral("widgetLeftFrame"));
    widgetLeftFrame->setMinimumWidth(360);
    auto *left = new QVBoxLayout(widgetLeftFrame);
    widgetLeftBottom = new QWidget(widgetLeftFrame);
    widgetLeftBottom->setObjectName(QStringLiteral("widgetLeftBottom"));
    auto *bottom = new QVBoxLayout(widgetLeftBottom);
    pushButtonHead = new QPushButton(widgetLeftBottom);
    pushButtonHead->setObjectName(QStringLiteral("pushButtonHead"));
    pushButtonHead->setIcon(QIcon(QStringLiteral(":/image/1-1-shape-hand_2X.png")));
    pushButtonHead->setIconSize(QSize(96, 96));
    labelDeviceName = new QLabel(widgetLeftBottom);
    labelDeviceName->setObjectName(QStringLiteral("labelDeviceName"));
    // The device's texts come from the server.
    labelDeviceName->setTextFormat(Qt::PlainText);
    lineEditSerialNumber = new QLineEdit(widgetLeftBottom);
    lineEditSerialNumber->setObjectName(QStringLiteral("lineEditSerialNumber"));
    pushButtonChangeName = new QPushButton(trInfo("重命名称"), widgetLeftBottom);
    pushButtonChangeName->setObjectName(QStringLiteral("pushButtonChangeName"));
    checkBoxOnTop = new QCheckBox(trInfo("是否置顶"), widgetLeftBottom);
    checkBoxOnTop->setObjectName(QStringLiteral("checkBoxOnTop"));
    labelUserLevel = new QLabel(trInfo("等级：所有者"), widgetLeftBottom);
    labelUserLevel->setObjectName(QStringLiteral("labelUserLevel"));
    auto *sim = new QHBoxLayout;
    buttonSim = new QToolButton(widgetLeftBottom);
    buttonSim->setObjectName(QStringLiteral("buttonSim"));
    buttonSim->setText(QStringLiteral("..."));
    buttonSim->setIcon(QIcon(QStringLiteral(":/image/icon_data.png")));
    labelSimState = new QLabel(trInfo("SIM卡"), widgetLeftBottom);
    labelSimState->setObjectName(QStringLiteral("labelSimState"));
    labelSimNumber = new QLabel(QStringLiteral("NULL"), widgetLeftBottom);
    labelSimNumber->setObjectName(QStringLiteral("labelSimNumber"));
    labelSimNumber->setTextFormat(Qt::PlainText);
    sim->addWidget(buttonSim);
    sim->addWidget(labelSimState);
    sim->addWidget(labelSimNumber);
    // The loop variable is a QWidget pointer, but a braced list needs one element type, so each
    // differently typed pointer is cast. The order of the list is the order from top to bottom in
    // the pane.
    for (QWidget *w : {static_cast<QWidget *>(pushButtonHead), static_cast<QWidget *>(labelDeviceName),
                       static_cast<QWidget *>(lineEditSerialNumber), static_cast<QWidget *>(pushButtonChangeName),
                       static_cast<QWidget *>(checkBoxOnTop), static_cast<QWidget *>(labelUserLevel)})
        bottom->addWidget(w);
    bottom->addLayout(sim);
    left->addWidget(widgetLeftBottom);
    outer->addWidget(widgetLeftFrame);
    auto *grid = new QGridLayout;
    // One row of the right-hand grid. The value field points at the label member to be filled, so
    // the loop below both creates the QLabel and stores it where setDeviceInfo() expects it.
    struct Line
    {
        const char *button;
        const char *image;
        const char *caption;
        const char *captionName;
        QLabel **value;
        const char *valueName;
    };
    // A row's position here is its row in the grid: the first entry lands in row 0 and the last of
    // the eleven in row 10. A new value needs an entry here, a label member and a line in
    // setDeviceInfo().
    const Line lines[] = {
        {"buttonSignal", ":/image/1-9-1-icon-w-_2X.png", "网络状态", "label_3", &labelSignal, "labelSignal"},
        {"buttonWarningCount", ":/image/1-9-1-icon-police-_2X.png", "告警数目", "label_4", &labelWarningCount,
         "labelWarningCount"},
        {"buttonLocation", ":/image/1-9-1-icon-position-_2X.png", "当前位置", "label_5", &labelAddress, "labelAddress"},
        {"buttonLoginTime", ":/image/1-9-1-icon-On-line-_2X.png", "激活时间", "label_6", &labelActiveTime,
         "labelActiveTime"},
        {"buttonEndTime", ":/image/icon_end_time.png", "到期时间", "label13", &labelEndTime, "labelEndTime"},
        {"buttonLogoutTime", ":/image/1-9-1-icon-Off-line-_2X.png", "离线时间", "label_7", &labelLogoutTime,
         "labelLogoutTime"},
        {"buttonOnLineTime", ":/image/1-9-1-icon-cp-_2X.png", "上线时间", "label_8", &labelOnlineTime, "labelOnlineTime"},
        {"buttonSerialNumber", ":/image/1-9-1-icon-sn-_2X.png", "设备SN", "label_9", &labelSerialNumber,
         "labelSerialNumber"},
        {"buttonShareCount", ":/image/1-9-1-icon-human-_2X.png", "共享人数", "label_10", &labelShareCount,
         "labelShareCount"},
        {"buttonGroupName", ":/image/1-9-1-icon-type-_2X.png", "所在分组", "label_11", &labelGroupName,
         "labelGroupName"},
        {"buttonFirmwareVersion", ":/image/1-9-1-icon-firmware-_2X.png", "固件版本", "label_12",
         &labelFirmwareVersion, "labelFirmwareVersion"},
    };
    int row = 0;
    for (const Line &line : lines) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(line.button));
        button->setFixedSize(32, 32);
        // Each button gets a sheet of its own with its picture as border image, which stretches to
        // the fixed 32 by 32 size.
        button->setStyleSheet(QStringLiteral("QToolButton{background: transparent; border-image: url(%1);}")
                                  .arg(QString::fromLatin1(line.image)));
        auto *caption = new QLabel(trInfo(line.caption), this);
        caption->setObjectName(QString::fromLatin1(line.captionName));
        *line.value = new QLabel(this);
        (*line.value)->setObjectName(QString::fromLatin1(line.valueName));
        (*line.value)->setTextFormat(Qt::PlainText);
        grid->addWidget(button, row, 0);
        grid->addWidget(caption, row, 1);
        grid->addWidget(*line.value, row, 2);
        ++row;
    }
    // Possible only after the loop, which creates this label. Wrapping lets a long address take
    // several lines instead of widening the window.
    labelAddress->setWordWrap(true);
    outer->addLayout(grid);
    // Must stay last, since it searches the children that exist now. It ties
    // on_checkBoxOnTop_clicked() and on_pushButtonChangeName_pressed() to the widgets with those
    // object names; connecting them by hand as well would run each slot twice per event.
    QMetaObject::connectSlotsByName(this);
}

// Stores the record first, then copies it into the form. It can be called again for a fresh
// record; the SIM query is then sent again if the ICCID is not empty.
void DeviceInfoWidget::setDeviceInfo(const DeviceInfo &info)
{
    DeviceInfoWidgetPrivate *d = d_func();
    d->info = info;
    // The stored network value is shown for an online device alone; an offline one reads 0
    // whatever its record says.
    labelSignal->setText(info.isOnline() ? QString::number(info.netStatus()) : QStringLiteral("0"));
    labelDeviceName->setText(info.deviceName());
    labelAddress->setText(info.address());
    labelFirmwareVersion->setText(info.firmwareVersion());
    labelGroupName->setText(info.groupName());
    labelActiveTime->setText(timeText(info.activeTime()));
    labelLogoutTime->setText(timeText(info.offlineTime()));
    labelOnlineTime->setText(timeText(info.onlineTime()));
    labelSerialNumber->setText(info.deviceSn());
    lineEditSerialNumber->setText(info.deviceSn());
    labelShareCount->setText(QString::number(info.shareCount()));
    labelWarningCount->setText(QString::number(info.warningNum()));
    const uint end = info.endTime();
    // The end time is a decimal number in the form yyyymmdd, not epoch seconds, so timeText()
    // cannot show it. 20250131 / 10000 is 2025, 20250131 / 100 % 100 is 1 and 20250131 % 100 is
    // 31; month and day get no leading zero.
    labelEndTime->setText(trInfo("%1年%2月%3日").arg(end / 10000).arg((end / 100) % 100).arg(end % 100));
    if (info.iccid().isEmpty()) {
        buttonSim->hide();
        labelSimNumber->hide();
        labelSimState->hide();
    } else {
        // The bare ICCID is shown at once and stays there if no query is sent or no usable answer
        // arrives.
        labelSimNumber->setText(info.iccid());
        requestSimState(info.iccid());
    }
    const QString sn = info.deviceSn();
    // In the maker edition the first two characters of the serial number choose the picture, with
    // case taken into account. A serial number with another prefix leaves the icon that is already
    // set, at first the one from setUpForm().
    if (ProgramEdition::isMaker()) {
        QString icon;
        if (sn.startsWith(QLatin1String("VL")))
            icon = QStringLiteral(":/image/1-1-handShap_VL_2X.png");
        else if (sn.startsWith(QLatin1String("QX")))
            icon = QStringLiteral(":/image/1-1-handShap_QX_2X.png");
        else if (sn.startsWith(QLatin1String("YB")))
            icon = QStringLiteral(":/image/1-1-handShap_YB_2X.png");
        if (!icon.isEmpty()) {
            pushButtonHead->setIcon(QIcon(icon));
            // A QIcon does not give back the path it was loaded from, so the path is kept beside
            // it as a dynamic property.
            pushButtonHead->setProperty("iconPath", icon);
        }
    } else {
        const QString icon = QStringLiteral(":/Tesmira/1-1-handShap_TS_2X.png");
        pushButtonHead->setIcon(QIcon(icon));
        pushButtonHead->setProperty("iconPath", icon);
    }
    // setChecked() does not emit clicked(), so filling the form sends no pin request. With a slot
    // on toggled() each new record could send one.
    checkBoxOnTop->setChecked(info.isTop());
    switch (info.bindStatus()) {
    case 1:
        labelUserLevel->setText(trInfo("等级：所有"));
        break;
    case 2:
        labelUserLevel->setText(trInfo("等级：共享"));
        break;
    case 5:
        labelUserLevel->setText(trInfo("等级：管理"));
        break;
    case 4:
        labelUserLevel->setText(trInfo("等级：观察"));
        break;
    // An unlisted status keeps the text that the label already has.
    default:
        break;
    }
}

// Sends one GET for the SIM state and returns at once; the answer comes through replyIccid(). A
// missing base address, or one without a scheme, ends the query quietly and leaves the ICCID on
// the label.
void DeviceInfoWidget::requestSimState(const QString &iccid)
{
    const QString base =
        ApplicationConfigManager::instance()->getData(carrierBaseKey(), false, QString()).toString().trimmed();
    if (base.isEmpty())
        return;
    QUrl url(base);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    // The ICCID is one path segment, percent-encoded.
    QString path = url.path(QUrl::FullyEncoded);
    // Drops a trailing slash so that the join below does not double it: the path "/api/" becomes
    // "/api" and then "/api/rws/api/v1/devices/" plus the ICCID.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    path += QStringLiteral("/rws/api/v1/devices/") +
            QString::fromLatin1(QUrl::toPercentEncoding(iccid, QByteArray(), QByteArray("/?#")));
    // The path is already percent-encoded, and strict mode takes it so. DecodedMode would encode
    // the percent signs again and turn %2F into %252F.
    url.setPath(path, QUrl::StrictMode);
    qDebug().noquote() << "DeviceInfoWidget::setDeviceInfo url === " + url.toString();
    QString credential;
    PasswordStore::read(carrierCredentialKey(), &credential);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Basic " + credential.toLatin1());
    QNetworkReply *reply = m_network.get(request);
    // replyIccid() finds its reply through sender(), so it has to be run by this signal; called
    // directly it finds no reply and returns.
    connect(reply, &QNetworkReply::finished, this, &DeviceInfoWidget::replyIccid);
}

// Replaces the ICCID on the label by the carrier's "iccid" and "status" values with a blank
// between them. An empty body, one that is not JSON or one without both words changes nothing.
void DeviceInfoWidget::replyIccid()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    const QByteArray body = reply->readAll();
    qDebug() << "DeviceInfoWidget::replyIccid httpdata size : " << body.size();
    // Deferred deletion is needed because the reply is still emitting the signal that led here.
    // The body has been read before, so the early returns below leak nothing.
    reply->deleteLater();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isNull() || !body.contains("status") || !body.contains("iccid"))
        return;
    const QJsonObject object = document.object();
    labelSimNumber->setText(object.value(QLatin1String("iccid")).toString() + QLatin1Char(' ') +
                            object.value(QLatin1String("status")).toString());
}

DeviceInfo DeviceInfoWidget::deviceInfo() const
{
    return d_func()->info;
}

void DeviceInfoWidget::dealModify(const DeviceInfo &) {}

void DeviceInfoWidget::on_checkBoxOnTop_clicked(bool checked)
{
    DeviceAPI::updateDeviceTop(d_func()->info.deviceSn(), checked, FunSuccessAct(), FunFailedAct());
}

void DeviceInfoWidget::on_pushButtonChangeName_pressed()
{
    // Serial number and name are copied before the dialog opens, so the new name goes to the
    // device shown at the press even if another record is set meanwhile.
    const QString sn = d_func()->info.deviceSn();
    const QString old = d_func()->info.deviceName();
    const QString name = InputDialog::getText(this, trInfo("修改设备名"), trInfo("请输入新的设备名"));
    // An empty or unchanged name sends nothing.
    if (name.isEmpty() || name == old)
        return;
    DeviceManager::instance()->modifiy(sn, name, -1);
}

// Sets the strategy and title tag before show(). The result is null when show() returns false, so
// callers must test it before use.
DeviceInfoWidget *DeviceInfoWidget::showDetails(const DeviceInfo &info)
{
    auto *view = new DeviceInfoWidget(info, nullptr);
    view->setTopLevelStrategy(Widget::TopWhenActive);
    view->setTitleTag(info.deviceSn(), QStringLiteral("(%1)"));
    if (!view->show(true, true, Widget::KeepExisting))
        return nullptr;
    return view;
}
