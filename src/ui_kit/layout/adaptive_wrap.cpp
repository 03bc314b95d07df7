/*
 * Arranges items from left to right and starts a new run when the next one would pass the right
 * edge. A single pass, doLayout, both measures and places: heightForWidth runs it without moving
 * anything, and setGeometry runs it on the real rectangle, so both wrap by the same rule. The
 * layout owns its items until takeAt hands them out.
 */
#include "ui_kit/layout/adaptive_wrap.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace qp {

WrapLayout::WrapLayout(qreal spacing, qreal runSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), runSpacing_(runSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
    // takeAt returns null once the list is empty, which ends the loop. Deleting a layout item
    // leaves its widget alone; that belongs to its parent widget.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void WrapLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* WrapLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int WrapLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

QSize WrapLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) {
        size = size.expandedTo(item->minimumSize());
    }
    return size;
}

QSize WrapLayout::sizeHint() const {
    // One run holding everything.
    qreal width = 0;
    int height = 0;
    for (int i = 0; i < items_.size(); ++i) {
        const QSize hint = items_.at(i)->sizeHint();
        width += hint.width() + (i > 0 ? spacing_ : 0);
        height = std::max(height, hint.height());
    }
    return QSize(static_cast<int>(std::ceil(width)), height);
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int WrapLayout::doLayout(const QRect& rect, bool apply) const {
    qreal x = rect.x();
    qreal y = rect.y();
    int runHeight = 0;
    bool runEmpty = true;
    for (QLayoutItem* item : items_) {
        const QSize hint = item->sizeHint();
        // QRect::right() is one less than the true edge, hence the + 1. At width 100 with spacing
        // 5, items of 60 and 35 end exactly at 100 and share a run, while 60 and 36 wrap. An item
        // wider than the whole rectangle still gets placed, because an empty run never wraps.
        if (!runEmpty && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += runHeight + runSpacing_;
            runHeight = 0;
            runEmpty = true;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))), hint));
        }
        x += hint.width() + spacing_;
        runHeight = std::max(runHeight, hint.height());
        runEmpty = false;
    }
    return static_cast<int>(std::ceil(y + runHeight - rect.y()));
}

AdaptiveWrap::AdaptiveWrap(const QList<QWidget*>& children, qreal spacing, qreal runSpacing, QWidget* parent)
    : QWidget(parent), layout_(new WrapLayout(spacing, runSpacing, this)) {
    for (QWidget* child : children) {
        layout_->addWidget(child);
    }
}

}  // namespace qp
