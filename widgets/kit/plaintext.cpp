/*
 * Fits plain text into a label and keeps it fitted as the label changes. The first setText on a
 * label attaches a Fit object as its child and event filter; later calls reuse it. Fit keeps the
 * whole text, has fitted() break and elide it for the current width and font, and remembers what
 * it put into the label. Comparing that with the label's text shows whether somebody has set
 * another text directly. Control characters are replaced before the text is stored, so reading it
 * back gives the replaced form.
 */
#include "widgets/kit/plaintext.h"

#include "core/controlcharacters.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QTextDocument>
#include <QTextLayout>

namespace PlainText {

namespace {

// Keeps a label's whole text and fits it again when the label's width or
// font changes.
class Fit : public QObject
{
public:
    explicit Fit(QLabel *label)
        : QObject(label)
        , m_label(label)
    {
        // fitOf finds the object by this name.
        setObjectName(QStringLiteral("PlainTextFit"));
        label->installEventFilter(this);
    }

    void set(const QString &text, int maxLines, int maxWidth)
    {
        m_text = visible(text);
        m_maxLines = qMax(1, maxLines);
        m_maxWidth = maxWidth;
        apply();
    }

    QString text() const { return m_text; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // apply() changes the label and so causes events on it; the flag keeps them from starting
        // another fit.
        if (watched == m_label && !m_applying) {
            // A text set on the label itself is fitted from then on.
            if (m_label->text() != m_shown)
                m_text = visible(m_label->text());
            switch (event->type()) {
            case QEvent::Resize:
            case QEvent::FontChange:
            case QEvent::StyleChange:
            case QEvent::Polish:
                apply();
                break;
            default:
                break;
            }
        }
        // The event is not consumed: the label still handles its own resize or font change.
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        QLabel *label = m_label;
        m_applying = true;
        label->setTextFormat(Qt::PlainText);
        // The line breaks are already in the fitted text, and the label must not add its own.
        label->setWordWrap(false);
        int width = m_maxWidth;
        if (width < 0) {
            QSizePolicy policy = label->sizePolicy();
            // Otherwise the fitted text's width would feed back into the layout that decides the
            // label's width.
            policy.setHorizontalPolicy(QSizePolicy::Ignored);
            label->setSizePolicy(policy);
            // What remains for text: contents 200 wide with a margin of 4 leave 192, and an indent
            // of 10 leaves 182. A negative indent counts as 0 here.
            width = label->contentsRect().width() - 2 * label->margin() - qMax(0, label->indent());
        }
        bool cut = false;
        const QString shown = fitted(m_text, label->font(), label, qMax(1, width), m_maxLines, &cut);
        m_shown = shown;
        if (label->text() != shown)
            label->setText(shown);
        const QString tip = cut ? toolTip(m_text) : QString();
        // A tool tip is cleared only if it was set here, so one given by other code stays as long
        // as the text fits.
        if (cut || m_tipSet)
            label->setToolTip(tip);
        m_tipSet = cut;
        m_applying = false;
    }

    QLabel *m_label;
    QString m_text;
    QString m_shown;
    int m_maxLines = 1;
    int m_maxWidth = -1;
    bool m_tipSet = false;
    bool m_applying = false;
};

Fit *fitOf(const QLabel *label)
{
    // Fit has no Q_OBJECT macro, so the type does not narrow the search: the name alone does, and
    // no other direct child of a label may carry it.
    return label->findChild<Fit *>(QStringLiteral("PlainTextFit"), Qt::FindDirectChildrenOnly);
}

} // namespace

QString toolTip(const QString &outside)
{
    const QString text = visible(outside);
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaped inside markup of its own; its line breaks and blanks kept.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString visible(const QString &text)
{
    return ControlCharacters::replaced(text, ControlCharacters::LineBreaks::Keep);
}

// Fills lines paragraph by paragraph until only the last allowed one is free, then joins all that
// is left with blanks and elides it there. With maxLines 3, the paragraphs a, b, c, d become the
// lines a, b and "c d"; cut stays false if that last line fits. maxLines must be at least 1, since
// with 0 the comparison with maxLines - 1 never holds and nothing limits the lines; Fit makes sure
// of that.
QString fitted(const QString &text, const QFont &font, QPaintDevice *device, int width, int maxLines, bool *cut)
{
    const QFontMetricsF metrics(font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    QString rest; // what is left once maxLines are full
    const QStringList paragraphs = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    for (int p = 0; p < paragraphs.size() && rest.isNull(); ++p) {
        const QString &paragraph = paragraphs.at(p);
        if (lines.size() == maxLines - 1) {
            // The last line holds the rest of the text, elided.
            rest = QStringList(paragraphs.mid(p)).join(QLatin1Char(' '));
            break;
        }
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font, device);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Setting the width is what breaks the line; its text length is known only afterwards.
            line.setLineWidth(width);
            if (lines.size() == maxLines - 1) {
                // The last line holds the rest of the text, elided.
                rest = paragraph.mid(line.textStart());
                if (p + 1 < paragraphs.size())
                    rest += QLatin1Char(' ') + QStringList(paragraphs.mid(p + 1)).join(QLatin1Char(' '));
                // This leaves only the inner loop; the outer one ends because rest is no longer
                // null.
                break;
            }
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    bool wasCut = false;
    if (!rest.isNull()) {
        const QString last = metrics.elidedText(rest, Qt::ElideRight, width);
        // Judged before the trailing blanks are removed below, so losing those does not count as a
        // cut.
        wasCut = last != rest;
        lines << last;
    }
    // A line broken at a blank keeps no blank at its end.
    for (QString &line : lines) {
        int end = line.size();
        while (end > 0 && line.at(end - 1) == QLatin1Char(' '))
            --end;
        line.truncate(end);
    }
    if (cut)
        *cut = wasCut;
    return lines.join(QLatin1Char('\n'));
}

void setText(QLabel *label, const QString &text, int maxLines, int maxWidth)
{
    if (!label)
        return;
    Fit *fit = fitOf(label);
    if (!fit)
        fit = new Fit(label);
    fit->set(text, maxLines, maxWidth);
}

QString text(const QLabel *label)
{
    if (!label)
        return QString();
    const Fit *fit = fitOf(label);
    // A label without a Fit was never given to setText, so its own text is the whole one.
    return fit ? fit->text() : label->text();
}

} // namespace PlainText
