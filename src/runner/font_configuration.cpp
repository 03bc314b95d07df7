/*
 * Loads the standard Fontconfig setup, adds the application's rule from memory and only then
 * builds the font list.
 */
#include "runner/font_configuration.h"

namespace qp {

namespace {

const char kApplicationRules[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <selectfont>
    <rejectfont>
      <glob>/usr/share/fonts/woff/material-design-icons-iconfont/*</glob>
    </rejectfont>
  </selectfont>
</fontconfig>
)";

}  // namespace

FcConfig* loadFontConfiguration() {
    FcConfig* config = FcInitLoadConfig();
    if (!config) {
        return nullptr;
    }
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kApplicationRules), FcFalse);
    // The rule above must already be loaded, because the reject patterns are applied while the
    // fonts are gathered.
    if (!FcConfigBuildFonts(config)) {
        // The configuration has not reached the caller yet, so it is released here.
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

}  // namespace qp
