// Identity scan results: building, moving and wiping the rows.
#include "node/messaging/id_scan_result.h"

#include <utility>

#include "node/core/secret.h"

namespace vn {

void id_kind_entry_init(IdKindEntry& entry, std::size_t row) {
    // Emptying first also wipes an old contact; a row of 5 or more then leaves the entry blank and
    // the key arrays unread.
    id_kind_entry_destroy(entry);
    if (row < kIdKindCount) {
        entry.kind = kIdKindKeys[row];
        entry.label = kIdKindLabels[row];
    }
}

void id_kind_entry_destroy(IdKindEntry& entry) {
    // The wipe must precede the reset, which would drop the text without clearing its bytes.
    wipe_string(entry.contact);
    entry = IdKindEntry{};
}

void id_scan_result_init(IdScanResult& result) {
    result.subject.clear();
    result.error.clear();
    for (std::size_t row = 0; row < kIdKindCount; ++row)
        id_kind_entry_init(result.kinds[row], row);
}

void id_scan_result_assign(IdScanResult& target, IdScanResult&& source) {
    for (IdKindEntry& entry : target.kinds)
        wipe_string(entry.contact);
    target = std::move(source);
    // A moved-from string may still hold its characters, as short ones are often copied, so the
    // source is wiped too.
    for (IdKindEntry& entry : source.kinds)
        wipe_string(entry.contact);
}

void id_scan_result_destroy(IdScanResult& result) {
    for (IdKindEntry& entry : result.kinds)
        id_kind_entry_destroy(entry);
    result.subject.clear();
    result.error.clear();
}

}  // namespace vn
