// The menu framework: page layout, keyboard and mouse navigation, the four button kinds, info boxes and message boxes.
#include "ui/mgui.h"

#include <algorithm>

#include "shell/shared_media.h"
#include "shell/sound_text.h"

std::shared_ptr<MGUI> m = nullptr;
Image level_lock_image;

namespace {

// The mouse marks a button only inside this horizontal band, whatever the button's width.
constexpr int MOUSE_BAND_LEFT = 100;
constexpr int MOUSE_BAND_RIGHT = 924;

void play_menu_sound(const Sound& s, float volume) { PlaySound2(s, volume, 0, 0); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// MGUI
// ---------------------------------------------------------------------------------------------

std::shared_ptr<MGUI> MGUI::create() { return std::make_shared<MGUI>(); }

void MGUI::update(int only_messages) {
  if (!waiting_messages.empty()) {
    // A copy: the box removes itself from the queue while it is still being drawn.
    const std::string msg = waiting_messages.front();
    drawMGUIMSG(msg);
    return;
  }
  if (only_messages != 0 || MenuList.empty()) return;
  if (!activeMenu) activeMenu = MenuList.front().get();
  // A button's action may rebuild the pages; the page being updated stays alive until its frame ends.
  MenuPtr keep;
  for (const auto& page : MenuList)
    if (page.get() == activeMenu) keep = page;
  activeMenu->update();
}

void MGUI::addwMGUIMSG(const std::string& msg) { waiting_messages.push_back(msg); }

void MGUI::split_message(const std::string& msg, std::string& title, std::string& body) {
  const auto cut = msg.find(';');
  if (cut == std::string::npos) {
    title = msg;
    body = msg;
  } else {
    title = msg.substr(0, cut);
    body = msg.substr(cut + 1);
  }
}

void MGUI::drawMGUIMSG(const std::string& msg) {
  const std::string text = msg;  // msg may be the queue's own entry
  if (mouse_down(1) || get_char() != 0) {
    const auto it = std::find(waiting_messages.begin(), waiting_messages.end(), text);
    if (it != waiting_messages.end()) waiting_messages.erase(it);
    flush_keys();
  }
  std::string title, body;
  split_message(text, title, body);

  const int gw = graphics_width(), gh = graphics_height();
  set_blend(BLEND_ALPHA);
  set_scale(1, 1);
  set_alpha(0.9f);
  set_rotation(0);
  set_color(50, 50, 50);
  draw_rect(200, 200, static_cast<float>(gw - 400), static_cast<float>(gh - 400));

  set_color(255, 255, 255);
  set_alpha(1);
  set_scale(3, 3);
  DrawText3(title, static_cast<int>(gw / 2 - 1.5 * text_width(title)), static_cast<int>(300 - 1.5 * text_height(title)));
  set_scale(2, 2);
  // Centred on the line at y 400 as one line is; a longer body grows up and down from it, at most as far
  // as the title above and the hint below leave room.
  constexpr int MARGIN = 16;
  constexpr std::size_t MOST_LINES = 5;
  std::vector<std::string> lines = wrap_message(body, (gw - 400 - 2 * MARGIN) / 2);
  if (lines.size() > MOST_LINES) lines.resize(MOST_LINES);
  const int th = text_height(body);
  int y = 400 - th - (static_cast<int>(lines.size()) - 1) * th;
  for (const std::string& line : lines) {
    DrawText3(line, gw / 2 - text_width(line), y);
    y += 2 * th;
  }
  const std::string hint = "Press any Key";
  DrawText3(hint, gw / 2 - text_width(hint), 500 - text_height(hint));
}

std::vector<std::string> MGUI::wrap_message(const std::string& body, int width) {
  std::vector<std::string> lines;
  std::string line;
  const auto fits = [&](const std::string& text) { return text_width(text) <= width; };
  std::size_t start = 0;
  while (start <= body.size()) {
    const std::size_t space = body.find(' ', start);
    std::string word = body.substr(start, space == std::string::npos ? std::string::npos : space - start);
    start = space == std::string::npos ? body.size() + 1 : space + 1;
    const std::string joined = line.empty() ? word : line + " " + word;
    if (fits(joined)) {
      line = joined;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    // A word wider than a line (a long path) is cut where the line ends.
    while (!word.empty() && !fits(word)) {
      std::size_t n = 1;
      while (n < word.size() && fits(word.substr(0, n + 1))) ++n;
      lines.push_back(word.substr(0, n));
      word.erase(0, n);
    }
    line = word;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

MenuPtr MGUI::addMenu(const std::string& label) {
  auto page = std::make_shared<Menu>();
  page->label = label;
  page->gui = this;
  MenuList.push_back(page);
  return page;
}

void MGUI::switchMenu(Menu* id) {
  activeMenu = id;
  if (!id) return;
  id->activeButton = nullptr;
  id->markedButton = id->buttonList.empty() ? nullptr : id->buttonList.front().get();
}

// ---------------------------------------------------------------------------------------------
// Menu
// ---------------------------------------------------------------------------------------------

std::shared_ptr<ButtonInput> Menu::addButtonInput(const std::string& label, const std::string& content) {
  auto b = std::make_shared<ButtonInput>();
  b->label = label;
  b->content = content;
  addButton(b);
  return b;
}

std::shared_ptr<ButtonFunction> Menu::addButtonFunction(const std::string& label, std::function<void()> func_ptr) {
  auto b = std::make_shared<ButtonFunction>();
  b->label = label;
  b->func = std::move(func_ptr);
  addButton(b);
  return b;
}

std::shared_ptr<ButtonMenu> Menu::addButtonMenu(const std::string& label, Menu* men) {
  auto b = std::make_shared<ButtonMenu>();
  b->label = label;
  b->content = men;
  addButton(b);
  return b;
}

std::shared_ptr<ButtonValue> Menu::addButtonValue(const std::string& label, const std::vector<std::string>& values) {
  auto b = std::make_shared<ButtonValue>();
  b->label = label;
  b->array = values;
  if (!values.empty()) b->content = values.front();
  addButton(b);
  return b;
}

void Menu::addButton(const ButtonPtr& id) {
  id->father_menu = this;
  buttonList.push_back(id);
  ++size;
  // The column starts half of size x th above the centre (not half its drawn height), so adding a
  // button moves every earlier one up.
  const int th = text_height("a");
  int start_y = graphics_height() / 2 - (size * th) / 2;
  label_y = static_cast<int>(start_y - th * MGUIFACTOR * 2);
  for (const auto& b : buttonList) {
    b->x = graphics_width() / 2;
    b->y = start_y;
    b->width = static_cast<int>(text_width(b->label + b->content) * MGUIFACTOR + 20);
    b->height = static_cast<int>(th * MGUIFACTOR);
    start_y += static_cast<int>(th * MGUIFACTOR);
  }
}

MInfoPtr Menu::addImage(Image img, int x, int y, int width, int height) {
  auto info = MInfo::CreateImage(std::move(img), x, y, width, height);
  InfoList.push_back(info);
  return info;
}

MInfoPtr Menu::addText(const std::string& title, const std::string& content, int x, int y, int width, int height) {
  auto info = MInfo::CreateText(title, content, x, y, width, height);
  InfoList.push_back(info);
  return info;
}

void Menu::update() {
  Button* const remembered = markedButton;

  set_blend(BLEND_ALPHA);
  set_rotation(0);
  set_color(255, 255, 50);
  set_alpha(1);
  set_scale(3 * MGUIFACTOR, 3 * MGUIFACTOR);
  DrawText3(label, graphics_width() / 2 - 3 * text_width(label), label_y - 3 * text_height(label));

  // Keyboard: one action a frame; the arrows step through hidden buttons too.
  const int n = static_cast<int>(buttonList.size());
  int marked_at = -1;
  for (int i = 0; i < n; ++i)
    if (buttonList[i].get() == markedButton) marked_at = i;
  if (key_hit(KEY_DOWN)) {
    if (n > 0) markedButton = (marked_at < 0 || marked_at == n - 1) ? buttonList.front().get()
                                                                     : buttonList[marked_at + 1].get();
  } else if (key_hit(KEY_UP)) {
    if (n > 0) markedButton = (marked_at <= 0) ? buttonList.back().get() : buttonList[marked_at - 1].get();
  } else if (key_hit(KEY_RETURN) || key_hit(KEY_RIGHT)) {
    if (markedButton && markedButton->invisible == 0) {
      activeButton = markedButton;
      activeDir = 1;
    }
  } else if (key_hit(KEY_LEFT)) {
    if (markedButton && markedButton->invisible == 0) {
      activeButton = markedButton;
      activeDir = 0;
    }
  }

  // Mouse: a resting pointer marks its button again every frame, overriding the keys.
  const int mx = mouse_x(), my = mouse_y();
  for (const auto& b : buttonList) {
    if (b->invisible != 0) continue;
    if (mx > MOUSE_BAND_LEFT && mx < MOUSE_BAND_RIGHT && my > b->y - b->height / 2 && my < b->y + b->height / 2) {
      markedButton = b.get();
      if (mouse_hit(1)) {
        activeButton = b.get();
        activeDir = 1;
      } else if (mouse_hit(2)) {
        activeButton = b.get();
        activeDir = 0;
      }
    }
  }

  for (const auto& b : buttonList) {
    if (b.get() == activeButton)
      b->draw(2);
    else if (b.get() == markedButton)
      b->draw(1);
    else
      b->draw(0);
  }

  if (activeButton) {
    Button* const updated = activeButton;
    updated->update(activeDir);
    // A text field in edit stays active and stays quiet; every other kind deactivated itself, so the
    // sound plays once per activation, and ending an entry clicks.
    if (!dynamic_cast<ButtonInput*>(activeButton)) {
      play_menu_sound(dynamic_cast<ButtonMenu*>(updated) ? SND_MGUIBUTTONCHANGEMENU : SND_MGUIBUTTONCLICK, 1);
    }
  }

  if (markedButton != remembered) play_menu_sound(SND_MGUIBUTTONCHANGE, 0.1f);

  for (const auto& info : InfoList) info->draw();

  flush_keys();
}

// ---------------------------------------------------------------------------------------------
// Buttons
// ---------------------------------------------------------------------------------------------

std::string Button::getValue() { return content; }

void Button::deactivate() {
  if (father_menu) father_menu->activeButton = nullptr;
}

std::string Button::shown_text() const {
  if (content.empty() && !dynamic_cast<const ButtonInput*>(this)) return label;
  if (const auto* v = dynamic_cast<const ButtonValue*>(this)) {
    const auto it = std::find(v->array.begin(), v->array.end(), content);
    const auto i = static_cast<std::size_t>(it - v->array.begin());
    if (it != v->array.end() && i < v->captions.size()) return label + ":" + v->captions[i];
  }
  return label + ":" + content;
}

void Button::draw(int active) {
  if (invisible != 0) return;
  const std::string output = shown_text();
  const int tw = text_width(output), th = text_height(output);
  const float s = 1.3f * MGUIFACTOR;
  set_blend(BLEND_ALPHA);
  set_rotation(0);
  set_scale(s, s);

  set_color(0, 0, 0);
  set_alpha(0.3f);
  DrawText3(output, static_cast<int>(x + 3 - 1.3 * tw), static_cast<int>(y + 3 - 1.3 * th));
  set_alpha(1);

  if (active != 0) {
    set_color(color_textmarked.r, color_textmarked.g, color_textmarked.b);
    DrawText3(output, static_cast<int>(x - 2 - 1.3 * tw), static_cast<int>(y - 7 - 1.3 * th));
    if (active == 2 && dynamic_cast<const ButtonInput*>(this) && millisecs() % 1000 > 500)
      DrawText3("_", static_cast<int>(x - 2 + 1.3 * tw + 5), static_cast<int>(y - 2 - 1.3 * th));
  } else {
    set_color(color_text.r, color_text.g, color_text.b);
    DrawText3(output, static_cast<int>(x - 1.3 * tw), static_cast<int>(y - 1.3 * th));
  }
}

void ButtonInput::update(int) {
  if (invisible != 0) return;
  set_scale(2, 2);
  set_alpha(1);
  set_rotation(0);
  // Return is read as held: the frame whose Return activates the field also ends the entry, so
  // editing starts with the right arrow or a click.
  if (key_down(KEY_RETURN)) {
    deactivate();
    flush_keys();
  } else if (key_hit(KEY_BACKSPACE)) {
    if (!content.empty()) content.pop_back();
  } else if (key_hit(KEY_SPACE)) {
    content += ' ';
  } else if (const int c = get_char(); c == KEY_BACKSPACE) {
    // A held Backspace repeats as typed characters only: each erases one more.
    if (!content.empty()) content.pop_back();
  } else if (c >= 32) {
    // Control characters (Return, Tab, line breaks) would break the line-based files a text is saved in.
    content += static_cast<char>(c);
  }
}

void ButtonFunction::update(int) {
  deactivate();
  if (func) func();
}

void ButtonMenu::update(int) {
  deactivate();
  if (father_menu && father_menu->gui) father_menu->gui->switchMenu(content);
}

void ButtonValue::update(int dir) {
  std::string& value = Button::content;
  if (!array.empty()) {
    if (value.empty()) value = array.front();
    const int n = static_cast<int>(array.size());
    const auto it = std::find(array.begin(), array.end(), value);
    if (it == array.end()) {
      value = array.front();
    } else {
      const int i = static_cast<int>(it - array.begin());
      value = array[dir == 1 ? (i + 1) % n : (i + n - 1) % n];
    }
  }
  deactivate();
}

// ---------------------------------------------------------------------------------------------
// Info boxes
// ---------------------------------------------------------------------------------------------

namespace {

MInfoPtr make_box(int typ, int x, int y, int width, int height) {
  auto info = std::make_shared<MInfo>();
  info->typ = typ;
  info->x = x;
  info->y = y;
  info->width = width;
  info->height = height;
  return info;
}

}  // namespace

MInfoPtr MInfo::CreateImage(Image img, int x, int y, int width, int height) {
  MInfoPtr info = make_box(0, x, y, width, height);
  info->image = std::move(img);
  return info;
}

MInfoPtr MInfo::CreateText(const std::string& title, const std::string& content, int x, int y, int width,
                           int height) {
  MInfoPtr info = make_box(1, x, y, width, height);
  info->title = title;
  info->content = content;
  info->setLines();
  return info;
}

void MInfo::changeImage(Image img) { image = std::move(img); }

void MInfo::changeText(const std::string& title_, const std::string& content_) {
  title = title_;
  content = content_;
  setLines();
}

void MInfo::setLines() {
  lines.clear();
  int max = static_cast<int>(width / (text_width("W") * 1.5) - 5);
  // A box too narrow for even one character still wraps one character a line rather than never ending.
  if (max < 1) max = 1;

  std::vector<std::string> paragraphs;
  const std::string br = "<br>";
  std::size_t from = 0;
  for (;;) {
    const auto at = content.find(br, from);
    if (at == std::string::npos) {
      paragraphs.push_back(content.substr(from));
      break;
    }
    paragraphs.push_back(content.substr(from, at - from));
    from = at + br.size();
  }

  for (std::string para : paragraphs) {
    while (static_cast<int>(para.size()) > max) {
      // The blank is looked for at 1-based positions max-1 down to 1; the one at max is no candidate.
      int p = 0;
      for (int q = max - 1; q >= 1; --q) {
        if (para[q - 1] == ' ') {
          p = q;
          break;
        }
      }
      if (p > 0) {
        lines.push_back(para.substr(0, p - 1));
        para = para.substr(p);
      } else {
        lines.push_back(para.substr(0, max));
        para = para.substr(max);
      }
    }
    lines.push_back(para);
  }
}

void MInfo::draw() {
  if (invisible != 0) return;
  if (typ == 0) {
    DrawImg();
  } else if (typ == 1) {
    DrawRct();
    DrawTxt();
  }
}

void MInfo::drawn_position(int& fx, int& fy) const {
  fx = x;
  fy = y;
  const int mx = mouse_x(), my = mouse_y();
  if (!(x < mx && mx < x + width && y < my && my < y + height)) return;
  // The box steps aside by its own size so the player can see what lies under the pointer.
  if (x - width > 0)
    fx = x - width;
  else if (y - height > 0)
    fy = y - height;
  else if (x + 2 * width < SCREEN_W)
    fx = x + width;
  else if (y + 2 * height < SCREEN_H)
    fy = y + height;
}

void MInfo::DrawImg() {
  if (!image) return;
  int fx, fy;
  drawn_position(fx, fy);
  set_rotation(0);
  set_blend(BLEND_ALPHA);
  set_color(255, 255, 255);
  set_alpha(1);
  set_scale(0.98f * width / image_width(image), 0.98f * height / image_height(image));
  const int cx = fx + width / 2, cy = fy + height / 2;
  draw_image(image, static_cast<float>(cx), static_cast<float>(cy), 0);
  // The lock overlay is 30 % larger than the box.
  if (image_width(level_lock_image) > 0 && image_height(level_lock_image) > 0) {
    set_scale(1.3f * width / image_width(level_lock_image), 1.3f * height / image_height(level_lock_image));
    if (locked == 1) draw_image(level_lock_image, static_cast<float>(cx), static_cast<float>(cy), 0);
  }
}

void MInfo::DrawRct() {
  int fx, fy;
  drawn_position(fx, fy);
  set_rotation(0);
  set_blend(BLEND_ALPHA);
  set_color(255, 255, 255);
  set_scale(1, 1);
  set_alpha(0.8f);
  draw_rect(static_cast<float>(fx), static_cast<float>(fy), static_cast<float>(width), static_cast<float>(height));
  set_color(20, 20, 20);
  draw_rect(static_cast<float>(fx + 2), static_cast<float>(fy + 2), static_cast<float>(width - 4),
            static_cast<float>(height - 4));
}

void MInfo::DrawTxt() {
  int fx, fy;
  drawn_position(fx, fy);
  set_rotation(0);
  set_blend(BLEND_ALPHA);
  set_scale(1.5f, 1.5f);
  set_alpha(1);
  set_color(255, 255, 255);
  DrawText3(title, static_cast<int>(fx + width / 2 - 0.75 * text_width(title)), fy + 4);
  int vy = static_cast<int>(4 + 1.5 * text_height("W"));
  for (const auto& line : lines) {
    if (vy > height - text_height(line)) break;  // lines that do not fit are dropped
    DrawText3(line, static_cast<int>(fx + width / 2 - 0.75 * text_width(line)), fy + vy);
    vy = static_cast<int>(vy + 1.5 * text_height(line));
  }
}
