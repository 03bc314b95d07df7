// Two small pieces of menu styling for the tool strips: the white floating panel around one view
// and the square icon entry.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "quillet_pro_pc/gen/assets.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "ui_kit/palette/palette.h"

class QLabel;

namespace qp {

class PMInkWell;

// A white panel with corner radius 4 and insets 9 left and right, 8 top and bottom, around one
// child, with a two-layer drop shadow. The widget reserves `kShadowExtent` around the panel for its
// shadow; `box()` is the panel's rectangle inside it.
class MenuContainer : public QWidget {
    Q_OBJECT
  public:
    static constexpr qreal kRadius = 4;
    static constexpr int kShadowExtent = 24;
    static constexpr QMargins kInsets{9, 8, 9, 8};

    explicit MenuContainer(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    QRect box() const;
    static const std::vector<BoxShadow>& boxShadow();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<QWidget> child_;
    BoxShadowPicture shadowCache_;
};

// A square icon entry: the picture (`selectedIcon` while selected) at 16 × 16, optionally tinted,
// centred with 7 on every side in a tap area with corner radius 6; below it an optional 20 × 1
// divider line.
class MenuItem : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kIconSize = 16;
    static constexpr int kIconInset = 7;
    static constexpr QRgb kDividerColor = Palette::kLine;

    struct Config {
        AssetGenImage icon;
        AssetGenImage selectedIcon;
        std::function<void()> onTap;
        bool showDivider = false;
        bool selected = false;
        std::optional<QColor> iconColor;
    };

    explicit MenuItem(Config config, QWidget* parent = nullptr);
    const Config& config() const { return config_; }
    void setSelected(bool selected);
    void setIconColor(std::optional<QColor> color);

    PMInkWell* inkWell() const { return inkWell_; }
    QWidget* divider() const { return divider_; }
    // The picture shown now (16 × 16, tinted when a colour is set).
    QPixmap shownIcon() const;

  private:
    void refresh();
    Config config_;
    PMInkWell* inkWell_;
    QLabel* icon_;
    QWidget* divider_ = nullptr;
};

}  // namespace qp
