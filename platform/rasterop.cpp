#include "rasterop.h"

namespace {

uint8_t TruthTable(RasterOp op)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(op) >> 16);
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
    const uint32_t p = pattern & 0xFFFFFF;
    const uint32_t s = source & 0xFFFFFF;
    const uint32_t d = destination & 0xFFFFFF;
    uint32_t r;
    switch (op) {
    case RasterOp::SrcCopy:
        r = s;
        break;
    case RasterOp::SrcPaint:
        r = s | d;
        break;
    case RasterOp::SrcAnd:
        r = s & d;
        break;
    case RasterOp::SrcInvert:
        r = s ^ d;
        break;
    case RasterOp::PatCopy:
        r = p;
        break;
    case RasterOp::PatInvert:
        r = p ^ d;
        break;
    case RasterOp::DstInvert:
        r = ~d;
        break;
    case RasterOp::NotSrcCopy:
        r = ~s;
        break;
    case RasterOp::Blackness:
        r = 0;
        break;
    case RasterOp::Whiteness:
        r = 0xFFFFFF;
        break;
    default: {
        // Any other code: each set bit of the truth table contributes the bits where P, S and D
        // take the values of that table index (P is bit 2, S bit 1, D bit 0).
        const uint8_t t = TruthTable(op);
        r = 0;
        for (int i = 0; i < 8; ++i) {
            if (t & (1u << i)) {
                r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
            }
        }
        break;
    }
    }
    return 0xFF000000u | (r & 0xFFFFFF);
}
