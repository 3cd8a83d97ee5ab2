/*
 * Rewrites the ToUnicode character maps inside a PDF buffer made by Qt's writer.
 * sharedGlyphCodes() maps each code point that shares a glyph with an expected character to that
 * character: radicals to ideographs, and control codes to the space. repairPdfTextMap() finds each
 * begincmap/endcmap span that names the UCS ordering. repairSections() finds the bfchar and
 * bfrange sections inside it, and repairDestinations() replaces their four-hex-digit destinations
 * in place. The replacement always has the same length, so byte offsets elsewhere in the file stay
 * valid.
 */
#include "PdfTextMap.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QRawFont>

namespace {

bool isHex(char ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

// Rewrites the four-digit destinations "<XXXX>" between `from` and `to` in place.
void repairDestinations(QByteArray& pdf, qsizetype from, qsizetype to, bool rangeSection,
                        const QHash<char16_t, char16_t>& preferred)
{
    qsizetype pos = from;
    while (pos < to) {
        // The line ends at the next newline, or at the end of the buffer if there is none, but
        // never past `to`.
        const qsizetype lineEnd = std::min(to, [&] {
            const qsizetype nl = pdf.indexOf('\n', pos);
            return nl < 0 ? pdf.size() : nl;
        }());
        // Tokens of one line: <src> <dst> (bfchar), <lo> <hi> <dst> or <lo> <hi> [<dst>...]
        // (bfrange). A single destination of a range of several codes counts up from its
        // value, so only one-code ranges and arrays are rewritten.
        int token = 0;
        bool inArray = false;
        qsizetype lo = -1;
        qsizetype hi = -1;
        for (qsizetype i = pos; i < lineEnd; ++i) {
            if (pdf[i] == '[')
                inArray = true;
            if (pdf[i] != '<')
                continue;
            const qsizetype close = pdf.indexOf('>', i);
            if (close < 0 || close > lineEnd)
                break;
            // Only destinations of exactly four hex digits are touched, so longer ones such as
            // surrogate pairs stay as they are.
            const bool fourDigits = close - i == 5 && isHex(pdf[i + 1]) && isHex(pdf[i + 2]) &&
                                    isHex(pdf[i + 3]) && isHex(pdf[i + 4]);
            if (token == 0)
                lo = i;
            if (token == 1)
                hi = i;
            // In bfchar the second token is the destination. In bfrange it is either an array
            // entry or the third token when low equals high: "<0041> <0041> <2F08>" is rewritten,
            // while "<0041> <0043> <2F08>" is not.
            const bool destination =
                rangeSection ? (inArray || (token == 2 && pdf.mid(lo, 6) == pdf.mid(hi, 6)))
                             : token == 1;
            if (fourDigits && destination) {
                bool ok = false;
                const auto code = static_cast<char16_t>(pdf.mid(i + 1, 4).toUInt(&ok, 16));
                // A code missing from the map looks up to itself, so nothing is replaced.
                const char16_t wanted = preferred.value(code, code);
                if (ok && wanted != code)
                    pdf.replace(i + 1, 4,
                                QByteArray::number(wanted, 16).toUpper().rightJustified(4, '0'));
            }
            ++token;
            // Scanning resumes after the '>', so the digits inside a token are never read as the
            // start of another.
            i = close;
        }
        pos = lineEnd + 1;
    }
}

void repairSections(QByteArray& pdf, qsizetype from, qsizetype to, const QByteArray& begin,
                    const QByteArray& end, bool rangeSection,
                    const QHash<char16_t, char16_t>& preferred)
{
    qsizetype pos = from;
    while (true) {
        const qsizetype start = pdf.indexOf(begin, pos);
        if (start < 0 || start >= to)
            return;
        // The end marker is searched from the section's start. A missing end, or one beyond `to`,
        // stops the scan of this span.
        const qsizetype stop = pdf.indexOf(end, start);
        if (stop < 0 || stop > to)
            return;
        repairDestinations(pdf, start + begin.size(), stop, rangeSection, preferred);
        pos = stop + end.size();
    }
}

} // namespace

QHash<char16_t, char16_t> sharedGlyphCodes(const QFont& font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    const auto glyphsOf = [&](char16_t first, char16_t last) {
        QList<QChar> chars;
        // A char32_t counter lets the loop end even when `last` is 0xFFFF.
        for (char32_t code = first; code <= last; ++code)
            chars.append(QChar(static_cast<char16_t>(code)));
        QList<quint32> glyphs(chars.size());
        int count = static_cast<int>(chars.size());
        // Glyph index 0 means the font lacks the character.
        raw.glyphIndexesForChars(chars.constData(), count, glyphs.data(), &count);
        return glyphs;
    };
    QHash<quint32, char16_t> ideographOfGlyph;
    // These are the CJK Unified Ideographs Extension A and CJK Unified Ideographs blocks. When
    // several ideographs share a glyph, the first one keeps it.
    for (const auto& [first, last] :
         {std::pair<char16_t, char16_t>{0x3400, 0x4DBF}, {0x4E00, 0x9FFF}}) {
        const QList<quint32> glyphs = glyphsOf(first, last);
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            if (glyphs[i] != 0 && !ideographOfGlyph.contains(glyphs[i]))
                ideographOfGlyph.insert(glyphs[i], static_cast<char16_t>(first + i));
        }
    }
    QHash<char16_t, char16_t> preferred;
    // CJK Radicals Supplement and Kangxi Radicals.
    constexpr char16_t kRadicalsFirst = 0x2E80;
    const QList<quint32> radicals = glyphsOf(kRadicalsFirst, 0x2FDF);
    // A radical whose glyph is also an ideograph's glyph is mapped to that ideograph.
    for (qsizetype i = 0; i < radicals.size(); ++i) {
        if (radicals[i] != 0 && ideographOfGlyph.contains(radicals[i]))
            preferred.insert(static_cast<char16_t>(kRadicalsFirst + i),
                             ideographOfGlyph[radicals[i]]);
    }
    // The last code in this range is the space itself. Every earlier control code that the font
    // draws with the space's glyph, a tab for example, is mapped to the space.
    const QList<quint32> controls = glyphsOf(0x01, 0x20);
    for (qsizetype i = 0; i + 1 < controls.size(); ++i) {
        if (controls[i] != 0 && controls[i] == controls.back())
            preferred.insert(static_cast<char16_t>(0x01 + i), u' ');
    }
    return preferred;
}

void repairPdfTextMap(QByteArray& pdf, const QHash<char16_t, char16_t>& preferred)
{
    const QByteArray cmapBegin("begincmap");
    const QByteArray cmapEnd("endcmap");
    qsizetype pos = 0;
    while (true) {
        const qsizetype start = pdf.indexOf(cmapBegin, pos);
        if (start < 0)
            return;
        const qsizetype stop = pdf.indexOf(cmapEnd, start);
        if (stop < 0)
            return;
        // Only the maps to Unicode; a map of another kind has no Adobe-Identity-UCS name.
        if (pdf.mid(start, stop - start).contains("/Ordering (UCS)")) {
            repairSections(pdf, start, stop, "beginbfchar", "endbfchar", false, preferred);
            repairSections(pdf, start, stop, "beginbfrange", "endbfrange", true, preferred);
        }
        // The search continues after this map's end, so every map in the file is visited once.
        pos = stop + cmapEnd.size();
    }
}
