#pragma once

// The run-time library's Round for the controls: the engine's own header-only routine, which
// needs neither Qt nor the engine's library.
#include "core/rounding.h"

using movra::RoundHalfEven;
