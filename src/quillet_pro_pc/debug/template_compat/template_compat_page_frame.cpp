/*
 * Puts a fixed title label above a frameless scroll area and hands back the inner widget with its
 * column layout for the caller to fill.
 */
#include "quillet_pro_pc/debug/template_compat/template_compat_page_frame.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qp {

TemplateCompatPageFrame buildTemplateCompatPageFrame(QWidget* page, const QString& title) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* titleLabel = new QLabel(title, page);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; padding: 12px 16px;"));
    outer->addWidget(titleLabel);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The keyboard walks the controls inside; the area scrolls to the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The stretch of 1 gives the area all height the title leaves.
    outer->addWidget(scroll, 1);
    TemplateCompatPageFrame frame;
    frame.content = new QWidget(scroll);
    frame.column = new QVBoxLayout(frame.content);
    frame.column->setContentsMargins(16, 8, 16, 16);
    frame.column->setSpacing(8);
    // The column is installed before this call because QScrollArea expects the widget's layout to
    // be there; rows added later still resize it.
    scroll->setWidget(frame.content);
    return frame;
}

}  // namespace qp
