/*
 * Routes intents from widgets to the handlers registered for them, links tab closing to the label
 * editor, and turns key presses in the main window into intents. A key press is matched against
 * the listener's bindings, goes through Actions::invoke() to handleIntent(), and ends in a dialog,
 * a save flow or a close event for the tab holder. The bindings carry the selected tab's record,
 * so they are rebuilt on every tab state. The listener also watches the application's focus and
 * mouse events, because shortcuts work only while the keyboard focus is inside it.
 */
#include "quillet_pro_pc/core/main_tab/main_tab_shortcuts.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "fluxon_component/async/container_hook.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"

namespace qp {

namespace {
QHash<QWidget*, Actions::Handler>& handlers() {
    static QHash<QWidget*, Actions::Handler> map;
    return map;
}
}  // namespace

// An empty handler removes the widget's table, and a new one replaces the old, so a widget has at
// most one.
void Actions::setHandler(QWidget* widget, Handler handler) {
    if (!handler) {
        handlers().remove(widget);
        return;
    }
    if (!handlers().contains(widget)) {
        // Drops the entry when the widget dies; otherwise the table would keep a dangling key.
        // Replacing an existing handler adds no second connection.
        QObject::connect(widget, &QObject::destroyed, [widget] { handlers().remove(widget); });
    }
    handlers().insert(widget, std::move(handler));
}

bool Actions::invoke(QWidget* from, const std::any& intent) {
    for (QWidget* w = from; w; w = w->parentWidget()) {
        const auto it = handlers().constFind(w);
        // A handler that returns false declines the intent, and the walk goes on to the next
        // parent.
        if (it != handlers().cend() && it.value()(intent)) {
            return true;
        }
    }
    // Dialogs live above the main window's body: fall back to the root's table.
    if (QWidget* root = AppNavigator::globalNavigatorKey.currentContext(); root && root != from) {
        // Covers tables on the root and on widgets below it. The hash has no defined order, so if
        // several would accept the intent, which one gets it is not fixed.
        for (auto it = handlers().cbegin(); it != handlers().cend(); ++it) {
            if ((it.key() == root || root->isAncestorOf(it.key())) && it.value()(intent)) {
                return true;
            }
        }
    }
    return false;
}

namespace {
// An empty type for each hook: it tells containerHook() which one is meant, and its base carries
// the function's signature.
struct LabelTabEditorLinkResetStateHook : ContainerHook<void(LabelTab&)> {};
}  // namespace

// Returned by reference, so that the editor can assign its function and reset() can clear it.
LabelTabEditorLink::ResetState& LabelTabEditorLink::resetState() {
    return containerHook<LabelTabEditorLinkResetStateHook>();
}
namespace {
struct LabelTabEditorLinkCanSaveHook : ContainerHook<bool(LabelTab&)> {};
}  // namespace

LabelTabEditorLink::CanSave& LabelTabEditorLink::canSave() { return containerHook<LabelTabEditorLinkCanSaveHook>(); }
namespace {
struct LabelTabEditorLinkSaveHook
    : ContainerHook<QCoro::Task<void>(bool, SaveDataItem, std::shared_ptr<AppTabLabelData>)> {};
}  // namespace

LabelTabEditorLink::SaveFlow& LabelTabEditorLink::save() { return containerHook<LabelTabEditorLinkSaveHook>(); }
namespace {
struct LabelTabEditorLinkOnListsRefreshHook : ContainerHook<void()> {};
}  // namespace

std::function<void()>& LabelTabEditorLink::onListsRefresh() {
    return containerHook<LabelTabEditorLinkOnListsRefreshHook>();
}

void LabelTabEditorLink::runResetState(const AppTabLabelData& tab) {
    // Works on a copy, so the function stays valid even if the hook is reassigned during the call.
    if (const ResetState reset = resetState(); reset && tab.labelTab()) {
        reset(*tab.labelTab());
    }
}

bool LabelTabEditorLink::runCanSave(const AppTabLabelData& tab) {
    const CanSave check = canSave();
    // False when no check is installed or the tab's page was never built.
    return check && tab.labelTab() ? check(*tab.labelTab()) : false;
}

QCoro::Task<void> LabelTabEditorLink::runSave(bool canSave, SaveDataItem request,
                                              std::shared_ptr<AppTabLabelData> tab) {
    // A copy: the flow may be replaced while it runs. A tab without editor objects closes at once.
    if (SaveFlow flow = save(); flow && tab->labelTab()) {
        // `flow` stays in this coroutine's frame until the task ends. A lambda coroutine depends
        // on that, as its captures live in the function object.
        auto task = flow(canSave, std::move(request), std::move(tab));
        co_await std::move(task);
        co_return;
    }
    if (request.context) {
        // askSave stays false here. With true, the listener would call closeTab() again, which
        // leads back to this point instead of closing the tab.
        Actions::invoke(request.context, CloseFileIntent{std::move(tab)});
    }
}

void LabelTabEditorLink::notifyListsRefresh() {
    if (const auto refresh = onListsRefresh()) {
        refresh();
    }
}

void LabelTabEditorLink::reset() {
    // Assigning null empties the function, which the run functions treat as nothing installed.
    resetState() = nullptr;
    canSave() = nullptr;
    save() = nullptr;
    onListsRefresh() = nullptr;
}

// Queues the close without any save question; the tab is still in the list when this returns.
void MaintabShortcutsCallbacks::onCloseTab(QWidget* context, const AppTabPtr& tab) {
    if (MainTabBloc* bloc = AppNavigator::mainTabBloc(context)) {
        bloc->add(MainTabCloseTab{tab});
    }
}

MainTabShortcutsListener::MainTabShortcutsListener(MainTabBloc* bloc, QWidget* child, QWidget* parent)
    : QWidget(parent), bloc_(bloc), child_(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child_);
    // It takes the keyboard when nothing else holds it, but is no Tab stop: its keys reach it from
    // any control that does not use them.
    setFocusPolicy(Qt::ClickFocus);
    setFocusScope(this);
    AccessibleDescriptor::of(this).name([] { return translate(QStringLiteral("Quillet Pro")); });
    Actions::setHandler(this, [this](const std::any& intent) { return handleIntent(intent); });
    // Later states arrive by signal, but the state the holder already has was not announced to
    // this listener, hence the direct call that follows.
    connect(bloc_, &MainTabBloc::stateChanged, this, &MainTabShortcutsListener::rebuildBindings);
    rebuildBindings();
    // Installed on the application because mouse releases go to the widget under the pointer, not
    // to this one.
    qApp->installEventFilter(this);
    // When the widget holding the focus goes away (a closed tab, a menu, a field that gave it up),
    // the focus would go nowhere and the shortcuts would stop: take it back once the event loop is
    // free again. While a page with a keyboard layer of its own is shown (a label tab's editor),
    // that page takes it, so that its shortcuts work too.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || now == window()) {
            QTimer::singleShot(0, this, &MainTabShortcutsListener::reclaimFocus);
        }
    });
    setFocus();
}

MainTabShortcutsListener::~MainTabShortcutsListener() {
    // Both are undone before the base class destroys the child widgets. Focus can change during
    // that teardown, and the watcher would then run on a partly destroyed listener.
    disconnect(focusWatch_);
    qApp->removeEventFilter(this);
}

void MainTabShortcutsListener::reclaimFocus() {
    QWidget* focus = QApplication::focusWidget();
    // Checked again because this runs a turn later: another widget may have taken the focus by
    // now, or the window may be hidden or inactive.
    if ((focus && focus != window()) || !isVisible() || !window()->isActiveWindow()) {
        return;
    }
    const QList<DialogRoute*> routes = RootNavigator::instance().routes();
    // Searched from the end of the list, so among several visible dialogs of this window the last
    // one gets the focus.
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        DialogRoute* route = *it;
        if (route->window() == window() && route->isVisible()) {
            if (!focus || focus == window()) {
                route->setFocus(Qt::OtherFocusReason);  // an open dialog keeps the keyboard
            }
            return;
        }
    }
    focusTarget()->setFocus(Qt::OtherFocusReason);
}

QWidget* MainTabShortcutsListener::focusTarget() {
    QWidget* page = focusScopeWithin(child_);
    return page != nullptr ? page : this;
}

void MainTabShortcutsListener::rebuildBindings() {
    // Cleared first, so that without a tab holder or with Home selected only the new-label keys
    // remain.
    bindings_.clear();
    for (const auto& [keys, intent] : MainTabShortcuts::newTab().toShortcutMap(NewFileIntent{})) {
        bindings_.append({keys, std::any(intent)});
    }
    if (!bloc_) {
        return;
    }
    const MainTabState& state = bloc_->state();
    // Position 0 is Home, which has no close shortcut; the upper bound guards the access to the
    // list.
    if (state.selectedIndex > 0 && state.selectedIndex < state.tabs->size()) {
        const AppTabPtr selected = state.tabs->at(state.selectedIndex);
        // The intent holds the selected record itself. A binding left from an earlier state would
        // close the tab that was selected then.
        for (const auto& [keys, intent] : MainTabShortcuts::closeTab().toShortcutMap(CloseFileIntent{selected, true})) {
            bindings_.append({keys, std::any(intent)});
        }
    }
}

bool MainTabShortcutsListener::handleIntent(const std::any& intent) {
    if (std::any_cast<NewFileIntent>(&intent)) {
        AppNavigator::showCreateCanvasDialog(this);
        return true;
    }
    if (const auto* close = std::any_cast<CloseFileIntent>(&intent)) {
        // Only a label with askSave set takes the route with the save question. The returned task
        // is dropped, but the coroutine runs on and holds its own reference to the record.
        if (auto label = std::dynamic_pointer_cast<AppTabLabelData>(close->tab); label && close->askSave) {
            (void)label->closeTab(this);
            return true;
        }
        // Reached by the save flow's own close request as well. A request for Home also gets this
        // far and is then ignored by the tab holder.
        MaintabShortcutsCallbacks::onCloseTab(this, close->tab);
        return true;
    }
    // Unknown intents are declined, so that tables further up can answer them.
    return false;
}

void MainTabShortcutsListener::keyPressEvent(QKeyEvent* event) {
    // The first match wins, and the new-label keys are listed before the close keys.
    for (const auto& [keys, intent] : bindings_) {
        if (keySetMatches(keys, event)) {
            Actions::invoke(this, intent);
            event->accept();
            return;
        }
    }
    // The base class ignores keys it does not use, which lets them travel on to the parent widget.
    QWidget::keyPressEvent(event);
}

bool MainTabShortcutsListener::eventFilter(QObject* watched, QEvent* event) {
    // After a click anywhere in the body, take the keyboard back when nothing inside holds it.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (widget == this || isAncestorOf(widget))) {
            QWidget* focus = QApplication::focusWidget();
            // A click on a control that took the focus changes nothing, since that control lies
            // inside the listener.
            if (!focus || (focus != this && !isAncestorOf(focus))) {
                focusTarget()->setFocus(Qt::MouseFocusReason);
            }
        }
    }
    // The event is passed on in every case; the filter only observes.
    return QWidget::eventFilter(watched, event);
}

}  // namespace qp
