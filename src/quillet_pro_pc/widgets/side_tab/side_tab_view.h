// A vertical column of text tabs on the leading side and, beside it, the page of the selected tab.
// Only choosing a tab changes the page; the pages cannot be swiped.
#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "ui_kit/palette/palette.h"

class QStackedWidget;
class QVBoxLayout;

namespace qp {

class SideTabItem;

struct SideTabViewConfig {
    QStringList titles;
    // One page per tab, in the same order; the view takes them over.
    QList<QWidget*> tabPages;
    int initialIndex = 0;
    // Called with the new index after a tap selects another tab.
    std::function<void(int)> onChanged;
    qreal tabWidth = 100;
    QMargins padding;
    // Background and text colours of a selected tab, by tab index.
    QHash<int, QColor> selectedBackgroundColors;
    QHash<int, QColor> selectedTextColors;
};

class SideTabView : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kColumnBorder = Palette::kLine;

    explicit SideTabView(SideTabViewConfig config, QWidget* parent = nullptr);
    ~SideTabView() override;

    // A new configuration from the owner. With another number of tabs the selection restarts at
    // the new initial index and the page area is replaced; with the same number the selected tab
    // stays, whatever the new initial index.
    void setConfig(SideTabViewConfig config);
    const SideTabViewConfig& config() const { return config_; }

    int currentIndex() const { return currentIndex_; }
    // Selects a tab as a tap does: nothing when it is already selected; otherwise shows its page at
    // once and calls onChanged.
    void selectTab(int index);
    // The index clamped to the tabs (0 when there are none).
    static int safeIndex(int index, int count);

    // The page area, which keeps its page until the number of tabs changes.
    QStackedWidget* pageController() const { return pages_; }
    const QList<SideTabItem*>& items() const { return items_; }
    QWidget* tabColumn() const { return column_; }

  private:
    void buildItems();
    void fillPages(QStackedWidget* stack, const QList<QWidget*>& pages);
    void refreshSelection();

    SideTabViewConfig config_;
    int currentIndex_ = 0;
    QWidget* column_ = nullptr;
    QVBoxLayout* itemsLayout_ = nullptr;
    QWidget* pageArea_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QList<SideTabItem*> items_;
};

// One tab of the column. Space or Return selects it; Up and Down move to the neighbours.
class SideTabItem : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kSelectedText = Palette::kPrimary;
    static constexpr QRgb kText = Palette::kTextDark;
    static constexpr QRgb kHoverGround = Palette::kHoverGround;
    static constexpr int kMinHeight = 28;

    SideTabItem(QString title, bool selected, std::function<void()> onTap, std::optional<QColor> selectedBackground,
                std::optional<QColor> selectedText, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    bool selected() const { return selected_; }
    bool hovered() const { return hovered_; }
    void setSelected(bool selected);
    QColor backgroundColor() const;
    QColor textColor() const;
    // The title lines drawn at the current width (at most two, the last cut with an ellipsis).
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QFont titleFont() const;
    QRect textRect(const QRect& bounds) const;

    QString title_;
    bool selected_;
    bool hovered_ = false;
    std::function<void()> onTap_;
    std::optional<QColor> selectedBackground_;
    std::optional<QColor> selectedText_;
};

}  // namespace qp
