// What the editor's bars share: a row that scrolls sideways when the window is narrow (the mouse
// wheel scrolls it too) and the short vertical line between button groups.
#pragma once

#include <QHBoxLayout>
#include <QScrollArea>
#include <QWidget>

#include "quillet_pro_pc/widgets/reverse_axis_scroll.h"

namespace qp::EditorBarParts {

// Fills `owner` with a sideways-scrolling row and answers the row's layout.
inline QHBoxLayout* scrollingRow(QWidget* owner, QMargins margins, int spacing) {
    auto* outer = new QHBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea();
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    scroll->setWidget(row);
    outer->addWidget(new ReverseAxisScroll(scroll));
    return layout;
}

inline QWidget* separator(int height) {
    auto* line = new QWidget();
    line->setFixedSize(1, height);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    return line;
}

}  // namespace qp::EditorBarParts
