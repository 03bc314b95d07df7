// Collects the console lines written through Qt's message handler while alive.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qp::test {

// Use one capture at a time. The lines are in a static list, since a Qt message handler is a plain
// function pointer without an object, and a new capture empties that list for an older one as
// well.
class LogCapture {
  public:
    LogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    // Puts back the handler that was active before; a copied object would do this twice, hence the
    // deleted copy operations.
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList captured() const { return lines(); }
    QStringList matching(const QString& prefix) const {
        QStringList result;
        for (const QString& line : lines()) {
            if (line.startsWith(prefix)) {
                result << line;
            }
        }
        return result;
    }

  private:
    static QStringList& lines() {
        static QStringList store;
        return store;
    }
    // Stores the text and does not pass it on, so captured messages do not reach the previous
    // handler.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { lines() << message; }

    QtMessageHandler previous_ = nullptr;
};

}  // namespace qp::test
