#pragma once

#include "../ui_dispatcher.hpp"

namespace larkspen::platform {

// Posts work to the GTK main loop; always runs later, never inside post().
class GtkUiDispatcher : public UiDispatcher {
 public:
  void post(std::function<void()> task) override;
};

}  // namespace larkspen::platform
