/*
 * Builds the camera form by hand and turns button clicks into a chosen kind and, on OK, into one
 * signal carrying name, address and kind. Clicks reach their slots by object name through
 * connectSlotsByName(). The stored kind and the framed button change together in markKind(), which
 * the constructor, setData() and both kind buttons go through. The dialog saves nothing to the
 * cloud itself; that is left to whoever connects sendAddVideo.
 */
#include "mainwindow/videoadddevicedlg.h"

#include "mainwindow/edition.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

VideoAddDeviceDlg::VideoAddDeviceDlg(QWidget *parent)
    : Widget(parent)
{
    initShellResources();
    setObjectName(QStringLiteral("VideoAddDeviceDlg"));
    setWindowTitle(QStringLiteral("Form"));
    auto *layout = new QVBoxLayout(this);
    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    m_lineEdit->setPlaceholderText(tr("请输入摄像头名称"));
    m_lineEdit2 = new QLineEdit(this);
    m_lineEdit2->setObjectName(QStringLiteral("lineEdit_2"));
    m_lineEdit2->setPlaceholderText(tr("请输入摄像头ID"));
    layout->addWidget(m_lineEdit);
    layout->addWidget(m_lineEdit2);

    const QFont caption(QStringLiteral("Arial"), 12);
    auto *kinds = new QGridLayout;
    m_toolButtonVelmora = new QToolButton(this);
    m_toolButtonVelmora->setObjectName(QStringLiteral("toolButtonVelmora"));
    m_toolButtonVelmora->setIcon(QIcon(QStringLiteral(":/image/video_velmora.png")));
    m_toolButtonVelmora->setIconSize(QSize(128, 128));
    m_labelVelmora = new QLabel(tr("维墨"), this);
    m_labelVelmora->setObjectName(QStringLiteral("label_velmora"));
    m_labelVelmora->setFont(caption);
    m_labelVelmora->setAlignment(Qt::AlignCenter);
    // An empty label spanning both rows of the middle column keeps the two kinds apart.
    auto *spacer = new QLabel(this);
    spacer->setObjectName(QStringLiteral("label_3"));
    m_toolButtonOther = new QToolButton(this);
    m_toolButtonOther->setObjectName(QStringLiteral("toolButtonOther"));
    m_toolButtonOther->setIcon(QIcon(QStringLiteral(":/image/video_default.png")));
    m_toolButtonOther->setIconSize(QSize(128, 128));
    m_toolButtonOther->setText(QStringLiteral("..."));
    m_label2 = new QLabel(tr("通用"), this);
    m_label2->setObjectName(QStringLiteral("label_2"));
    m_label2->setFont(caption);
    m_label2->setAlignment(Qt::AlignCenter);
    kinds->addWidget(m_toolButtonVelmora, 0, 0);
    kinds->addWidget(m_labelVelmora, 1, 0);
    kinds->addWidget(spacer, 0, 1, 2, 1);
    kinds->addWidget(m_toolButtonOther, 0, 2);
    kinds->addWidget(m_label2, 1, 2);
    layout->addLayout(kinds);

    auto *buttons = new QHBoxLayout;
    m_pushButtonOK = new QPushButton(tr("确定"), this);
    m_pushButtonOK->setObjectName(QStringLiteral("pushButtonOK"));
    m_pushButtonCancel = new QPushButton(tr("退出"), this);
    m_pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    buttons->addWidget(m_pushButtonOK);
    buttons->addWidget(m_pushButtonCancel);
    layout->addLayout(buttons);
    // Has to follow the creation and naming of the buttons: the object name "pushButtonOK" and the
    // signal clicked lead to on_pushButtonOK_clicked(). Renaming an object without its slot leaves
    // that button without effect.
    QMetaObject::connectSlotsByName(this);

    // At the size of its form, not a new window's default one.
    resize(sizeHint());
    setupFrame(50, true, true, true, false);
    // Without this call neither kind would be framed until the first click or setData().
    markKind(true);
    // Where isMaker() is false, the first kind gets a neutral caption. The kind reported by the
    // signal is the same in both cases.
    if (!Edition::isMaker())
        m_labelVelmora->setText(tr("P2P"));
}

void VideoAddDeviceDlg::markKind(bool velmora)
{
    m_velmora = velmora;
    // The chosen kind's button is framed; the other keeps a frame of the
    // same width it does not show, so neither moves.
    const QString chosen = QStringLiteral("QToolButton{border: 3px solid rgb(45, 140, 240); border-radius: 6px;}");
    const QString other = QStringLiteral("QToolButton{border: 3px solid transparent; border-radius: 6px;}");
    m_toolButtonVelmora->setStyleSheet(velmora ? chosen : other);
    m_toolButtonOther->setStyleSheet(velmora ? other : chosen);
}

VideoAddDeviceDlg::~VideoAddDeviceDlg() = default;

// Prefills the form for editing an existing camera. The members are set along with the fields, so
// name() and data() already answer before OK is pressed. No signal is sent.
void VideoAddDeviceDlg::setData(const QString &name, const QString &data, bool velmora)
{
    m_name = name;
    m_data = data;
    m_lineEdit->setText(name);
    m_lineEdit2->setText(data);
    markKind(velmora);
}

// The hint of the address field follows the kind. Only the caption of the other kind is disabled,
// not its button, so the choice can still be reversed.
void VideoAddDeviceDlg::on_toolButtonVelmora_clicked()
{
    markKind(true);
    m_lineEdit2->setPlaceholderText(tr("P2P-Camera ID"));
    m_labelVelmora->setEnabled(true);
    m_label2->setEnabled(false);
}

void VideoAddDeviceDlg::on_toolButtonOther_clicked()
{
    markKind(false);
    m_lineEdit2->setPlaceholderText(tr("RTMP-Camera Address"));
    m_labelVelmora->setEnabled(false);
    m_label2->setEnabled(true);
}

// With either field empty the click does nothing and the dialog stays open. Text made of spaces
// counts as filled, since nothing is trimmed.
void VideoAddDeviceDlg::on_pushButtonOK_clicked()
{
    const QString name = m_lineEdit->text();
    const QString data = m_lineEdit2->text();
    if (name.isEmpty() || data.isEmpty())
        return;
    m_name = name;
    m_data = data;
    // Emitted before accept(), so directly connected receivers have finished their work before the
    // dialog starts to close.
    emit sendAddVideo(name, data, m_velmora);
    accept();
}

// Leaves without sendAddVideo, so text typed since the last setData() reaches nobody.
void VideoAddDeviceDlg::on_pushButtonCancel_clicked()
{
    close();
}
