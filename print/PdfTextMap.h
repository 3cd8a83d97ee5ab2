#pragma once

#include <QHash>

class QByteArray;
class QFont;

// Qt's PDF writer tells readers which character each glyph stands for by taking the first code
// point that the font maps to the glyph. Chinese fonts draw a radical and its ideograph (U+2F08
// and 人, U+2EDA and 页) with one glyph, and the radicals come first, so copied or extracted text
// would hold radicals instead of 人, 大, 日, 页... and a space could come out as a tab.

// The code points that `font` draws with the glyph of a character readers expect instead: the
// radicals sharing an ideograph's glyph, and control characters sharing the space's.
QHash<char16_t, char16_t> sharedGlyphCodes(const QFont& font);

// Puts the expected characters back into the character maps of a PDF that Qt's writer made.
// Every entry keeps its length, so the file's cross-reference offsets stay right.
void repairPdfTextMap(QByteArray& pdf, const QHash<char16_t, char16_t>& preferred);
