// The application's colours, each named once by what it colours. Every UI package takes its
// colours from here; no other file of the UI packages writes an ARGB value.
#pragma once

#include <QRgb>

namespace qp::Palette {

// The accent and its states.

// The accent: selection, focus rings, progress, links, primary buttons.
inline constexpr QRgb kPrimary = 0xFF00CC55;
// An accent control under the pointer.
inline constexpr QRgb kPrimaryHover = 0xFF41D980;
// An accent control pressed.
inline constexpr QRgb kPrimaryPressed = 0xFF00AB47;
// An accent control that is disabled.
inline constexpr QRgb kPrimaryDisabled = 0xFF95E5B7;
// Light accent ground: the selected option of a tab selector, outlined accent buttons.
inline constexpr QRgb kAccentGround = 0xFFE1FAEB;
// Ground of the selected row of a list or navigation column.
inline constexpr QRgb kSelectedGround = 0xFFE5F9EE;
// Hover ground of rows and menus that light up in the accent.
inline constexpr QRgb kAccentHoverGround = 0xFFF0FBF4;
// Hover ground of the insertable items of the editor's side panel.
inline constexpr QRgb kItemHoverGround = 0xFFF0FAF4;
// Hover ground of an option tile of the PDF page.
inline constexpr QRgb kOptionHoverGround = 0xFFE6FAEE;
// Ground of an area while a file is dragged over it.
inline constexpr QRgb kDropGround = 0xFFE6F9EE;
// Hover ground of a context menu entry.
inline constexpr QRgb kMenuHoverGround = 0xFFE1FAE9;
// Ground of the current tile of a choice of tiles.
inline constexpr QRgb kCurrentTileGround = 0xFFD6F5E3;
// Selected text.
inline constexpr QRgb kTextSelection = 0xFFCCF5DD;
// The rulers' band over the selected item.
inline constexpr QRgb kRulerHighlight = 0xFFECFAF2;
// The editor's alignment guides.
inline constexpr QRgb kAlignGuide = 0xFF85E0AF;

// Text and icons.

// Text and icons in their normal state.
inline constexpr QRgb kTextDark = 0xFF1A1A1A;
// Secondary text of sheets and the search history.
inline constexpr QRgb kTextMid = 0xFF666666;
// Captions, secondary text and icons.
inline constexpr QRgb kTextGrey = 0xFF808080;
// Values and explanations beside a caption.
inline constexpr QRgb kTextLight = 0xFF999999;
// The faintest text: subtitles, empty states, grey text buttons.
inline constexpr QRgb kTextFaint = 0xFFB3B3B3;
// Placeholders: hint text of fields, a missing picture.
inline constexpr QRgb kHint = 0xFFB3B3B3;
// Disabled text and icons.
inline constexpr QRgb kDisabled = 0xFFB3B3B3;
// Captions of the PDF page's lists.
inline constexpr QRgb kListCaption = 0xFF8C8C8C;
// Icons and the preview text of the editor's side panels.
inline constexpr QRgb kIcon = 0xFF4D4D4D;
// Light icons: idle states, disclosure arrows.
inline constexpr QRgb kIconLight = 0xFF999999;
// Icons of the picture workspace's tools.
inline constexpr QRgb kToolIcon = 0xFF595959;
// The close cross of a workspace.
inline constexpr QRgb kCloseIcon = 0xFF333333;
// The title of a tab that holds something new.
inline constexpr QRgb kNewBadge = 0xFFFFA000;
// Disabled icons of the editor's bars.
inline constexpr QRgb kBarIconDisabled = 0xFFBFBFBF;

// Lines, grounds and grey controls.

// Lines, dividers and borders.
inline constexpr QRgb kLine = 0xFFE6E6E6;
// The border of a field or option under the pointer.
inline constexpr QRgb kBorderHover = 0xFFD9D9D9;
// Borders that show on a grey ground: drop areas, picture tiles.
inline constexpr QRgb kBorderStrong = 0xFFD9D9D9;
// The frame of an unticked box.
inline constexpr QRgb kCheckFrame = 0xFFBFBFBF;
// The border of a tile without the focus.
inline constexpr QRgb kTileBorder = 0xFFE0E0E0;
// Dividers between sections of the PDF page.
inline constexpr QRgb kSectionDivider = 0xFFE8E8E8;
// Lines between the rows of the PDF page's lists.
inline constexpr QRgb kListLine = 0xFFEEEEEE;
// The divider line of a dialog.
inline constexpr QRgb kDialogDivider = 0xFFCACCCB;
// The empty part of tracks: sliders, switches, progress.
inline constexpr QRgb kTrack = 0xFFE6E6E6;
// An unselected radio button.
inline constexpr QRgb kControlOff = 0xFFB3B3B3;
// Grounds of bars, fields, thumbnails and grey buttons.
inline constexpr QRgb kBarGround = 0xFFF5F5F5;
// Hover ground of rows and flat buttons.
inline constexpr QRgb kHoverGround = 0xFFF5F5F5;
// Pressed ground of flat buttons.
inline constexpr QRgb kPressedGround = 0xFFE6E6E6;
// A grey control under the pointer.
inline constexpr QRgb kControlHover = 0xFFE6E6E6;
// A grey control pressed.
inline constexpr QRgb kControlPressed = 0xFFD9D9D9;
// A large grey button under the pointer.
inline constexpr QRgb kGreyButtonHover = 0xFFEBEBEB;
// A picture tile pressed.
inline constexpr QRgb kTilePressed = 0xFFEBEBEB;
// The frame of a picture tile.
inline constexpr QRgb kTileFrame = 0xFF808080;
// A dark icon button under the pointer.
inline constexpr QRgb kDarkControlHover = 0xFFD9D9D9;
// A dark icon button pressed.
inline constexpr QRgb kDarkControlPressed = 0xFFCCCCCC;
// Ground of tiles and chips.
inline constexpr QRgb kTileGround = 0xFFF2F2F2;
// Ground of the material preview card.
inline constexpr QRgb kCardGround = 0xFFF8F8F8;
// Hover ground of the search history's rows.
inline constexpr QRgb kListHoverGround = 0xFFF7F7F7;
// Ground of the account's picture.
inline constexpr QRgb kAvatarGround = 0xFFF6F6F6;
// Ground of the About page's information.
inline constexpr QRgb kInfoGround = 0xFFF6F8FA;
// Ground of the picture workspace.
inline constexpr QRgb kWorkspaceGround = 0xFFEEEEEE;
// Ground of the editor's work area around the label.
inline constexpr QRgb kCanvasGround = 0xFFE6E6E6;
// Outline of the label on the editor's work area.
inline constexpr QRgb kCanvasOutline = 0xFF9E9E9E;
// Guide lines of the label size preview.
inline constexpr QRgb kGuide = 0xFFB3B3B3;
// The tint of the label size preview's black strip.
inline constexpr QRgb kPreviewTint = 0xFF6B6D75;
// The rulers' face.
inline constexpr QRgb kRulerFace = 0xFFFFFFFF;
// The rulers' ticks and numbers.
inline constexpr QRgb kRulerTick = 0xFF999999;
// The shadows of dialogs (with their opacity).
inline constexpr QRgb kShadow = 0xFF1A1A1A;
// Ground of the loading box and of the dark overlay.
inline constexpr QRgb kLoadingGround = 0xFF606060;

// Danger, notices and toasts.

// Destructive actions, required marks, error text, update badges.
inline constexpr QRgb kDanger = 0xFFFF4D4D;
// A danger button under the pointer.
inline constexpr QRgb kDangerHover = 0xFFFF8080;
// A danger button pressed.
inline constexpr QRgb kDangerPressed = 0xFFE50000;
// A danger button that is disabled.
inline constexpr QRgb kDangerDisabled = 0xFFFFBFBF;
// A failed print and the delete-all of the search history.
inline constexpr QRgb kFailure = 0xFFFF4D4F;
// Hover ground of rows while they are being deleted.
inline constexpr QRgb kDangerHoverGround = 0xFFFFF1F0;
// Hover ground of a destructive context menu entry.
inline constexpr QRgb kMenuDangerHoverGround = 0xFFFAE6E6;
// The error mark of a font.
inline constexpr QRgb kErrorMark = 0xFFE5484D;
// The badge of a code that cannot be drawn.
inline constexpr QRgb kCodeError = 0xFFFF5252;
// The accent of a notice banner.
inline constexpr QRgb kNotice = 0xFFFF8A00;
// Ground of a notice banner.
inline constexpr QRgb kNoticeGround = 0xFFFFF7EB;
// Ground of a success toast.
inline constexpr QRgb kToastSuccessGround = 0xFFF6FFED;
// Border of a success toast.
inline constexpr QRgb kToastSuccessBorder = 0xFF82D9A6;
// Ground of a warning toast.
inline constexpr QRgb kToastWarningGround = 0xFFFFFBE6;
// Border of a warning toast.
inline constexpr QRgb kToastWarningBorder = 0xFFFFE58F;
// Ground of an error toast.
inline constexpr QRgb kToastErrorGround = 0xFFFFF2F0;
// Border of an error toast.
inline constexpr QRgb kToastErrorBorder = 0xFFFFCCC6;
// The font upload panel's idle frame and disabled text.
inline constexpr QRgb kFontQuotaGrey = 0xFFC8C8C8;

// The spreadsheet data source.

// The spreadsheet's icons and ticks.
inline constexpr QRgb kSheetAccent = 0xFF00B386;
// Text of the current cell.
inline constexpr QRgb kSheetCurrent = 0xFF00A870;
// Ground of the current row.
inline constexpr QRgb kSheetCurrentGround = 0xFFE6F7F1;
// Text of the rows not taken.
inline constexpr QRgb kSheetIdleText = 0xFF9A9A9A;
// Ground of the rows not taken.
inline constexpr QRgb kSheetIdleGround = 0xFFF5F5F5;
// Captions and idle icons of the spreadsheet's panel.
inline constexpr QRgb kSheetCaption = 0xFF8A8A8A;
// Text of a cell that matches the search.
inline constexpr QRgb kSearchMatch = 0xFFE5484D;

}  // namespace qp::Palette
