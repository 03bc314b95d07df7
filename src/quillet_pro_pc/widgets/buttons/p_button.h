// The plain controls: flat buttons, tap areas with the grey highlight, and the page indicator's
// numbered button.
#pragma once

#include <QPointer>

#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "ui_kit/palette/palette.h"

namespace qp {

struct BoxBorderSide {
    QColor color = Qt::black;
    qreal width = 1;
    bool operator==(const BoxBorderSide&) const = default;
};

// Four sides; a flat button draws only the top one, as the outline of its whole shape.
struct BoxBorder {
    std::optional<BoxBorderSide> top, right, bottom, left;
    static BoxBorder all(BoxBorderSide side) { return {side, side, side, side}; }
};

class PButton : public PointerLookWidget {
    Q_OBJECT
  public:
    struct Config {
        std::optional<QString> content;
        std::optional<QColor> color;
        std::optional<QColor> disabledColor;
        std::optional<QColor> hoverColor;
        std::optional<QColor> splashColor;
        std::optional<QColor> highlightColor;
        std::optional<QColor> textColor;
        std::optional<CornerRadii> borderRadius;
        std::function<void()> onPressed;  // empty: the button does not react
        std::optional<BoxBorder> border;
        qreal height = 48;
        std::optional<QMargins> padding;
        std::optional<qreal> fontSize;
        AppButtonSize mainAxisSize = AppButtonSize::max;
        Qt::Alignment mainAxisAlignment = Qt::AlignHCenter;
    };

    explicit PButton(Config config, QWidget* parent = nullptr);
    const Config& config() const { return config_; }
    void setConfig(Config config);

    // The ground of the current state and the outline drawn around the shape.
    QColor groundColor() const;
    std::optional<BoxBorderSide> outline() const;
    CornerRadii cornerRadii() const;
    QSize sizeHint() const override;

    static PButton* primary(std::function<void()> onPressed, std::optional<QMargins> padding, const QString& content,
                            QWidget* parent = nullptr);
    static PButton* grey(std::function<void()> onPressed, const QString& content, QWidget* parent = nullptr);
    static PButton* primaryWithBorder(const QString& content, QWidget* parent = nullptr);
    static PButton* text(std::function<void()> onPressed, const QString& content, QWidget* parent = nullptr);

  protected:
    bool reactsToPointer() const override { return static_cast<bool>(config_.onPressed); }
    QString defaultAccessibleName() const override { return config_.content.value_or(QString()); }
    void onTapCompleted() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont labelFont() const;
    QMargins padding() const;
    void applyConfig();
    Config config_;
};

// A tap area with the grey hover and press highlight; it can take the keyboard focus and is
// activated by Space or Return while focused.
class PInkWell : public PointerLookWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kHover = Palette::kHoverGround;
    static constexpr QRgb kPressed = Palette::kPressedGround;

    PInkWell(QWidget* child, std::function<void()> onTap, CornerRadii radius = {}, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    std::optional<QColor> highlight() const;

  protected:
    void onTapCompleted() override;
    QString defaultAccessibleName() const override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<QWidget> child_;
    std::function<void()> onTap_;
    CornerRadii radius_;
};

// `PInkWell` with rounded corners, on a plain surface.
class PMInkWell : public PInkWell {
    Q_OBJECT
  public:
    PMInkWell(QWidget* child, CornerRadii borderRadius, std::function<void()> onTap, QWidget* parent = nullptr)
        : PInkWell(child, std::move(onTap), borderRadius, parent) {}
};

// The numbered square of the page indicator: a picture, or else a label.
class PageIndicatorButton : public PointerLookWidget {
    Q_OBJECT
  public:
    PageIndicatorButton(QPixmap image, std::optional<QString> label, std::function<void()> onTap, bool selected,
                        QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    bool showsImage() const { return !image_.isNull(); }
    QColor groundColor() const { return ground_->value(); }
    QSize sizeHint() const override;

  protected:
    void onTapCompleted() override;
    QString defaultAccessibleName() const override { return label_; }
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap image_;
    QString label_;
    std::function<void()> onTap_;
    bool selected_;
    ColorTween* ground_;
};

}  // namespace qp
