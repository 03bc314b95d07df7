// The main window's intents and shortcuts: Ctrl+N asks for a new label, Ctrl+W closes the selected
// label tab. Views below the listener invoke the intents from their own widget; the nearest
// action table answers.
#pragma once

#include <QPointer>
#include <QWidget>
#include <any>
#include <functional>
#include <variant>

#include "quillet_pro_pc/pages/main_tab/main_tab_bloc.h"
#include "quillet_pro_pc/pages/main_tab/shortcuts_model.h"

namespace qp {

struct NewFileIntent {};
struct CloseFileIntent {
    AppTabPtr tab;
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

// The save flow a label tab goes through before it closes. The editor installs it; until then a
// tab always may close.
class TabSaveFlow {
  public:
    using Flow = std::function<QCoro::Task<bool>(QWidget* context, std::shared_ptr<AppTabLabelData> tab)>;
    static Flow flow;
    static std::function<void()> onListsRefresh;
    static QCoro::Task<bool> run(QWidget* context, std::shared_ptr<AppTabLabelData> tab);
    static void notifyListsRefresh();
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

    QPointer<MainTabBloc> bloc_;
    QWidget* child_;
    QList<std::pair<KeySet, std::any>> bindings_;
};

}  // namespace qp
