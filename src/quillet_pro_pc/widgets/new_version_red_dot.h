// The small red dot next to the settings entries while a newer version of the running application is
// known (the version check stores that marker).
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui_kit/palette/palette.h"

namespace qp {

// True when `stored` (the version that ran when an update was last found) is a non-empty text equal
// to the running version `current`.
bool shouldShowNewVersionDot(const std::optional<QString>& stored, const QString& current);

// A filled circle of #FF4D4D while a newer version is known for the running one; nothing (no
// size) otherwise. It follows the stored marker.
class NewVersionRedDot : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kColor = Palette::kDanger;

    explicit NewVersionRedDot(int diameter = 6, QWidget* parent = nullptr);
    ~NewVersionRedDot() override;
    bool isDotShown() const { return shown_; }
    int diameter() const { return diameter_; }
    QSize sizeHint() const override;
    // Whether the dot shows now.
    static bool shouldShow();
    // The dot as a picture (for menu entries), or a null picture when it does not show.
    static QPixmap pixmap(int diameter);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    int diameter_;
    bool shown_ = false;
    int listener_ = 0;
};

}  // namespace qp
