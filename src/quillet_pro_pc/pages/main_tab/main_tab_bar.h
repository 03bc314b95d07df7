// The bar at the top of the main window: the Home tab, a sideways-scrolling strip of label tabs with
// the "+" button, and the settings button with its menu (language, unit, settings, about).
// For the keyboard every tab, the "+" button and the settings button take the focus by Tab, and
// Space or Return presses them. Assistive technology sees a page-tab list of page tabs (selected
// state; label tabs also have a close action) followed by the "+" button, then the settings
// button, whose menu opens from the keyboard.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"

class QHBoxLayout;

namespace qp {

class AppBlocs;
class AppContextMenu;
class ReverseAxisScroll;

// The room kept for the system's window buttons: the window manager draws them outside the
// window on this platform, so none is needed.
inline constexpr int kSystemWindowButtonsGap = 0;

class HomeTabItem : public QWidget {
    Q_OBJECT
  public:
    HomeTabItem(bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QLabel* titleLabel() const { return title_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void tap();
    bool selected_;
    std::function<void()> onTap_;
    QLabel* title_;
};

class LabelTabItem : public QWidget {
    Q_OBJECT
  public:
    LabelTabItem(AppTabPtr tab, bool selected, std::function<void()> onTap, std::function<void()> onClose,
                 QWidget* parent = nullptr);
    const AppTabPtr& tab() const { return tab_; }
    QToolButton* closeButton() const { return close_; }
    QLabel* titleLabel() const { return title_; }
    bool hovered() const { return hovered_; }
    bool isSelected() const { return selected_; }
    // The whole title (the label shows it cut).
    QString title() const;

    static constexpr int kHeight = 33;
    static constexpr int kMaxTitleWidth = 150;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void refresh();
    void tap();
    void requestClose();
    AppTabPtr tab_;
    bool selected_;
    bool hovered_ = false;
    std::function<void()> onTap_;
    std::function<void()> onClose_;
    QLabel* icon_;
    QLabel* title_;
    QToolButton* close_;
};

class MainTabBarSettingButton : public QWidget {
    Q_OBJECT
  public:
    explicit MainTabBarSettingButton(AppBlocs* blocs, QWidget* parent = nullptr);
    ~MainTabBarSettingButton() override;
    AppContextMenu* menu() const { return menu_; }
    QToolButton* button() const { return button_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void rebuildMenu();
    QPointer<AppBlocs> blocs_;
    AppContextMenu* menu_;
    QToolButton* button_ = nullptr;
    int versionListener_ = 0;
};

class MainTabBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 33;

    MainTabBar(AppBlocs* blocs, std::function<void(const AppTabPtr&)> onTabTapped, QWidget* parent = nullptr);
    void setTabs(const AppTabList& tabs, int selectedIndex);

    HomeTabItem* homeItem() const { return home_; }
    QList<LabelTabItem*> labelItems() const { return labelItems_; }
    QToolButton* newTabButton() const { return newTab_; }
    MainTabBarSettingButton* settingButton() const { return setting_; }
    ReverseAxisScroll* strip() const { return strip_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void onLabelTabClosePressed(const AppTabPtr& tab);

    std::function<void(const AppTabPtr&)> onTabTapped_;
    AppTabPtr homeTab_;
    QWidget* tabList_;
    HomeTabItem* home_;
    ReverseAxisScroll* strip_;
    QWidget* stripContent_;
    QHBoxLayout* stripLayout_;
    QToolButton* newTab_;
    MainTabBarSettingButton* setting_;
    QList<LabelTabItem*> labelItems_;
};

// A picture asset, or the glyph drawn in its place while the asset is missing.
QPixmap tabIcon(const QString& assetPath, const QString& fallbackGlyph, int size,
                QColor colour = QColor(0x80, 0x80, 0x80));

}  // namespace qp
