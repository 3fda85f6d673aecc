// Gallery states of the flame: a new control, and the fire of each rule after the same number of
// steps from the same seed, fed on row 98 as the dialog feeds it.

#include "gallery/gallery.h"

#include "controls/flame.h"
#include "platform/random.h"

namespace {

constexpr uint32_t Seed = 1995u;
constexpr int Steps = 80;

std::unique_ptr<QWidget> Burning(TFlame::TFlameType type, QSize size = QSize(320, 200))
{
    auto flame = std::make_unique<TFlame>();
    flame->resize(size);
    flame->setFlameType(type);
    SetRandSeed(Seed);
    for (int i = 0; i < Steps; ++i) {
        flame->SeedRow(98);
        flame->Step();
    }
    return flame;
}

const GalleryRegistration registration {
    {QStringLiteral("TFlame"), QStringLiteral("A new flame, before any step: black"),
        [] { return std::make_unique<TFlame>(); }},
    {QStringLiteral("TFlame-up"), QStringLiteral("FlameUp after 80 seeded steps"),
        [] { return Burning(TFlame::FlameUp); }},
    {QStringLiteral("TFlame-left"),
        QStringLiteral("FlameLeft after 80 seeded steps: the fire leans to the left"),
        [] { return Burning(TFlame::FlameLeft); }},
    {QStringLiteral("TFlame-right"),
        QStringLiteral("FlameRight after 80 seeded steps: the fire leans to the right"),
        [] { return Burning(TFlame::FlameRight); }},
    {QStringLiteral("TFlame-onMoon"),
        QStringLiteral("FlameOnMoon after 80 seeded steps: the heat spreads without cooling"),
        [] { return Burning(TFlame::FlameOnMoon); }},
    {QStringLiteral("TFlame-dialog"),
        QStringLiteral("The dialog's 321 x 177 flame: the bottom rows, the last column left to "
                       "the parent"),
        [] { return Burning(TFlame::FlameUp, QSize(321, 177)); }},
};

} // namespace
