// The pages the navigator opens and the frame its dialogs open in (core/navigation includes none of
// them): registered once at start-up by the root view, and by tests that open them without it.
#pragma once

namespace qp {

// Installs the dialog frame, the About and Settings dialogs, the label size editor, the common label
// sizes page, the editor screen of a label tab, the label tab opener, the new label's document, the
// Home screen's template lists, feedback and contact pages, the version check and update download, the
// print preview, the "Printing" dialog, the main tabs' exit for an update and the maker of the
// printer's state holder.
void registerAppPages();

}  // namespace qp
