// A view whose content is built again whenever the display unit changes.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace qp {

class UnitBloc;

class UnitAware : public QWidget {
    Q_OBJECT
public:
    // `builder` makes the content; it runs now and after every unit change of `bloc`.
    UnitAware(UnitBloc* bloc, std::function<QWidget*()> builder, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    int buildCount() const { return buildCount_; }

private:
    void rebuild();
    std::function<QWidget*()> builder_;
    QPointer<QWidget> content_;
    int buildCount_ = 0;
};

}  // namespace qp
