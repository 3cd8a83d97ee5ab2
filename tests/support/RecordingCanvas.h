/*
 * A Canvas that stores each fill and text call together with the brush, font colour, size and
 * style in effect at that moment, so tests read them back in call order. Font state starts at the
 * window colours, size 9 and no style. textHeight returns the fixed line height given at
 * construction (12 by default) whatever the text. clear() empties both records but keeps the
 * current brush and font state.
 */
#pragma once

#include "Canvas.h"

#include <string>
#include <vector>

// Keeps every drawing call, so that tests can check the exact geometry, colours and flags.
class RecordingCanvas : public Canvas
{
public:
    struct Fill
    {
        PixelRect rect;
        CanvasColor color;
    };
    struct Text
    {
        std::string Text;
        PixelRect rect;
        unsigned flags;
        PixelRect clip;
        CanvasColor color;
        int size;
        FontStyles Style;
    };

    explicit RecordingCanvas(int lineHeight = 12) : lineHeight_(lineHeight) {}

    void setBrushColor(CanvasColor color) override { brush_ = color; }
    // The brush is captured at call time, so a later setBrushColor does not change fills already
    // recorded.
    void fillRect(const PixelRect& rect) override { fills.push_back({rect, brush_}); }
    void setFontColor(CanvasColor color) override { fontColor_ = color; }
    void setFontSize(int points) override { fontSize_ = points; }
    void setFontStyle(FontStyles style) override { fontStyle_ = style; }
    CanvasColor fontColor() const override { return fontColor_; }
    int fontSize() const override { return fontSize_; }
    FontStyles fontStyle() const override { return fontStyle_; }
    int textHeight(const std::string&) override { return lineHeight_; }
    void drawText(const std::string& text, const PixelRect& rect, unsigned flags,
                  const PixelRect& clip) override
    {
        // Initialised in the field order of Text, taking the font state current at this call.
        texts.push_back({text, rect, flags, clip, fontColor_, fontSize_, fontStyle_});
    }
    using Canvas::drawText;

    void clear()
    {
        fills.clear();
        texts.clear();
    }

    std::vector<Fill> fills;
    std::vector<Text> texts;

private:
    int lineHeight_;
    CanvasColor brush_ = kWindowColor;
    CanvasColor fontColor_ = kWindowTextColor;
    int fontSize_ = 9;
    FontStyles fontStyle_ = 0;
};
