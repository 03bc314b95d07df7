// One running PDF helper process as the application sees it: the process and a signal for every
// change worth looking at (output arrived, the process ended or failed to start).
#pragma once

#include <QObject>
#include <QProcess>

namespace qp {

class PdfHelperProcess : public QObject {
    Q_OBJECT
  public:
    PdfHelperProcess();
    // Kills the helper (it holds nothing that needs a clean end).
    ~PdfHelperProcess() override;

    QProcess& process() { return process_; }

  signals:
    void changed();

  private:
    QProcess process_;
};

}  // namespace qp
