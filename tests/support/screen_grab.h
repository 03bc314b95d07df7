// Grabbing a window from an X server's screen in a test.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <array>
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

// The window's picture on the screen now (RGB32); a null picture when the screen gave none.
inline QImage grabScreen(QWidget& window) {
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Saves `shot` at `path` (an artifact a person looks at after the run), making its folder.
inline bool saveArtifact(const QImage& shot, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    return shot.save(path);
}

// How many pixels of `shot` each rule takes, in the order of the rules.
template <typename... Rules>
std::array<int, sizeof...(Rules)> countPixels(const QImage& shot, Rules... rules) {
    std::array<int, sizeof...(Rules)> counts{};
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            std::size_t i = 0;
            ((counts[i++] += rules(c) ? 1 : 0), ...);
        }
    }
    return counts;
}

// Dark enough to be text.
inline bool isDarkPixel(const QColor& c) { return c.lightness() < 80; }
// The red of warnings and failure marks.
inline bool isWarningRed(const QColor& c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; }

}  // namespace qp::test
