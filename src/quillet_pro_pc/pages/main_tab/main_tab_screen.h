// The body of the main window: the tab bar and the pages of all open tabs (kept alive in a stack,
// only the selected one shown). It reacts to user changes, runs the automatic update check with
// its 30 s retry, and owns the closing of the main window.
#pragma once

#include <QHash>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"
#include "quillet_pro_pc/core/user/user_bloc.h"

namespace qp {

class AppBlocs;
class AppWindow;
class MainTabBar;

class MainTabScreen : public QWidget {
    Q_OBJECT
  public:
    MainTabScreen(AppBlocs* blocs, QWidget* parent = nullptr);
    ~MainTabScreen() override;

    // Close requests of this window reach `onWindowClose` (prevent-close on).
    void attachWindow(AppWindow* window);
    // Offers every label tab to the save flow, then asks whether to exit and closes the window on
    // "Exit". Without the question (`askToExit` false) the window closes once no label tab is left
    // open (a tab whose save was cancelled keeps it open).
    QCoro::Task<void> onWindowClose(bool askToExit = true);
    // Offers every label tab, in tab order, to the save flow (its question for a tab with unsaved
    // changes; a tab without closes at once). Also what an expiring session awaits before the
    // user's database stops being current (`sessionEnding`): there Cancel keeps a tab, and the tabs
    // still open afterwards outlive the log-out.
    QCoro::Task<void> offerLabelTabsToSave(bool sessionEnding = false);

    MainTabBar* tabBar() const { return bar_; }
    QStackedWidget* stack() const { return stack_; }
    QWidget* pageFor(const QString& tabID) const { return pages_.value(tabID); }
    int pageCount() const { return pages_.size(); }
    bool updateDone() const { return updateDone_; }
    bool updateRetryPending() const { return retry_.isActive(); }

    static std::chrono::milliseconds updateRetryInterval;
    // The log-in dialog of the account pages, opened at start without a stored user.
    static std::function<void(QWidget* context)>& showLoginDialog();
    // Returns the shared template list to its first page (template library).
    static std::function<void()>& sharedPatternRefreshToFirstPage();

  private:
    void onTabState(const MainTabState& state);
    void onUserState(const UserState& previous, const UserState& state);
    QCoro::Task<void> checkAppUpdate();

    QPointer<AppBlocs> blocs_;
    MainTabBar* bar_;
    QStackedWidget* stack_;
    QHash<QString, QPointer<QWidget>> pages_;
    bool updateDone_ = false;
    bool updateRunning_ = false;
    QTimer retry_;
    QPointer<AppWindow> window_;
};

}  // namespace qp
