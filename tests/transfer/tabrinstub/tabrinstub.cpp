// Stands in for the recipe converter library: the same export, a recognisable output.
#include <QFile>
#include <QString>

// Fakes the conversion by copying the CSV behind a prefix that carries the flag: withDiscrete 1
// and "recipe,a" give "BIN1:recipe,a". A refused input returns a digit text; a run to the end
// returns an empty string.
extern "C" __attribute__((visibility("default"))) QString ConvertRecipeBinFromCSV_Cpy(int withDiscrete, const QString &csvPath,
                                                                                   const QString &binPath, bool *ok)
{
    // Cleared first, so each early return below reports failure.
    if (ok)
        *ok = false;
    if (csvPath.isEmpty())
        return QStringLiteral("0");
    if (binPath.isEmpty())
        return QStringLiteral("3");
    QFile in(csvPath);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("1");
    const QByteArray csv = in.readAll();
    if (!csv.startsWith("recipe"))
        return QStringLiteral("1");
    QFile out(binPath);
    if (out.open(QIODevice::WriteOnly))
        out.write("BIN" + QByteArray::number(withDiscrete) + ":" + csv);
    if (ok)
        *ok = true;
    return QString();
}
