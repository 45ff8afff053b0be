#pragma once

// What a label fed from outside draws: the same pixels as a plain-text twin
// of it given the text as it should show (a label class that paints itself:
// as it draws when told to show plain text), so markup ("<b>x</b>", "<img>",
// "<h1>") shows its characters, whatever the label's textFormat says. And
// whether a window, on its screen, stays within the available area.

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QString>
#include <QTextDocument>
#include <QWidget>

#include <typeinfo>

namespace PlainDrawing {

// Texts from a server or a panel that a label would read as markup.
inline QStringList markupTexts()
{
    return {QStringLiteral("<b>x</b>"), QStringLiteral("<img src=\":/nothing.png\" width=40 height=40>"),
            QStringLiteral("<h1 style=\"color:green\">Up to date</h1>"), QStringLiteral("a &amp; b &lt;i&gt;")};
}

// Empty when the label draws `shown` as plain text; otherwise what differs.
inline QString differs(QLabel *label, const QString &shown)
{
    // Grabbed first: the grab lays out what holds the label.
    const QImage drawn = label->grab().toImage();
    if (typeid(*label) != typeid(QLabel)) {
        // A label that paints itself: the same label told to show plain text
        // draws the same.
        const Qt::TextFormat format = label->textFormat();
        label->setTextFormat(Qt::PlainText);
        const QImage plain = label->grab().toImage();
        label->setTextFormat(format);
        if (label->text() == shown && drawn == plain)
            return QString();
        return QStringLiteral("%1 (%2, a %3) does not draw \"%4\" as plain text")
            .arg(label->objectName(), label->text(), QLatin1String(typeid(*label).name()), shown);
    }
    QLabel twin(label->parentWidget());
    twin.setObjectName(label->objectName());
    twin.setAttribute(Qt::WA_DontShowOnScreen);
    twin.setStyleSheet(label->styleSheet());
    twin.setTextFormat(Qt::PlainText);
    twin.setText(shown);
    // Its sheet polished first, so that what the label was given after its
    // own polish is given to the twin after its.
    twin.ensurePolished();
    twin.setFont(label->font());
    twin.setPalette(label->palette());
    twin.setAutoFillBackground(label->autoFillBackground());
    twin.setFrameStyle(label->frameStyle());
    twin.setAlignment(label->alignment());
    twin.setMargin(label->margin());
    twin.setIndent(label->indent());
    twin.setContentsMargins(label->contentsMargins());
    twin.setWordWrap(label->wordWrap());
    twin.setFixedSize(label->size());
    twin.setGeometry(label->geometry());
    const QImage plain = twin.grab().toImage();
    if (drawn == plain)
        return QString();
    if (qEnvironmentVariableIsSet("PLAINDRAWING_DUMP")) {
        drawn.save(qEnvironmentVariable("PLAINDRAWING_DUMP") + QStringLiteral("-drawn.png"));
        plain.save(qEnvironmentVariable("PLAINDRAWING_DUMP") + QStringLiteral("-plain.png"));
    }
    return QStringLiteral("%1 (%2, %3x%4) does not draw \"%5\" as plain text (a plain twin: %6x%7)")
        .arg(label->objectName(), label->text())
        .arg(label->width())
        .arg(label->height())
        .arg(shown)
        .arg(twin.width())
        .arg(twin.height());
}

// The text a tool tip shows.
inline QString toolTipShows(const QString &tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument shown;
    shown.setHtml(tip);
    return shown.toPlainText();
}

// Empty when the window's frame and the widget lie inside the available
// area of the window's screen; otherwise where they stick out.
inline QString offScreen(QWidget *window, QWidget *widget = nullptr)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    QStringList out;
    const QRect frame = window->frameGeometry();
    if (!area.contains(frame))
        out << QStringLiteral("window %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    if (widget) {
        const QRect rect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        if (!area.contains(rect))
            out << QStringLiteral("%1 %2,%3 %4x%5")
                       .arg(widget->objectName()).arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    }
    if (out.isEmpty())
        return QString();
    return out.join(QLatin1String(", ")) + QStringLiteral(" outside %1,%2 %3x%4")
                                             .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
}

// Any character that could drive a terminal: C0 but tab and line breaks, DEL, C1.
inline bool hasControls(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || (u >= 0x7f && u <= 0x9f))
            return true;
    }
    return false;
}

} // namespace PlainDrawing
