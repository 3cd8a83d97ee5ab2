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
using TColor = std::uint32_t;

constexpr TColor RGB(int r, int g, int b)
{
    return static_cast<TColor>(r & 0xFF) | static_cast<TColor>(g & 0xFF) << 8 |
           static_cast<TColor>(b & 0xFF) << 16;
}

inline constexpr TColor clBlack = RGB(0, 0, 0);
inline constexpr TColor clWhite = RGB(255, 255, 255);
inline constexpr TColor clRed = RGB(255, 0, 0);
inline constexpr TColor clNavy = RGB(0, 0, 128);
inline constexpr TColor clGray = RGB(128, 128, 128);
inline constexpr TColor clSkyBlue = RGB(166, 202, 240);

inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor cl3DLight = clSystemColor | 22;

// Turns a colour value into a QColor; system colours are looked up in the palette.
QColor ToQColor(TColor color, const QPalette& palette);

// Font style set.
using TFontStyles = unsigned;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

// Text drawing flags, with the values of the Win32 DrawText call.
inline constexpr unsigned DT_LEFT = 0;
inline constexpr unsigned DT_CENTER = 1;
inline constexpr unsigned DT_RIGHT = 2;
inline constexpr unsigned DT_TOP = 0;
inline constexpr unsigned DT_VCENTER = 4;
inline constexpr unsigned DT_BOTTOM = 8;
inline constexpr unsigned DT_SINGLELINE = 32;

// A rectangle with exclusive right and bottom edges, as the grid hands it to its cell drawing.
struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

QRect ToQRect(const TRect& r);
TRect FromQRect(const QRect& r);

// The drawing surface of a grid. Texts are GB18030 bytes, like every cell text.
class Canvas
{
public:
    virtual ~Canvas() = default;

    virtual void SetBrushColor(TColor color) = 0;
    virtual void FillRect(const TRect& rect) = 0; // fills with the brush colour

    virtual void SetFontColor(TColor color) = 0;
    virtual void SetFontSize(int points) = 0;
    virtual void SetFontStyle(TFontStyles style) = 0;
    virtual TColor FontColor() const = 0;
    virtual int FontSize() const = 0;
    virtual TFontStyles FontStyle() const = 0;
    virtual int TextHeight(const std::string& text) = 0;

    // Draws the text in rect, clipped to rect and to clip. Without DT_SINGLELINE every CR LF
    // (or lone CR or LF) starts a new line, each line is aligned by the horizontal flag and the
    // block starts at the top; with it the text is one line placed by both flags. "&"
    // underlines the next character and "&&" draws one "&".
    virtual void DrawText(const std::string& text, const TRect& rect, unsigned flags,
                          const TRect& clip) = 0;
    void DrawText(const std::string& text, const TRect& rect, unsigned flags)
    {
        DrawText(text, rect, flags, rect);
    }
};

// Draws through a QPainter, using its widget's palette for system colours.
class QPainterCanvas : public Canvas
{
public:
    QPainterCanvas(QPainter& painter, const QPalette& palette, const QFont& baseFont);

    void SetBrushColor(TColor color) override { brush_ = color; }
    void FillRect(const TRect& rect) override;
    void SetFontColor(TColor color) override { fontColor_ = color; }
    void SetFontSize(int points) override;
    void SetFontStyle(TFontStyles style) override;
    TColor FontColor() const override { return fontColor_; }
    int FontSize() const override;
    TFontStyles FontStyle() const override;
    int TextHeight(const std::string& text) override;
    void DrawText(const std::string& text, const TRect& rect, unsigned flags,
                  const TRect& clip) override;
    using Canvas::DrawText;

private:
    QPainter& painter_;
    const QPalette& palette_;
    TColor brush_ = clWindow;
    TColor fontColor_ = clWindowText;
};

// Keeps every drawing call, so that tests can check the exact geometry, colours and flags.
class RecordingCanvas : public Canvas
{
public:
    struct Fill
    {
        TRect Rect;
        TColor Color;
    };
    struct Text
    {
        std::string Text;
        TRect Rect;
        unsigned Flags;
        TRect Clip;
        TColor Color;
        int Size;
        TFontStyles Style;
    };

    explicit RecordingCanvas(int lineHeight = 12) : lineHeight_(lineHeight) {}

    void SetBrushColor(TColor color) override { brush_ = color; }
    void FillRect(const TRect& rect) override { fills.push_back({rect, brush_}); }
    void SetFontColor(TColor color) override { fontColor_ = color; }
    void SetFontSize(int points) override { fontSize_ = points; }
    void SetFontStyle(TFontStyles style) override { fontStyle_ = style; }
    TColor FontColor() const override { return fontColor_; }
    int FontSize() const override { return fontSize_; }
    TFontStyles FontStyle() const override { return fontStyle_; }
    int TextHeight(const std::string&) override { return lineHeight_; }
    void DrawText(const std::string& text, const TRect& rect, unsigned flags,
                  const TRect& clip) override
    {
        texts.push_back({text, rect, flags, clip, fontColor_, fontSize_, fontStyle_});
    }
    using Canvas::DrawText;

    void Clear()
    {
        fills.clear();
        texts.clear();
    }

    std::vector<Fill> fills;
    std::vector<Text> texts;

private:
    int lineHeight_;
    TColor brush_ = clWindow;
    TColor fontColor_ = clWindowText;
    int fontSize_ = 9;
    TFontStyles fontStyle_ = 0;
};
