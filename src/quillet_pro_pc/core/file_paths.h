// Application folders. Only the database folder is resolved here so far.
#pragma once

#include <QString>

namespace qp {

class FilePaths {
  public:
    // Resolves and creates the database folder "db_data" under `appSupportDir` (the application-data
    // location when empty). Returns false when the folder cannot be created.
    static bool init(const QString& appSupportDir = {});
    // The folder "db_data"; empty before `init`.
    static QString databaseFolderPath();
    // Points the database folder elsewhere (tests, tools). Does not create it.
    static void setDatabaseFolderPath(const QString& path);

  private:
    static QString& databaseFolder();
};

}  // namespace qp
