// The contacts file: any text reads into a table, and what the writer makes
// of that table reads back to the same table (so writing again is stable).
#include <sstream>

#include "fuzz_support.h"
#include "node/messaging/contact_table.h"

namespace {

vn::ContactTable table_from(std::string_view text) {
    vn::ContactTable table;
    std::istringstream in{std::string(text)};
    vn::read_contacts_text(table, in);
    return table;
}

bool same_listing(const vn::ContactTable& a, const vn::ContactTable& b) {
    for (std::size_t i = 0; i < a.slots.size(); ++i) {
        const vn::ContactSlot& x = a.slots[i];
        const vn::ContactSlot& y = b.slots[i];
        if (vn::contact_listed(x) != vn::contact_listed(y))
            return false;
        if (vn::contact_listed(x) &&
            (x.blocked != y.blocked || x.friend_ != y.friend_ || x.handle != y.handle ||
             x.name != y.name || x.surname != y.surname))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    const vn::ContactTable first = table_from(vn::fuzz::as_text(data, size));
    const std::string written = vn::contacts_file_text(first);
    const vn::ContactTable second = table_from(written);
    if (vn::contacts_file_text(second) != written)
        vn::fuzz::invariant_broken();
    // A table the writer wrote reads back to itself.
    if (!same_listing(second, table_from(vn::contacts_file_text(second))))
        vn::fuzz::invariant_broken();
    vn::contacts_gui_block(second);
    vn::contacts_console_listing(second);
    return 0;
}
