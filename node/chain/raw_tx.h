// Raw transactions (hex or Base64, as JungleBus and its live stream send them)
// turned into the minimal transaction document the payload reader needs: the
// output scripts as "vout". Every read is bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/core/hash_hex.h"

namespace vn {

// Counts above this are refused, so a corrupt count cannot make the decoder
// reserve or walk without bound.
inline constexpr std::uint64_t kMaxRawTxInputs = 100000;
inline constexpr std::uint64_t kMaxRawTxOutputs = 100000;

// Hex into bytes; true when at least 2 characters, even length, all hex digits.
bool hex_to_byte_vector(std::string_view text, Bytes& out);

// Hex when the text has at least 20 characters, an even length and only hex
// digits; else standard Base64 with '=', CR and LF skipped. True when at least
// one byte came out.
bool hex_or_base64_bytes(std::string_view text, Bytes& out);

// Bitcoin's variable-length integer at pos; pos advances on success. False when
// the value would run past the end of the buffer.
bool read_compact_size(std::span<const std::uint8_t> bytes, std::size_t& pos, std::uint64_t& value);

// Moves pos from the input count of a raw transaction to its output count:
// false when the count is above kMaxRawTxInputs or the bytes end first.
bool skip_raw_tx_inputs(std::span<const std::uint8_t> bytes, std::size_t& pos);

// The output scripts of a raw transaction, read in place, in their order:
// the bytes are walked once when it is made, and valid() is false when they
// are not a whole transaction (nothing is read then); next() gives each
// script as a view into the bytes, without an allocation.
class RawTxOutputScripts {
  public:
    explicit RawTxOutputScripts(std::span<const std::uint8_t> bytes);
    bool valid() const { return valid_; }
    std::size_t size() const { return count_; }
    // The next output's script; false past the last one.
    bool next(std::span<const std::uint8_t>& script);
    // The same, with the output's value in satoshis (the 8 bytes before its
    // script, read as the signed amount they hold).
    bool next(std::span<const std::uint8_t>& script, std::int64_t& value);

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;  // the next output
    std::size_t count_ = 0;
    std::size_t read_ = 0;
    bool valid_ = false;
};

// The output scripts of a raw transaction, as views into its bytes; false
// (scripts empty) when the bytes are not a whole transaction.
bool raw_tx_output_scripts(std::span<const std::uint8_t> bytes,
                           std::vector<std::span<const std::uint8_t>>& scripts);

// Sets target["vout"] to the output scripts of a raw transaction; false (and
// target without a new "vout") when the bytes are not a whole transaction.
bool raw_tx_outputs_json(std::span<const std::uint8_t> bytes, nlohmann::json& target);

// The 20-byte public-key hash of a plain P2PKH lock (76 a9 14 <20> 88 ac),
// as a view into the script; empty for any other script.
std::span<const std::uint8_t> p2pkh_pubkey_hash(std::span<const std::uint8_t> script);

// True when a script opens with OP_RETURN or OP_FALSE OP_RETURN: the outputs
// that transaction documents give the type "nulldata".
bool script_starts_as_op_return(std::span<const std::uint8_t> script);

// A JungleBus transaction answer as a transaction document; true when out has
// "vout".
bool junglebus_tx_to_json(const nlohmann::json& answer, nlohmann::json& out);

// The "time" and "blocktime" that junglebus_tx_to_json gives the document of
// a raw answer (one without a "vout" list): its "block_time" when that is a
// positive integer, else 0 (the document then has neither member).
std::int64_t junglebus_raw_answer_time(const nlohmann::json& answer);

}  // namespace vn
