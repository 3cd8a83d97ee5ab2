/*
 * Bridges the grid's drawing to Qt: colour values, rectangles and font style bits are turned into
 * their Qt forms, and QPainterCanvas carries out the Canvas calls on one QPainter. Brush and font
 * colours are only stored until fillRect or drawText resolves them against the palette, while font
 * size and style live in the painter's font and so persist between calls.
 */
#include "Canvas.h"

#include "Charset.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QRect>

QColor toQColor(CanvasColor color, const QPalette& palette)
{
    // A top byte of 0xFF marks a system colour, taken from the palette's active group; a system
    // value this switch does not name falls back to the window background.
    if ((color & 0xFF000000) == kSystemColor) {
        switch (color) {
        case kWindowColor:
            return palette.color(QPalette::Active, QPalette::Base);
        case kWindowTextColor:
            return palette.color(QPalette::Active, QPalette::Text);
        case kHighlightColor:
            return palette.color(QPalette::Active, QPalette::Highlight);
        case kHighlightTextColor:
            return palette.color(QPalette::Active, QPalette::HighlightedText);
        case kButtonFaceColor:
            return palette.color(QPalette::Active, QPalette::Button);
        case k3DLightColor:
            return palette.color(QPalette::Active, QPalette::Midlight);
        default:
            return palette.color(QPalette::Active, QPalette::Window);
        }
    }
    // Red sits in the lowest byte: rgb(166, 202, 240) gives back QColor(166, 202, 240); the top
    // byte is ignored for plain colours.
    return QColor(int(color & 0xFF), int(color >> 8 & 0xFF), int(color >> 16 & 0xFF));
}

QRect toQRect(const PixelRect& r)
{
    return QRect(r.left, r.top, r.width(), r.height());
}

PixelRect fromQRect(const QRect& r)
{
    // Right and bottom are exclusive, so they are left plus width and top plus height;
    // QRect::right() would be one pixel short.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

FontStyles fontStylesOf(const QFont& font)
{
    return (font.bold() ? kBold : 0) | (font.italic() ? kItalic : 0) |
           (font.underline() ? kUnderline : 0) | (font.strikeOut() ? kStrikeOut : 0);
}

void applyFontStyles(QFont& font, FontStyles styles)
{
    font.setBold(styles & kBold);
    font.setItalic(styles & kItalic);
    font.setUnderline(styles & kUnderline);
    font.setStrikeOut(styles & kStrikeOut);
}

QPainterCanvas::QPainterCanvas(QPainter& painter, const QPalette& palette, const QFont& baseFont)
    : painter_(painter), palette_(palette)
{
    painter_.setFont(baseFont);
}

void QPainterCanvas::fillRect(const PixelRect& rect)
{
    // An empty or inverted rectangle fills nothing.
    if (rect.width() > 0 && rect.height() > 0)
        painter_.fillRect(toQRect(rect), toQColor(brush_, palette_));
}

void QPainterCanvas::setFontSize(int points)
{
    QFont font = painter_.font();
    // A size of zero or below leaves the point size as it is.
    if (points > 0)
        font.setPointSize(points);
    painter_.setFont(font);
}

void QPainterCanvas::setFontStyle(FontStyles style)
{
    QFont font = painter_.font();
    applyFontStyles(font, style);
    painter_.setFont(font);
}

int QPainterCanvas::fontSize() const
{
    return painter_.font().pointSize();
}

FontStyles QPainterCanvas::fontStyle() const
{
    return fontStylesOf(painter_.font());
}

// The height of one line of the current font, whatever the text, as a line of drawText takes.
int QPainterCanvas::textHeight(const std::string&)
{
    return QFontMetrics(painter_.font()).height();
}

void QPainterCanvas::drawText(const std::string& text, const PixelRect& rect, unsigned flags,
                              const PixelRect& clip)
{
    QString shown = QString::fromUtf8(gb18030ToUtf8(text));
    int qtFlags = Qt::TextShowMnemonic;
    // The low two bits choose the horizontal alignment; the unnamed value 3 falls to left.
    switch (flags & 3) {
    case kAlignHCenter:
        qtFlags |= Qt::AlignHCenter;
        break;
    case kAlignRight:
        qtFlags |= Qt::AlignRight;
        break;
    default:
        qtFlags |= Qt::AlignLeft;
    }
    if (flags & kSingleLine) {
        qtFlags |= Qt::TextSingleLine;
        // When both vertical flags are set, bottom wins over centre.
        qtFlags |= (flags & kAlignBottom)    ? Qt::AlignBottom
                   : (flags & kAlignVCenter) ? Qt::AlignVCenter
                                             : Qt::AlignTop;
    } else {
        // Several lines always start at the top edge; the caller places the block.
        qtFlags |= Qt::AlignTop;
        // CR LF is replaced first so it becomes one line break rather than two.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    // The text is laid out in the whole rectangle and only clipped to the overlap, so a
    // half-visible cell keeps its text in place; no overlap draws nothing.
    const QRect area = toQRect(rect).intersected(toQRect(clip));
    if (area.isEmpty())
        return;
    // Saving and restoring keeps this call's clip and pen from carrying into later drawing.
    painter_.save();
    painter_.setClipRect(area, Qt::IntersectClip);
    painter_.setPen(toQColor(fontColor_, palette_));
    painter_.drawText(toQRect(rect), qtFlags, shown);
    painter_.restore();
}
