// The queue of message boxes: each is shown over the screen until the player confirms it.
#pragma once

#include <string>

// Adds "title;content" to the end of the queue.
void queue_message_box(const std::string& title_and_content);
bool message_box_waiting();
// The first box of the queue over the menu background, with OK by click, Return or Space.
void update_message_box();
void clear_message_boxes();
// The oldest box waiting ("" when none), as it was queued.
const std::string& first_message_box();
