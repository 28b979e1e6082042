#include "command_args.hpp"

namespace larkspen {

DecodedArgs decode_string_args(std::string_view command, nlohmann::json& args,
                               std::initializer_list<std::string_view> keys) {
  DecodedArgs decoded;
  for (auto key : keys) {
    const auto it = args.is_object() ? args.find(key) : args.end();
    if (it == args.end()) {
      decoded.error = "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                      "`: command " + std::string(command) + " missing required key " + std::string(key);
      return decoded;
    }
    if (!it->is_string()) {
      decoded.error = "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                      "`: expected a string, found " + it->type_name();
      return decoded;
    }
    decoded.values.push_back(std::move(it->get_ref<std::string&>()));
  }
  return decoded;
}

}  // namespace larkspen
