/*
 * Shows a code as a QR picture in a small framed window and fetches another one when a role button
 * is clicked. open() draws the code it is handed; after that a click runs slotGetQr(), which sends
 * the serial number and the checked role to the device service and draws the code of the reply
 * over the old picture. The serial number must therefore be set before a role is clicked or the
 * share list is opened. Saving works on the picture the label holds, without a new request.
 */
#include "mainwindow/qrcodewidget.h"

#include "cloud/deviceapi.h"
#include "core/jsonparser.h"
#include "mainwindow/sharedevicedelete.h"
#include "platform/qrcode.h"
#include "widgets/kit/filedialogs.h"
#include "widgets/kit/messagebox.h"

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>

namespace {
// The folder of the last saved picture, for the whole process.
QString &lastSaveFolder()
{
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return folder;
}
} // namespace

QRCodeWidget::QRCodeWidget(QWidget *parent)
    : Widget(parent)
{
    setObjectName(QStringLiteral("QRCodeWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(329, 356);

    m_labelImage = new QLabel(this);
    m_labelImage->setObjectName(QStringLiteral("labelQRCodeImage"));
    m_labelImage->setFixedSize(200, 200);
    m_labelImage->setAlignment(Qt::AlignCenter);

    m_shareControl = new QPushButton(tr("共享管理"), this);
    m_shareControl->setObjectName(QStringLiteral("shareControl"));
    m_shareControl->resize(75, 23);

    auto *layoutWidget = new QWidget(this);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    layoutWidget->resize(251, 18);
    auto *row = new QHBoxLayout(layoutWidget);
    row->setContentsMargins(0, 0, 0, 0);
    m_radioShare = new QRadioButton(tr("用户"), layoutWidget);
    m_radioShare->setObjectName(QStringLiteral("radioButtonShare"));
    m_radioManager = new QRadioButton(tr("管理员"), layoutWidget);
    m_radioManager->setObjectName(QStringLiteral("radioButtonManager"));
    m_radioObserver = new QRadioButton(tr("访客"), layoutWidget);
    m_radioObserver->setObjectName(QStringLiteral("radioButtonObserver"));
    row->addWidget(m_radioShare);
    row->addWidget(m_radioManager);
    row->addWidget(m_radioObserver);
    m_roles = layoutWidget;
    placeContents();
    // Ties clicked() of each child to the slot named on_, the child's object name and _clicked.
    // The children and their object names must exist by now, and renaming one without its slot
    // loses the click handling with no compile error.
    QMetaObject::connectSlotsByName(this);

    setupFrame(50, true, true, true, false);

    auto *save = new QAction(tr("保存为图片"), this);
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, &QRCodeWidget::saveQRCode);
    // Named through QWidget because Widget has an addAction() of its own that takes a receiver and
    // a slot. Qt::ActionsContextMenu builds the right-click menu from the widget's action list, so
    // the action has to be in it.
    QWidget::addAction(save);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *close = new QAction(tr("关闭"), this);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(close, this, SLOT(close()));

    // The role slots listen to clicked(), which setChecked() does not emit, so this first choice
    // sends no request.
    m_radioShare->setChecked(true);
}

QRCodeWidget::~QRCodeWidget() = default;

void QRCodeWidget::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    placeContents();
}

void QRCodeWidget::placeContents()
{
    // A resize may arrive while the constructor is still building. m_roles is set last of the
    // three placed widgets, so once it is there the label and the button exist too.
    if (!m_roles)
        return;
    // Placed for a window 329 wide; what it grows by, half goes to the left.
    const int shift = (width() - 329) / 2;
    // At width 429 the shift is 50: the picture moves from x 60 to 110 and the role row from 30 to
    // 80. The share button goes to 340, which keeps 14 pixels between it and the right edge.
    m_labelImage->move(60 + shift, 70);
    m_roles->move(30 + shift, 20);
    m_shareControl->move(width() - 89, 330);
}

QRCodeWidget *QRCodeWidget::open(const QString &title, const QString &code, bool transfer, int permission,
                                 const QString &deviceSn)
{
    auto *window = new QRCodeWidget;
    window->setWindowTitle(title);
    window->drawQRCode(code);
    if (!transfer) {
        window->setPermission(permission);
        window->setDeviceSn(deviceSn);
        // Delete-on-close is only asked for by the show() below, so a window that is not shown has
        // to be deleted here.
        if (permission == 5) {
            window->deleteLater();
            return nullptr;
        }
    }
    window->show(true, false, Plain);
    return window;
}

void QRCodeWidget::drawQRCode(const QString &text)
{
    const QImage image = QRCode::makeQRcode(text, m_labelImage->size(), QColor(QStringLiteral("#000000")));
    m_labelImage->setPixmap(QPixmap::fromImage(image));
}

void QRCodeWidget::setPermission(int code)
{
    m_permission = code;
    switch (code) {
    case 2:
        m_radioShare->hide();
        m_radioManager->hide();
        break;
    case 4:
        m_radioManager->hide();
        break;
    case 5:
        close();
        break;
    default:
        break;
    }
}

void QRCodeWidget::setDeviceSn(const QString &sn)
{
    m_deviceSn = sn;
}

int QRCodeWidget::roleCode() const
{
    if (m_radioShare->isChecked())
        return 0;
    if (m_radioManager->isChecked())
        return 2;
    if (m_radioObserver->isChecked())
        return 3;
    // Reached only when no button is checked, which counts as the user role.
    return 0;
}

void QRCodeWidget::slotGetQr()
{
    qDebug() << "QRCodeWidget::slotGetQr()";
    // A reply after the window closed finds no window and is dropped.
    QPointer<QRCodeWidget> self(this);
    DeviceAPI::getQr(
        QStringList{m_deviceSn}, roleCode(),
        [self](const QJsonObject &data) {
            if (!self)
                return;
            // A reply without a code leaves the picture as it is.
            const QString code = JsonParser::toQRCode(data);
            if (!code.isEmpty())
                self->drawQRCode(code);
        },
        [self](const QJsonObject &) {
            if (!self)
                return;
            MessageBox::error(tr("获取二维码失败！"), nullptr, QString());
        });
}

void QRCodeWidget::saveQRCode()
{
    // The seconds since 1970 name the file, for example 1700000000.png, so pictures saved in
    // different seconds get different suggestions.
    const QString suggested = lastSaveFolder() + QLatin1Char('/')
        + QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral(".png");
    const QString name = FileDialogs::saveFileName(this, tr("保存二维码"), suggested,
                                                   QStringLiteral("Image(*.png *.jpg *.ico)"));
    if (name.isEmpty())
        return;
    const QPixmap pixmap = m_labelImage->pixmap(Qt::ReturnByValue);
    if (!pixmap.isNull())
        pixmap.save(name);
    // The next suggestion starts in the folder just used: D:/codes/a.png leaves D:/codes. A
    // cancelled dialog returned earlier and keeps the old folder.
    lastSaveFolder() = name.left(name.lastIndexOf(QLatin1Char('/')));
}

void QRCodeWidget::on_shareControl_clicked()
{
    auto *list = new shareDeviceDelete;
    // Stored as well as passed to loadShareList(), because the Delete buttons use the stored
    // number. The window is shown before the list is requested, since a reply that finds it hidden
    // is dropped.
    list->setDeviceSn(m_deviceSn);
    list->show(true, false, Plain);
    list->loadShareList(m_deviceSn);
    list->setWindowTitle(tr("分享设备管理 ") + m_deviceSn);
}

void QRCodeWidget::on_radioButtonShare_clicked()
{
    slotGetQr();
}

void QRCodeWidget::on_radioButtonManager_clicked()
{
    slotGetQr();
}

void QRCodeWidget::on_radioButtonObserver_clicked()
{
    slotGetQr();
}
