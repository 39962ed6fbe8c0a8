// The side bar page ("side.html"): its document (style variables of the
// theme, the navigation buttons and a falling star field) and the "side" op
// that pushes everything it shows.
#pragma once

#include <QString>

namespace vn {

// The whole side.html document for the current theme and palette.
QString build_side_page_html();

// The "side" op for the current state.
QString side_state_op();

}  // namespace vn
