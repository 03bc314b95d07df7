// A developer action of the debug panel: a tile that runs a task when tapped.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qp {

struct DebugAction {
    QString id;
    QString title;
    std::optional<QString> subtitle;
    // Built each time the tile is built; preferred over `subtitle`.
    std::function<QString()> subtitleBuilder;
    // A Material icon name ("dns", "content_copy").
    QString icon;
    std::function<void()> onTap;
    // Given the panel (the view the action opens its dialogs from); preferred over `onTap`.
    std::function<void(QWidget* context)> onTapWithContext;

    // The builder's text when there is a builder, else `subtitle`.
    std::optional<QString> resolvedSubtitle() const;
    void trigger(QWidget* context) const;
};

}  // namespace qp
