// The picture of a printer model in a box with rounded corners: the model's server picture through
// the printer picture cache when its template names one and it loads, otherwise the model's own
// picture, or a generic printer picture when the application has none for the model.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "norvo_printer/connector/base_connector.h"

namespace qp {

class PrinterIconWidget : public QWidget {
    Q_OBJECT
  public:
    explicit PrinterIconWidget(PrinterDeviceModelPtr printer, QSize size, QWidget* parent = nullptr);

    // The picture shown now and whether it came from the server.
    QImage shownImage() const;
    bool showsServerImage() const { return !serverImage_.isNull(); }
    // The built-in picture of a printer.
    static QImage defaultImage(const PrinterDeviceModelPtr& printer, QSize size);

  signals:
    void serverImageLoaded(bool shown);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void adoptServerPath();

    PrinterDeviceModelPtr printer_;
    QString serverPath_;
    QImage serverImage_;
    int loadGeneration_ = 0;
};

}  // namespace qp
