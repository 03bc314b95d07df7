// The application side of the channel "com.quilletpro/security_bookmark": bookmarks that keep
// user-chosen files reachable across launches. Failures never raise: they give none or false and
// write one console line.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>
#include <utility>

namespace qp {

class BinaryMessenger;

class MacosSecurityBookmark {
  public:
    static constexpr const char* kChannelName = "com.quilletpro/security_bookmark";

    static QCoro::Task<std::optional<QString>> createBookmark(QString path);
    // (path, isStale), or none.
    static QCoro::Task<std::optional<std::pair<QString, bool>>> resolveBookmark(QString bookmarkData);
    static QCoro::Task<bool> startAccessing(QString path);
    static QCoro::Task<void> stopAccessing(QString path);

    // The messenger the calls go through (the application's own unless replaced by tests).
    static void setMessenger(BinaryMessenger* messenger);
};

}  // namespace qp
