// Txids and addresses the coin tests share: three real-looking txids and two
// valid P2PKH addresses.
#pragma once

#include <string>

namespace vn::test {

inline const std::string kT1 = "4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b";
inline const std::string kT2 = "0e3e2357e806b6cdb1f70b54c3a3a17b6714ee1f0e68bebb44a74b1efd512098";
inline const std::string kT3 = "9b0fc92260312ce44e74ef369f5c66bbb85848f2eddd5a7a1cde251e54ccfdd5";
inline const std::string kAddr = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
inline const std::string kOther = "1HudVyJiJ3SrtppnwqqYqP2fEW3Ddi9cbH";

}  // namespace vn::test
