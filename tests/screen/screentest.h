#pragma once

// Shared pieces of the screen tests: the one font, offscreen rendering, the
// reference images and a live variable manager against the panel peer.

#include "core/ostrelconfiguremanager.h"
#include "devices/memoryblockvariable.h"
#include "devices/variablemanager.h"
#include "project/view/variantvo.h"
#include "tests/support/panelvariablepeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGraphicsScene>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace ScreenTest {

// The font every screen test draws its texts with.
inline QFont testFont(int pixelSize = 14)
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The scene's rectangle (0, 0, w, h) rendered into an ARGB32 image at ratio 1.
inline QImage render(QGraphicsScene *scene, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scene->render(&painter, QRectF(0, 0, size.width(), size.height()), QRectF(0, 0, size.width(), size.height()));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

inline QString referencePath(const QString &name)
{
    return QStringLiteral(OSTREL_SOURCE_DIR "/tests/screen/references/") + name + QStringLiteral(".png");
}

// Compares with the reference PNG: a pixel differs when a channel is off by
// more than 48; at most 1.5% of the pixels (antialiasing) may differ. A failed
// comparison writes the actual and a difference image next to the test's
// working folder and names them. With OSTREL_WRITE_REFERENCES set, a missing
// reference is written instead.
inline bool matchesReference(const QImage &actual, const QString &name, QString *report)
{
    const QString path = referencePath(name);
    if (!QFileInfo::exists(path) && qEnvironmentVariableIsSet("OSTREL_WRITE_REFERENCES")) {
        actual.save(path);
        *report = QStringLiteral("reference written: ") + path;
        return true;
    }
    QImage reference(path);
    if (reference.isNull()) {
        *report = QStringLiteral("no reference ") + path;
        return false;
    }
    reference = reference.convertToFormat(QImage::Format_ARGB32);
    if (reference.size() != actual.size()) {
        *report = QStringLiteral("size differs from ") + path;
        return false;
    }
    QImage diff(actual.size(), QImage::Format_ARGB32);
    diff.fill(Qt::white);
    int differing = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb b = reference.pixel(x, y);
            const int delta = qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))),
                                   qMax(qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))));
            if (delta > 48) {
                ++differing;
                diff.setPixel(x, y, qRgb(255, 0, 0));
            }
        }
    }
    const int allowed = actual.width() * actual.height() * 15 / 1000;
    if (differing <= allowed)
        return true;
    const QString out = QDir::currentPath() + QLatin1Char('/') + name;
    actual.save(out + QStringLiteral(".actual.png"));
    diff.save(out + QStringLiteral(".diff.png"));
    *report = QStringLiteral("%1 pixels differ from %2 (allowed %3); see %4.actual.png and .diff.png")
                  .arg(differing)
                  .arg(path)
                  .arg(allowed)
                  .arg(out);
    return false;
}

// A colour equal to the expected one within the tolerance of antialiasing.
inline bool near(QRgb actual, const QColor &expected, int tolerance = 8)
{
    return qAbs(qRed(actual) - expected.red()) <= tolerance && qAbs(qGreen(actual) - expected.green()) <= tolerance
        && qAbs(qBlue(actual) - expected.blue()) <= tolerance && qAbs(qAlpha(actual) - expected.alpha()) <= tolerance;
}

// Variable rows of a test project.
struct Rows
{
    QList<std::shared_ptr<VariantVO>> owned;
    QList<VariantVO *> list;

    Rows &add(int id, int type, int length = 1)
    {
        auto row = std::make_shared<VariantVO>();
        row->setId(id);
        row->setShow(QStringLiteral("v%1").arg(id));
        row->setDataType(type);
        row->setDataLength(length);
        owned << row;
        list << row.get();
        return *this;
    }
};

// A LAN panel on a loopback address of the screen tests' own, and the PC's
// variable manager connected to it.
struct LivePanel
{
    static constexpr const char *Address = "127.0.0.131";
    PanelVariablePeer peer;
    std::unique_ptr<VariableManager> manager;

    bool start(const Rows &rows)
    {
        OstrelConfigureManager::instance()->setOfflineMode(true);
        if (!peer.listen(QHostAddress(QString::fromLatin1(Address)), 7600))
            return false;
        peer.setSn(QString::fromLatin1(Address));
        manager.reset(new VariableManager(QString::fromLatin1(Address), rows.list));
        manager->startMonitor(1000); // a slow turn: the LAN socket is made anew every 21 turns
        return true;
    }
    MemoryBlockVariable *variable(int id) const { return manager->getVariable(id); }
    ~LivePanel()
    {
        if (manager)
            manager->stop();
    }
};

} // namespace ScreenTest
