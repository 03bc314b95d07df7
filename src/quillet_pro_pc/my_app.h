// The top of the view tree: `MyApp` provides the application-wide state holders, installs the
// overlay host and the dialog navigator on the main window and shows `MainScreen`, the tab screen
// inside the main window's shortcut listener.
#pragma once

#include <qcoro/qcorotask.h>

#include <QLocale>
#include <QPointer>
#include <QWidget>

namespace qp {

class AppBlocs;
class AppWindow;
class MainTabScreen;
class MainTabShortcutsListener;

class MainScreen : public QWidget {
    Q_OBJECT
  public:
    explicit MainScreen(AppBlocs* blocs, QWidget* parent = nullptr);
    MainTabScreen* tabScreen() const { return tabScreen_; }
    MainTabShortcutsListener* listener() const { return listener_; }

  private:
    MainTabScreen* tabScreen_;
    MainTabShortcutsListener* listener_;
};

class MyApp : public QWidget {
    Q_OBJECT
  public:
    // Builds the root view into `window` and makes it the navigator's context.
    explicit MyApp(AppWindow* window);
    ~MyApp() override;

    AppBlocs* blocs() const { return blocs_; }
    MainScreen* mainScreen() const { return mainScreen_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    AppBlocs* blocs_;
    MainScreen* mainScreen_;
    QPointer<AppWindow> window_;
    // The process-wide language settings found before the root applied its language; the root
    // puts them back when it goes, so nothing built after it inherits its language.
    QLocale localeBefore_;
    Qt::LayoutDirection directionBefore_;
};

// The program's start: the services, then the root view. Raises when a start-up step fails.
QCoro::Task<MyApp*> appMain();

}  // namespace qp
