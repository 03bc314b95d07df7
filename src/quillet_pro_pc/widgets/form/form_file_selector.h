// A dashed box that picks one picture: it shows a placeholder until a picture is chosen, then the
// file name (or "Picture (size)") and a clear icon.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "quillet_pro_pc/widgets/form/form_item_container.h"
#include "ui_kit/palette/palette.h"

class QLabel;

namespace qp {

// A picked picture: its encoded bytes and the file it came from.
struct PickedImage {
    QByteArray bytes;
    QString filePath;
};

// Lets the user pick one picture; none when the user cancels.
using ImagePickFunction = std::function<QCoro::Task<std::optional<PickedImage>>()>;

struct FormFileSelectorConfig {
    // The chosen file (its path), or none.
    std::optional<QString> file;
    // The chosen picture's encoded bytes, or none.
    std::optional<QByteArray> bytes;
    std::function<void(const QByteArray& bytes, const QString& file)> onPick;
    std::function<void()> onClear;
    // Shown while nothing is chosen; the selector takes it over.
    QWidget* placeholder = nullptr;
};

class FormFileSelector : public QWidget, public FormLabelled {
    Q_OBJECT
  public:
    static constexpr int kHeight = 32;
    static constexpr int kClearIconSize = 14;
    static constexpr QRgb kDashColor = Palette::kBorderStrong;

    explicit FormFileSelector(FormFileSelectorConfig config, QWidget* parent = nullptr);

    // The one picker every selector uses; the application installs its own.
    static void setImagePicker(ImagePickFunction picker);
    static ImagePickFunction imagePicker();

    // The owner's rebuild with the chosen file and bytes.
    void setConfig(FormFileSelectorConfig config);
    const FormFileSelectorConfig& config() const { return config_; }

    // The name shown, or empty while the placeholder shows.
    QString shownName() const;
    // " (<size>KB)": kilobytes of 1000 bytes, no fraction from 1 up, two fraction digits below 1.
    static QString sizeText(qint64 bytes);
    bool hasChoice() const { return config_.file || config_.bytes; }
    QWidget* clearIcon() const { return clear_; }
    QWidget* placeholder() const { return config_.placeholder; }
    // Opens the picker, as a tap on the box does.
    void pick();

    void setFormLabel(const QString& label) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void rebuild();
    void retext();
    void clear();

    FormFileSelectorConfig config_;
    QWidget* content_ = nullptr;
    QLabel* name_ = nullptr;
    QWidget* clear_ = nullptr;
    bool picking_ = false;
};

}  // namespace qp
