#pragma once

// Which of the two builds this is. `TARNWICK_SECOND_BUILD` is set by the build (1 for tarnwick-classic, 0 for
// tarnwick) on the libraries and everything linked to them; code branches on `kSecondBuild` wherever both branches
// compile in both builds, and on the macro only where the two builds differ in names.
#ifndef TARNWICK_SECOND_BUILD
#define TARNWICK_SECOND_BUILD 0
#endif

namespace VLBuildFlavour {
inline constexpr bool kSecondBuild = TARNWICK_SECOND_BUILD != 0;
}

using VLBuildFlavour::kSecondBuild;
