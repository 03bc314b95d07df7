/*
 * Scales design lengths to the screen and reports its logical size and top inset. Nothing is
 * cached here: each call reads the shared ScreenAdapter's current metrics.
 */
#include "fluxon_component/extensions/kw_screen.h"

#include "fluxon_component/platform/screen_adapter.h"

namespace qp {

// Only the width sets the factor, for font sizes too: at width 960, 100 becomes 50.
double KWScreenUtil::setW(double length) { return length * (screenWidth() / ScreenAdapter::kDesignWidth); }

double KWScreenUtil::screenWidth() { return ScreenAdapter::instance().metrics().logicalSize.width(); }

double KWScreenUtil::screenHeight() { return ScreenAdapter::instance().metrics().logicalSize.height(); }

double KWScreenUtil::statusBarHeight() { return ScreenAdapter::instance().metrics().topInset; }

double KWScreenUtil::screenAvailableHeight() { return screenHeight() - statusBarHeight(); }

double KWDoubleFit::fontSize(double value) { return KWScreenUtil::setW(value); }

}  // namespace qp
