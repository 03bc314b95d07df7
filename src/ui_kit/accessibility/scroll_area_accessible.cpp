/*
 * Gives scroll areas an accessible interface whose children are the viewport, the containers of
 * the visible scroll bars and the visible corner widget. The list is not cached: childCount(),
 * child(), indexOfChild() and childAt() each build it anew through children(), so they share one
 * order and follow bars that come and go. An index is therefore good only until the next such
 * change.
 */
#include "ui_kit/accessibility/scroll_area_accessible.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace qp {

namespace {

class ScrollAreaAccessible : public QAccessibleWidget {
  public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    int childCount() const override { return static_cast<int>(children().size()); }

    QAccessibleInterface* child(int index) const override {
        const QWidgetList list = children();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object() || !child->object()->isWidgetType()) {
            return -1;
        }
        return static_cast<int>(children().indexOf(static_cast<QWidget*>(child->object())));
    }

    // The point is in screen coordinates, so each child's rectangle is mapped to the screen before
    // the test.
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!widget()->isVisible()) {
            return nullptr;
        }
        for (QWidget* child : children()) {
            if (QRect(child->mapToGlobal(QPoint(0, 0)), child->size()).contains(x, y)) {
                return QAccessible::queryAccessibleInterface(child);
            }
        }
        return nullptr;
    }

  private:
    QWidgetList children() const {
        QWidgetList list;
        const auto* area = static_cast<const QAbstractScrollArea*>(widget());
        if (QWidget* viewport = area->viewport()) {
            list.append(viewport);
        }
        // Qt places each scroll bar in a container widget, and that container is the area's direct
        // child, so it is listed instead of the bar. With only the vertical bar shown, the
        // viewport is child 0 and the vertical container child 1.
        for (const QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            if (bar && bar->isVisible() && bar->parentWidget()) {
                list.append(bar->parentWidget());
            }
        }
        if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible()) {
            list.append(corner);
        }
        return list;
    }
};

// Asked once for each class name up a widget's class chain, most derived first: the names that Qt's
// own factory gives its scroll-area interface to.
QAccessibleInterface* scrollAreaFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType() ||
        (className != QLatin1String("QAbstractScrollArea") && className != QLatin1String("QScrollArea"))) {
        return nullptr;
    }
    return new ScrollAreaAccessible(static_cast<QAbstractScrollArea*>(object));
}

}  // namespace

void installScrollAreaAccessible() {
    // Qt asks the factory installed last first, and ignores installing one it already has.
    // Removing it beforehand lets a repeated call move it ahead of factories added in the
    // meantime.
    QAccessible::removeFactory(scrollAreaFactory);
    QAccessible::installFactory(scrollAreaFactory);
}

}  // namespace qp
