// The page switcher under paged server lists: first, previous, numbered pages with gaps, next and
// last. It keeps no state: the owner rebuilds it from the page it fetched after onPageChanged.
#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "quillet_pro_pc/core/network/api_response.h"

class QHBoxLayout;

namespace qp {

class PageIndicatorButton;

// The two counts of a paged answer that the indicator shows.
struct PageIndicatorData {
    int current = 1;  // 1-based
    int pages = 1;

    template <typename R>
    static PageIndicatorData of(const ResponsePageDataModel<R>& page) {
        return {page.current, page.pages};
    }
    bool operator==(const PageIndicatorData&) const = default;
};

class PageIndicator : public QWidget {
    Q_OBJECT
  public:
    enum class EntryKind { first, previous, page, more, next, last };
    struct Entry {
        EntryKind kind;
        int target;     // the page it asks for
        bool selected;  // the current page's button
        bool enabled;   // whether it reacts at all
        PageIndicatorButton* button;
    };
    // A numbered button (page, selected) or a "more" button (target) of the middle part.
    struct PageItem {
        bool more;
        int page;
        bool selected;
        bool operator==(const PageItem&) const = default;
    };

    static constexpr int kSpacing = 14;
    static constexpr int kSpaceAbove = 20;
    static constexpr int kSpaceBelow = 24;

    PageIndicator(PageIndicatorData pageData, std::function<void(int)> onPageChanged, QWidget* parent = nullptr);
    template <typename R>
    PageIndicator(const ResponsePageDataModel<R>& page, std::function<void(int)> onPageChanged,
                  QWidget* parent = nullptr)
        : PageIndicator(PageIndicatorData::of(page), std::move(onPageChanged), parent) {}

    // The owner's rebuild with the page it now shows.
    void setPageData(PageIndicatorData pageData);
    const PageIndicatorData& pageData() const { return data_; }

    // Asks the owner for `page` unless it is the current page or outside 1 ... pages.
    void requestPage(int page);
    // The middle part of the row for page `current` of `pages`.
    static QList<PageItem> pageItems(int current, int pages);
    // The whole row in order; empty for one page or none.
    const QList<Entry>& entries() const { return entries_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void rebuild();
    void addEntry(EntryKind kind, int target, bool selected, bool enabled, QPixmap icon, std::optional<QString> label,
                  const QString& accessibleName);

    PageIndicatorData data_;
    std::function<void(int)> onPageChanged_;
    QHBoxLayout* row_;
    QList<Entry> entries_;
};

}  // namespace qp
