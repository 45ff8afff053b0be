/*
 * Converts one BMP, JPEG or PNG file to a BMP of exactly the asked size. Paths, format, decoding
 * and sizes are checked in that order, and the output is opened only after all of them have
 * passed.
 */
#include "picturetobin.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>

// Scales the picture down to width x height and writes it as a BMP.
extern "C" __attribute__((visibility("default"))) unsigned PictureToBin(PictureToBinArgs *args)
{
    if (!args)
        return PicturePathError;
    const QFileInfo input(args->inputPath);
    if (args->inputPath.isEmpty() || !input.isAbsolute() || !input.isFile()
        || args->outputPath.isEmpty() || !QFileInfo(args->outputPath).isAbsolute())
        return PicturePathError;
    QImageReader reader(args->inputPath);
    const QByteArray format = reader.format();
    if (format.isEmpty() || !(format == "bmp" || format == "jpeg" || format == "jpg" || format == "png"))
        return PictureUnsupportedFormat;
    QImage image;
    if (!reader.read(&image))
        return PictureOpenFailed;
    if (args->width <= 0 || args->height <= 0 || image.isNull())
        return PictureInfoError;
    // One larger side is enough: 800 x 600 to 1024 x 300 is refused, to 480 x 272 it is scaled.
    if (args->width > image.width() || args->height > image.height())
        return PictureWouldEnlarge;
    if (image.width() != args->width || image.height() != args->height)
        image = image.scaled(args->width, args->height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_RGB888);
    // QSaveFile writes to a temporary file until commit(), so a failed save leaves an earlier
    // output as it was.
    QSaveFile out(args->outputPath);
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "BMP") || !out.commit())
        return PictureOpenFailed;
    return PictureOk;
}
