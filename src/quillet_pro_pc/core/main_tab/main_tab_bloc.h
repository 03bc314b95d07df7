// The main window's tabs: Home (never closed) and one tab per open label, with the state holder
// that selects, opens, closes and updates them.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <variant>

#include "quillet_pro_pc/core/database/pattern_data.h"
#include "quillet_pro_pc/core/enter_edit_type.h"

class QWidget;

namespace qp {

class PatternModel;  // the template document (label model)
class LabelTab;      // an open label tab's editor objects (made by the editor with the tab's page)

enum class AppTabType { home, label };

// Show / hide control of a label tab's file-menu pop-over.
class FileMenuController {
  public:
    void show() { showing_ = true; }
    void hide() { showing_ = false; }
    bool isShowing() const { return showing_; }

  private:
    bool showing_ = false;
};

// One tab record; records are compared by identity.
class AppTabData {
  public:
    virtual ~AppTabData() = default;
    AppTabType type() const { return type_; }
    const QString& tabID() const { return tabID_; }
    // Builds the tab's page.
    virtual QWidget* contentBuilder();
    QString activeIcon() const;
    QString inactiveIcon() const;

    static std::shared_ptr<AppTabData> home();

  protected:
    explicit AppTabData(AppTabType type, QString tabID = {});

  private:
    AppTabType type_;
    QString tabID_;
};

class AppTabLabelData : public AppTabData {
  public:
    AppTabLabelData(EnterEditType enterType, PatternData patternData, std::shared_ptr<const PatternModel> patternModel);
    // Same enter type, tab id and editor objects, the given template, a new file-menu controller.
    std::shared_ptr<AppTabLabelData> copyWith(PatternData patternData,
                                              std::shared_ptr<const PatternModel> patternModel) const;

    EnterEditType enterType;
    PatternData patternData;
    std::shared_ptr<const PatternModel> patternModel;
    std::shared_ptr<FileMenuController> fileMenuController = std::make_shared<FileMenuController>();

    // Builds the tab's page and keeps the editor objects made with it.
    QWidget* contentBuilder() override;
    // The tab's editor objects (document state, undo history, save state, managers); none until
    // its page is built.
    const std::shared_ptr<LabelTab>& labelTab() const { return labelTab_; }

    // Closes this tab after its save prompt: selects it, runs the save flow and, when the tab may
    // close, asks the main window to close it. `context` is a widget inside the main window. With
    // `cancelKeepsTab` (an expired session ending) Cancel on the save question keeps the tab.
    QCoro::Task<void> closeTab(QWidget* context, bool refreshList = true, bool cancelKeepsTab = false);

  private:
    std::shared_ptr<AppTabData> findSelf(QWidget* context) const;
    AppTabLabelData(EnterEditType enterType, QString tabID, PatternData patternData,
                    std::shared_ptr<const PatternModel> patternModel);

    std::shared_ptr<LabelTab> labelTab_;
};

using AppTabPtr = std::shared_ptr<AppTabData>;
using AppTabList = QList<AppTabPtr>;

struct MainTabState {
    enum class Kind { MainTabInitial, MainTabNormal };
    Kind kind = Kind::MainTabInitial;
    std::shared_ptr<AppTabList> tabs;  // the holder's live list, shared by every state
    int selectedIndex = 0;
    int changeCount = 0;

    bool operator==(const MainTabState& other) const {
        return tabs == other.tabs && changeCount == other.changeCount && selectedIndex == other.selectedIndex;
    }
    int findLabelTabWithLocalId(const QString& localId) const;
    int findLabelTabWithCloudId(const QString& cloudId) const;
    // The file-menu controller of the label tab with that id (which must exist).
    std::shared_ptr<FileMenuController> fileMenuController(const QString& tabID) const;
};

struct MainTabTabTapped {
    AppTabPtr tab;
};
struct MainTabCreateLabelTab {
    std::shared_ptr<AppTabLabelData> tab;
};
struct MainTabCloseTab {
    AppTabPtr tab;
};
struct UpdateLabelTabData {
    QString tabID;
    PatternData patternData;
    std::shared_ptr<const PatternModel> patternModel;
};
struct MainTabCloseAllTab {};
using MainTabEvent =
    std::variant<MainTabTabTapped, MainTabCreateLabelTab, MainTabCloseTab, UpdateLabelTabData, MainTabCloseAllTab>;

class MainTabBloc : public QObject {
    Q_OBJECT
  public:
    explicit MainTabBloc(QObject* parent = nullptr);

    const MainTabState& state() const { return state_; }
    // Handled on a later turn of the event loop, in the order added.
    void add(MainTabEvent event);
    // True once every added event (and every event its handling added) has been handled.
    bool isIdle() const { return unhandled_ == 0; }

    // The selection position after closing position `p` of the selected `selected` with `n` tabs
    // left: (p + 1) mod n when p was selected, one less when p was before it, else unchanged.
    static int selectionAfterClose(int p, int selected, int n);

  signals:
    void stateChanged(const qp::MainTabState& state);

  private:
    MainTabState toState();
    void emitState(MainTabState state);
    QCoro::Task<void> handle(MainTabEvent event);
    QCoro::Task<void> handleAndCount(MainTabEvent event);
    QCoro::Task<void> onTabTapped(AppTabPtr tab);

    std::shared_ptr<AppTabList> tabs_;
    MainTabState state_;
    int unhandled_ = 0;
};

}  // namespace qp
