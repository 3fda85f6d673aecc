#pragma once

#include <QRgb>

#include <cstdint>

// The ternary raster operations of the copy and pattern verbs. The value is the Windows code; its
// bits 16 to 23 are the truth table over pattern (P), source (S) and destination (D), so any code
// works, and the named ones are those the controls use.
enum class RasterOp : uint32_t {
    Blackness = 0x00000042,
    NotSrcErase = 0x001100A6,
    NotSrcCopy = 0x00330008,
    SrcErase = 0x00440328,
    DstInvert = 0x00550009,
    PatInvert = 0x005A0049,
    SrcInvert = 0x00660046,
    SrcAnd = 0x008800C6,
    MergePaint = 0x00BB0226,
    MergeCopy = 0x00C000CA,
    SrcCopy = 0x00CC0020,
    SrcPaint = 0x00EE0086,
    PatCopy = 0x00F00021,
    PatPaint = 0x00FB0A09,
    Whiteness = 0x00FF0062,
};

inline constexpr RasterOp BLACKNESS = RasterOp::Blackness;
inline constexpr RasterOp NOTSRCERASE = RasterOp::NotSrcErase;
inline constexpr RasterOp NOTSRCCOPY = RasterOp::NotSrcCopy;
inline constexpr RasterOp SRCERASE = RasterOp::SrcErase;
inline constexpr RasterOp DSTINVERT = RasterOp::DstInvert;
inline constexpr RasterOp PATINVERT = RasterOp::PatInvert;
inline constexpr RasterOp SRCINVERT = RasterOp::SrcInvert;
inline constexpr RasterOp SRCAND = RasterOp::SrcAnd;
inline constexpr RasterOp MERGEPAINT = RasterOp::MergePaint;
inline constexpr RasterOp MERGECOPY = RasterOp::MergeCopy;
inline constexpr RasterOp SRCCOPY = RasterOp::SrcCopy;
inline constexpr RasterOp SRCPAINT = RasterOp::SrcPaint;
inline constexpr RasterOp PATCOPY = RasterOp::PatCopy;
inline constexpr RasterOp PATPAINT = RasterOp::PatPaint;
inline constexpr RasterOp WHITENESS = RasterOp::Whiteness;

// Whether an operation reads the source or the pattern at all; verbs skip work they do not need.
bool RopUsesSource(RasterOp op);
bool RopUsesPattern(RasterOp op);

// Combines one pixel bitwise over its 24 colour bits. The result is always opaque, whatever the
// alpha bytes of the inputs.
QRgb ApplyRasterOp(RasterOp op, QRgb pattern, QRgb source, QRgb destination);

// The same over a run of count pixels: destination[i] becomes the combination of pattern,
// source[i] and destination[i]. The source may be null for an operation that does not read it.
// Source and destination may be the same run, but must not overlap otherwise.
void ApplyRasterOp(RasterOp op, QRgb pattern, const QRgb *source, QRgb *destination, int count);
