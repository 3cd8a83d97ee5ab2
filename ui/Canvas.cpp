#include "Canvas.h"

#include "Charset.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QRect>

QColor ToQColor(TColor color, const QPalette& palette)
{
    if ((color & 0xFF000000) == clSystemColor) {
        switch (color) {
        case clWindow:
            return palette.color(QPalette::Active, QPalette::Base);
        case clWindowText:
            return palette.color(QPalette::Active, QPalette::Text);
        case clHighlight:
            return palette.color(QPalette::Active, QPalette::Highlight);
        case clHighlightText:
            return palette.color(QPalette::Active, QPalette::HighlightedText);
        case clBtnFace:
            return palette.color(QPalette::Active, QPalette::Button);
        case cl3DLight:
            return palette.color(QPalette::Active, QPalette::Midlight);
        default:
            return palette.color(QPalette::Active, QPalette::Window);
        }
    }
    return QColor(int(color & 0xFF), int(color >> 8 & 0xFF), int(color >> 16 & 0xFF));
}

QRect ToQRect(const TRect& r)
{
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

TRect FromQRect(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QPainterCanvas::QPainterCanvas(QPainter& painter, const QPalette& palette, const QFont& baseFont)
    : painter_(painter), palette_(palette)
{
    painter_.setFont(baseFont);
}

void QPainterCanvas::FillRect(const TRect& rect)
{
    if (rect.Width() > 0 && rect.Height() > 0)
        painter_.fillRect(ToQRect(rect), ToQColor(brush_, palette_));
}

void QPainterCanvas::SetFontSize(int points)
{
    QFont font = painter_.font();
    if (points > 0)
        font.setPointSize(points);
    painter_.setFont(font);
}

void QPainterCanvas::SetFontStyle(TFontStyles style)
{
    QFont font = painter_.font();
    font.setBold(style & fsBold);
    font.setItalic(style & fsItalic);
    font.setUnderline(style & fsUnderline);
    font.setStrikeOut(style & fsStrikeOut);
    painter_.setFont(font);
}

int QPainterCanvas::FontSize() const
{
    return painter_.font().pointSize();
}

TFontStyles QPainterCanvas::FontStyle() const
{
    const QFont& font = painter_.font();
    return (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
           (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0);
}

// The height of one line of the current font, whatever the text, as a line of DrawText takes.
int QPainterCanvas::TextHeight(const std::string&)
{
    return QFontMetrics(painter_.font()).height();
}

void QPainterCanvas::DrawText(const std::string& text, const TRect& rect, unsigned flags,
                              const TRect& clip)
{
    QString shown = QString::fromUtf8(Gb18030ToUtf8(text));
    int qtFlags = Qt::TextShowMnemonic;
    switch (flags & 3) {
    case DT_CENTER:
        qtFlags |= Qt::AlignHCenter;
        break;
    case DT_RIGHT:
        qtFlags |= Qt::AlignRight;
        break;
    default:
        qtFlags |= Qt::AlignLeft;
    }
    if (flags & DT_SINGLELINE) {
        qtFlags |= Qt::TextSingleLine;
        qtFlags |= (flags & DT_BOTTOM)    ? Qt::AlignBottom
                   : (flags & DT_VCENTER) ? Qt::AlignVCenter
                                          : Qt::AlignTop;
    } else {
        // Several lines always start at the top edge; the caller places the block.
        qtFlags |= Qt::AlignTop;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    const QRect area = ToQRect(rect).intersected(ToQRect(clip));
    if (area.isEmpty())
        return;
    painter_.save();
    painter_.setClipRect(area, Qt::IntersectClip);
    painter_.setPen(ToQColor(fontColor_, palette_));
    painter_.drawText(ToQRect(rect), qtFlags, shown);
    painter_.restore();
}
