#pragma once

#include <QFont>

// The font of everything printed: a Chinese face that the PDF writer can embed, so that a
// report or a sheet reads the same on a machine without it. The first family installed wins.
QFont printFont(qreal pointSize, bool bold = false);
