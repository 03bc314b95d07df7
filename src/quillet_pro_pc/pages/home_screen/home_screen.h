// The content of the Home tab: a side bar 268 wide (the login tip, "New", seven entries in three
// groups and "Shortcuts") beside the page of the selected entry. All seven pages stay alive in a
// stack; the local list, the cloud list and the contact page are made anew every time the selected
// entry changes (so they load afresh), the others live as long as the home screen.
//
// From the keyboard: Tab walks the login tip, "New", the entries and "Shortcuts"; Space or Return
// activates the focused one; Up and Down move among the entries.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "quillet_pro_pc/widgets/buttons/pointer_look.h"

class QStackedWidget;

namespace qp {

class AppButton;
class HomeIndexScope;
class UserBloc;

// One side-bar entry: its title key, its two icons (Material icon names), how its page is made,
// whether the page is made anew on every build of the home screen and, for a page that lives as long as
// the home screen, whether it is first made when its entry is first selected (an empty stand-in holds its
// place until then).
struct HomeFunctionEntryData {
    QString title;
    QString activeIcon;
    QString icon;
    std::function<QWidget*()> page;
    bool rebuildOnVisit = false;
    bool madeOnFirstVisit = false;

    static HomeFunctionEntryData localLabel();
    static HomeFunctionEntryData cloudLabel();
    static HomeFunctionEntryData sharedLabel();
    static HomeFunctionEntryData pdf();
    static HomeFunctionEntryData picture();
    static HomeFunctionEntryData feedback();
    static HomeFunctionEntryData contactUs();
};

// The user's avatar and name (or "Click to Login"); a tap opens the account information or the
// log-in dialog.
class LoginTipWidget : public PointerLookWidget {
    Q_OBJECT
  public:
    // The dialogs of the account pages; until they are installed a plain dialog of that title
    // stands in.
    static std::function<void(QWidget* context)>& showLoginDialog();
    static std::function<void(QWidget* context)>& showAccountInfoDialog();

    explicit LoginTipWidget(UserBloc* bloc, QWidget* parent = nullptr);
    // The text shown: the nickname, else the uuid, else empty; "Click to Login" without a user.
    QString shownText() const;
    bool isLoggedIn() const;
    // The avatar address of the user, empty when the default avatar shows.
    QString avatarUrl() const;
    QSize sizeHint() const override { return {268, 72}; }

  protected:
    void onTapCompleted() override;
    QString defaultAccessibleName() const override { return shownText(); }
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void refresh();

    QPointer<UserBloc> bloc_;
    class NetworkCacheImage* avatar_ = nullptr;
};

// One entry of the side bar: icon and title on one line; green and bold while selected.
class HomeFunctionEntryWidget : public PointerLookWidget {
    Q_OBJECT
  public:
    HomeFunctionEntryWidget(const HomeFunctionEntryData* entry, std::function<void()> onTap, QWidget* parent = nullptr);
    const HomeFunctionEntryData* entry() const { return entry_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override { return {236, 44}; }

  protected:
    void onTapCompleted() override;
    QString defaultAccessibleName() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    const HomeFunctionEntryData* entry_;
    std::function<void()> onTap_;
    bool selected_ = false;
};

class HomeScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSideBarWidth = 268;

    explicit HomeScreen(QWidget* parent = nullptr);

    // The seven entries in group order, and the groups.
    const QList<HomeFunctionEntryData>& allEntries() const { return allEntries_; }
    QList<QList<int>> groups() const { return {{0, 1, 2}, {3, 4}, {5, 6}}; }
    int selectedIndex() const { return selected_; }
    // How often the screen was built (first show and every change of the selected entry).
    int buildCount() const { return builds_; }

    // The side bar's entry `index` is tapped.
    void onEntrySelected(int index);
    // The entry with this identity; nothing when it is none of the seven.
    void onEntrySelected(const HomeFunctionEntryData* entry);

    // Parts, for the keyboard and tests.
    QWidget* sideBar() const { return sideBar_; }
    LoginTipWidget* loginTip() const { return loginTip_; }
    AppButton* newButton() const { return newButton_; }
    QList<HomeFunctionEntryWidget*> entryWidgets() const { return entryWidgets_; }
    // The page of an entry now, and the scope around it.
    QWidget* pageAt(int index) const;
    HomeIndexScope* scopeAt(int index) const { return scopes_.value(index); }
    QStackedWidget* pageArea() const { return stack_; }

    // Factories of the picture and PDF workspaces; until they are installed a placeholder page
    // with the entry's title stands in.
    static std::function<QWidget*()>& pdfScreenFactory();
    static std::function<QWidget*()>& pictureScreenFactory();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void build();
    QWidget* buildPage(int index);
    void moveEntryFocus(HomeFunctionEntryWidget* from, int step);
    friend class HomeFunctionEntryWidget;

    QList<HomeFunctionEntryData> allEntries_;
    QList<QWidget*> cachedPages_;
    QList<HomeIndexScope*> scopes_;
    int selected_ = 0;
    int builds_ = 0;
    QWidget* sideBar_ = nullptr;
    LoginTipWidget* loginTip_ = nullptr;
    AppButton* newButton_ = nullptr;
    QList<HomeFunctionEntryWidget*> entryWidgets_;
    QWidget* shortcuts_ = nullptr;
    QStackedWidget* stack_ = nullptr;
};

}  // namespace qp
