#pragma once

#include <QString>
#include <QtGlobal>

// The start-screen picture converter, a library of its own ("libPimora.so"
// in the program folder), loaded for one conversion and unloaded after it.
struct PictureToBinArgs
{
    qint32 modelFlag = 0;
    qint32 width = 0;
    qint32 height = 0;
    QString inputPath;
    QString outputPath;
};

// Result codes of PictureToBin.
enum PictureToBinResult : unsigned {
    PictureOk = 0,
    PictureNoProgramPath = 1,
    PicturePathError = 2,
    PictureUnsupportedFormat = 3,
    PictureOpenFailed = 4,
    PictureInfoError = 5,
    PictureWouldEnlarge = 6,
};

extern "C" {
typedef unsigned (*PictureToBinFunction)(PictureToBinArgs *args);
}

#define PIMORA_LIBRARY_NAME "libPimora.so"
