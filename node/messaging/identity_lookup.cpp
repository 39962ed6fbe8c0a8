// Identity lookup. The identity scan is not built yet: every lookup fails
// with "[VN-NID-ERR]", printed on a console too.
#include "node/messaging/identity_lookup.h"

#include "node/core/tagged_output.h"

namespace vn {

void cmd_nid(std::string id) {
    emit_tag_line(tag_line("[VN-NID-ERR]", {id}));
}

}  // namespace vn
