// The main window's intents and shortcuts: Ctrl+N asks for a new label, Ctrl+W closes the selected
// label tab. Views below the listener invoke the intents from their own widget; the nearest
// action table answers.
#pragma once

#include <QPointer>
#include <QWidget>
#include <any>
#include <functional>
#include <variant>

#include "fluxon_component/enums/enum_table.h"
#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"
#include "quillet_pro_pc/core/main_tab/shortcuts_model.h"

namespace qp {

struct NewFileIntent {};
struct CloseFileIntent {
    AppTabPtr tab;
    // Ctrl+W and the editor's File menu: a label tab runs its close flow (the save question when
    // the label changed); otherwise the tab closes at once.
    bool askSave = false;
};

// Action tables attached to widgets; an intent goes to the nearest table (walking up from the
// invoking widget) that handles its type.
class Actions {
  public:
    using Handler = std::function<bool(const std::any& intent)>;
    static void setHandler(QWidget* widget, Handler handler);
    // True when a table handled the intent.
    static bool invoke(QWidget* from, const std::any& intent);
};

// What a save request asks of a tab's save flow: save, or save before the tab closes.
enum class SaveActionType { save, backSave };
inline constexpr EnumTable<SaveActionType, 2> kSaveActionTypeTable{
    "SaveActionType", {{{SaveActionType::save, "save", 0}, {SaveActionType::backSave, "backSave", 1}}}};

// A save request: the view it comes from and the action.
struct SaveDataItem {
    QPointer<QWidget> context;
    SaveActionType actionType = SaveActionType::save;
    // Offered while an expired session ends: Cancel on the save question keeps the tab open with its
    // changes (the tab outlives the log-out) instead of closing it unsaved.
    bool cancelKeepsTab = false;

    bool isSave() const { return actionType == SaveActionType::save; }
    bool isBackSave() const { return actionType == SaveActionType::backSave; }
};

// What closing a label tab needs of the tab's editor: its draw manager's `resetState` (open
// pop-ups close, items are deselected) and `canSave` flag, and the tab's save flow. The save flow
// invokes `CloseFileIntent` for the tab from the request's context when the tab may close (saved,
// saving declined, nothing to save) and leaves it open otherwise. The label editor installs these;
// without an editor a tab has nothing to reset or save and closes at once.
class LabelTabEditorLink {
  public:
    using ResetState = std::function<void(LabelTab& tab)>;
    using CanSave = std::function<bool(LabelTab& tab)>;
    using SaveFlow =
        std::function<QCoro::Task<void>(bool canSave, SaveDataItem request, std::shared_ptr<AppTabLabelData> tab)>;

    static ResetState& resetState();
    static CanSave& canSave();
    static SaveFlow& save();
    // Reloads the template lists after a tab closed (installed by the template library).
    static std::function<void()>& onListsRefresh();

    // Nothing to reset and nothing to save for a tab without editor objects.
    static void runResetState(const AppTabLabelData& tab);
    static bool runCanSave(const AppTabLabelData& tab);
    static QCoro::Task<void> runSave(bool canSave, SaveDataItem request, std::shared_ptr<AppTabLabelData> tab);
    static void notifyListsRefresh();
    // Forgets everything installed.
    static void reset();
};

class MaintabShortcutsCallbacks {
  public:
    static void onCloseTab(QWidget* context, const AppTabPtr& tab);
};

class MainTabShortcutsListener : public QWidget {
    Q_OBJECT
  public:
    MainTabShortcutsListener(MainTabBloc* bloc, QWidget* child, QWidget* parent = nullptr);
    ~MainTabShortcutsListener() override;
    QWidget* child() const { return child_; }
    // The key bindings in force (rebuilt on every tab state).
    const QList<std::pair<KeySet, std::any>>& bindings() const { return bindings_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuildBindings();
    bool handleIntent(const std::any& intent);
    // Takes the keyboard focus when the window's focus was lost (its holder vanished): an open
    // dialog takes it, else the shown page's keyboard layer, else this listener.
    void reclaimFocus();
    // The shown page's keyboard layer (a label tab's canvas), else this listener.
    QWidget* focusTarget();

    QPointer<MainTabBloc> bloc_;
    QMetaObject::Connection focusWatch_;
    QWidget* child_;
    QList<std::pair<KeySet, std::any>> bindings_;
};

}  // namespace qp
