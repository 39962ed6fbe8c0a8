// The small console commands of the chain: the profile query, avatar lines,
// the wallet words and the contact words.
#pragma once

namespace vn {

// Handlers of "?profile", "avatars ", the wallet words and the contact words.
void profile_query_command();
void avatars_command();
int wallet_word_commands();
int contacts_commands();

}  // namespace vn
