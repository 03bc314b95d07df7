// Developer images written to a folder while the switch "save_canvas_debug_image" is on.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

namespace qp {

class DebugImageSaver {
  public:
    // Off: false at once, nothing created. On: creates `folder` with its parents and writes the bytes
    // to "<name>.png" in it, replacing an older file. A failure gives false and a debug line
    // "DebugImageSaver 目录保存失败（<name>）：<error>"; nothing is raised.
    static QCoro::Task<bool> saveImageBytesToDirIfEnabled(QByteArray bytes, QString folder, QString name);
};

}  // namespace qp
