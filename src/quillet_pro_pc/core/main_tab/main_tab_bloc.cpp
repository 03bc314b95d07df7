/*
 * Holds the list of open tabs, changes it in response to queued events and signals each new state.
 * An event passes from add() through a zero timer to handleAndCount() and handle(), which edits
 * the shared list or the selected index and then calls emitState(). Opening a label and closing
 * all tabs queue further events instead of doing the whole job in one step. Closing with a save
 * prompt starts in the tab record, which runs the save flow through LabelTabEditorLink; the tab
 * leaves the list only when a close event is handled.
 */
#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"

#include <qcoro/qcorotimer.h>

#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <algorithm>

#include "quillet_pro_pc/core/main_tab/main_tab_shortcuts.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"

namespace qp {

namespace {
QString newTabId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }
}  // namespace

AppTabData::AppTabData(AppTabType type, QString tabID)
    : type_(type), tabID_(tabID.isEmpty() ? newTabId() : std::move(tabID)) {}

std::shared_ptr<AppTabData> AppTabData::home() {
    // The base constructor is protected and out of reach of std::make_shared, so a local subclass
    // with a public constructor is created instead.
    struct Home : AppTabData {
        Home() : AppTabData(AppTabType::home) {}
    };
    return std::make_shared<Home>();
}

QWidget* AppTabData::contentBuilder() { return AppNavigator::createHomeScreen(); }

QString AppTabData::activeIcon() const {
    return type_ == AppTabType::home ? QStringLiteral("assets/tab/home_tab_logo.png")
                                     : QStringLiteral("assets/tab/label_tab_logo.png");
}

QString AppTabData::inactiveIcon() const {
    return type_ == AppTabType::home ? QStringLiteral("assets/tab/home_tab_logo.png")
                                     : QStringLiteral("assets/tab/unlabel_tab_logo.png");
}

// The empty id passed on makes the base class generate a new one; only copyWith() hands over an
// existing id.
AppTabLabelData::AppTabLabelData(EnterEditType enterType, PatternData patternData,
                                 std::shared_ptr<const PatternModel> patternModel)
    : AppTabLabelData(enterType, QString(), std::move(patternData), std::move(patternModel)) {}

AppTabLabelData::AppTabLabelData(EnterEditType enterType, QString tabID, PatternData patternData,
                                 std::shared_ptr<const PatternModel> patternModel)
    : AppTabData(AppTabType::label, std::move(tabID)),
      enterType(enterType),
      patternData(std::move(patternData)),
      patternModel(std::move(patternModel)) {}

std::shared_ptr<AppTabLabelData> AppTabLabelData::copyWith(PatternData data,
                                                           std::shared_ptr<const PatternModel> model) const {
    // Plain new, because this constructor is private and std::make_shared could not call it.
    std::shared_ptr<AppTabLabelData> copy(new AppTabLabelData(enterType, tabID(), std::move(data), std::move(model)));
    copy->labelTab_ = labelTab_;
    return copy;
}

QWidget* AppTabLabelData::contentBuilder() {
    AppNavigator::LabelTabPage made = AppNavigator::createEditMainScreen(enterType, tabID(), patternData, patternModel);
    // Building the page is what fills labelTab_. Until then the save flow is skipped for this tab,
    // and building again replaces the pointer kept here.
    labelTab_ = std::move(made.tab);
    return made.page;
}

QCoro::Task<void> AppTabLabelData::closeTab(QWidget* context, bool refreshList, bool cancelKeepsTab) {
    QPointer<QWidget> ctx(context);
    // Holding the record keeps it alive for the whole flow, even once its tab was closed.
    auto self = std::static_pointer_cast<AppTabLabelData>(findSelf(context));
    // A record that is no longer in the tab list has nothing to close, so neither the save flow
    // nor the refresh runs.
    if (!self) {
        co_return;
    }
    // The tab being closed is the visible one while its save prompt shows.
    if (MainTabBloc* bloc = AppNavigator::mainTabBloc(context)) {
        bloc->add(MainTabTabTapped{self});
    }
    // The reset comes first, so the flag read next describes the editor after its reset.
    LabelTabEditorLink::runResetState(*self);
    const bool canSave = LabelTabEditorLink::runCanSave(*self);
    SaveDataItem request{ctx, SaveActionType::backSave, cancelKeepsTab};
    auto save = LabelTabEditorLink::runSave(canSave, std::move(request), self);
    co_await std::move(save);
    if (refreshList) {
        LabelTabEditorLink::notifyListsRefresh();
    }
}

// Finds the shared pointer that owns this record by comparing addresses, since the object cannot
// produce one from `this`. Null when no tab holder is found or the record was removed or replaced.
std::shared_ptr<AppTabData> AppTabLabelData::findSelf(QWidget* context) const {
    if (MainTabBloc* bloc = AppNavigator::mainTabBloc(context)) {
        for (const AppTabPtr& tab : *bloc->state().tabs) {
            if (tab.get() == this) {
                return tab;
            }
        }
    }
    return nullptr;
}

// Returns the position in the whole list, where Home counts as 0, or -1. An empty id is compared
// like any other and finds the first label whose local id is empty, so check for that before
// calling.
int MainTabState::findLabelTabWithLocalId(const QString& localId) const {
    for (int i = 0; i < tabs->size(); ++i) {
        if (auto* label = dynamic_cast<AppTabLabelData*>(tabs->at(i).get());
            label && label->patternData.localId == localId) {
            return i;
        }
    }
    return -1;
}

int MainTabState::findLabelTabWithCloudId(const QString& cloudId) const {
    for (int i = 0; i < tabs->size(); ++i) {
        if (auto* label = dynamic_cast<AppTabLabelData*>(tabs->at(i).get());
            label && label->patternData.cloudId == cloudId) {
            return i;
        }
    }
    return -1;
}

std::shared_ptr<FileMenuController> MainTabState::fileMenuController(const QString& tabID) const {
    for (const AppTabPtr& tab : *tabs) {
        if (auto* label = dynamic_cast<AppTabLabelData*>(tab.get()); label && label->tabID() == tabID) {
            return label->fileMenuController;
        }
    }
    // Home's id ends here too, since only label records are considered.
    throw std::out_of_range("no label tab with this id");
}

MainTabBloc::MainTabBloc(QObject* parent)
    : QObject(parent), tabs_(std::make_shared<AppTabList>(AppTabList{AppTabData::home()})) {
    state_ = {MainTabState::Kind::MainTabInitial, tabs_, 0, 0};
}

MainTabState MainTabBloc::toState() {
    // Every state points to the same list, so comparing the pointers cannot reveal a change in it.
    // The counter does: closing position 3 while 1 is selected keeps the index at 1, but a count
    // going from 4 to 5 makes the states differ.
    return {MainTabState::Kind::MainTabNormal, tabs_, state_.selectedIndex, state_.changeCount + 1};
}

void MainTabBloc::emitState(MainTabState state) {
    // Stored before the signal, so that a slot calling state() already sees the new one.
    state_ = std::move(state);
    emit stateChanged(state_);
}

void MainTabBloc::add(MainTabEvent event) {
    // Counted when queued, not when handled, so isIdle() turns false at once.
    ++unhandled_;
    QPointer<MainTabBloc> self(this);
    QTimer::singleShot(0, this, [self, event = std::move(event)]() mutable {
        if (self) {
            self->handleAndCount(std::move(event));
        }
    });
}

QCoro::Task<void> MainTabBloc::handleAndCount(MainTabEvent event) {
    QPointer<MainTabBloc> self(this);
    co_await handle(std::move(event));
    // The handler may have waited, and this object may be gone by now; the member is touched only
    // if it still exists.
    if (self) {
        --self->unhandled_;
    }
}

// `p` and `selected` are positions before the removal, `n` is the size after it. With n = 3,
// closing the selected 1 gives 2, closing the selected 3 gives 4 mod 3 = 1, and closing 1 while 3
// is selected gives 2. The clamp keeps the result within the remaining list, or at 0 when it is
// empty.
int MainTabBloc::selectionAfterClose(int p, int selected, int n) {
    int next = selected;
    if (p == selected) {
        next = n > 0 ? (p + 1) % n : 0;
    } else if (p < selected) {
        next = selected - 1;
    }
    return std::clamp(next, 0, std::max(0, n - 1));
}

QCoro::Task<void> MainTabBloc::onTabTapped(AppTabPtr tab) {
    QPointer<MainTabBloc> self(this);
    const int current = state_.selectedIndex;
    if (current >= 0 && current < tabs_->size()) {
        if (auto* label = dynamic_cast<AppTabLabelData*>(tabs_->at(current).get())) {
            // The menu of the tab being left is hidden first, followed by a short wait. Other
            // events can be handled during that wait, so nothing read before it may be relied on
            // afterwards.
            label->fileMenuController->hide();
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            if (!self) {
                co_return;
            }
        }
    }
    // Looked up after the wait: a tab closed in the meantime gives -1 and is not selected.
    const int index = tabs_->indexOf(tab);
    if (index >= 0 && index != state_.selectedIndex) {
        // Set before toState(), which copies the index from state_.
        state_.selectedIndex = index;
        emitState(toState());
    }
}

QCoro::Task<void> MainTabBloc::handle(MainTabEvent event) {
    if (auto* tapped = std::get_if<MainTabTabTapped>(&event)) {
        auto select = onTabTapped(tapped->tab);
        co_await std::move(select);
    } else if (auto* create = std::get_if<MainTabCreateLabelTab>(&event)) {
        const auto& tab = create->tab;
        AppTabPtr match;
        for (const AppTabPtr& existing : *tabs_) {
            auto* label = dynamic_cast<AppTabLabelData*>(existing.get());
            if (!label) {
                continue;
            }
            // A tab with a local id is compared by that id alone; the cloud id counts only for
            // tabs whose local id is blank. An open tab with local id 7 and cloud id c1 therefore
            // does not match a request that carries only c1.
            if (!label->patternData.localId.trimmed().isEmpty()) {
                if (label->patternData.localId == tab->patternData.localId) {
                    match = existing;
                    break;
                }
            } else if (!label->patternData.cloudId.trimmed().isEmpty()) {
                if (label->patternData.cloudId == tab->patternData.cloudId) {
                    match = existing;
                    break;
                }
            }
        }
        if (!match) {
            tabs_->append(tab);
            emitState(toState());
            match = tab;
        }
        // Selection goes through the queue for a new and an already open tab alike. It is counted
        // before the current event is counted off, so isIdle() does not turn true in between.
        add(MainTabTabTapped{match});
    } else if (auto* close = std::get_if<MainTabCloseTab>(&event)) {
        // Refusing Home here keeps the list from ever becoming empty.
        if (!close->tab || close->tab->type() == AppTabType::home) {
            co_return;
        }
        const int p = tabs_->indexOf(close->tab);
        if (p < 0) {
            co_return;
        }
        // Removal comes first because selectionAfterClose() expects the remaining size.
        tabs_->removeAt(p);
        state_.selectedIndex = selectionAfterClose(p, state_.selectedIndex, tabs_->size());
        emitState(toState());
    } else if (auto* update = std::get_if<UpdateLabelTabData>(&event)) {
        for (int i = 0; i < tabs_->size(); ++i) {
            if (tabs_->at(i)->tabID() != update->tabID) {
                continue;
            }
            // The copy takes over the position and the tab id but is a new object, so a pointer to
            // the old record is no longer found in the list.
            if (auto* label = dynamic_cast<AppTabLabelData*>(tabs_->at(i).get())) {
                (*tabs_)[i] = label->copyWith(update->patternData, update->patternModel);
                emitState(toState());
            }
            break;
        }
    } else if (std::holds_alternative<MainTabCloseAllTab>(event)) {
        // Each tab gets its own close event, without a save question. Home is included, but its
        // event is ignored.
        for (const AppTabPtr& tab : AppTabList(*tabs_)) {
            add(MainTabCloseTab{tab});
        }
    }
}

}  // namespace qp
