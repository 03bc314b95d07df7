// The frame every page of the lab shares: its title on top and, below it, a scrolling column that
// the page fills.
#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;

namespace qp {

struct TemplateCompatPageFrame {
    QWidget* content = nullptr;
    QVBoxLayout* column = nullptr;
};

// Lays out `page` with the title and the scrolling column, and returns the column's widget and layout.
TemplateCompatPageFrame buildTemplateCompatPageFrame(QWidget* page, const QString& title);

}  // namespace qp
