// A segmented tab bar of a form row and the two-look icon toggle button.
#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "quillet_pro_pc/widgets/form/form_item_container.h"
#include "ui_kit/animation/animation_controller.h"
#include "ui_kit/palette/palette.h"

namespace qp {

// One tab: the view shown while it is the selected tab, the one shown otherwise, and its value.
struct FormTabItemModel {
    QWidget* selectedChild = nullptr;
    QWidget* unselectedChild = nullptr;
    QVariant value;
};

namespace FormIconTabItemModel {
// A tab made of two icons, with no value.
FormTabItemModel make(const QPixmap& selectedIcon, const QPixmap& unselectedIcon);
}  // namespace FormIconTabItemModel

// The selected tab of a bar and the animated position of its indicator (in tabs from the start).
class TabController : public QObject {
    Q_OBJECT
  public:
    static constexpr int kAnimationMs = 300;
    TabController(int length, int index, QObject* parent = nullptr);
    int length() const { return length_; }
    int index() const { return index_; }
    double offset() const { return animation_->value(); }
    bool indexIsChanging() const { return animation_->isAnimating(); }
    void animateTo(int index);

  signals:
    void changed();

  private:
    int length_;
    int index_;
    AnimationController* animation_;
};

class FormTabCell;

// The bar is a tab list whose tabs take the keyboard: Tab stops on the current tab only, the arrow
// keys (mirrored right to left), Home and End choose another and move the keyboard there. It is
// `height` high, or higher where a tab's view asks for more (a title on two lines).
class FormTabsSelector : public QWidget, public FormLabelled {
    Q_OBJECT
  public:
    struct Config {
        QList<FormTabItemModel> tabs;
        int selectedIndex = 0;
        std::function<void(int)> onChanged;
        qreal height = 32;
    };

    explicit FormTabsSelector(Config config, QWidget* parent = nullptr);
    ~FormTabsSelector() override;

    // The owner's rebuild: the same number of tabs animates to a new selectedIndex; another number
    // of tabs gets a new controller at selectedIndex.
    void setConfig(Config config);
    TabController* controller() const { return controller_; }
    const QList<FormTabCell*>& cells() const { return cells_; }
    // A tap on a tab: moves the indicator and reports the index.
    void tapTab(int index);
    // Where the indicator is drawn now.
    QRectF indicatorRect() const;
    // The tab that takes the keyboard: the current one, else the first.
    FormTabCell* focusTab() const;
    // The arrow keys, Home and End of the bar or one of its tabs; false for another key.
    bool handleKey(QKeyEvent* event);
    void setFormLabel(const QString& label) override { setAccessibleName(label); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void buildCells();
    void layoutCells();
    // The bar takes the height its tallest tab view asks for, at least `height`.
    void fitHeight();
    // Only the current tab is a Tab stop; the keyboard follows it when it was in the bar.
    void syncFocusTab(bool hadFocus);
    void newController();
    QRectF tabArea() const;
    // The tabs lie inside the 1-pixel outline, inset 2 on all sides.
    static constexpr int kInset = 3;

    Config config_;
    TabController* controller_ = nullptr;
    QList<FormTabCell*> cells_;
};

// One tab of the bar, showing its selected or unselected view.
class FormTabCell : public QWidget {
    Q_OBJECT
  public:
    FormTabCell(FormTabsSelector* bar, int index, FormTabItemModel model, bool selected);
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    QWidget* shownChild() const;
    // The tab's name: its value's text, else the text of its view, else its position.
    QString tabName() const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void placeChildren();

    FormTabsSelector* bar_;
    int index_;
    FormTabItemModel model_;
    bool selected_;
};

struct FormSelectButtonConfig {
    bool selected = false;
    std::function<void()> onTap;
    QWidget* icon = nullptr;
    QWidget* hoverIcon = nullptr;    // none: icon
    QWidget* pressedIcon = nullptr;  // none: icon
    QWidget* selectedIcon = nullptr;
    QColor backgroundColor = QColor::fromRgba(Palette::kBarGround);
    QColor hoverBackgroundColor = QColor::fromRgba(Palette::kControlHover);
    QColor pressedBackgroundColor = QColor::fromRgba(Palette::kControlPressed);
    QColor selectedBackgroundColor = QColor::fromRgba(Palette::kAccentGround);
    QColor border = QColor::fromRgba(Palette::kLine);
    QColor hoverBorder = QColor::fromRgba(Palette::kBorderHover);
    QColor pressedBorder = QColor::fromRgba(Palette::kBorderHover);
    QColor selectedBorder = QColor::fromRgba(Palette::kPrimary);
    qreal borderRadius = 4;
    QMargins contentPadding = QMargins(24, 6, 24, 6);
    Qt::CursorShape cursor = Qt::PointingHandCursor;
};

class FormSelectButton : public QWidget {
    Q_OBJECT
  public:
    enum class State { normal, hover, pressed, selected };
    static constexpr int kLookMs = 100;

    explicit FormSelectButton(FormSelectButtonConfig config, QWidget* parent = nullptr);
    ~FormSelectButton() override;
    // The owner's rebuild; a button that stops being selected loses its hover look.
    void setConfig(FormSelectButtonConfig config);

    State state() const;
    bool hovered() const { return hovered_; }
    bool pressed() const { return pressed_; }
    // The fill and outline drawn now (moving towards the state's ones over 100 ms).
    QColor fillColor() const;
    QColor outlineColor() const;
    QWidget* shownContent() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void setFlags(bool hovered, bool pressed);
    void refresh();
    QColor targetFill() const;
    QColor targetOutline() const;
    void tap();

    FormSelectButtonConfig config_;
    bool hovered_ = false;
    bool pressed_ = false;
    QColor fromFill_;
    QColor fromOutline_;
    QColor toFill_;
    QColor toOutline_;
    AnimationController* look_;
    QList<QPointer<QWidget>> contents_;
};

}  // namespace qp
