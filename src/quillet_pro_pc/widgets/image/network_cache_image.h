// A picture from the server shown through the download cache: the placeholder until the file is
// there, and again on every failure (download, missing file, undecodable picture).
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

namespace qp {

enum class ImageFormat { png, svg };

// How a picture fills its box.
enum class BoxFit { fill, contain, cover, none, scaleDown };

class NetworkCacheImage : public QWidget {
    Q_OBJECT
  public:
    // Asks the download cache for the URL at once. Without a placeholder an empty box is shown.
    NetworkCacheImage(QString url, BoxFit fit = BoxFit::contain, QWidget* placeholder = nullptr,
                      ImageFormat format = ImageFormat::png, std::optional<int> height = std::nullopt,
                      Qt::Alignment alignment = Qt::AlignCenter, QWidget* parent = nullptr);

    const QString& url() const { return url_; }
    // Whether the picture is shown (false while the placeholder is).
    bool hasImage() const { return !image_.isNull(); }
    const QImage& image() const { return image_; }
    QWidget* placeholder() const { return placeholder_; }

  signals:
    // The load ended: with the picture shown, or with the placeholder left in place.
    void loadFinished(bool shown);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void load();
    void showImage(QImage image);

    QString url_;
    BoxFit fit_;
    QPointer<QWidget> placeholder_;
    ImageFormat format_;
    Qt::Alignment alignment_;
    QImage image_;
};

// The thin wrapper of the plain-button kit.
class MyNetworkCacheImage : public NetworkCacheImage {
    Q_OBJECT
  public:
    MyNetworkCacheImage(QString url, BoxFit fit, ImageFormat format, QWidget* parent = nullptr)
        : NetworkCacheImage(std::move(url), fit, nullptr, format, std::nullopt, Qt::AlignCenter, parent) {}
};

}  // namespace qp
