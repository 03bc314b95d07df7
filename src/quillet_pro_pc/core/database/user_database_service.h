// Which user's database is current, and the one entry through which data-access objects are made.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

#include "quillet_pro_pc/core/database/app_database.h"

namespace qp {

class CanvasInfoDao;
class PatternDataDao;
class PrinterSettingDao;

inline constexpr const char* kDefaultUserId = "default_user";

// Raised when the database services are used before start-up or while no user is current.
class UserDatabaseStateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class UserDatabaseService {
  public:
    static UserDatabaseService& instance();
    // Forgets the current user and the initialised flag (tests); cached databases stay as they are.
    static void resetInstance();

    // Restores the last logged-in user ("CurrentUser"), or the anonymous user without one.
    QCoro::Task<void> initialize();
    QCoro::Task<void> setCurrentUser(QString userId);
    QCoro::Task<void> logoutUser();
    QCoro::Task<void> deleteUserDatabase(QString userId);

    std::shared_ptr<AppDatabase> getDatabaseForCurrentUser() const;
    std::shared_ptr<AppDatabase> getDatabaseForUser(const QString& userId) const;

    std::optional<QString> currentUserId() const { return currentUserId_; }
    bool isInitialized() const { return initialized_; }

  private:
    UserDatabaseService() = default;
    QCoro::Task<void> restoreLastUser();
    void setInitialUser(const QString& userId);
    QCoro::Task<void> closeCurrentDatabase();
    void checkInitialized() const;

    std::optional<QString> currentUserId_;
    std::shared_ptr<AppDatabase> currentDatabase_;
    bool initialized_ = false;
};

class DatabaseService {
  public:
    static DatabaseService& instance();
    static void resetInstance();

    QCoro::Task<void> initialize();
    bool isInitialized() const { return initialized_; }

    std::shared_ptr<AppDatabase> database() const;
    CanvasInfoDao canvasInfoDao() const;
    PatternDataDao patternDataDao() const;
    PrinterSettingDao printerSettingDao() const;
    std::shared_ptr<AppDatabase> getDatabaseForUser(const QString& userId) const;

  private:
    DatabaseService() = default;
    bool initialized_ = false;
};

}  // namespace qp
