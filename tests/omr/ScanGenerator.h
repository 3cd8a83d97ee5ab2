#pragma once

#include "PageTemplate.h"

#include <opencv2/core.hpp>
#include <random>
#include <string>
#include <vector>

// Makes scans of printed sheets whose truth is known: marks drawn into chosen boxes, then what a
// scanner and a stack of paper do to a page.
namespace scangen {

enum class MarkKind
{
    Tick,
    Cross,
    Fill,
    Circle,
    // A tick barely pressed: a hard pencil or a pen running dry, a fifth to a quarter of black.
    // Far darker than paper, so it is a vote like any other; drawn only with the unclear marks.
    LightTick,
    // Marks a program must not guess at: each goes to a person.
    Partial,
    Dot,
};

const char* markName(MarkKind kind);
bool isClearMark(MarkKind kind);

struct Mark
{
    int candidate = 0;
    int option = 0;
    MarkKind kind = MarkKind::Tick;
};

// Draws the marks into the boxes of a page rendered at `dpi`, with the unsteadiness of a hand.
void drawMarks(cv::Mat& page, const omr::PageTemplate& layout, double dpi,
               const std::vector<Mark>& marks, std::mt19937& random);

struct Distortion
{
    double rotationDegrees = 0;
    bool upsideDown = false;
    double shiftXMm = 0;
    double shiftYMm = 0;
    double scale = 1;
    double perspective = 0; // how far the corners move, as a share of the page's width
    double noise = 0;       // standard deviation of grey noise
    double blur = 0;        // sigma of a Gaussian blur, in pixels
    int jpegQuality = 0;    // 0: not compressed
    int paper = 255;        // the grey the white paper comes out as
    double foldShadow = 0;  // how much the shadow of a fold across the page darkens, 0..1
    bool colour = false;    // a colour scan of the page

    std::string describe() const;
};

// How much wider than the page the scanned area is on every side.
inline constexpr double kScanBorderMm = 15.0;

// What the scanner makes of a page: turned, shifted, scaled, skewed, then its light and noise.
// `pageToScan`, when given, receives where each pixel of the page went.
cv::Mat distort(const cv::Mat& page, const Distortion& distortion, double dpi, std::mt19937& random,
                cv::Matx33d* pageToScan = nullptr);

// What a voter put on one sheet: for each candidate (by index) the marks in its row.
struct SheetPlan
{
    std::vector<std::vector<Mark>> rows;

    // The choice a person reads from the sheet: the one clearly marked option, 0 for none, and
    // -1 where the row must go to a person (two marks, or a mark not clear).
    int expectedChoice(int candidate) const;
    bool isWellMarked() const; // no row that must go to a person
};

// A voter's sheet: each candidate gets one clear mark of a random kind or none; with the given
// chances a row gets an unclear mark instead, or a second clear mark.
SheetPlan randomPlan(int candidates, int options, double unclearChance, double doubleChance,
                     std::mt19937& random);

// A random distortion within the range a reader must take: up to 5 degrees, a few per cent of
// scale, a few millimetres of shift, a little perspective, noise, blur, JPEG, cast and fold.
Distortion randomDistortion(std::mt19937& random);

} // namespace scangen
