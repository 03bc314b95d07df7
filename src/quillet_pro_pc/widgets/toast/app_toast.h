// The three coloured toasts (success, warning, error). Messages come in already translated.
#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui_kit/palette/palette.h"

namespace qp {

// The common toast body: a box of radius 4 with a 1 px border of its kind and the message.
class AppToastContext : public QWidget {
    Q_OBJECT
  public:
    AppToastContext(QString message, QColor background, QColor border);
    const QString& message() const { return message_; }
    QColor background() const { return background_; }
    QColor border() const { return border_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    // A shown toast is read out at once.
    void showEvent(QShowEvent* event) override;

  private:
    QString message_;
    QColor background_;
    QColor border_;
};

class AppSuccessToastContext : public AppToastContext {
    Q_OBJECT
  public:
    explicit AppSuccessToastContext(QString message)
        : AppToastContext(std::move(message), QColor::fromRgba(Palette::kToastSuccessGround),
                          QColor::fromRgba(Palette::kToastSuccessBorder)) {}
};

class AppWarningToastContext : public AppToastContext {
    Q_OBJECT
  public:
    explicit AppWarningToastContext(QString message)
        : AppToastContext(std::move(message), QColor::fromRgba(Palette::kToastWarningGround),
                          QColor::fromRgba(Palette::kToastWarningBorder)) {}
};

class AppErrorToastContext : public AppToastContext {
    Q_OBJECT
  public:
    explicit AppErrorToastContext(QString message)
        : AppToastContext(std::move(message), QColor::fromRgba(Palette::kToastErrorGround),
                          QColor::fromRgba(Palette::kToastErrorBorder)) {}
};

class AppToast {
  public:
    static constexpr QPointF kTop{0, -0.9};

    static void success(const QString& message, QPointF alignment = kTop,
                        std::optional<int> displayTimeMs = std::nullopt);
    static void warning(const QString& message, QPointF alignment = kTop);
    // Shown for errorDisplayTimeMs(message): an error is read, not glimpsed.
    static void error(const QString& message);
    // Long enough to read the message unhurried: 2 s plus 80 ms a character, at least 5 s, at most 10 s.
    static int errorDisplayTimeMs(const QString& message);
};

}  // namespace qp
