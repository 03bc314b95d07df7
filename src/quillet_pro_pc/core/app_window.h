// The main window and the window operations the application uses: options set at start-up,
// show-and-focus once ready, always-on-top, and prevent-close, which turns a close request (the
// window manager's close button, Alt+F4, a programmatic close) into a `closeRequested` signal.
#pragma once

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

namespace qp {

enum class TitleBarStyle { normal, hidden };

struct WindowOptions {
    QSizeF size;
    bool center = true;
    QSizeF minimumSize;
    QColor backgroundColor = Qt::transparent;
    bool skipTaskbar = false;
    TitleBarStyle titleBarStyle = TitleBarStyle::hidden;
    bool operator==(const WindowOptions&) const = default;
};

class AppWindow : public QWidget {
    Q_OBJECT
  public:
    explicit AppWindow(QWidget* parent = nullptr);

    void setPreventClose(bool prevent) { preventClose_ = prevent; }
    void setAlwaysOnTop(bool onTop);
    bool isAlwaysOnTop() const { return alwaysOnTop_; }
    // Installs the root view as the window's only content.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

  signals:
    void closeRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    bool preventClose_ = false;
    bool alwaysOnTop_ = false;
    QPointer<QWidget> content_;
};

class WindowManager {
  public:
    static WindowManager& instance();
    // Forgets (and deletes) the window (tests).
    static void reset();

    // The main window, created hidden on first use.
    AppWindow* window();
    // The primary display's size in logical pixels.
    QSizeF primaryDisplaySize() const;

    // Applies the options. The window keeps its native decorations on this platform: its title
    // bar belongs to the window manager, which draws the window buttons and handles dragging.
    void setOptions(const WindowOptions& options);
    const WindowOptions& options() const { return options_; }
    // Shows and focuses the window (it is ready once its options are applied); nothing to await.
    void showAndFocusWhenReady();

  private:
    WindowManager() = default;
    QPointer<AppWindow> window_;
    WindowOptions options_;
};

}  // namespace qp
