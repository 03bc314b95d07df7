// Lengths adapted to the screen (design size 1920 x 1080). Read on the UI thread.
#pragma once

namespace qp {

namespace KWScreenUtil {
// The length x (logical screen width / 1920).
double setW(double length);
double screenWidth();
double screenHeight();
// The top system inset of the screen.
double statusBarHeight();
// screenHeight() - statusBarHeight().
double screenAvailableHeight();
}  // namespace KWScreenUtil

namespace KWDoubleFit {
// setW of the value.
double fontSize(double value);
}  // namespace KWDoubleFit

}  // namespace qp
