#pragma once

// Everything a copy of a tree to FAT or exFAT is modelled with: the formats, the name rules, what
// cannot be copied, the gatherer and its answers, and the volumes mkfs makes.
#include "core/copyformat.h"
#include "core/copygatherer.h"
#include "core/copynames.h"
#include "core/freshvolume.h"
#include "core/uncopyable.h"
