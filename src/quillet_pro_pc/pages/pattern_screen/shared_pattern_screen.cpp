/*
 * Shows the shared template library as two levels of tabs: a row of first-level categories and,
 * behind each, a second-level widget with chips and one list page per chip. load() takes the
 * category tree from the cache when none is held, then from the server, and apply() turns either
 * result into tabs. A sideways swipe or arrow key at the end of the chips goes back up to the
 * screen, which selects the neighbouring category. Loads carry a generation number, so the answer
 * to an overtaken one is dropped. When the screen stops being active, the template search is
 * cleared.
 */
#include "quillet_pro_pc/pages/pattern_screen/shared_pattern_screen.h"

#include <QEvent>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/localization/bloc/language_bloc.h"
#include "quillet_pro_pc/core/localization/language_service.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_search.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_search_panel.h"
#include "quillet_pro_pc/pages/pattern_screen/shared_pattern_base_page.h"
#include "quillet_pro_pc/services/apis/template_services.h"
#include "quillet_pro_pc/utils/cache/api_response_cache_util.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/async/circular_progress_indicator.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/async/load_error.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/home_index_scope.h"

namespace qp {

namespace {

const char* const kLevel1Style =
    "QTabBar::tab { background: transparent; border: none; padding: 10px 16px; color: #1A1A1A; font-size: 14px; }"
    "QTabBar::tab:selected { font-weight: bold; border-bottom: 2px solid #00CC55; }"
    "QTabBar::tab:focus { color: #00CC55; }";

const char* const kChipStyle =
    "QTabBar::tab { background: #F5F5F5; color: #808080; border-radius: 14px; padding: 4px 14px; margin: 8px 4px; }"
    "QTabBar::tab:selected { background: #E5F9EE; color: #00CC55; }"
    "QTabBar::tab:focus { border: 1px solid #00CC55; }";

// Both tab levels use the same behaviour and differ only in style. Names are never shortened, so a
// row that is too wide scrolls with buttons instead. Strong focus lets a click or the Tab key give
// the bar the focus, which the arrow keys handled in eventFilter() depend on.
QTabBar* makeTabBar(const char* style, QWidget* parent) {
    auto* bar = new QTabBar(parent);
    bar->setExpanding(false);
    bar->setDrawBase(false);
    bar->setUsesScrollButtons(true);
    bar->setElideMode(Qt::ElideNone);
    bar->setFocusPolicy(Qt::StrongFocus);
    bar->setStyleSheet(QString::fromLatin1(style));
    return bar;
}

}  // namespace

// ---- second level -------------------------------------------------------------------------------------

SharedPatternSecondScreen::SharedPatternSecondScreen(PatternTabModel patternTabModel, SharedPatternScreen* screen,
                                                     QWidget* parent)
    : QWidget(parent), tab_(std::move(patternTabModel)), screen_(screen) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    chips_ = makeTabBar(kChipStyle, this);
    chips_->setAccessibleName(tab_.name);
    for (const PatternTabModel& child : tab_.children) {
        chips_->addTab(child.name);
    }
    column->addWidget(chips_);
    pages_ = new QStackedWidget(this);
    column->addWidget(pages_, 1);
    // Chip index, stack index, built_ index and position in tab_.children are the same number
    // throughout. The empty widgets hold the places in the stack, so any page can be built first
    // without shifting the others.
    for (qsizetype i = 0; i < qsizetype(tab_.children.size()); ++i) {
        built_.append(nullptr);
        pages_->addWidget(new QWidget(pages_));  // the page is made when first shown
    }
    unlock_.setSingleShot(true);
    connect(&unlock_, &QTimer::timeout, this, [this] { switchAllowed_ = true; });
    connect(chips_, &QTabBar::currentChanged, this, &SharedPatternSecondScreen::showPage);
    chips_->installEventFilter(this);
    pages_->installEventFilter(this);
    // The first addTab() already made chip 0 current, before currentChanged was connected, so its
    // page has to be requested by hand. This also means that the first page of a category is built
    // along with the category, even while another category is shown.
    if (!tab_.children.empty()) {
        showPage(0);
    }
}

int SharedPatternSecondScreen::currentIndex() const { return chips_->currentIndex(); }

void SharedPatternSecondScreen::switchToTab(int index) {
    if (index >= 0 && index < chips_->count()) {
        chips_->setCurrentIndex(index);
    }
}

// Gives null for an index out of range as well as for a page that has not been shown yet.
SharedPatternInType* SharedPatternSecondScreen::pageAt(int index) const { return built_.value(index); }

void SharedPatternSecondScreen::showPage(int index) {
    if (index < 0 || index >= built_.size()) {
        return;
    }
    if (!built_[index]) {
        auto* page = new SharedPatternInType(tab_.children[size_t(index)]);
        QWidget* stand = pages_->widget(index);
        pages_->insertWidget(index, page);
        pages_->removeWidget(stand);
        stand->deleteLater();
        built_[index] = page;
    }
    pages_->setCurrentIndex(index);
}

// Returns true only if it switched the category. A positive amount means toward the end in a
// left-to-right layout, and the direction is turned round here for right-to-left, so callers pass
// it unturned. With 3 chips, chip 2 current and category 0 of 4 selected, an amount of 120 selects
// category 1; with chip 1 current nothing happens. A category without chips has current -1 and
// count 0, so it counts as being at both ends.
bool SharedPatternSecondScreen::handleOverscroll(double amount) {
    if (!switchAllowed_ || !screen_ || amount == 0) {
        return false;
    }
    bool towardEnd = amount > 0;
    if (layoutDirection() == Qt::RightToLeft) {
        towardEnd = !towardEnd;
    }
    const int current = chips_->currentIndex();
    const int outer = screen_->selectedLevel1();
    const int outerCount = int(screen_->categories().size());
    if (!towardEnd && current <= 0 && outer > 0) {
        triggerOuterTabSwitch(outer - 1);
        return true;
    }
    if (towardEnd && current >= chips_->count() - 1 && outer < outerCount - 1) {
        triggerOuterTabSwitch(outer + 1);
        return true;
    }
    return false;
}

void SharedPatternSecondScreen::triggerOuterTabSwitch(int index) {
    // One swipe arrives as a run of wheel events. Until unlock_ fires, the rest of them cannot
    // make this page switch the category again.
    switchAllowed_ = false;
    screen_->selectLevel1(index);
    unlock_.start(kSwitchLockMs);
}

bool SharedPatternSecondScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pages_ && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int dx = wheel->angleDelta().x();
        // Mostly vertical movement is not taken, so ordinary scrolling is left alone. Qt reports a
        // negative x delta for a move toward the right end: in a left-to-right layout -120 gives
        // an amount of 120 and the next chip. One event moves one chip at most, whatever its size.
        if (dx != 0 && std::abs(dx) > std::abs(wheel->angleDelta().y())) {
            // A sideways swipe: past the last page it pulls the next first-level category in.
            const double amount = -dx;
            const int current = chips_->currentIndex();
            const bool towardEnd = (amount > 0) != (layoutDirection() == Qt::RightToLeft);
            if (towardEnd && current < chips_->count() - 1) {
                switchToTab(current + 1);
            } else if (!towardEnd && current > 0) {
                switchToTab(current - 1);
            } else {
                handleOverscroll(amount);
            }
            return true;
        }
    } else if (watched == chips_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            const bool forward = (key->key() == Qt::Key_Right) != (layoutDirection() == Qt::RightToLeft);
            const int current = chips_->currentIndex();
            // While there is still a chip to move to, the key passes on to QTabBar, which moves
            // its own selection.
            if ((forward && current >= chips_->count() - 1) || (!forward && current <= 0)) {
                handleOverscroll(forward ? 1 : -1);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the library ---------------------------------------------------------------------------------------

SharedPatternScreen::SharedPatternScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SharedPatternScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(body_);

    tabsView_ = new QWidget(body_);
    auto* tabsColumn = new QVBoxLayout(tabsView_);
    tabsColumn->setContentsMargins(0, 0, 0, 0);
    tabsColumn->setSpacing(0);
    auto* barRow = new QVBoxLayout();
    barRow->setContentsMargins(20, 12, 20, 12);
    searchBar_ = new SharedPatternSearchBar(tabsView_);
    barRow->addWidget(searchBar_);
    tabsColumn->addLayout(barRow);
    tabsColumn->addWidget(new DialogDivider(tabsView_));
    level1_ = makeTabBar(kLevel1Style, tabsView_);
    tabsColumn->addWidget(level1_);
    level1Pages_ = new QStackedWidget(tabsView_);
    tabsColumn->addWidget(level1Pages_, 1);
    connect(level1_, &QTabBar::currentChanged, this, [this](int index) {
        // Removing the last tab reports index -1, which must not end up in selected_. While
        // apply() rebuilds the bar its signals are blocked, so this does not run then.
        if (index >= 0) {
            selected_ = index;
            level1Pages_->setCurrentIndex(index);
        }
    });
    bodyLayout->addWidget(tabsView_);

    loading_ = new CircularProgressIndicator(body_);
    bodyLayout->addWidget(loading_, 0, Qt::AlignCenter);
    empty_ = new EmptyWidget(std::nullopt, {}, body_);
    bodyLayout->addWidget(empty_);
    showOnly(loading_, Shown::loading);

    if (AppBlocs* blocs = AppBlocs::of(this)) {
        connect(&blocs->languageBloc(), &LanguageBloc::stateChanged, this, [this] {
            // The language bloc can also change state without changing the language; only a
            // difference from the language of the last reload() counts.
            if (appLanguage() != language_) {
                reload();
            }
        });
    }
    reload();
}

SharedPatternScreen::~SharedPatternScreen() = default;

// Entry for one language: uuid "u1" and language "en" give "PatternClassListu1en".
QString SharedPatternScreen::tabApiResponseCacheKey(const QString& uuid, const QString& language) {
    return QStringLiteral("PatternClassList") + uuid + language;
}

// Entry without a language. load() writes it after every successful answer, so it holds the tree
// stored last, in whichever language that was.
QString SharedPatternScreen::tabFallbackCacheKey(const QString& uuid) {
    return QStringLiteral("PatternClassList") + uuid;
}

QString SharedPatternScreen::appLanguage() const {
    AppBlocs* blocs = AppBlocs::of(this);
    const SupportedLanguage language = blocs && blocs->hasLanguageBloc()
                                           ? blocs->languageBloc().state().currentLanguage
                                           : LanguageService::instance().currentLanguageOrDefault();
    return SupportedLanguageExt::languageTag(language);
}

// Gives -1 while no categories are shown, which also keeps handleOverscroll() from switching.
int SharedPatternScreen::selectedLevel1() const { return hasController_ ? selected_ : -1; }

// Goes through the tab bar, so its currentChanged handler updates selected_ and the visible page
// together.
void SharedPatternScreen::selectLevel1(int index) {
    if (hasController_ && index >= 0 && index < level1_->count()) {
        level1_->setCurrentIndex(index);
    }
}

SharedPatternSecondScreen* SharedPatternScreen::level1Page(int index) const {
    return qobject_cast<SharedPatternSecondScreen*>(level1Pages_->widget(index));
}

// Sets the state and the visibility in one place, because load() decides from shown_ whether a
// failure may replace the view. error_ is null until the first failure.
void SharedPatternScreen::showOnly(QWidget* view, Shown shown) {
    shown_ = shown;
    for (QWidget* w : {tabsView_, loading_, empty_, error_}) {
        if (w) {
            w->setVisible(w == view);
        }
    }
}

void SharedPatternScreen::reload() {
    const QString language = appLanguage();
    // With an unchanged language the present tabs stay visible while the new load runs.
    if (language != language_) {
        // Another language: the tree is loaded again and shown anew.
        language_ = language;
        // An empty categories_ is also what makes load() read the cache for the new language.
        categories_.clear();
        hasController_ = false;
        selected_ = 0;
        while (level1_->count() > 0) {
            level1_->removeTab(0);
        }
        while (QWidget* page = level1Pages_->widget(0)) {
            level1Pages_->removeWidget(page);
            page->deleteLater();
        }
        showOnly(loading_, Shown::loading);
    }
    load(++generation_);
}

// Everything needed after a wait is copied into locals first: the widget can be destroyed
// meanwhile, and another language must not change the keys this tree is stored under.
QCoro::Task<void> SharedPatternScreen::load(int generation) {
    QPointer<SharedPatternScreen> self(this);
    const QString uuid = GlobalParams::uuid();
    const QString languageKey = tabApiResponseCacheKey(uuid, language_);
    const QString fallbackKey = tabFallbackCacheKey(uuid);
    PatternInfoService service;
    // Called before the cache is read but awaited after it, so that a cached tree can be shown
    // while the answer is still outstanding.
    auto request = service.getClassList();

    const auto readTree = [](QString key) -> QCoro::Task<std::optional<std::vector<PatternTabModel>>> {
        auto reading = ApiResponseCacheUtil::getCacheDataList(std::move(key));
        const auto cached = co_await std::move(reading);
        // A missing entry, an empty list and an entry that cannot be parsed all count as no cache.
        // One bad category discards the whole tree, so a partial one is never shown.
        if (!cached || cached->empty()) {
            co_return std::nullopt;
        }
        std::vector<PatternTabModel> tree;
        try {
            for (const nlohmann::ordered_json& entry : *cached) {
                tree.push_back(PatternTabModel::fromJson(entry));
            }
        } catch (const std::exception&) {
            co_return std::nullopt;
        }
        co_return tree;
    };
    if (categories_.empty()) {
        auto languageEntry = readTree(languageKey);
        std::optional<std::vector<PatternTabModel>> cached = co_await std::move(languageEntry);
        if (!cached) {
            auto fallbackEntry = readTree(fallbackKey);
            cached = co_await std::move(fallbackEntry);
        }
        // self is tested first because generation_ is read through it. The same check follows the
        // server answer.
        if (!self || generation != self->generation_) {
            co_return;
        }
        if (cached) {
            self->apply(std::move(*cached));
        }
    }
    std::optional<LoadError> failure;
    std::vector<PatternTabModel> fresh;
    try {
        const ApiResponse<std::vector<PatternTabModel>> answer = co_await std::move(request);
        if (!answer.success) {
            failure = LoadError::fromResponse(answer);
        } else {
            // A successful answer without data is treated as an empty list and leads to the empty
            // view.
            fresh = answer.data.value_or(std::vector<PatternTabModel>{});
        }
    } catch (...) {
        failure = LoadError::fromException(std::current_exception());
    }
    if (!self || generation != self->generation_) {
        co_return;
    }
    if (failure) {
        AppLogger::warning(QStringLiteral("模板分类加载失败: ") + failure->rawMessage());
        // Categories already shown stay, without a note.
        if (self->shown_ != Shown::categories && self->shown_ != Shown::empty) {
            self->showError(*failure);
        }
        co_return;
    }
    // apply() gets a copy, since fresh is still needed for the cache. After this call only locals
    // are used, so the widget may go away while the entries are written.
    self->apply(fresh);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PatternTabModel& tab : fresh) {
        list.push_back(tab.toJson());
    }
    try {
        auto first = ApiResponseCacheUtil::storeCacheDataList(list, languageKey);
        co_await std::move(first);
        auto second = ApiResponseCacheUtil::storeCacheDataList(list, fallbackKey);
        co_await std::move(second);
    } catch (const std::exception& error) {
        AppLogger::warning(QStringLiteral("模板分类缓存写入失败: ") + QString::fromUtf8(error.what()));
    }
}

void SharedPatternScreen::showError(const LoadError& error) {
    if (error_) {
        error_->deleteLater();
    }
    QPointer<SharedPatternScreen> self(this);
    error_ = new DefaultErrorTipWidget(
        error,
        [self] {
            if (self) {
                // The number is raised before loading, so a load still waiting from before cannot
                // overwrite the result of the retry.
                self->showOnly(self->loading_, Shown::loading);
                self->load(++self->generation_);
            }
        },
        std::nullopt, true, body_);
    body_->layout()->addWidget(error_);
    showOnly(error_, Shown::error);
}

void SharedPatternScreen::apply(std::vector<PatternTabModel> categories) {
    const int count = int(categories.size());
    if (count == 0) {
        // The old tabs remain in the hidden bar. Clearing hasController_ makes the next tree with
        // categories rebuild them.
        categories_.clear();
        hasController_ = false;
        showOnly(empty_, Shown::empty);
        return;
    }
    // The same number of tabs keeps the selected one; otherwise the selection is clamped.
    const bool sameCount = hasController_ && level1_->count() == count;
    // With tab 4 of 5 selected, a new tree of 3 gives min(4, 2) = 2. Without shown categories the
    // selection starts at 0.
    const int select = sameCount ? selected_ : std::min(hasController_ ? selected_ : 0, count - 1);
    // A server tree equal to the cached one leaves the widgets alone, so the chosen chips and the
    // list pages already built survive.
    if (categories != categories_ || !hasController_) {
        const QSignalBlocker block(level1_);
        while (level1_->count() > 0) {
            level1_->removeTab(0);
        }
        while (QWidget* page = level1Pages_->widget(0)) {
            level1Pages_->removeWidget(page);
            page->deleteLater();
        }
        for (const PatternTabModel& tab : categories) {
            level1_->addTab(tab.name);
            level1Pages_->addWidget(new SharedPatternSecondScreen(tab, this, level1Pages_));
        }
        categories_ = std::move(categories);
    }
    hasController_ = true;
    {
        const QSignalBlocker block(level1_);
        level1_->setCurrentIndex(select);
    }
    // The bar's signals were blocked, so its handler did not run and both values are set here.
    selected_ = select;
    level1Pages_->setCurrentIndex(select);
    showOnly(tabsView_, Shown::categories);
}

bool SharedPatternScreen::event(QEvent* event) {
    // ParentChange reaches a widget only when its own parent changes. Show also covers the case
    // where an ancestor was moved into a scope.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        watchScope();
    }
    return QWidget::event(event);
}

void SharedPatternScreen::watchScope() {
    HomeIndexScope* scope = HomeIndexScope::of(this);
    // Returning early for the same scope avoids a second connection, which would run
    // onActiveChanged() twice per change.
    if (scope == scope_) {
        return;
    }
    if (scope_) {
        disconnect(scope_, nullptr, this, nullptr);
    }
    scope_ = scope;
    if (scope) {
        connect(scope, &HomeIndexScope::activeChanged, this, &SharedPatternScreen::onActiveChanged);
        wasActive_ = scope->isActive();
    } else {
        wasActive_ = true;
    }
}

void SharedPatternScreen::onActiveChanged(bool active) {
    // Only the step from active to inactive clears the search; a repeated false or a return to the
    // library does not.
    if (wasActive_ && !active) {
        // Leaving the library ends its search, once the current change is done.
        QPointer<SharedPatternScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) {
                PatternSearchState::clear();
            }
        });
    }
    wasActive_ = active;
}

}  // namespace qp
