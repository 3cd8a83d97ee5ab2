#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QColor;
class QFont;
class QPainter;
class QPalette;
class QRect;

// Colours as 32-bit values: an RGB colour in the low three bytes (red lowest), or a system
// colour (top byte 0xFF, the low byte naming the colour) that follows the desktop's palette.
using CanvasColor = std::uint32_t;

constexpr CanvasColor rgb(int r, int g, int b)
{
    return static_cast<CanvasColor>(r & 0xFF) | static_cast<CanvasColor>(g & 0xFF) << 8 |
           static_cast<CanvasColor>(b & 0xFF) << 16;
}

inline constexpr CanvasColor kBlack = rgb(0, 0, 0);
inline constexpr CanvasColor kWhite = rgb(255, 255, 255);
inline constexpr CanvasColor kRed = rgb(255, 0, 0);
inline constexpr CanvasColor kNavy = rgb(0, 0, 128);
inline constexpr CanvasColor kGray = rgb(128, 128, 128);
inline constexpr CanvasColor kSkyBlue = rgb(166, 202, 240);

inline constexpr CanvasColor kSystemColor = 0xFF000000;
inline constexpr CanvasColor kWindowColor = kSystemColor | 5;
inline constexpr CanvasColor kWindowTextColor = kSystemColor | 8;
inline constexpr CanvasColor kHighlightColor = kSystemColor | 13;
inline constexpr CanvasColor kHighlightTextColor = kSystemColor | 14;
inline constexpr CanvasColor kButtonFaceColor = kSystemColor | 15;
inline constexpr CanvasColor k3DLightColor = kSystemColor | 22;

// Turns a colour value into a QColor; system colours are looked up in the palette.
QColor toQColor(CanvasColor color, const QPalette& palette);

// Font style set.
using FontStyles = unsigned;
inline constexpr FontStyles kBold = 1;
inline constexpr FontStyles kItalic = 2;
inline constexpr FontStyles kUnderline = 4;
inline constexpr FontStyles kStrikeOut = 8;

// The styles a font carries, and a font with the given styles set.
FontStyles fontStylesOf(const QFont& font);
void applyFontStyles(QFont& font, FontStyles styles);

// Text drawing flags, with the values of the Win32 drawText call.
inline constexpr unsigned kAlignLeft = 0;
inline constexpr unsigned kAlignHCenter = 1;
inline constexpr unsigned kAlignRight = 2;
inline constexpr unsigned kAlignTop = 0;
inline constexpr unsigned kAlignVCenter = 4;
inline constexpr unsigned kAlignBottom = 8;
inline constexpr unsigned kSingleLine = 32;

// A rectangle with exclusive right and bottom edges, as the grid hands it to its cell drawing.
struct PixelRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const PixelRect&) const = default;
};

QRect toQRect(const PixelRect& r);
PixelRect fromQRect(const QRect& r);

// The drawing surface of a grid. Texts are GB18030 bytes, like every cell text.
class Canvas
{
public:
    virtual ~Canvas() = default;

    virtual void setBrushColor(CanvasColor color) = 0;
    virtual void fillRect(const PixelRect& rect) = 0; // fills with the brush colour

    virtual void setFontColor(CanvasColor color) = 0;
    virtual void setFontSize(int points) = 0;
    virtual void setFontStyle(FontStyles style) = 0;
    virtual CanvasColor fontColor() const = 0;
    virtual int fontSize() const = 0;
    virtual FontStyles fontStyle() const = 0;
    virtual int textHeight(const std::string& text) = 0;

    // Draws the text in rect, clipped to rect and to clip. Without DT_SINGLELINE every CR LF
    // (or lone CR or LF) starts a new line, each line is aligned by the horizontal flag and the
    // block starts at the top; with it the text is one line placed by both flags. "&"
    // underlines the next character and "&&" draws one "&".
    virtual void drawText(const std::string& text, const PixelRect& rect, unsigned flags,
                          const PixelRect& clip) = 0;
    void drawText(const std::string& text, const PixelRect& rect, unsigned flags)
    {
        drawText(text, rect, flags, rect);
    }
};

// Draws through a QPainter, using its widget's palette for system colours.
class QPainterCanvas : public Canvas
{
public:
    QPainterCanvas(QPainter& painter, const QPalette& palette, const QFont& baseFont);

    void setBrushColor(CanvasColor color) override { brush_ = color; }
    void fillRect(const PixelRect& rect) override;
    void setFontColor(CanvasColor color) override { fontColor_ = color; }
    void setFontSize(int points) override;
    void setFontStyle(FontStyles style) override;
    CanvasColor fontColor() const override { return fontColor_; }
    int fontSize() const override;
    FontStyles fontStyle() const override;
    int textHeight(const std::string& text) override;
    void drawText(const std::string& text, const PixelRect& rect, unsigned flags,
                  const PixelRect& clip) override;
    using Canvas::drawText;

private:
    QPainter& painter_;
    const QPalette& palette_;
    CanvasColor brush_ = kWindowColor;
    CanvasColor fontColor_ = kWindowTextColor;
};
