// The developer tools' hidden entry and their panel page. The entry wraps a view (the About
// dialog's copyright caption): twenty taps, each within 3 seconds of the previous one, open the
// panel; a pause of 3 seconds starts the count again. The application decides where the panel
// opens (as a page of the dialog the entry sits in).
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace qp {

class RepeatedTapDetector;

// The debug panel: its switches and actions are registered by the developer tools.
class DebugPanelPage : public QWidget {
    Q_OBJECT
  public:
    explicit DebugPanelPage(QWidget* parent = nullptr);
    static QString title();
};

class DebugKit {
  public:
    static constexpr int kRequiredTaps = 20;
    static constexpr int kTapWindowMs = 3000;

    // Wraps `child`; the tap run calls `openPanel` with the wrapper (the view to open the panel
    // from).
    static RepeatedTapDetector* entry(QWidget* child, std::function<void(QWidget* from)> openPanel);
};

}  // namespace qp
