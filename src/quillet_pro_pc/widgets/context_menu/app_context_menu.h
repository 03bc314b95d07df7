// The application's cascading pop-up menu: a trigger view opens a white panel of entries in the
// window's top layer, with dividers, icons, hover looks, a trailing mark and sub-menus that open
// when the pointer rests on an entry for 100 ms. The panel stays inside the window (8 px margins,
// flipped to the left at the right edge), closes on a click outside or on a choice, and refuses to
// open again for 50 ms after closing.
//
// From the keyboard: Return, Space or Down on the trigger opens the menu with the focus on its
// first entry; Up and Down move (Home and End jump), the key toward the reading direction's end
// (Right, or Left in right-to-left layouts) opens an entry's sub-menu and the opposite key closes
// it, Return or Space chooses, Escape closes the innermost panel, and the focus goes back to the
// trigger when the menu closes. A menu opened by the pointer leaves the focus where it is. Assistive technology sees
// pop-up menus of menu items (checked when the entry is a current choice) and separators. A panel taller than the
// window scrolls inside it.
#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QWidget>
#include <functional>

class QScrollArea;
#include <optional>

namespace qp {

struct AppContextMenuItemModel {
    std::optional<QString> title;
    QPixmap icon;
    QPixmap hoverIcon;
    QPixmap trailing;  // e.g. the check mark of the current choice
    std::optional<QColor> hoverColor;
    std::optional<QColor> textColor;       // label colour in the normal look
    std::optional<QColor> hoverTextColor;  // label colour while hovered
    QList<AppContextMenuItemModel> children;
    // A choice among several (the current unit or language): checked when it is the current one.
    // None for an entry that is no choice.
    std::optional<bool> checked;
    bool disabled = false;
    bool divider = false;
    std::function<void()> onTap;

    bool hasChildren() const { return !children.isEmpty(); }
};

// A divider line entry.
inline AppContextMenuItemModel AppContextMenuDividerModel() {
    AppContextMenuItemModel item;
    item.disabled = true;
    item.divider = true;
    return item;
}

// The ready-made "Copy", "Rename" and "Delete" entries of the template and label-size cards.
struct PatternContextMenuItems {
    static AppContextMenuItemModel copy(std::function<void()> onTap);
    static AppContextMenuItemModel rename(std::function<void()> onTap);
    static AppContextMenuItemModel remove(std::function<void()> onTap);  // "Delete", in red
};

enum class AppContextMenuPosition { topLeft, below, over, beforeTrigger, topRight };
enum class AppContextMenuDirection { left, right };

struct AppContextMenuPanelBuilders {
    QColor backgroundColor = Qt::white;
    qreal borderRadius = 4;
    int padding = 8;
    qreal minWidth = 192;
    qreal maxWidth = 400;
    static AppContextMenuPanelBuilders fromTheme() { return {}; }
};

namespace AppContextMenuLayout {
inline constexpr qreal kMargin = 8;
inline constexpr qreal kEntryHeight = 48;
inline constexpr qreal kDividerHeight = 9;
// Width min(minWidth, 400); height 48 per entry and 9 per divider.
QSizeF estimatedSize(const QList<AppContextMenuItemModel>& items, qreal minWidth);
// The panel's top-left corner kept 8 away from the window's edges (opening to the left of the
// point when it would cross the right edge).
QPointF adjustedPoint(QPointF point, QSizeF size, QSizeF window);
// Where a panel opens for a trigger rectangle (window coordinates).
QPointF openingPoint(const QRectF& trigger, AppContextMenuPosition position, QPointF offset, qreal minWidth);
// The left edge of the sub-menu of a panel.
qreal subMenuX(const QRectF& panel, qreal minWidth, AppContextMenuDirection direction, qreal windowWidth);
}  // namespace AppContextMenuLayout

class AppContextMenu;
class AppContextMenuPanel;

class AppContextMenuController {
  public:
    void show();
    void hide();
    void toggle();
    bool isShowing() const;

  private:
    friend class AppContextMenu;
    QPointer<AppContextMenu> menu_;
};

class AppContextMenu : public QWidget {
    Q_OBJECT
  public:
    using TriggerBuilder = std::function<QWidget*(AppContextMenuController& controller)>;

    AppContextMenu(QList<AppContextMenuItemModel> items, TriggerBuilder builder,
                   AppContextMenuPosition position = AppContextMenuPosition::below, QPointF offset = {},
                   AppContextMenuDirection direction = AppContextMenuDirection::right,
                   AppContextMenuPanelBuilders panel = AppContextMenuPanelBuilders::fromTheme(),
                   QWidget* parent = nullptr);
    ~AppContextMenu() override;

    AppContextMenuController& controller() { return controller_; }
    void setItems(QList<AppContextMenuItemModel> items) { items_ = std::move(items); }
    const QList<AppContextMenuItemModel>& items() const { return items_; }
    QWidget* trigger() const { return trigger_; }
    // The open top-level panel, or null.
    AppContextMenuPanel* panel() const { return panel_; }
    bool closeBlocked() const { return closeBlock_.isActive(); }

    // `fromKeyboard`: the focus moves to the first entry (a menu opened by the pointer leaves the
    // focus where it is).
    void open(bool fromKeyboard = false);
    void close();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> returnFocus_;
    QList<AppContextMenuItemModel> items_;
    AppContextMenuPosition position_;
    QPointF offset_;
    AppContextMenuDirection direction_;
    AppContextMenuPanelBuilders panelLook_;
    AppContextMenuController controller_;
    QWidget* trigger_ = nullptr;
    QPointer<AppContextMenuPanel> panel_;
    QTimer closeBlock_;
};

// One open panel (top level or sub-menu), a child of the window's top layer.
class AppContextMenuPanel : public QWidget {
    Q_OBJECT
  public:
    AppContextMenuPanel(QWidget* window, QPointF point, QList<AppContextMenuItemModel> items,
                        AppContextMenuPanelBuilders look, AppContextMenuDirection direction,
                        std::function<void()> onClose, AppContextMenuPanel* parentPanel = nullptr);
    ~AppContextMenuPanel() override;

    const QList<AppContextMenuItemModel>& items() const { return items_; }
    // The open sub-menu of entry i, or null.
    AppContextMenuPanel* subMenu(int index) const { return subMenus_.value(index); }
    QWidget* entryWidget(int index) const { return entries_.value(index); }
    // Whether the pointer is over this panel or one of its open sub-menus.
    bool containsGlobal(QPoint global) const;
    // Whether the keyboard focus is in this panel or one of its open sub-menus.
    bool containsFocus() const;
    // The scroller around the entries when they do not fit into the window, else null.
    QScrollArea* scroller() const { return scroller_; }
    // The entry with the keyboard focus, or -1.
    int currentIndex() const;
    // Gives entry `index` the keyboard focus (scrolled into view).
    void focusEntry(int index);
    // The first entry that can be chosen, or -1.
    int firstSelectable() const;

    void entryHovered(int index, bool hovered);
    void entryTapped(int index);
    // Choosing from the keyboard: an entry with children opens its sub-menu with the focus in it.
    void entryActivated(int index);
    void subMenuHovered(int index, bool hovered);
    void closeSubMenus();
    // Keys of the panel and its entries; true when the key was used.
    bool handleKey(QKeyEvent* event);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    void openSubMenu(int index);
    void checkSubMenu(int index);
    // Closes the sub-menu of entry `index`; a focus inside it goes back to the entry.
    void dropSubMenu(int index);
    int stepFrom(int index, int step) const;

    QList<AppContextMenuItemModel> items_;
    AppContextMenuPanelBuilders look_;
    AppContextMenuDirection direction_;
    std::function<void()> onClose_;
    QPointer<AppContextMenuPanel> parentPanel_;
    int indexInParent_ = -1;
    QList<QWidget*> entries_;
    QScrollArea* scroller_ = nullptr;
    QHash<int, QPointer<AppContextMenuPanel>> subMenus_;
    QHash<int, bool> entryHovered_;
    QHash<int, bool> subHovered_;
    QHash<int, QTimer*> openTimers_;
};

}  // namespace qp
