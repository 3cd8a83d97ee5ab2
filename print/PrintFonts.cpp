#include "PrintFonts.h"

#include <QStringList>

QFont printFont(qreal pointSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("AR PL UMing CN"), QStringLiteral("SimSun")});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    // Outlines, not bitmaps, and no hinting: printed sizes must not depend on the screen.
    font.setStyleStrategy(QFont::PreferOutline);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}
