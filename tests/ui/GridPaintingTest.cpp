/*
 * Checks splitString and countSeparators on CRLF-separated byte text. Each data row gives a text
 * and the pieces it must split into, and the separator count must be one less than the number of
 * pieces. A separate case puts the only separator after 100000 characters, so the search must run
 * past that point.
 */
#include "GridPainting.h"

#include <QTest>

using Pieces = std::vector<std::string>;
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(Pieces)

class GridPaintingTest : public QObject
{
    Q_OBJECT

private slots:
    void splitsAtEverySeparator_data()
    {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<Pieces>("pieces");
        QTest::newRow("two lines") << std::string("a\r\nb") << Pieces{"a", "b"};
        QTest::newRow("trailing separator") << std::string("a\r\n") << Pieces{"a", ""};
        QTest::newRow("no separator") << std::string("abc") << Pieces{"abc"};
        QTest::newRow("empty text") << std::string() << Pieces{""};
        QTest::newRow("consecutive") << std::string("a\r\n\r\nb") << Pieces{"a", "", "b"};
        QTest::newRow("only separator") << std::string("\r\n") << Pieces{"", ""};
        // Only the two-byte pair counts as a separator: "\r\r\n\n" splits at the middle pair,
        // leaving a lone "\r" and a lone "\n" as text.
        QTest::newRow("lone CR and LF are text") << std::string("\r\r\n\n") << Pieces{"\r", "\n"};
        QTest::newRow("GB18030 text")
            << std::string("\xD6\xD0\r\n\xCE\xC4") << Pieces{"\xD6\xD0", "\xCE\xC4"};
    }
    void splitsAtEverySeparator()
    {
        QFETCH(std::string, text);
        QFETCH(Pieces, pieces);
        // The list starts non-empty, so the comparison requires splitString to replace its
        // contents rather than append to them.
        Pieces list{"left over"};
        splitString(text, "\r\n", list);
        QCOMPARE(list, pieces);
        // Empty text gives one empty piece, so zero separators; "\r\n" alone gives two empty
        // pieces and one separator.
        QCOMPARE(countSeparators(text, "\r\n"), int(pieces.size()) - 1);
    }

    void findsSeparatorsFarIntoLongTexts()
    {
        std::string text(100000, 'x');
        text += "\r\ny";
        QCOMPARE(countSeparators(text, "\r\n"), 1);
    }
};

QTEST_APPLESS_MAIN(GridPaintingTest)
#include "GridPaintingTest.moc"
