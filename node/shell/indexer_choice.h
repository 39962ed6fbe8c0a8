// Which indexer feeds the chat (the operator's Virodu Dozad, JungleBus or
// WhatsOnChain), the "indexer" command and the choice file shared with VelkoNode.
#pragma once

#include <atomic>

namespace vn {

// Reads the indexer choice and starts the chain feed.
void load_indexer_choice(std::atomic<bool>* stop);

// "indexer" alone or with an indexer name; true when handled.
bool indexer_command();

}  // namespace vn
