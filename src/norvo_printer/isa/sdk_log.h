#pragma once

#include <QDebug>
#include <QString>

// Log lines of the command languages (plain console lines of the printer SDK).
namespace qp::SdkLog {

inline void debug(const QString &message) { qDebug().noquote() << "[NP debug]" << message; }
inline void warning(const QString &message) { qWarning().noquote() << "[NP warning]" << message; }
inline void error(const QString &message) { qWarning().noquote() << "[NP error]" << message; }

} // namespace qp::SdkLog
