// Grabbing a window from an X server's screen in a test.
#pragma once

#include <QImage>
#include <QScreen>
#include <QWidget>
#include <chrono>

#include "support/event_loop.h"

namespace qp::test {

// The window's picture on the screen once it has settled: the same in three grabs a tenth of a second
// apart, events processed in between (or, past the limit, the last grab: a blinking caret never settles).
inline QImage grabSettled(QWidget& window, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    QImage shot;
    int same = 0;
    QDeadlineTimer deadline(limit);
    while (same < 2 && !deadline.hasExpired()) {
        spinFor(std::chrono::milliseconds(100));
        QImage next = window.screen()->grabWindow(window.winId()).toImage();
        same = next == shot ? same + 1 : 0;
        shot = std::move(next);
    }
    return shot;
}

}  // namespace qp::test
