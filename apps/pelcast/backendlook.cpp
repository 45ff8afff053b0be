// The window's serial-number entry, language, moving and title buttons.
#include "apps/pelcast/backendwindow.h"

#include "core/programfolder.h"
#include "core/qttranslations.h"

#include "ui_pelcastwindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDebug>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTextCodec>
#include <QTextStream>
#include <QTranslator>

#include <cmath>

// The form's translations live in this static library's resources; naming
// them here keeps the linker from dropping them.
static void initFormTranslations()
{
    // The macro declares a function at the scope where it is used, so this helper must stay
    // outside the namespace.
    Q_INIT_RESOURCE(pelcast);
}

namespace Pelcast {

namespace {
QPoint rounded(const QPointF &p)
{
    return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

// "cursel.dat" holds one short line; a larger file is not read further.
constexpr qint64 MaxCurselBytes = 64 * 1024;
} // namespace

// Stores the number, shows it, saves it, then selects the first combo box row that contains it.
// Once initSnSelector has connected the box, that selection comes back through slotSetSnText(int)
// and runs this again with the full entry: "12" with a first match "A12" ends as "A12".
void PLCDownloadAssistant::setSnText(const QString &value)
{
    snText = value;
    ui->lineEditDeviceSn->setText(value);
    saveCurrentSn(snText);
    const int count = ui->comboBox_SN->count();
    for (int i = 0; i < count; ++i) {
        if (ui->comboBox_SN->itemText(i).contains(value, Qt::CaseInsensitive)) {
            // Ends the recursion: the nested call finds its row already current and changes
            // nothing more.
            if (i != ui->comboBox_SN->currentIndex())
                ui->comboBox_SN->setCurrentIndex(i);
            break;
        }
    }
}

// Replaces the whole file. An empty text leaves an empty file, which syncSnFromFile reads as
// nothing to take over.
void PLCDownloadAssistant::saveCurrentSn(const QString &text)
{
    QFile file(ProgramFolder::filePath(QStringLiteral("cursel.dat")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    if (!text.isEmpty())
        file.write(QTextCodec::codecForLocale()->fromUnicode(text));
    file.close();
}

// Takes over a number that cursel.dat holds and the window does not show. Returns 1 if it did so,
// and 0 if the file is missing, empty or unusable or brings nothing new.
int PLCDownloadAssistant::syncSnFromFile()
{
    QFile file(ProgramFolder::filePath(QStringLiteral("cursel.dat")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    const QByteArray bytes = file.read(MaxCurselBytes);
    file.close();
    if (bytes.isEmpty())
        return 0;
    // A serial number is text: a first line with control bytes is no serial number.
    QString stored = QTextCodec::codecForLocale()->toUnicode(bytes).split(QLatin1Char('\n')).first();
    // Must go before the check below, which would take a trailing CR for a control byte and refuse
    // the number.
    if (stored.endsWith(QLatin1Char('\r')))
        stored.chop(1);
    for (const QChar c : stored) {
        // The replacement character stands for bytes the local codec could not decode. A tab
        // counts as a control character and refuses the line too.
        if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter) {
            qWarning() << "cursel.dat holds no serial number; left alone";
            return 0;
        }
    }
    const QString current = ui->lineEditDeviceSn->text();
    qDebug() << " firstStr-> " << stored << " currentSn -> " << current;
    // A part of the shown number is not news: with "AB123" in the field, a stored "B123" changes
    // nothing. A new number also runs the disconnect slot, since a channel belongs to the number
    // it was opened for.
    if (!stored.isEmpty() && !current.contains(stored)) {
        setSnText(stored);
        on_pushButtonDisConnectChannel_clicked();
        return 1;
    }
    return 0;
}

void PLCDownloadAssistant::showEvent(QShowEvent *event)
{
    // The file comes first, so that a saved number fills the field before the test below falls
    // back to the first list entry.
    syncSnFromFile();
    if (firstShow && !snList.isEmpty() && ui->lineEditDeviceSn->text().isEmpty())
        setSnText(snList.first());
    firstShow = false;
    QWidget::showEvent(event);
}

void PLCDownloadAssistant::changeEvent(QEvent *event)
{
    // Change events can arrive before the window is first shown; they are passed on without
    // touching the number, so showEvent makes the first choice. Later ones pick up a number
    // written to cursel.dat in the meantime.
    if (!firstShow) {
        const int result = syncSnFromFile();
        qDebug() << " changeEvent opResult" << result;
    }
    QWidget::changeEvent(event);
}

// Completes typed text to the first list entry that contains it, respecting case: "123" becomes
// "AB123" if that entry comes first. Text found in no entry is accepted as typed, and an empty
// field keeps the previous number.
void PLCDownloadAssistant::onEditSnFinished()
{
    const QString text = ui->lineEditDeviceSn->text();
    qDebug() << "onEditSnFinished " << text;
    if (text.isEmpty())
        return;
    for (const QString &entry : snList) {
        if (entry.contains(text)) {
            setSnText(entry);
            return;
        }
    }
    setSnText(text);
}

// The argument is ignored; the text is read from the edit field, so a chosen completion is handled
// like typed input.
void PLCDownloadAssistant::slotSetSnText(const QString &)
{
    onEditSnFinished();
}

void PLCDownloadAssistant::slotSetSnText(int index)
{
    // The combo box reports -1 when nothing is selected. Rows and snList must keep the same order,
    // because the row number is used directly as the list index.
    if (index < 0 || index >= snList.size())
        return;
    setSnText(snList.at(index));
}

void PLCDownloadAssistant::initSnSelector()
{
    if (snList.isEmpty())
        return;
    if (QCompleter *old = ui->lineEditDeviceSn->completer())
        old->deleteLater();
    auto *completer = new QCompleter(snList, ui->lineEditDeviceSn);
    completer->setFilterMode(Qt::MatchContains);
    ui->lineEditDeviceSn->setCompleter(completer);
    // Filled before the signal is connected: adding to an empty combo box selects row 0, which
    // would otherwise call slotSetSnText and overwrite cursel.dat with the first entry.
    ui->comboBox_SN->addItems(snList);
    ui->comboBox_SN->view()->setFixedWidth(450);
    // The closed box is sized for 15 characters instead of its longest entry; the list that drops
    // down has its own fixed width.
    ui->comboBox_SN->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui->comboBox_SN->setMinimumContentsLength(15);
    connect(ui->comboBox_SN, qOverload<int>(&QComboBox::currentIndexChanged), this,
            qOverload<int>(&PLCDownloadAssistant::slotSetSnText));
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this,
            qOverload<const QString &>(&PLCDownloadAssistant::slotSetSnText));
    // Brings the combo box to the completed entry by exact match. If setSnText has already
    // selected that row, setCurrentIndex does nothing and emits no signal.
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &text) {
        const int i = ui->comboBox_SN->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0) {
            ui->comboBox_SN->setCurrentIndex(i);
            qDebug() << "已更新 comboBox_SN 为：" << text;
        } else {
            qDebug() << "comboBox_SN 中未找到：" << text;
        }
    });
}

void PLCDownloadAssistant::changeLanguage(bool chinese)
{
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    // The static initialiser registers the resources once, before the first load from a ":/" path.
    static const bool resources = (initFormTranslations(), true);
    Q_UNUSED(resources)
    translator = new QTranslator;
    // If loading fails, the translator is kept for the next call to delete but is not installed,
    // so the form shows its source texts.
    if (translator->load(chinese ? QStringLiteral(":/language_cn.qm") : QStringLiteral(":/language_en.qm")))
        QCoreApplication::installTranslator(translator);
    QtTranslations::use(chinese);
    // Must follow the installation, because the form looks its texts up again here with the
    // translators then in place.
    ui->retranslateUi(this);
    repaint();
}

QString PLCDownloadAssistant::symbolFont()
{
    return QStringLiteral("Symbola");
}

void PLCDownloadAssistant::useSymbolFont()
{
    static bool done = false;
    if (done)
        return;
    // Set before the font check, so a missing font is warned about once and not on each call.
    done = true;
    if (!QFontDatabase().hasFamily(symbolFont())) {
        qWarning() << "The symbol font" << symbolFont() << "is not installed; the form's emoji may not draw";
        return;
    }
    // Each family the form and its style sheets name, and the default: the
    // font the system puts in its place, then the symbol font, tried before
    // the system's own fallbacks (a colour emoji font Qt may not draw).
    const QStringList families = { QStringLiteral("Segoe UI"), QStringLiteral("Segoe UI Emoji"),
                                   QStringLiteral("Consolas"), QStringLiteral("Microsoft YaHei"),
                                   QApplication::font().family() };
    for (const QString &family : families) {
        // Skips a family that already has substitutes, which also covers a default font that
        // repeats one of the names above.
        if (family.compare(symbolFont(), Qt::CaseInsensitive) == 0 || !QFont::substitutes(family).isEmpty())
            continue;
        const QString matched = QFontInfo(QFont(family)).family();
        QStringList substitutes;
        if (matched.compare(family, Qt::CaseInsensitive) != 0 && matched.compare(symbolFont(), Qt::CaseInsensitive) != 0)
            substitutes << matched;
        substitutes << symbolFont();
        QFont::insertSubstitutions(family, substitutes);
    }
}

// Decides by parts of the class name, refusals first, so a class name that fits both lists is no
// drag area. A label or frame whose object name contains "btn" or "button" is left out too, so
// that it still receives its clicks.
bool PLCDownloadAssistant::isDragArea(QWidget *widget)
{
    if (!widget)
        return false;
    const QString cls = QLatin1String(widget->metaObject()->className());
    for (const char *no : { "QComboBox", "QAbstractItemView", "QListView", "QTreeView", "QTableView", "QLineEdit",
                            "QPushButton", "QSpinBox", "QScrollBar" }) {
        if (cls.contains(QLatin1String(no)))
            return false;
    }
    for (const char *yes : { "QLabel", "QFrame", "QGroupBox", "QStackedWidget", "QTabWidget" }) {
        if (cls.contains(QLatin1String(yes))) {
            const QString name = widget->objectName();
            return !name.contains(QLatin1String("btn"), Qt::CaseInsensitive)
                && !name.contains(QLatin1String("button"), Qt::CaseInsensitive);
        }
    }
    return false;
}

// Reaches the descendants that exist at the time of the call, not the given widget itself or
// children added later.
void PLCDownloadAssistant::installEventFilterRecursive(QObject *filter, QWidget *widget)
{
    for (QObject *child : widget->children()) {
        if (auto *w = qobject_cast<QWidget *>(child)) {
            w->installEventFilter(filter);
            installEventFilterRecursive(filter, w);
        }
    }
}

bool PLCDownloadAssistant::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            break;
        if (watched != this && !isDragArea(qobject_cast<QWidget *>(watched)))
            break;
        dragging = true;
        // Measured from the frame because move() places the frame. A press at (500, 300) with the
        // frame at (450, 280) gives (50, 20); moving to (510, 305) then puts the frame at (460,
        // 285).
        dragOffset = rounded(e->screenPos()) - frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        // The held button is checked as well, so a release that never arrived here does not leave
        // the window following the pointer.
        if (dragging && (e->buttons() & Qt::LeftButton)) {
            move(rounded(e->screenPos()) - dragOffset);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            dragging = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PLCDownloadAssistant::connectTitleButtons()
{
    connect(ui->minimizeButton, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->maximizeButton, &QPushButton::clicked, this, [this] {
        // Asks the window on each click instead of keeping a flag, so a change made by other means
        // is respected.
        if (isMaximized()) {
            showNormal();
            ui->maximizeButton->setText(QStringLiteral("□"));
        } else {
            showMaximized();
            ui->maximizeButton->setText(QStringLiteral("❐"));
        }
    });
}

void PLCDownloadAssistant::on_btnQNSeries_clicked()
{
    ui->plcPortEdit->setText(QStringLiteral("11740"));
    // The blockers last until the end of the function and keep the two setChecked calls from
    // emitting signals. The port text is set before them and signals as usual.
    const QSignalBlocker a(ui->btnQNSeries);
    const QSignalBlocker b(ui->btnPXSeries);
    ui->btnQNSeries->setChecked(true);
    ui->btnPXSeries->setChecked(false);
}

void PLCDownloadAssistant::on_btnPXSeries_clicked()
{
    ui->plcPortEdit->setText(QStringLiteral("9016"));
    const QSignalBlocker a(ui->btnQNSeries);
    const QSignalBlocker b(ui->btnPXSeries);
    ui->btnPXSeries->setChecked(true);
    ui->btnQNSeries->setChecked(false);
}

} // namespace Pelcast
