// The five application-wide state holders that the root view provides, each created when first
// looked up and kept until the root view ends. The printer's holder lives above this folder: how it
// is made is registered at start-up (registerAppPages).
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace qp {

class LanguageBloc;
class UnitBloc;
class PrinterBloc;
class UserBloc;
class MainTabBloc;

class AppBlocs : public QObject {
    Q_OBJECT
  public:
    explicit AppBlocs(QObject* parent = nullptr);
    ~AppBlocs() override;

    LanguageBloc& languageBloc();
    UnitBloc& unitBloc();
    PrinterBloc& printerBloc();
    UserBloc& userBloc();
    MainTabBloc& mainTabBloc();

    bool hasLanguageBloc() const { return language_ != nullptr; }
    bool hasUnitBloc() const { return unit_ != nullptr; }
    bool hasPrinterBloc() const { return printer_ != nullptr; }
    bool hasUserBloc() const { return user_ != nullptr; }
    bool hasMainTabBloc() const { return mainTab_ != nullptr; }

    // The holders of the root view in which `context` lives; the global ones when it lives in none.
    static AppBlocs* of(const QWidget* context);
    // The holders of the application's root view (none before it exists).
    static AppBlocs* global();
    static void setGlobal(AppBlocs* blocs);

    // Makes the printer's holder as a child of `owner`, ready for use, and reports it with
    // `owner.created` (none until registered).
    using PrinterBlocMaker = std::function<PrinterBloc*(AppBlocs& owner)>;
    static PrinterBlocMaker& printerBlocMaker();

  signals:
    // A holder was created (its owner may connect to it).
    void created(QObject* bloc);

  private:
    LanguageBloc* language_ = nullptr;
    UnitBloc* unit_ = nullptr;
    PrinterBloc* printer_ = nullptr;
    UserBloc* user_ = nullptr;
    MainTabBloc* mainTab_ = nullptr;
};

}  // namespace qp
