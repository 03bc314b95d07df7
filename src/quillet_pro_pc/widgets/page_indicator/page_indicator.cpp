/*
 * Builds a centred row of page buttons and turns a click into a request to the owner. A click runs
 * requestPage(), which checks the target and calls onPageChanged_ without touching data_. The row
 * changes only when the owner answers with setPageData(), which rebuilds every button from the new
 * counts. entries_ mirrors the buttons in row order, so that later passes can remove or rename
 * them.
 */
#include "quillet_pro_pc/widgets/page_indicator/page_indicator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/localization/localization_helper.h"
#include "quillet_pro_pc/gen/assets.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/buttons/p_button.h"

namespace qp {

namespace {
constexpr int kIconSizePageIndicator = 20;

// Numbered and "more" entries give nullopt: their accessible name is a bare number, which needs no
// translation.
std::optional<QString> arrowName(PageIndicator::EntryKind kind) {
    switch (kind) {
        case PageIndicator::EntryKind::first:
            return translate("First page");
        case PageIndicator::EntryKind::previous:
            return translate("Previous page");
        case PageIndicator::EntryKind::next:
            return translate("Next page");
        case PageIndicator::EntryKind::last:
            return translate("Last page");
        default:
            return std::nullopt;
    }
}
}  // namespace

PageIndicator::PageIndicator(PageIndicatorData pageData, std::function<void(int)> onPageChanged, QWidget* parent)
    : QWidget(parent), data_(pageData), onPageChanged_(std::move(onPageChanged)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    row_ = new QHBoxLayout;
    row_->setSpacing(kSpacing);
    column->addLayout(row_);
    rebuild();
}

// Works out the numbers on both sides of page c, folding a side once it is long enough. Page 6 of
// 20 gives 1, more(3), 5, 6, 7, more(13), 20, while page 4 of 7 lists all seven.
QList<PageIndicator::PageItem> PageIndicator::pageItems(int c, int p) {
    QList<PageItem> items;
    if (c < 5) {
        for (int page = 1; page <= c - 1; ++page) {
            items.append({false, page, false});
        }
    } else {
        items.append({false, 1, false});
        // The gap's target is about halfway and falls inside the gap: c = 5 gives 2, between 1 and
        // 4.
        items.append({true, c / 2, false});
        items.append({false, c - 1, false});
    }
    items.append({false, c, true});
    if (p - c >= 4) {
        items.append({false, c + 1, false});
        // With at least four pages to go, the target lies strictly between c + 1 and p: c = 5, p =
        // 9 gives 7.
        items.append({true, c + (p - c) / 2, false});
        items.append({false, p, false});
    } else {
        for (int page = c + 1; page <= p; ++page) {
            items.append({false, page, false});
        }
    }
    return items;
}

void PageIndicator::setPageData(PageIndicatorData pageData) {
    if (pageData == data_) {
        return;
    }
    data_ = pageData;
    rebuild();
}

void PageIndicator::requestPage(int page) {
    if (page == data_.current || page < 1 || page > data_.pages) {
        return;
    }
    if (onPageChanged_) {
        // The local copy keeps the callable alive if the owner deletes this indicator during the
        // call.
        auto onPageChanged = onPageChanged_;
        onPageChanged(page);
    }
}

void PageIndicator::addEntry(EntryKind kind, int target, bool selected, bool enabled, QPixmap icon,
                             std::optional<QString> label, const QString& accessibleName) {
    std::function<void()> onTap;
    if (enabled) {
        onTap = [this, target] { requestPage(target); };
    }
    auto* button = new PageIndicatorButton(std::move(icon), std::move(label), std::move(onTap), selected, this);
    button->setAccessibleName(accessibleName);
    // The current page's button does nothing but stays readable as the current one.
    button->setEnabled(enabled || selected);
    row_->addWidget(button);
    entries_.append({kind, target, selected, enabled, button});
}

void PageIndicator::rebuild() {
    for (const Entry& entry : std::as_const(entries_)) {
        row_->removeWidget(entry.button);
        // rebuild() can run inside a click of one of these buttons, through requestPage() and the
        // owner's setPageData(), so deletion waits for the event loop. Until then the old button
        // is still a child and has to be hidden.
        entry.button->hide();
        entry.button->deleteLater();
    }
    entries_.clear();
    // What remains are the two stretches; takeAt() hands over ownership, so they are deleted here.
    while (row_->count() > 0) {
        delete row_->takeAt(0);
    }
    const int c = data_.current;
    const int p = data_.pages;
    // With one page or none the row stays empty, and zero margins keep the indicator from taking
    // up height.
    if (p <= 1) {
        layout()->setContentsMargins(0, 0, 0, 0);
        updateGeometry();
        return;
    }
    layout()->setContentsMargins(0, kSpaceAbove, 0, kSpaceBelow);
    // The mirroring is part of the pixmaps, which is why changeEvent() rebuilds the row when the
    // layout direction changes.
    const bool mirror = LocalizationHelper::isRTL(this);
    auto icon = [mirror](const AssetGenImage& asset) {
        return asset.hqImage(kIconSizePageIndicator, kIconSizePageIndicator, std::nullopt, mirror);
    };
    row_->addStretch(1);
    addEntry(EntryKind::first, 1, false, c != 1, icon(Assets::firstPage()), std::nullopt, *arrowName(EntryKind::first));
    // On page 1 the target is held at 1 rather than 0, and the button is disabled as well.
    addEntry(EntryKind::previous, std::max(1, c - 1), false, c >= 2, icon(Assets::prePage()), std::nullopt,
             *arrowName(EntryKind::previous));
    for (const PageItem& item : pageItems(c, p)) {
        if (item.more) {
            addEntry(EntryKind::more, item.page, false, true, icon(Assets::morePage()), std::nullopt,
                     QString::number(item.page));
        } else {
            addEntry(EntryKind::page, item.page, item.selected, !item.selected, QPixmap(), QString::number(item.page),
                     QString::number(item.page));
        }
    }
    addEntry(EntryKind::next, std::min(p, c + 1), false, c < p, icon(Assets::nextPage()), std::nullopt,
             *arrowName(EntryKind::next));
    addEntry(EntryKind::last, p, false, c != p, icon(Assets::endPage()), std::nullopt, *arrowName(EntryKind::last));
    row_->addStretch(1);
    updateGeometry();
}

void PageIndicator::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        rebuild();
    } else if (event->type() == QEvent::LanguageChange) {
        // The accessible names were stored as finished text, so they are set again here. The
        // visible content is icons and numbers, so no rebuild is needed.
        for (const Entry& entry : std::as_const(entries_)) {
            if (auto name = arrowName(entry.kind)) {
                entry.button->setAccessibleName(*name);
            }
        }
    }
}

}  // namespace qp
