/*
 * Turns text into a QR code picture and reads the text back out of a picture. Both directions work
 * on UTF-8 bytes: drawing hands them to libqrencode as 8-bit data, and reading takes raw bytes
 * from zbar and decodes them here. The two functions share no state, so each call makes and frees
 * its own library objects.
 */
#include "platform/qrcode.h"

#include <QPainter>

#include <qrencode.h>
#include <zbar.h>

#include <memory>

namespace QRCode {

QImage makeQRcode(const QString &text, const QSize &size, const QColor &color)
{
    if (size.isEmpty())
        return QImage();
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that holds the data. The deleter frees
    // the code on each way out.
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeData(utf8.size(), reinterpret_cast<const unsigned char *>(utf8.constData()), 0, QR_ECLEVEL_M),
        QRcode_free);
    if (!code)
        return QImage();

    const int modules = code->width;
    const int quiet = 2; // modules of white around the code
    const int side = qMin(size.width(), size.height());
    // For a 21-module code in 200x100, side is 100, scale is 100 / 25 = 4, x0 is (200 - 84) / 2 =
    // 58 and y0 is 8. The floor of 1 keeps modules from shrinking to nothing.
    const int scale = qMax(1, side / (modules + 2 * quiet));
    const int x0 = (size.width() - modules * scale) / 2;
    const int y0 = (size.height() - modules * scale) / 2;

    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Only the lowest bit says dark or light; the higher bits describe the module's role
            // in the code.
            if (code->data[y * modules + x] & 1)
                painter.drawRect(x0 + x * scale, y0 + y * scale, scale, scale);
        }
    }
    return image;
}

QString decodeImage(const QImage &image, int maxSide)
{
    if (image.isNull())
        return QString();
    QImage picture = image;
    if (maxSide > 0 && (picture.width() > maxSide || picture.height() > maxSide))
        picture = picture.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // zbar reads 8-bit grey ("Y800"), row by row without padding.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    QByteArray pixels(width * height, Qt::Uninitialized);
    // QImage pads its rows to 4 bytes, so a picture 5 pixels wide has 8-byte rows; copying width
    // bytes from each drops the padding.
    for (int y = 0; y < height; ++y)
        memcpy(pixels.data() + y * width, grey.constScanLine(y), size_t(width));

    zbar::zbar_image_scanner_t *scanner = zbar::zbar_image_scanner_create();
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // The raw bytes: the codes carry UTF-8, which zbar would otherwise guess at.
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    zbar::zbar_image_t *zimage = zbar::zbar_image_create();
    zbar::zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(zimage, unsigned(width), unsigned(height));
    // With no cleanup handler the pixels stay owned by the byte array, which must outlive zimage.
    zbar::zbar_image_set_data(zimage, pixels.constData(), size_t(pixels.size()), nullptr);

    QString text;
    if (zbar::zbar_scan_image(scanner, zimage) > 0) {
        for (const zbar::zbar_symbol_t *symbol = zbar::zbar_image_first_symbol(zimage); symbol;
             symbol = zbar::zbar_symbol_next(symbol)) {
            if (zbar::zbar_symbol_get_type(symbol) != zbar::ZBAR_QRCODE)
                continue;
            const char *data = zbar::zbar_symbol_get_data(symbol);
            const unsigned length = zbar::zbar_symbol_get_data_length(symbol);
            text = QString::fromUtf8(data, int(length));
            break;
        }
    }
    zbar::zbar_image_destroy(zimage);
    zbar::zbar_image_scanner_destroy(scanner);
    return text;
}

} // namespace QRCode
