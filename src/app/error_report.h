#pragma once

#include "store/db_error.h"
#include "ui/message_boxes.h"

namespace vant {

inline constexpr const char* errorTitle = "Vant - Errore";

// Shows a failure the way the program reports every failure: its number and description.
void showError(MessageBoxes& messages, const DbError& error);
// Any other failure, given a number and a description of its own.
DbError asDbError(const std::exception& error);

} // namespace vant
