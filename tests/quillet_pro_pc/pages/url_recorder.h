// Receives the addresses QDesktopServices would open (a URL handler for tests).
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace qp::test {

class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> urls;
  public slots:
    void open(const QUrl& url);
};

}  // namespace qp::test
