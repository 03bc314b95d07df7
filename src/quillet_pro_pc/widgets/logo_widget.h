// The product logo and the copyright caption of the About dialog.
#pragma once

#include <QDate>
#include <QLabel>
#include <QWidget>
#include <functional>

#include "quillet_pro_pc/l10n/supported_language.h"

namespace qp {

// The product logo, 40 px high and fitted by height: the Chinese logo while the interface language
// is simplified Chinese, the international one otherwise. It follows language changes.
class LogoWidget : public QLabel {
    Q_OBJECT
  public:
    static constexpr int kHeight = 40;

    explicit LogoWidget(QWidget* parent = nullptr);
    // The logo's asset path for an interface language.
    static QString assetPathFor(SupportedLanguage language);
    const QString& assetPath() const { return assetPath_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
    QString assetPath_;
};

// Two centred lines in small grey type; the first holds the current year, read from the clock
// when the caption is built.
class IcpCopyrightWidget : public QWidget {
    Q_OBJECT
  public:
    // Today's date; tests replace it.
    static std::function<QDate()>& clock();

    explicit IcpCopyrightWidget(QWidget* parent = nullptr);
    QLabel* firstLine() const { return first_; }
    QLabel* secondLine() const { return second_; }

  private:
    QLabel* first_;
    QLabel* second_;
};

}  // namespace qp
