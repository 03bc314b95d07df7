// The common empty-state view (a picture, then a text or an action button) and the common error
// view (the empty view with a tip over it naming the error and offering a retry).
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "quillet_pro_pc/widgets/async/load_error.h"
#include "ui_kit/palette/palette.h"

class QLabel;

namespace qp {

class PButton;
class TipPill;

class EmptyWidget : public QWidget {
    Q_OBJECT
  public:
    static constexpr qreal kPictureWidthFactor = 0.3;
    static constexpr QRgb kTextColor = Palette::kTextFaint;
    static constexpr int kBottomGap = 32;

    // `content` none shows "No data available"; with `onAction` the text is an action button.
    explicit EmptyWidget(std::optional<QString> content = std::nullopt, std::function<void()> onAction = {},
                         QWidget* parent = nullptr);
    // The same view centred in all the space it is given.
    static EmptyWidget* center(std::optional<QString> content = std::nullopt, QWidget* parent = nullptr);

    bool isCentered() const { return centered_; }
    // The text shown (translated when it is the default one).
    QString shownText() const;
    QLabel* picture() const { return picture_; }
    PButton* actionButton() const { return button_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void retext();
    void scalePicture();

    std::optional<QString> content_;
    std::function<void()> onAction_;
    bool centered_ = false;
    QLabel* picture_;
    QLabel* label_ = nullptr;
    PButton* button_ = nullptr;
    int pictureWidth_ = -1;
};

class DefaultErrorTipWidget : public QWidget {
    Q_OBJECT
  public:
    DefaultErrorTipWidget(LoadError error, std::function<void()> retry, std::optional<QString> retryText = std::nullopt,
                          bool showEmptyWidget = true, QWidget* parent = nullptr);

    // The text shown for an error: the answer's msg, the network failure's details or message, or
    // the error's text; "Server Not Found" in any letter case becomes its translation.
    static QString errorMessage(const LoadError& error);

    const LoadError& error() const { return error_; }
    TipPill* tip() const { return tip_; }

    // Room for the tip over the empty view as well: a view sized from its hint shows the tip whole.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    int tipHeight(int width) const;
    void placeTip();
    QString retryLabel() const;

    LoadError error_;
    std::optional<QString> retryText_;
    EmptyWidget* empty_ = nullptr;
    TipPill* tip_;
};

}  // namespace qp
