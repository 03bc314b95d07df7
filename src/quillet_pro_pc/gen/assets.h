// The application's picture assets, referred to by their asset path ("assets/common/...").
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <optional>

namespace qp {

class AssetGenImage {
  public:
    explicit AssetGenImage(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }
    // The picture at its own size, or a null pixmap when the asset is missing. A large picture is decoded
    // anew at each call (only small ones are kept): its caller draws it and lets it go.
    QPixmap pixmap() const;
    // The picture scaled to the given box (the missing side keeps the aspect ratio), optionally
    // tinted with `color`, smoothly filtered.
    QPixmap image(std::optional<qreal> width = std::nullopt, std::optional<qreal> height = std::nullopt,
                  std::optional<QColor> color = std::nullopt) const;
    // `image` drawn with high filter quality, mirrored when `mirror` (right-to-left layouts).
    QPixmap hqImage(std::optional<qreal> width = std::nullopt, std::optional<qreal> height = std::nullopt,
                    std::optional<QColor> color = std::nullopt, bool mirror = false) const;

  private:
    QString path_;
};

namespace Assets {
inline AssetGenImage closeDialog() { return AssetGenImage("assets/common/close_dialog.png"); }
inline AssetGenImage closeDialogHover() { return AssetGenImage("assets/common/close_dialog_hover.png"); }
inline AssetGenImage dialogPop() { return AssetGenImage("assets/common/dialog_pop.png"); }
inline AssetGenImage dialogPopHover() { return AssetGenImage("assets/common/dialog_pop_hover.png"); }
inline AssetGenImage radioSelected() { return AssetGenImage("assets/common/radio_selected.png"); }
inline AssetGenImage radioHover() { return AssetGenImage("assets/common/radio_hover.png"); }
inline AssetGenImage radioUnselected() { return AssetGenImage("assets/common/radio_unselected.png"); }
inline AssetGenImage clearForbidden() { return AssetGenImage("assets/home/clear_forbidden.png"); }
inline AssetGenImage clearDefault() { return AssetGenImage("assets/home/clear_default.png"); }
inline AssetGenImage clearHover() { return AssetGenImage("assets/home/clear_hover.png"); }
inline AssetGenImage clearActive() { return AssetGenImage("assets/home/clear_active.png"); }
inline AssetGenImage hidePwd() { return AssetGenImage("assets/common/hide_pwd.png"); }
inline AssetGenImage hidePwdHover() { return AssetGenImage("assets/common/hide_pwd_hover.png"); }
inline AssetGenImage showPwd() { return AssetGenImage("assets/common/show_pwd.png"); }
inline AssetGenImage showPwdHover() { return AssetGenImage("assets/common/show_pwd_hover.png"); }
inline AssetGenImage quilletLogo() { return AssetGenImage("assets/common/quillet_logo.png"); }
inline AssetGenImage quilletLogoCn() { return AssetGenImage("assets/common/quillet_logo_cn.png"); }
inline AssetGenImage accountSideBg() { return AssetGenImage("assets/accounts/side_bg.png"); }
inline AssetGenImage addNumber() { return AssetGenImage("assets/common/add_number.png"); }
inline AssetGenImage addNumberHover() { return AssetGenImage("assets/common/add_number_hover.png"); }
inline AssetGenImage subNumber() { return AssetGenImage("assets/common/sub_number.png"); }
inline AssetGenImage subNumberHover() { return AssetGenImage("assets/common/sub_number_hover.png"); }
inline AssetGenImage clearInput() { return AssetGenImage("assets/common/clear_input.png"); }
inline AssetGenImage expandArrow() { return AssetGenImage("assets/common/expand_arrow.png"); }
inline AssetGenImage dropdownSelected() { return AssetGenImage("assets/edit_pc/dropdown_selected.png"); }
inline AssetGenImage successTip() { return AssetGenImage("assets/common/success_tip.png"); }
inline AssetGenImage errorTip() { return AssetGenImage("assets/common/error_tip.png"); }
inline AssetGenImage emptyTip() { return AssetGenImage("assets/common/empty_tip.png"); }
inline AssetGenImage firstPage() { return AssetGenImage("assets/common/first_page.png"); }
inline AssetGenImage prePage() { return AssetGenImage("assets/common/pre_page.png"); }
inline AssetGenImage nextPage() { return AssetGenImage("assets/common/next_page.png"); }
inline AssetGenImage endPage() { return AssetGenImage("assets/common/end_page.png"); }
inline AssetGenImage morePage() { return AssetGenImage("assets/common/more_page.png"); }
}  // namespace Assets

}  // namespace qp
