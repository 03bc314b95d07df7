// The styled buttons every screen uses: filled buttons with hover and press colours, text buttons
// and the radio mark.
#pragma once

#include <QFont>
#include <QMargins>
#include <QPixmap>
#include <array>
#include <functional>
#include <optional>

#include "quillet_pro_pc/widgets/buttons/pointer_look.h"
#include "ui_kit/palette/palette.h"

namespace qp {

// How a button takes width in a layout: min stays at its size hint, max starts there and grows
// into free room.
enum class AppButtonSize { min, max };

// Four corner radii: top-left, top-right, bottom-right, bottom-left.
struct CornerRadii {
    // Radii may be larger than the rectangle allows; roundedPath limits them when it draws.
    qreal topLeft = 0;
    qreal topRight = 0;
    qreal bottomRight = 0;
    qreal bottomLeft = 0;
    static CornerRadii circular(qreal r) { return {r, r, r, r}; }
    bool operator==(const CornerRadii&) const = default;
};

// The outline runs clockwise from the top edge and is closed, ready for filling.
QPainterPath roundedPath(const QRectF& rect, const CornerRadii& radii);

// Declared ahead because the factories of AppButton return pointers to these types before their
// definitions are reached.
class AppTextButton;
class AppRadioButton;

// The option structs stand outside AppButton because their member initialisers must be complete
// before the factories can use `= {}` as a default argument; nested in the class they would not
// be. Options left empty here are passed on empty and get their defaults in AppButton's getters.
struct AppButtonPrimaryOptions {
    QPixmap icon;
    bool enabled = true;
    AppButtonSize size = AppButtonSize::max;
    std::optional<QMargins> padding;
    std::optional<qreal> fontSize;
    std::optional<QFont::Weight> fontWeight;
    std::optional<qreal> borderRadius;
    std::optional<CornerRadii> borderRadiusGeometry;
};

// A plain QColor, not an optional: it is always passed on, so the white default of paintEvent does
// not apply.
struct AppButtonGreyOptions {
    QColor textColor = QColor::fromRgba(Palette::kTextFaint);
};

struct AppButtonDangerOptions {
    bool enabled = true;
    AppButtonSize size = AppButtonSize::max;
    std::optional<QMargins> padding;
    std::optional<qreal> fontSize;
};

// With the default padding of 4 and the default icon size of 20 the button measures 28 x 28.
// iconWidth and iconHeight override iconSize one side at a time.
struct AppButtonLightIconOptions {
    QPixmap hoverIcon;
    QPixmap pressedIcon;
    std::optional<QString> tooltip;
    std::optional<qreal> iconSize;
    std::optional<qreal> iconWidth;
    std::optional<qreal> iconHeight;
    QMargins padding = QMargins(4, 4, 4, 4);
    std::optional<CornerRadii> borderRadiusGeometry;
};

// The colours are plain values with defaults, so a caller can change one and keep the rest.
struct AppButtonDarkIconOptions {
    QPixmap hoverIcon;
    QPixmap pressedIcon;
    std::optional<QString> tooltip;
    std::optional<qreal> iconSize;
    QMargins padding = QMargins(4, 4, 4, 4);
    QColor backgroundColor = Qt::transparent;
    QColor hoverColor = QColor::fromRgba(Palette::kDarkControlHover);
    QColor highlightColor = QColor::fromRgba(Palette::kDarkControlPressed);
};

class AppButton : public PointerLookWidget {
    Q_OBJECT
  public:
    // All settings of a button in one value. An empty optional means that the matching getter or
    // paintEvent supplies the default, so copying a Config and changing one field keeps the rest
    // as it was.
    struct Config {
        QPixmap icon;  // a null pixmap is no icon
        // Null hover and pressed pictures are allowed; currentIcon then falls back to the calmer
        // look.
        QPixmap hoverIcon;
        QPixmap pressedIcon;
        // Without a value there is no label and no gap beside the icon, and the accessible name
        // comes from the tooltip.
        std::optional<QString> text;
        bool enabled = true;
        // May be empty; a tap then does nothing.
        std::function<void()> onTap;
        AppButtonSize size = AppButtonSize::max;
        std::optional<QMargins> padding;
        // Sets both sides of the icon box unless iconWidth or iconHeight overrides one of them.
        std::optional<qreal> iconSize;
        std::optional<qreal> iconWidth;
        std::optional<qreal> iconHeight;
        std::optional<qreal> fontSize;
        std::optional<qreal> borderRadius;
        // Wins over borderRadius when both are set.
        std::optional<CornerRadii> borderRadiusGeometry;
        std::optional<QColor> textColor;
        std::optional<QFont::Weight> fontWeight;
        std::optional<QColor> backgroundColor;
        std::optional<QColor> disabledColor;
        std::optional<QColor> hoverColor;
        std::optional<QColor> highlightColor;
        std::optional<QString> tooltip;
    };

    // Fallbacks for a Config without colours of its own. The first two are grounds, the other two
    // are laid over the ground.
    static constexpr QRgb kGround = Palette::kPrimary;
    static constexpr QRgb kDisabledGround = Palette::kPrimaryDisabled;
    static constexpr QRgb kHover = Palette::kPrimaryHover;
    static constexpr QRgb kPressed = Palette::kPrimaryPressed;
    static constexpr int kGroundAnimationMs = 200;

    explicit AppButton(Config config, QWidget* parent = nullptr);

    // The reference shows later changes too; take a copy to keep the old settings or to edit them
    // for setConfig.
    const Config& config() const { return config_; }
    // New settings for the same button; the current pointer look carries over.
    void setConfig(Config config);
    // Swaps only the callback: no repaint, no animation, and the enabled flag stays as it is.
    void setOnTap(std::function<void()> onTap) { config_.onTap = std::move(onTap); }
    void setButtonEnabled(bool enabled);
    bool isButtonEnabled() const { return config_.enabled; }

    // What the current look shows.
    QPixmap currentIcon() const;
    // The colour painted at this moment, which during a fade lies between the old and the new
    // target.
    QColor groundColor() const;
    // Empty in the normal look and whenever the button is disabled.
    std::optional<QColor> overlayColor() const;
    CornerRadii cornerRadii() const;
    QMargins padding() const;
    QSizeF iconBox() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Factories with the application's colour sets.
    using PrimaryOptions = AppButtonPrimaryOptions;
    // The factories return a raw pointer. With a parent, Qt deletes the button together with it;
    // without one the caller has to give it a parent or delete it.
    static AppButton* primary(std::function<void()> onTap, const QString& text, PrimaryOptions options = {},
                              QWidget* parent = nullptr);

    using GreyOptions = AppButtonGreyOptions;
    static AppButton* grey(std::function<void()> onTap, const QString& text, GreyOptions options = {},
                           QWidget* parent = nullptr);

    using DangerOptions = AppButtonDangerOptions;
    static AppButton* danger(std::function<void()> onTap, const QString& text, DangerOptions options = {},
                             QWidget* parent = nullptr);

    using LightIconOptions = AppButtonLightIconOptions;
    // Enabled exactly when `onTap` is given.
    static AppButton* lightIconButton(const QPixmap& icon, std::function<void()> onTap, LightIconOptions options = {},
                                      QWidget* parent = nullptr);

    using DarkIconOptions = AppButtonDarkIconOptions;
    static AppButton* darkIconButton(const QPixmap& icon, std::function<void()> onTap, DarkIconOptions options = {},
                                     QWidget* parent = nullptr);

    static AppTextButton* textBlack(std::function<void()> onTap, const QString& text, QWidget* parent = nullptr);
    static AppTextButton* textGrey(std::function<void()> onTap, const QString& text, QWidget* parent = nullptr);
    static AppTextButton* textGreen(std::function<void()> onTap, const QString& text, QWidget* parent = nullptr);
    static AppRadioButton* radio(std::function<void()> onTap, bool selected, QWidget* parent = nullptr);

  protected:
    // Ties the base class's pointer handling to the Config, so there is no second enabled flag to
    // keep in step.
    bool reactsToPointer() const override { return config_.enabled; }
    QString defaultAccessibleName() const override;
    void onTapCompleted() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont labelFont() const;
    QColor targetGround() const;
    void applyConfig();

    Config config_;
    // Holds the animated ground colour. It is created in the constructor body because its start
    // value comes from config_.
    ColorTween* ground_;
};

enum class AppTextButtonType { green, black, grey };

// A label without any ground: the pointer look changes only the text colour. It does not override
// reactsToPointer and has no enabled flag.
class AppTextButton : public PointerLookWidget {
    Q_OBJECT
  public:
    AppTextButton(QString text, std::function<void()> onTap, AppTextButtonType type,
                  std::optional<QMargins> padding = std::nullopt, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    // A new label (a language switch).
    void setText(QString text) {
        text_ = std::move(text);
        // The width follows the text, so the layout must measure again as well as repaint.
        updateGeometry();
        update();
    }
    QColor labelColor() const;
    QMargins padding() const { return padding_; }
    QSize sizeHint() const override;

  protected:
    // Reads the label directly, so the name follows setText.
    QString defaultAccessibleName() const override { return text_; }
    void onTapCompleted() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont labelFont() const;
    QString text_;
    std::function<void()> onTap_;
    AppTextButtonType type_;
    // Already resolved in the constructor, so sizeHint and paintEvent can use it without a
    // fallback.
    QMargins padding_;
};

// The radio mark: a radio button for assistive technology (checked while selected); Tab focuses it
// and Space or Return taps it.
class AppRadioButton : public QWidget {
    Q_OBJECT
  public:
    AppRadioButton(bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
    bool selected() const { return selected_; }
    // Changes the mark without calling onTap, so an owner can call it from inside the callback
    // without a loop.
    void setSelected(bool selected);
    bool hovered() const { return hovered_; }
    // The asset path of the picture shown now.
    QString currentAsset() const;
    // Matches the fixed size set in the constructor; the picture itself is drawn larger.
    QSize sizeHint() const override { return {16, 16}; }

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // The common end of mouse, keyboard and accessibility presses.
    void tap();
    bool selected_;
    std::function<void()> onTap_;
    // Affects the picture only while the mark is not selected.
    bool hovered_ = false;
};

}  // namespace qp
