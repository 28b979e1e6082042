// A command's arguments as the page sends them: any JSON value. Each
// decoder either hands over exactly what was sent or refuses, naming the
// argument and the command; it never takes a wrong type for a value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "command_args.hpp"
#include "fuzz_check.hpp"
#include "json_text.hpp"

using namespace larkspen;

namespace {

// One fixed name goes into each decoder call and into the expected message, so the two can be
// compared.
constexpr std::string_view kCommand = "save_file_overwrite";

// Compares only the start of the error, built with an empty last argument; whatever detail follows
// that prefix is left unchecked.
bool names(const std::string& error, std::string_view key) {
  return error.starts_with(invalid_args_message(kCommand, key, {}));
}

// The pointer aims into args, so it holds only while args lives unchanged. A member that is JSON
// null still counts as present here.
const nlohmann::json* present(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

void check_declared(const nlohmann::json& args) {
  // The decoder works on a copy, so the expectations below come from values it cannot have
  // touched.
  nlohmann::json copy = args;
  const DecodedArgs decoded = decode_string_args(kCommand, copy, {"path", "data"});
  std::vector<std::string> expected;
  std::string_view refused;
  // The order must match the list given to the decoder, since the first bad key is the one the
  // error must name: {"data": 5} is refused for "path", which is missing, not for "data".
  for (const char* key : {"path", "data"}) {
    const auto* value = present(args, key);
    if (!value || !value->is_string()) {
      refused = key;
      break;
    }
    expected.push_back(value->get<std::string>());
  }
  if (refused.empty()) {
    FUZZ_REQUIRE(decoded.ok());
    FUZZ_REQUIRE(decoded.values == expected);
  } else {
    FUZZ_REQUIRE(!decoded.ok());
    FUZZ_REQUIRE(names(decoded.error, refused));
    FUZZ_REQUIRE(decoded.failure().code == protocol::error::invalid_args);
  }
}

// Left out means absent or null.
const nlohmann::json* given(const nlohmann::json& args, const char* key) {
  const auto* value = present(args, key);
  return value && !value->is_null() ? value : nullptr;
}

void check_optional(const nlohmann::json& args) {
  // All three decoders share this copy, so one that disturbs another's argument can show up as a
  // mismatch with args.
  nlohmann::json copy = args;
  const auto* name = given(args, "defaultName");
  const OptionalString text = decode_optional_string(kCommand, copy, "defaultName");
  if (!name) {
    FUZZ_REQUIRE(text.ok() && !text.value);
  } else if (name->is_string()) {
    FUZZ_REQUIRE(text.ok() && text.value == name->get<std::string>());
  } else {
    FUZZ_REQUIRE(!text.ok() && !text.value && names(text.error, "defaultName"));
  }

  const auto* paths = given(args, "paths");
  const OptionalStrings list = decode_optional_strings(kCommand, copy, "paths");
  // An empty array passes all_of and must decode to an empty list, while ["a", 1] is refused
  // whole, without keeping "a".
  const bool all_strings =
      paths && paths->is_array() && std::all_of(paths->begin(), paths->end(), [](const auto& p) { return p.is_string(); });
  if (!paths) {
    FUZZ_REQUIRE(list.ok() && list.values.empty());
  } else if (all_strings) {
    FUZZ_REQUIRE(list.ok());
    FUZZ_REQUIRE(nlohmann::json(list.values) == *paths);
  } else {
    FUZZ_REQUIRE(!list.ok() && list.values.empty() && names(list.error, "paths"));
  }

  // A number or a string such as 1 or "true" must be refused, not read as a boolean.
  const auto* force = given(args, "force");
  const OptionalBool flag = decode_optional_bool(kCommand, copy, "force");
  if (!force) {
    FUZZ_REQUIRE(flag.ok() && !flag.value);
  } else if (force->is_boolean()) {
    FUZZ_REQUIRE(flag.ok() && flag.value == force->get<bool>());
  } else {
    FUZZ_REQUIRE(!flag.ok() && names(flag.error, "force"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Arrays, numbers and other non-object values go on to the decoders too; only text that does not
  // parse stops here.
  const JsonParse parsed = parse_json_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed.ok()) return 0;
  check_declared(parsed.value);
  check_optional(parsed.value);
  return 0;
}
