// Further readers of ordinals-index txo objects: content type, art kind,
// identity MAP records and identity certificates with their labels. Each
// reads the txo's own "data" first and then "origin"."data". A member of the
// wrong type where text is expected throws nlohmann::json::type_error, which
// the callers catch per answer.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "node/core/hash_hex.h"

namespace vn {

std::string ord_data_file_type(const nlohmann::json& data);
std::string txo_content_type(const nlohmann::json& txo);

// "Artwork", "Certificate" or empty, for MAP data of the "ArtOwnership" app.
// name, when given and empty, takes the MAP's clipped "name".
std::string ord_data_art_kind(std::string* name, const nlohmann::json& data);
std::string txo_art_kind(const nlohmann::json& txo, std::string* name);

// MAP data of the "VelkoId" app; fills an empty name like the art reader.
bool ord_data_is_identity_map(std::string* name, const nlohmann::json& data);
bool txo_is_identity_map(const nlohmann::json& txo, std::string* name);

// A copy of the inscription's JSON body when it is a "VN-Identity" "id_issue"
// record; out is untouched on false.
bool ord_data_identity_cert_json(nlohmann::json& out, const nlohmann::json& data);
bool txo_identity_cert_json(const nlohmann::json& txo, nlohmann::json& out);

// The label of a certificate kind ("id_age" -> "ID-age", ...); empty for others.
std::string cert_kind_label(std::string_view kind);

// The kind's label, with " (handle)" when the subject is another key than
// the wallet's identity key and the subject handle gives a name.
std::string cert_label(const nlohmann::json& cert);

// cert_label of an identity record body (a JSON object, at most 200000 bytes).
std::string cert_label_from_body(const Bytes& body);

}  // namespace vn
