// The SDK log file "sdk_blue_log.txt": made sure to exist, never written.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

namespace qp {

class LogFileUtil {
  public:
    static constexpr const char* kFileName = "sdk_blue_log.txt";

    // The singleton; the first call creates it and starts init() without waiting for it.
    static LogFileUtil& getInstance();

    // Creates the file in the per-user cache folder (made owner-only) when it does not exist. An
    // existing file keeps its content.
    QCoro::Task<void> init();

    // The file path once init() has set it.
    std::optional<QString> path() const { return m_path; }
    // How many times init() was started (tests).
    int initStarts() const { return m_initStarts; }

  private:
    LogFileUtil() = default;
    std::optional<QString> m_path;
    int m_initStarts = 0;
};

}  // namespace qp
