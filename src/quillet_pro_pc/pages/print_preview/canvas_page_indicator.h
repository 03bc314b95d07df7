// The page switcher under the print preview's label: first, previous, "current / total", next and
// last. It keeps no state: the owner passes the page (from 0) and the count, and moves to the page
// it is told, then calls setPage with the new page.
#pragma once

#include <QWidget>
#include <functional>

#include "ui_kit/palette/palette.h"

class QLabel;
class QToolButton;

namespace qp {

class CanvasPageIndicator : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kAccent = Palette::kPrimary;
    static constexpr int kIconSize = 20;

    CanvasPageIndicator(int currentPage, int totalPages, std::function<void(int)> onPageChanged,
                        QWidget* parent = nullptr);

    void setPage(int currentPage, int totalPages);
    int currentPage() const { return currentPage_; }
    int totalPages() const { return totalPages_; }

    QToolButton* firstButton() const { return first_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* lastButton() const { return last_; }
    QLabel* pageLabel() const { return label_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
    QToolButton* addButton(const QString& name, int role);

    int currentPage_;
    int totalPages_;
    std::function<void(int)> onPageChanged_;
    QToolButton* first_;
    QToolButton* previous_;
    QLabel* label_;
    QToolButton* next_;
    QToolButton* last_;
};

}  // namespace qp
