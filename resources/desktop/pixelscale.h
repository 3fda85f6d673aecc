#pragma once

#include <QImage>

// Scales a square picture to size x size pixels so that every pixel of the result takes the
// colour (transparency included) of one pixel of the source, never a blend of several.
//
// Growing, each result pixel takes the source pixel under its centre (nearest neighbour): a whole
// factor such as 32 to 64 or 128 turns each source pixel into a square block of 2 x 2 or 4 x 4;
// a factor between, such as 32 to 48, into blocks one or two pixels wide and high, alternating,
// so edges stay sharp and no colour is invented. Shrinking, each result pixel covers a block of
// source pixels and takes the colour that covers most of the block; of colours that tie, an opaque
// one before transparency, and of those the one met first in reading order (left to right, top
// to bottom). A result pixel beside transparency then takes the commonest colour of the block's
// pixels that are beside transparency in the source, so that an outline one pixel wide stays
// closed on every side.
// A null or non-square source, or a size below 1, gives a null image.
QImage ScalePixels(const QImage &source, int size);

// The picture as an SVG document of size x size user units, one square unit a pixel: each run of
// equal pixels along a row is one rectangle, transparent pixels are left out, and the edges are
// drawn crisp, so that a scalable icon shows the same pixels at any size. A null source gives an
// empty text.
QByteArray PixelsAsSvg(const QImage &source);
