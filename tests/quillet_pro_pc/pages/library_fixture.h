// Shared set-up of the template library's view tests: the template storage fixture (real database,
// files and loopback server) plus the API cache in a temporary folder, English texts, fresh search
// and sort state, and a root context; a view placed in the window is dropped, and the requests it
// started are let end, before the client goes.
#pragma once

#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/network/http_transfer.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_search.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_search_panel.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_sort.h"
#include "quillet_pro_pc/pages/pattern_screen/shared_pattern_base_page.h"
#include "quillet_pro_pc/utils/cache/api_response_cache_util.h"
#include "quillet_pro_pc/utils/cache/cache_file_paths.h"
#include "support/event_loop.h"
#include "template_fixture.h"

namespace qp::test {

// Lets layouts, posted events and deferred deletions run.
inline void settleViews() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

class LibraryFixture : public TemplateFixture {
  protected:
    void SetUp() override {
        TemplateFixture::SetUp();
        CacheFilePaths::init(dir_.filePath(QStringLiteral("cache")));
        awaitSafe(ApiResponseCacheUtil::instance().init());
        CurrentLanguage::set(SupportedLanguage::english);
        TranslationScope::setRootViewMounted(true);
        PatternSearchState::resetForTests();
        PatternSortSession::resetInstance();
        SharedPatternBasePage::resetLastLocales();
        SharedPatternSearchBar::resetLastLocale();
        AppNavigator::setRootContext(&window_);
    }
    void TearDown() override {
        RootNavigator::instance().popUntilFirst();
        delete placed_;
        settleViews();
        spinUntil([] { return HttpTransfer::runningCount() == 0; }, std::chrono::seconds(10));
        settleViews();
        AppNavigator::setRootContext(nullptr);
        PatternSearchState::resetForTests();
        TranslationScope::setRootViewMounted(false);
        CurrentLanguage::set(std::nullopt);
        TemplateFixture::TearDown();
    }
    // Shows a view in the window at the top left; the fixture drops it.
    template <typename W>
    W* place(W* widget, QSize size) {
        placed_ = widget;
        widget->setParent(&window_);
        widget->setGeometry(QRect(QPoint(0, 0), size));
        widget->show();
        QCoreApplication::processEvents();
        return widget;
    }

    QPointer<QWidget> placed_;
};

}  // namespace qp::test
