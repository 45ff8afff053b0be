/*
 * Runs one row of a transfer dialog, and keeps several such rows from claiming conflicting modes.
 * The two checkable buttons drive the row: a toggle is turned into a working mode, the mode loads
 * the remembered path for that direction into the file browser, and the resulting signal lets the
 * group switch other rows off. Progress and status text come in from outside and end in the bar
 * and the label, the status also resizing its column and the window. All per-row state sits in the
 * private object, whose widget pointers can become null, so they are tested before use.
 */
#include "transfer/updownloaditem.h"

#include "core/applicationconfigmanager.h"
#include "core/programfolder.h"
#include "devicetree/treeitem_p.h"
#include "widgets/kit/buttondecoration.h"
#include "widgets/kit/filebrowserwidget.h"
#include "widgets/kit/filedialogs.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/plaintext.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLibrary>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTreeWidget>

namespace {

using ConvertFn = QString (*)(int, const QString &, const QString &, bool *);

// One chooser is shared by all rows. As a function-local static it is built on first use, so
// setFileChooser can fill it at any time without depending on start-up order.
UpDownloadItem::FileChooser &chooserSlot()
{
    static UpDownloadItem::FileChooser chooser;
    return chooser;
}

QString openFile(const QString &caption, const QString &start, const QString &filter)
{
    // An empty std::function tests false, so the normal dialog is used until a chooser is set, and
    // again once an empty one is set.
    if (const UpDownloadItem::FileChooser &chooser = chooserSlot())
        return chooser(caption, start, filter);
    return FileDialogs::openFileName(nullptr, caption, start, filter);
}

// Wraps a cell widget between two stretches so that it stays in the middle of a wider column. The
// layout takes the widget over as a child of the box. The margins add 8 pixels to the cell's
// width, which statusWidthMost reads back from the layout. A width of zero or less sets no limit.
QWidget *centred(QWidget *widget, int minWidth = -1, int maxWidth = -1)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addStretch();
    layout->addWidget(widget);
    layout->addStretch();
    if (minWidth > 0)
        box->setMinimumWidth(minWidth);
    if (maxWidth > 0)
        box->setMaximumWidth(maxWidth);
    return box;
}

// The texts of the file choice are looked up under the context "FileBrowserWidget" and not under
// this class, so translations for them must be filed there.
QString trBrowser(const char *text)
{
    return QCoreApplication::translate("FileBrowserWidget", text);
}

} // namespace

class UpDownloadItemPrivate : public TreeItemPrivate
{
public:
    UpDownloadItemPrivate(UpDownloadItem *q, const FileType &type)
        : TreeItemPrivate(q)
        , fileType(type)
    {
    }

    UpDownloadItem::WorkingMode mode = UpDownloadItem::NoMode;
    QString downloadFileName;
    QString uploadFileName;
    FileType fileType;
    // The widgets are owned by Qt parents and not by this object. QPointer turns null when one is
    // deleted, which is what the null tests in the methods rely on.
    QPointer<QPushButton> uploadButton;
    QPointer<QPushButton> downloadButton;
    QPointer<QProgressBar> progressBar;
    QPointer<FileBrowserWidget> fileBrowser;
    QPointer<QLabel> statusLabel;
    QPointer<QPropertyAnimation> animation;
    bool saveOnDestroy = true;
    QString sn;
};

// The base class receives the private object and keeps it for dd(). updateItem must run before the
// two enable calls, because it creates the buttons and they do nothing while a button is null.
UpDownloadItem::UpDownloadItem(const FileType &fileType, bool downloadEnabled, bool uploadEnabled,
                               const QString &filter)
    : TreeItem(*new UpDownloadItemPrivate(this, fileType))
{
    updateItem();
    enableDownload(downloadEnabled);
    enableUpload(uploadEnabled);
    dd()->fileType.setFilter(filter);
}

// Stores both remembered paths and the mode, grouped by the type name, so two rows of the same
// type write to the same place and the last one destroyed wins.
UpDownloadItem::~UpDownloadItem()
{
    UpDownloadItemPrivate *d = dd();
    if (d->saveOnDestroy) {
        ApplicationConfigManager *config = ApplicationConfigManager::instance();
        config->setGroup(QStringLiteral("UI/UpDownloadItem/") + d->fileType.typeName());
        config->setData(QStringLiteral("downloadFileName"), d->downloadFileName, true);
        config->setData(QStringLiteral("uploadFileName"), d->uploadFileName, true);
        // The mode is saved as its number, 0, 1 or 2. Renumbering the enum would change the
        // meaning of settings already saved.
        config->setData(QStringLiteral("workingMode"), int(d->mode), true);
        // The configuration manager is one shared instance, so the group set above is cleared
        // again and does not apply to later users.
        config->clearGroup();
    }
    if (d->animation)
        d->animation->stop();
    // The tree row, its item and its column widgets go with the base.
}

// The cast is valid because the constructor hands the base an UpDownloadItemPrivate and no other
// type.
UpDownloadItemPrivate *UpDownloadItem::dd() const
{
    return static_cast<UpDownloadItemPrivate *>(d_func());
}

// The order must match the column numbers used in updateItem: upload is 1, download 2, and the
// status text stands at index 5, which is StatusColumn.
QStringList UpDownloadItem::headerLabels() const
{
    return {tr("模块"), tr("从设备上载"), tr("下载到设备"), tr("路径"), tr("进度"), tr("状态")};
}

QString UpDownloadItem::key() const { return dd()->fileType.typeName(); }

UpDownloadItem::WorkingMode UpDownloadItem::workingMode() const { return dd()->mode; }
FileType UpDownloadItem::fileType() const { return dd()->fileType; }

// The browser holds its own copy of the filter, so it is handed the new one here. The name in
// column 0 follows at the next updateItem.
void UpDownloadItem::setFileType(const FileType &fileType)
{
    UpDownloadItemPrivate *d = dd();
    d->fileType = fileType;
    if (d->fileBrowser)
        d->fileBrowser->setFilter(fileType.filter());
}

QString UpDownloadItem::filter() const { return dd()->fileType.filter(); }
void UpDownloadItem::setFilter(const QString &filter) { dd()->fileType.setFilter(filter); }
void UpDownloadItem::setSn(const QString &sn) { dd()->sn = sn; }
QString UpDownloadItem::sn() const { return dd()->sn; }
QString UpDownloadItem::downloadFileName() const { return dd()->downloadFileName; }
// Only the remembered path changes. The browser shows it when download mode is next entered, since
// setWorkingMode copies it there.
void UpDownloadItem::setDownloadFileName(const QString &name) { dd()->downloadFileName = name; }
QString UpDownloadItem::uploadFileName() const { return dd()->uploadFileName; }
void UpDownloadItem::setUploadFileName(const QString &name) { dd()->uploadFileName = name; }
bool UpDownloadItem::isSaveOnDestroy() const { return dd()->saveOnDestroy; }
void UpDownloadItem::setSaveOnDestroy(bool on) { dd()->saveOnDestroy = on; }
QPushButton *UpDownloadItem::uploadButton() const { return dd()->uploadButton; }
QPushButton *UpDownloadItem::downloadButton() const { return dd()->downloadButton; }
FileBrowserWidget *UpDownloadItem::fileBrowser() const { return dd()->fileBrowser; }
QProgressBar *UpDownloadItem::progressBar() const { return dd()->progressBar; }
QLabel *UpDownloadItem::statusLabel() const { return dd()->statusLabel; }

// Reads what the browser holds now, which may differ from both remembered paths. Without a browser
// the answer is empty.
QString UpDownloadItem::fileName() const
{
    UpDownloadItemPrivate *d = dd();
    return d->fileBrowser ? d->fileBrowser->fileName() : QString();
}

// The first call builds the row and its column widgets; later calls find the item and only refresh
// the name in column 0, so it can be called repeatedly without duplicating widgets or connections.
void UpDownloadItem::updateItem()
{
    UpDownloadItemPrivate *d = dd();
    if (!d->item) {
        ensureItem()->setText(0, QString());
        auto makeButton = [this] {
            auto *button = new QPushButton;
            button->setCheckable(true);
            button->setCursor(Qt::PointingHandCursor);
            new ButtonDecoration(button, QStringLiteral(":/image/1-7-2-icon-select-click_2X.png"),
                                 QStringLiteral(":/image/1-7-1-icon-select--normal_2X.png"), QSize(24, 24));
            // The toggled signal comes for changes made by code as well as for clicks, so each
            // setChecked that alters a button leads back into updateWorkingMode.
            connect(button, &QPushButton::toggled, this, &UpDownloadItem::updateWorkingMode);
            return button;
        };
        d->uploadButton = makeButton();
        d->downloadButton = makeButton();
        d->fileBrowser = new FileBrowserWidget;
        d->fileBrowser->setOpenPathProvider([this](FileBrowserWidget *browser) { return chooseDownloadFile(browser); });
        // A new row is in NoMode, where there is no path to edit. setWorkingMode enables the
        // browser when a direction is chosen.
        d->fileBrowser->setEnabled(false);
        d->fileBrowser->setFilter(d->fileType.filter());
        d->fileBrowser->setSaveHint(d->sn);
        connect(d->fileBrowser.data(), &FileBrowserWidget::fileNameChanged, this, &UpDownloadItem::updateFileName);
        d->progressBar = new QProgressBar;
        d->progressBar->setMaximumHeight(20);
        d->progressBar->setTextVisible(false);
        d->statusLabel = new QLabel(tr("未进行"));
        // The status quotes the server's and the panel's failure texts.
        d->statusLabel->setTextFormat(Qt::PlainText);
        // The tree shows them in their columns once the row is in it.
        d->widgets.insert(1, centred(d->uploadButton));
        d->widgets.insert(2, centred(d->downloadButton));
        d->widgets.insert(3, centred(d->fileBrowser, 140, 200));
        d->widgets.insert(4, centred(d->progressBar, 120));
        d->widgets.insert(StatusColumn, centred(d->statusLabel, 60));
    }
    d->item->setText(0, d->fileType.displayName());
}

// Changes only whether the button can be pressed. A mode that is already active stays active.
void UpDownloadItem::enableDownload(bool enable)
{
    UpDownloadItemPrivate *d = dd();
    if (d->downloadButton)
        d->downloadButton->setEnabled(enable);
}

void UpDownloadItem::enableUpload(bool enable)
{
    UpDownloadItemPrivate *d = dd();
    if (d->uploadButton)
        d->uploadButton->setEnabled(enable);
}

// Makes the buttons, the browser and the stored mode agree, then announces the mode. Setting the
// current mode again does nothing and emits nothing, which is also what ends the recursion through
// the buttons.
void UpDownloadItem::setWorkingMode(WorkingMode mode)
{
    UpDownloadItemPrivate *d = dd();
    if (mode == d->mode)
        return;
    // Stored before any button is touched. Say the row is uploading and the user presses download:
    // the mode becomes DownloadMode here, unchecking the upload button calls updateWorkingMode,
    // which finds only download checked and asks for DownloadMode again, and the test above
    // returns at once.
    d->mode = mode;
    if (!d->uploadButton || !d->downloadButton || !d->fileBrowser)
        return;
    switch (mode) {
    case DownloadMode:
        // If the browser reports this change, updateFileName files it under the new mode, because
        // the mode has already been switched. The other direction's path is not overwritten.
        d->fileBrowser->setFileName(d->downloadFileName);
        d->fileBrowser->setBrowseMode(FileBrowserWidget::OpenFile);
        d->fileBrowser->setEnabled(true);
        d->downloadButton->setChecked(true);
        d->uploadButton->setChecked(false);
        break;
    case NoMode:
        d->downloadButton->setChecked(false);
        d->uploadButton->setChecked(false);
        d->fileBrowser->setEnabled(false);
        break;
    case UploadMode:
        d->fileBrowser->setFileName(d->uploadFileName);
        // An upload writes its file on the PC, so the browser asks for a place to save instead of
        // an existing file.
        d->fileBrowser->setBrowseMode(FileBrowserWidget::SaveFile);
        d->fileBrowser->setEnabled(true);
        d->downloadButton->setChecked(false);
        d->uploadButton->setChecked(true);
        break;
    }
    // setSn only stores the number, so this is where a number set after the row was built reaches
    // the browser.
    d->fileBrowser->setSaveHint(d->sn);
    emit workingStateChanged(mode);
}

// Derives the mode from the two buttons. Both can be checked for a moment, when the user presses
// one while the other is still down.
void UpDownloadItem::updateWorkingMode()
{
    UpDownloadItemPrivate *d = dd();
    if (!d->uploadButton || !d->downloadButton) {
        qWarning() << "UpDownloadItem::updateWorkingState: Upload or download button are null";
        return;
    }
    const bool down = d->downloadButton->isChecked();
    const bool up = d->uploadButton->isChecked();
    if (!down && !up) {
        setWorkingMode(NoMode);
    } else if (!down && up) {
        setWorkingMode(UploadMode);
    } else if (down && !up) {
        // With both buttons checked, the stored mode tells which one was down first, and the newly
        // pressed one wins: a row in UploadMode goes to DownloadMode, otherwise it goes to
        // UploadMode.
        setWorkingMode(DownloadMode);
    } else if (d->mode == UploadMode) {
        setWorkingMode(DownloadMode);
        d->uploadButton->setChecked(false);
    } else {
        setWorkingMode(UploadMode);
        d->downloadButton->setChecked(false);
    }
}

// Remembers an edited path for the direction in use. An empty name is ignored, so clearing the
// field keeps the last path.
void UpDownloadItem::updateFileName(const QString &fileName)
{
    UpDownloadItemPrivate *d = dd();
    if (fileName.isEmpty())
        return;
    // The mode and its button must agree. While setWorkingMode is still switching over they may
    // not, and a name reported then is not recorded.
    if (d->mode == DownloadMode && d->downloadButton && d->downloadButton->isChecked())
        d->downloadFileName = fileName;
    else if (d->mode == UploadMode && d->uploadButton && d->uploadButton->isChecked())
        d->uploadFileName = fileName;
}

// A row in NoMode passes because it has nothing to transfer. Otherwise the browser must hold some
// path; only emptiness is tested, not whether the file exists. On failure the user is warned and
// the cursor is put in the field.
bool UpDownloadItem::checkFile()
{
    UpDownloadItemPrivate *d = dd();
    if (d->mode == NoMode || !fileName().isEmpty())
        return true;
    MessageBox::warning(tr("文件/路径不能为空"), treeWidget(), QString());
    if (d->fileBrowser)
        d->fileBrowser->setEditFocus();
    return false;
}

void UpDownloadItem::setProgress(double progress)
{
    UpDownloadItemPrivate *d = dd();
    QProgressBar *bar = d->progressBar;
    if (!bar) {
        qWarning() << "UpDownloadItem::setProgress: ProgressBar is null";
        return;
    }
    const int target = bar->minimum() + int((bar->maximum() - bar->minimum()) * progress);
    // Small steps and steps backwards are shown at once; only larger jumps are animated. With the
    // bar at 48 a target of 50 is set directly, since 50 is not above 51; with the bar at 40 it
    // glides from 40 to 50. A running animation is stopped first, or it would go on overwriting
    // the value.
    if (target <= bar->value() + 3) {
        if (d->animation)
            d->animation->stop();
        bar->setValue(target);
        return;
    }
    int from = bar->value();
    if (!d->animation) {
        // The bar is the animation's parent, so the animation is deleted with it and the QPointer
        // turns null. One animation is reused for all later steps.
        d->animation = new QPropertyAnimation(bar, "value", bar);
    } else if (d->animation->state() == QAbstractAnimation::Running) {
        const int current = d->animation->currentValue().toInt();
        d->animation->stop();
        if (current > 0 && current < bar->value())
            from = current;
    }
    d->animation->setDuration(100);
    d->animation->setStartValue(from);
    d->animation->setEndValue(target);
    d->animation->start();
}

// The order matters: the width limit is worked out from the new text, the label takes the text,
// and only then is the column fitted, because fitting measures the cells' size hints.
void UpDownloadItem::setStatusText(const QString &text)
{
    UpDownloadItemPrivate *d = dd();
    if (!d->statusLabel) {
        qWarning() << "UpDownloadItem::setStatusText: statusLabel is null";
        return;
    }
    PlainText::setText(d->statusLabel, text, 1, statusWidthMost(d->statusLabel, text));
    fitStatusColumn();
}

// Does nothing until the row is in a tree and has its status cell.
void UpDownloadItem::fitStatusColumn()
{
    QTreeWidget *tree = treeWidget();
    if (!tree || !widget(StatusColumn))
        return;
    // The column as wide as the widest status cell of the view (each cell's
    // hint holds its text in the label's font and sheet), never narrower than
    // it was before any status came; the window grows for it and, once the
    // long texts are gone, shrinks back to where it was.
    QHeaderView *header = tree->header();
    QWidget *window = tree->window();
    const char *const baseColumn = "ostrelStatusColumnBase";
    const char *const baseWindow = "ostrelStatusWindowBase";
    // The starting widths are kept as properties of the tree, so all rows share them. They are
    // taken only once, before the first fit; taken later, they would include growth caused by a
    // status text.
    if (!tree->property(baseColumn).isValid()) {
        tree->setProperty(baseColumn, header->sectionSize(StatusColumn));
        tree->setProperty(baseWindow, window->width());
    }
    // Starts from the original width, so the column can shrink again. With a base of 80, a cell
    // needing 260 gives 260, and once all cells need 60 the result is 80.
    int needed = tree->property(baseColumn).toInt();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (QWidget *cell = tree->itemWidget(tree->topLevelItem(i), StatusColumn))
            needed = qMax(needed, cell->sizeHint().width());
    }
    // The last column takes what the others leave of the view: the view
    // is kept wide enough for all columns, the window with it.
    int width = 2 * tree->frameWidth() + needed;
    for (int c = 0; c < header->count(); ++c) {
        if (c != StatusColumn && !header->isSectionHidden(c))
            width += header->sectionSize(c);
    }
    if (tree->verticalScrollBar()->isVisible())
        width += tree->verticalScrollBar()->width();
    // Compared before the minimum is overwritten on the next line, as the old minimum is the only
    // record of how wide the last fit was.
    const bool shrinks = width < tree->minimumWidth();
    tree->setMinimumWidth(width);
    tree->setColumnWidth(StatusColumn, needed);
    // Applies the tree's new minimum to the window now instead of at a later event, so the sizes
    // read below are current.
    if (window->layout())
        window->layout()->activate();
    if (shrinks) {
        // The window returns to its first width, but not below what its contents need at present.
        const int back = qMax(tree->property(baseWindow).toInt(), window->minimumSizeHint().width());
        if (window->width() > back)
            window->resize(back, window->height());
    }
    // Grown, the window stays inside its screen's available area.
    if (QScreen *screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        const QRect frame = window->frameGeometry();
        // Moves left by the overhang, but no further than the free space on the left. With 50
        // pixels over the right edge and 30 free on the left it moves 30, so the left edge stays
        // visible.
        if (frame.right() > area.right() && window->isWindow())
            window->move(window->x() - qMin(frame.right() - area.right(), frame.left() - area.left()), window->y());
    }
}

// Gives the pixel limit for the status text, measured in the label's own font. It is the larger of
// the space left on the screen and, for up to 30 characters, the full text width.
int UpDownloadItem::statusWidthMost(const QLabel *label, const QString &text) const
{
    // A status of a few words always shows whole, as the program's own do,
    // even on a screen too narrow for the rest of the window.
    const int kStatusCharsWhole = 30;
    const int whole = text.size() <= kStatusCharsWhole ? label->fontMetrics().horizontalAdvance(text) + 2 : 0;
    // A longer one gets what the screen's available width leaves once the
    // window's other parts have theirs.
    QTreeWidget *tree = treeWidget();
    QWidget *cell = widget(StatusColumn);
    const QWidget *window = tree ? tree->window() : label->window();
    const QScreen *screen = window->screen();
    const int available = screen ? screen->availableGeometry().width() : 1024;
    // A third of the screen is the estimate for a label whose row is not in a tree yet, where
    // there are no other columns to measure.
    int most = available / 3;
    if (tree && cell) {
        // On a screen 1920 wide, with a window frame of 900 and a status column of 100, the other
        // parts take 800. Less margins of 4 and 4 and 2 spare pixels, the text may be 1110 wide.
        const int others = window->frameGeometry().width() - tree->header()->sectionSize(StatusColumn);
        const QMargins margins = cell->layout() ? cell->layout()->contentsMargins() : QMargins();
        most = available - others - margins.left() - margins.right() - 2;
    }
    // The space left can come out negative when the window is wider than the screen. The width of
    // four letters M is the lower bound, so the limit stays positive.
    return qMax(qMax(whole, most), label->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 4);
}

void UpDownloadItem::setFileChooser(const FileChooser &chooser)
{
    chooserSlot() = chooser;
}

// The name carries no suffix because QLibrary adds the one the platform uses.
QString UpDownloadItem::recipeLibraryPath()
{
    return QDir(ProgramFolder::path()).absoluteFilePath(QStringLiteral("Tabrin"));
}

// Picks the dialog filter from the browser's filter and the serial number, and converts a CSV
// recipe where needed. The returned path is the file to transfer, which may be the converted one
// and not the one the user picked. An empty result means nothing was chosen.
QString UpDownloadItem::chooseDownloadFile(FileBrowserWidget *browser)
{
    UpDownloadItemPrivate *d = dd();
    const bool qx = d->sn.startsWith(QLatin1String("QX"), Qt::CaseInsensitive);
    const QString caption = trBrowser("选择文件");
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // An absolute name is kept as it is, while a relative one is placed under the desktop: "a.bin"
    // opens at a.bin on the desktop.
    const QString start = QDir(desktop).absoluteFilePath(browser ? browser->fileName() : QString());
    const QString filter = browser ? browser->filter() : d->fileType.filter();

    if (filter.contains(QLatin1String("*.qxr")))
        return openFile(caption, start, qx ? trBrowser("HMI组态(*.qxz)") : trBrowser("HMI组态(*.bin)"));
    // The test is for this exact text, with csv first and one space between. A filter listing the
    // same patterns in another order would skip the conversion.
    if (filter.contains(QLatin1String("*.csv *.bin"))) {
        if (qx)
            return openFile(caption, start, trBrowser("QX配方(*.csv)"));
        const QString chosen = openFile(caption, start, trBrowser("VL配方(*.bin *.csv)"));
        // A cancelled dialog gives an empty string, which also leaves here.
        if (!chosen.endsWith(QLatin1String(".csv")))
            return chosen;
        // The library is loaded by its absolute path in the program folder on
        // first use and stays loaded; a failed load is tried again next time.
        static std::unique_ptr<QLibrary> library;
        if (!library)
            library = std::make_unique<QLibrary>(recipeLibraryPath());
        // The cast is unchecked: ConvertFn must match the exported function in its parameters,
        // return type and calling convention, or the call has undefined behaviour.
        auto convert = reinterpret_cast<ConvertFn>(library->resolve("ConvertRecipeBinFromCSV_Cpy"));
        if (!convert) {
            qWarning() << "UpDownloadItem::chooseDownloadFile: The recipe library is not loaded" << library->errorString();
            // Dropped only after its error text has been logged, so that the next choice starts
            // with a new QLibrary.
            library.reset();
            MessageBox::error(trBrowser("csv转bin动态库加载失败"), nullptr, QString());
            return QString();
        }
        // The suffix is appended and not exchanged: "r.csv" becomes "r.csv.bin", beside the source
        // file.
        const QString output = chosen + QStringLiteral(".bin");
        bool ok = false;
        const QString answer = convert(1, chosen, output, &ok);
        // The flag alone decides success. The returned text only selects which warning is shown.
        if (ok)
            return output;
        qDebug() << "ConvertRecipeBinFromCSV ans == " << answer;
        // Nothing is chosen: the user is told why.
        if (answer == QLatin1String("4"))
            MessageBox::warning(trBrowser("配方文件无法写入：%1").arg(QDir::toNativeSeparators(output)), treeWidget(), QString());
        else
            MessageBox::warning(trBrowser("所选文件不是配方CSV文件：%1").arg(QDir::toNativeSeparators(chosen)), treeWidget(), QString());
        return QString();
    }
    return openFile(caption, start, filter);
}

// --- UpDownloadItemGroup ---------------------------------------------------

UpDownloadItemGroup::UpDownloadItemGroup(QObject *parent)
    : QObject(parent)
{
}

UpDownloadItemGroup::~UpDownloadItemGroup() = default;

// Registers a row with the mode that it may not share with others. A row already present is
// refused, which also prevents connecting its signals twice. The group does not own the row.
bool UpDownloadItemGroup::addItem(UpDownloadItem *item, UpDownloadItem::WorkingMode exclusiveMode)
{
    if (!item) {
        qWarning() << "UpDownloadItemGroup::addItem: Can't add a null item";
        return false;
    }
    if (m_items.contains(item)) {
        qWarning() << "UpDownloadItemGroup::addItem: The item already in the list";
        return false;
    }
    m_items.insert(item, exclusiveMode);
    connect(item, &UpDownloadItem::workingStateChanged, this, &UpDownloadItemGroup::dealWorkingMode);
    // Takes the row out of the table when it is destroyed, so no dangling pointer is left as a
    // key. The overload taking a QObject is needed because that is what the signal passes.
    connect(item, &QObject::destroyed, this, qOverload<QObject *>(&UpDownloadItemGroup::removeItem));
    return true;
}

bool UpDownloadItemGroup::removeItem(UpDownloadItem *item)
{
    if (m_items.isEmpty())
        return false;
    // Cuts every connection from the row to the group, the one for its destruction included, so a
    // removed row no longer affects the others.
    if (item)
        disconnect(item, nullptr, this, nullptr);
    return m_items.remove(item) > 0;
}

void UpDownloadItemGroup::removeItem(QObject *item)
{
    // The item is being destroyed and is no longer an UpDownloadItem: compare as QObject.
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (static_cast<QObject *>(it.key()) == item)
            it = m_items.erase(it);
        else
            ++it;
    }
}

// Must be reached through a row's signal, since sender() tells which row changed; a direct call is
// rejected with a warning.
void UpDownloadItemGroup::dealWorkingMode(UpDownloadItem::WorkingMode mode)
{
    auto *senderItem = static_cast<UpDownloadItem *>(sender());
    if (!senderItem || !m_items.contains(senderItem)) {
        qWarning() << "UpDownloadItemGroup::dealWorkingMode: The sender is invalid";
        return;
    }
    // Switching off conflicts with nothing. This also ends the chain, because the rows set to
    // NoMode below emit their own signal and come back here.
    if (mode == UpDownloadItem::NoMode)
        return;
    const bool exclusive = (mode == m_items.value(senderItem));
    // The loop runs over a copy of the keys, because setWorkingMode emits signals whose receivers
    // may change the table. For the same reason each row is looked up again before it is used.
    const QList<UpDownloadItem *> items = m_items.keys();
    for (UpDownloadItem *other : items) {
        if (other == senderItem || !m_items.contains(other))
            continue;
        // With download as the exclusive mode, two rows may both upload. If a third starts a
        // download, both are switched off; if one of them then uploads again, the downloading row
        // is switched off.
        if (exclusive || other->workingMode() == m_items.value(other))
            other->setWorkingMode(UpDownloadItem::NoMode);
    }
}
