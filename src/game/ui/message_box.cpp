// Message boxes in a queue, shown one at a time over the menu background and confirmed with a click or key.
#include "ui/message_box.h"

#include <deque>

#include "platform.h"
#include "shell/sound_text.h"
#include "shell/shared_media.h"
#include "ui/menuback.h"
#include "ui/screens.h"
#include "world/world.h"

namespace {

// First in, first out. Each entry is "title;content".
std::deque<std::string> boxes;

}  // namespace

void queue_message_box(const std::string& title_and_content) { boxes.push_back(title_and_content); }
bool message_box_waiting() { return !boxes.empty(); }
void clear_message_boxes() { boxes.clear(); }
const std::string& first_message_box() {
  // A static empty string keeps the returned reference valid when the queue is empty. A reference
  // to the front is invalid after that box is confirmed.
  static const std::string none;
  return boxes.empty() ? none : boxes.front();
}

void update_message_box() {
  if (boxes.empty()) return;
  // A reference into the deque, used only before pop_front at the end of the frame.
  const std::string& box = boxes.front();
  const auto cut = box.find(';');
  const std::string title = box.substr(0, cut);
  // Without ';' the content is empty, unlike MGUI::split_message, which repeats the text.
  const std::string content = cut == std::string::npos ? "" : box.substr(cut + 1);

  draw_menuback();
  set_blend(BLEND_ALPHA);
  set_rotation(0);
  set_scale(1, 1);
  set_alpha(0.85f);
  set_color(20, 20, 40);
  // 112 + 800/2 = 512 and 264 + 240/2 = 384, so the box is centred on a 1024x768 screen.
  draw_rect(112, 264, 800, 240);
  set_alpha(1);
  set_color(255, 255, 0);
  World::draw_centred(title, 512, 314, 3, 3);
  set_color(255, 255, 255);
  World::draw_centred(content, 512, 386, 2, 2);
  set_color(0, 255, 0);
  World::draw_centred("OK", 512, 464, 3, 3);
  draw_menu_cursor();

  // Keys are flushed after the box is removed, so the same press cannot confirm the next box or
  // reach the screen below.
  if (mouse_hit(1) || key_hit(KEY_RETURN) || key_hit(KEY_SPACE)) {
    PlaySound2(SND_MGUIBUTTONCLICK, 1.0f, 0, 0);
    boxes.pop_front();
    flush_keys();
  }
}

namespace World {

// The same "title;content" form as queue_message_box.
void createMGUIMSG(const std::string& title, const std::string& content) { queue_message_box(title + ";" + content); }

}  // namespace World
