#include "platform/rasterop.h"

namespace {

constexpr uint32_t Opaque = 0xFF000000u;
constexpr uint32_t ColourBits = 0x00FFFFFFu;

uint8_t TruthTable(RasterOp op)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(op) >> 16);
}

// Each set bit of the truth table contributes the bits where P, S and D take the values of that
// table index (P is bit 2, S bit 1, D bit 0).
uint32_t FromTruthTable(uint8_t table, uint32_t p, uint32_t s, uint32_t d)
{
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (table & (1u << i)) {
            r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        }
    }
    return r;
}

// The loops below are kept free of branches so that the compiler can vectorise them; the alpha
// byte is forced to opaque last, which also drops whatever the inputs carried there.
template<typename Combine>
void CombineRun(const QRgb *source, QRgb *destination, int count, Combine combine)
{
    for (int i = 0; i < count; ++i) {
        destination[i] = Opaque | combine(source[i], destination[i]);
    }
}

template<typename Combine>
void CombineRunWithoutSource(QRgb *destination, int count, Combine combine)
{
    for (int i = 0; i < count; ++i) {
        destination[i] = Opaque | combine(destination[i]);
    }
}

} // namespace

bool RopUsesSource(RasterOp op)
{
    // The result depends on S when the table differs between S = 0 and S = 1 (bit 1 of the index).
    const uint8_t t = TruthTable(op);
    return ((t >> 2) & 0x33) != (t & 0x33);
}

bool RopUsesPattern(RasterOp op)
{
    const uint8_t t = TruthTable(op);
    return ((t >> 4) & 0x0F) != (t & 0x0F);
}

QRgb ApplyRasterOp(RasterOp op, QRgb pattern, QRgb source, QRgb destination)
{
    QRgb result = destination;
    ApplyRasterOp(op, pattern, &source, &result, 1);
    return result;
}

void ApplyRasterOp(RasterOp op, QRgb pattern, const QRgb *source, QRgb *destination, int count)
{
    if (count <= 0) {
        return;
    }
    const uint32_t p = pattern & ColourBits;
    switch (op) {
    case RasterOp::SrcCopy:
        CombineRun(source, destination, count, [](QRgb s, QRgb) { return s; });
        return;
    case RasterOp::SrcPaint:
        CombineRun(source, destination, count, [](QRgb s, QRgb d) { return s | d; });
        return;
    case RasterOp::SrcAnd:
        CombineRun(source, destination, count, [](QRgb s, QRgb d) { return s & d; });
        return;
    case RasterOp::SrcInvert:
        CombineRun(source, destination, count, [](QRgb s, QRgb d) { return s ^ d; });
        return;
    case RasterOp::NotSrcCopy:
        CombineRun(source, destination, count, [](QRgb s, QRgb) { return ~s; });
        return;
    case RasterOp::PatCopy:
        CombineRunWithoutSource(destination, count, [p](QRgb) { return p; });
        return;
    case RasterOp::PatInvert:
        CombineRunWithoutSource(destination, count, [p](QRgb d) { return p ^ d; });
        return;
    case RasterOp::DstInvert:
        CombineRunWithoutSource(destination, count, [](QRgb d) { return ~d; });
        return;
    case RasterOp::Blackness:
        CombineRunWithoutSource(destination, count, [](QRgb) { return 0u; });
        return;
    case RasterOp::Whiteness:
        CombineRunWithoutSource(destination, count, [](QRgb) { return ColourBits; });
        return;
    default:
        break;
    }
    const uint8_t table = TruthTable(op);
    if (!source) {
        CombineRunWithoutSource(
            destination, count, [table, p](QRgb d) { return FromTruthTable(table, p, 0, d); });
        return;
    }
    CombineRun(source, destination, count,
        [table, p](QRgb s, QRgb d) { return FromTruthTable(table, p, s, d); });
}
