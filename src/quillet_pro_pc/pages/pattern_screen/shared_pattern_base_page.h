// The three template lists of the home screen: the user's local templates (rows of the database),
// the user's own cloud templates (fetched whole, then sorted, searched and paged here) and one
// category of the shared library (paged by the server). One page class serves all three; it loads
// the rows, applies the list's search keyword, pages and caches them, and hands the rows of the
// current page to the card grid.
//
// Two process-wide signals reload the lists: `SharedPatternRefreshNotifier` (a label tab closed,
// a template saved: every list reloads its page) and `SharedPatternRefreshToFirstPageNotifier`
// (the signed-in user changed: every list goes back to page 1 and reloads).
#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "fluxon_component/async/observable.h"
#include "quillet_pro_pc/core/database/pattern_data.h"
#include "quillet_pro_pc/core/network/api_response.h"
#include "quillet_pro_pc/core/pattern_data_type.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_sort.h"
#include "quillet_pro_pc/services/apis/api_models.h"
#include "quillet_pro_pc/widgets/async/refreshable_async_builder.h"
#include "quillet_pro_pc/widgets/page_indicator/page_indicator.h"

class QVBoxLayout;

namespace qp {

class PatternListView;
class PatternSearchField;
class PatternSortButton;

// Every live list reloads its current page when this value changes.
class SharedPatternRefreshNotifier {
  public:
    static Observable<int>& instance();
    static void notifyRefresh();
};

// Every live list returns to page 1 and reloads when this value changes.
class SharedPatternRefreshToFirstPageNotifier {
  public:
    static Observable<int>& instance();
    static void notify();
};

// The rows a list area shows: none when the server answer carried no data (shown as an empty grid,
// not as the empty view).
struct PatternRows {
    QList<PatternData> rows;
    bool hasData = true;
};

// Client-side paging, 10 a page: pages = max(1, ceil(count / 10)), the current page clamped to them.
PageIndicatorData buildClientPageData(int count, int currentPage);
// The rows of a client page: from (current - 1) x 10, at most 10.
QList<PatternData> clientPageRows(const QList<PatternData>& rows, const PageIndicatorData& page);

namespace PatternListCacheKeys {
// "SharedPatternAll_" + category id + uuid.
QString allCloud(std::int64_t categoryId, const QString& uuid);
// "SharedPatternList_" + category id + "_" + page + uuid + language code.
QString sharedPage(std::int64_t categoryId, int page, const QString& uuid, const QString& language);
}  // namespace PatternListCacheKeys

class SharedPatternBasePage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPageSize = 10;
    static constexpr int kSharedSearchPageSize = 200;

    ~SharedPatternBasePage() override;

    PatternDataType listType() const { return type_; }
    // The category id: the shared page's category, 0 for the own lists.
    std::int64_t categoryId() const { return categoryId_; }
    int currentPage() const { return currentPage_; }
    int refreshCounter() const { return refreshCounter_; }

    QString searchKeyword() const;
    bool isCloudSearching() const;
    bool isShareSearching() const;
    bool sortWholeCloudList() const { return type_ == PatternDataType::listCloudMine; }
    bool supportsSort() const { return type_ != PatternDataType::listCloudShare; }
    bool showActionsButton() const { return type_ != PatternDataType::listCloudShare; }
    bool isServerResponse() const { return type_ != PatternDataType::listLocalMine; }
    PatternSortType sortType() const;
    QString apiResponseCacheKey() const;
    QString allCloudResponseCacheKey() const;
    // The rows that match the trimmed keyword; all rows without one.
    QList<PatternData> filterPatternsBySearch(const QList<PatternData>& rows) const;

    // Parts, for the keyboard and tests.
    PatternSearchField* searchField() const { return searchField_; }
    RefreshableAsyncBuilder<PatternRows>* listArea() const { return area_; }
    // The key of the list area now ("1-0", "cloud-search-2", …).
    const QString& listKey() const { return key_; }
    // The grid shown now, or null.
    PatternListView* listView() const;
    // The pager under the list (shared pages), or null while hidden.
    PageIndicator* serverPager() const { return serverPager_; }
    // The pager inside the own cloud list, or null.
    PageIndicator* clientPager() const;

    // Chooses a page in a pager.
    void choosePage(int page);
    // The sort button's choice.
    void onSortTypeChanged(PatternSortType type);
    // Forgets the locales seen by list pages (tests).
    static void resetLastLocales();

  protected:
    SharedPatternBasePage(PatternDataType type, std::int64_t categoryId, QWidget* parent);
    void changeEvent(QEvent* event) override;

  private:
    void rebuild();
    void reloadCurrentPage();
    void onRevision();
    void checkLocale();
    void updateServerPager();
    RefreshableAsyncBuilder<PatternRows>::Config listConfig();
    QWidget* buildGrid(const QList<PatternData>& rows, std::optional<PatternSortType> sortType);
    QWidget* buildClientPagedGrid(const QList<PatternData>& rows);
    QString appLanguage() const;

    static QCoro::Task<std::optional<PatternRows>> loadLocal(QPointer<SharedPatternBasePage> self, QString keyword);
    static QCoro::Task<std::optional<PatternRows>> loadWholeCloud(std::int64_t categoryId,
                                                                  std::optional<QString> keyword);
    static QCoro::Task<std::optional<PatternRows>> loadServerPage(QPointer<SharedPatternBasePage> self,
                                                                  std::int64_t categoryId, int page);
    static QCoro::Task<std::optional<PatternRows>> loadSharedSearch(std::int64_t categoryId, QString keyword);
    static QCoro::Task<std::optional<PatternRows>> readCache(QString key);
    static QCoro::Task<void> writeCache(QString key, PatternRows rows, std::function<bool()> allowed);

    PatternDataType type_;
    std::int64_t categoryId_;
    int currentPage_ = 1;
    int refreshCounter_ = 0;
    QString lastKeyword_;
    std::optional<ResponsePageDataModel<PatternData>> lastServerPage_;
    QVBoxLayout* column_ = nullptr;
    PatternSearchField* searchField_ = nullptr;
    PatternSortButton* sortButton_ = nullptr;
    QWidget* areaHolder_ = nullptr;
    RefreshableAsyncBuilder<PatternRows>* area_ = nullptr;
    QString key_;
    PageIndicator* serverPager_ = nullptr;
    QWidget* pagerHolder_ = nullptr;
};

class MineLocalPattern : public SharedPatternBasePage {
    Q_OBJECT
  public:
    explicit MineLocalPattern(QWidget* parent = nullptr);
};

class MineCloudPattern : public SharedPatternBasePage {
    Q_OBJECT
  public:
    explicit MineCloudPattern(QWidget* parent = nullptr);
};

class SharedPatternInType : public SharedPatternBasePage {
    Q_OBJECT
  public:
    explicit SharedPatternInType(PatternTabModel patternTabModel, QWidget* parent = nullptr);
    const PatternTabModel& patternTabModel() const { return tab_; }

  private:
    PatternTabModel tab_;
};

}  // namespace qp
