// The wrapper of each page of the home screen that tells the views inside whether their page is
// the selected one. Views ask the nearest enclosing scope; `activeChanged` fires only when the flag
// changes.
#pragma once

#include <QWidget>
#include <optional>

namespace qp {

class HomeIndexScope : public QWidget {
    Q_OBJECT
  public:
    HomeIndexScope(QWidget* page, bool active, QWidget* parent = nullptr);

    bool isActive() const { return active_; }
    void setActive(bool active);
    QWidget* page() const { return page_; }

    // The flag of the nearest scope around `context`; calling it where no scope encloses the
    // context is a programming error (std::logic_error).
    static bool ofActive(const QWidget* context);
    // The nearest scope around `context`, or null.
    static HomeIndexScope* of(const QWidget* context);

  signals:
    void activeChanged(bool active);

  private:
    QWidget* page_;
    bool active_;
};

}  // namespace qp
