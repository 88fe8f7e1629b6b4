// The demo PC that the Linux build opens when it is given no PC of its own: a gamer's Windows machine
// (user Ann) with documents and downloads, temporary files and caches, sign-in programs and installed
// games and apps, so every page has something real to show on a first start.
#pragma once

#include "core/result.h"

#include <string>

namespace demo {

// True when `hostFolder` holds a simulated PC (made by this program or a test), false when it is
// missing or holds none.
bool HoldsPc(std::string const& hostFolder);

// Creates the demo PC in `hostFolder` (made when missing; it must not hold a PC yet). Fails with the
// first step that could not be done; a half-made PC is then left behind for inspection.
core::Result<void> SeedDemoPc(std::string const& hostFolder);

} // namespace demo
