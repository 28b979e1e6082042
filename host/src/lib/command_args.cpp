/*
 * Turns the JSON arguments of a command into typed values, or into an error text naming the
 * command and the key. Required strings go through decode_string_args; the optional decoders share
 * member, which treats absent and null alike. Strings are moved out of the arguments object, so a
 * string key can be decoded only once.
 */
#include "command_args.hpp"

#include <algorithm>

namespace larkspen {

namespace {

// The empty reason leaves the text ending in "`: ", ready for the caller to append its own.
std::string prefix(std::string_view command, std::string_view key) { return invalid_args_message(command, key, {}); }

std::string wrong_type(std::string_view command, std::string_view key, const char* expected,
                       const nlohmann::json& found) {
  return prefix(command, key) + "expected " + expected + ", found " + found.type_name();
}

// The member, or nothing when absent, null, or the arguments are no object.
nlohmann::json* member(nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

std::string invalid_args_message(std::string_view command, std::string_view key, std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(why);
}

DecodedArgs decode_string_args(std::string_view command, nlohmann::json& args,
                               std::initializer_list<std::string_view> keys) {
  DecodedArgs decoded;
  for (auto key : keys) {
    // Arguments that are no object are reported as lacking the first key.
    const auto it = args.is_object() ? args.find(key) : args.end();
    if (it == args.end()) {
      decoded.error = prefix(command, key) + "command " + std::string(command) + " missing required key " +
                      std::string(key);
      return decoded;
    }
    // A null gets this far, unlike in the optional decoders, and is refused with "expected a
    // string, found null".
    if (!it->is_string()) {
      decoded.error = wrong_type(command, key, "a string", *it);
      return decoded;
    }
    decoded.values.push_back(std::move(it->get_ref<std::string&>()));
  }
  return decoded;
}

OptionalString decode_optional_string(std::string_view command, nlohmann::json& args, std::string_view key) {
  nlohmann::json* value = member(args, key);
  if (!value) return {};
  if (!value->is_string()) return {std::nullopt, wrong_type(command, key, "a string", *value)};
  return {std::move(value->get_ref<std::string&>()), {}};
}

OptionalStrings decode_optional_strings(std::string_view command, nlohmann::json& args, std::string_view key) {
  nlohmann::json* value = member(args, key);
  if (!value) return {};
  const auto not_a_string = [](const nlohmann::json& item) { return !item.is_string(); };
  if (!value->is_array()) return {{}, wrong_type(command, key, "an array of strings", *value)};
  // The whole list is checked before the first item is moved, so a refused list stays intact. The
  // message names the odd item's type: ["a", 3] gives "found number".
  if (const auto odd = std::find_if(value->begin(), value->end(), not_a_string); odd != value->end())
    return {{}, wrong_type(command, key, "an array of strings", *odd)};
  OptionalStrings decoded;
  for (auto& item : *value) decoded.values.push_back(std::move(item.get_ref<std::string&>()));
  return decoded;
}

OptionalBool decode_optional_bool(std::string_view command, nlohmann::json& args, std::string_view key) {
  nlohmann::json* value = member(args, key);
  if (!value) return {};
  // No conversion is made: 1 or "true" is refused, not read as true.
  if (!value->is_boolean()) return {false, wrong_type(command, key, "a boolean", *value)};
  return {value->get<bool>(), {}};
}

}  // namespace larkspen
