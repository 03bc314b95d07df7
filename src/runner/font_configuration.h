// Fontconfig's configuration and font list for the application's process.
#pragma once

#include <fontconfig/fontconfig.h>

namespace qp {

// Reads Fontconfig's configuration and font caches, as FcInit does, with one rule of the application's own:
// the icon font's compressed copies (WOFF and WOFF2, which Debian installs beside its TrueType file under the
// same family name) are left out. Qt would otherwise draw the icons from the WOFF2 copy, which FreeType
// unpacks into memory at its first use (7 ms of the start and 0.4 MB for as long as the application runs);
// the TrueType file is read in place. Returns the configuration (owned by the caller; FcConfigSetCurrent
// takes it over), or null when Fontconfig has none.
FcConfig* loadFontConfiguration();

}  // namespace qp
