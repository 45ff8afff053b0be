#pragma once

#include <QDataStream>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// A PLC address as the panel keeps it in its recipe file.
class RecipeAddress
{
public:
    RecipeAddress();
    RecipeAddress(const RecipeAddress &other) = default;
    RecipeAddress &operator=(const RecipeAddress &other);

    // keep == 0 restores the defaults; any other value leaves the record alone.
    void reset(int keep);

    qint8 byte0 = 0;
    qint8 byte1 = 0;
    qint8 byte2 = 0;
    qint8 byte3 = 0;
    QString addressText;
    QString secondText;
    QString thirdText;
    qint32 number = 0; // in memory only, never streamed
};

QDataStream &operator<<(QDataStream &out, const RecipeAddress &address);
QDataStream &operator>>(QDataStream &in, RecipeAddress &address);

// One recipe group: recipeCount recipes of recipeLength elements of one data type.
struct RecipeGroup
{
    bool spareFlag = false;
    bool writeToPlc = false;
    bool readFromPlc = false;
    bool readSameAsWrite = false;
    qint8 dataType = -1;
    qint16 recipeCount = 0;
    qint32 recipeLength = 0;
    qint32 spareNumber = 0;
    QString name;
    QString description;
    QString spareText1;
    QString spareText2;
    QString spareText3;
    RecipeAddress writeAddress;
    RecipeAddress readAddress;
    QVector<qint8> typeRowFlags;
    QVector<qint8> spareFlags;
    QVector<QString> values; // value of element i in recipe j at j * recipeLength + i
    QVector<QVector<QString>> recipeNames;
    QStringList spareList;
};

struct DiscreteRecipeElement
{
    qint32 dataType = 0;
    qint32 displayType = 0;
    RecipeAddress address;
    QVector<QString> names;
    qint32 totalDigits = 0;
    qint32 decimalDigits = 0;
    bool scaled = false;
    QString gain;
    QString offset;
    QString typeName;
};

struct DiscreteRecipe
{
    QString name;
    QString spareText;
    bool spareFlag1 = false;
    RecipeAddress address;
    qint32 recipeCount = 0;
    bool spareFlag2 = false;
    QVector<DiscreteRecipeElement> elements;
    QVector<QVector<QString>> recipeNames; // per recipe, one name per language
    QVector<QVector<QString>> values;      // per recipe, one value per element
    QStringList spareList;
};
