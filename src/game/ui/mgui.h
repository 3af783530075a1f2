// The menu framework: pages of buttons and info boxes under one root, and the queue of message boxes.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform.h"
#include "shell/shared_media.h"

class MGUI;
class Menu;
class Button;
class MInfo;
using MenuPtr = std::shared_ptr<Menu>;
using ButtonPtr = std::shared_ptr<Button>;
using MInfoPtr = std::shared_ptr<MInfo>;

// Scale of menu text relative to the default font's metrics; button text is drawn at 1.3 times it.
constexpr float MGUIFACTOR = 2.0f;
// color_text (a button neither marked nor active) and color_textmarked (marked or active) are
// shared media: shell/shared_media.h.
// Drawn over a locked image box; loaded by the level catalogue.
extern Image level_lock_image;

// The one menu root: every page and the message boxes waiting to be confirmed.
class MGUI {
 public:
  std::vector<MenuPtr> MenuList;        // every page, in creation order
  Menu* activeMenu = nullptr;           // the page shown and taking input; none before the first update
  std::deque<std::string> waiting_messages;  // "title;body", oldest first

  static std::shared_ptr<MGUI> create();
  // One frame: the oldest message box while one waits (nothing else then), else the active page
  // unless only_messages is 1.
  void update(int only_messages);
  void addwMGUIMSG(const std::string& msg);
  // Draws one box; a left button held or a typed character confirms it (it is still drawn this frame).
  void drawMGUIMSG(const std::string& msg);
  MenuPtr addMenu(const std::string& label);
  // Shows `id` with its first button marked and none active.
  void switchMenu(Menu* id);
  // The title (before the first ";") and body (after it) of a message; without ";" both are the whole text.
  static void split_message(const std::string& msg, std::string& title, std::string& body);
  // A message body broken into lines no wider than `width` in the default font: at blanks, and inside a
  // word only where one word is wider than a line. A body that fits stays one line.
  static std::vector<std::string> wrap_message(const std::string& body, int width);
};

// One page: a title, a centred column of buttons and free-standing info boxes.
class Menu {
 public:
  std::vector<MInfoPtr> InfoList;
  std::vector<ButtonPtr> buttonList;  // top to bottom
  int size = 0;
  std::string label;  // the title; callers may change it at any time
  int label_y = 0;
  MGUI* gui = nullptr;
  Button* activeButton = nullptr;  // being activated this frame, or the text field being edited
  Button* markedButton = nullptr;
  int activeDir = 1;               // 1 forward (Return, right arrow, left click), 0 backward

  std::shared_ptr<class ButtonInput> addButtonInput(const std::string& label, const std::string& content);
  std::shared_ptr<class ButtonFunction> addButtonFunction(const std::string& label, std::function<void()> func_ptr);
  std::shared_ptr<class ButtonMenu> addButtonMenu(const std::string& label, Menu* men);
  std::shared_ptr<class ButtonValue> addButtonValue(const std::string& label, const std::vector<std::string>& values);
  // Appends the button and lays out the whole column again.
  void addButton(const ButtonPtr& id);
  MInfoPtr addImage(Image img, int x, int y, int width, int height);
  MInfoPtr addText(const std::string& title, const std::string& content, int x, int y, int width, int height);
  // One frame: title, keys, mouse, buttons, the active button's action with its sound, info boxes, then
  // every key hit not used is flushed.
  void update();
};

// A button of a page; the kinds differ only in what activating them does.
class Button {
 public:
  int x = 0, y = 0;           // centre of the caption, set by the layout
  int width = 0, height = 0;  // height is the mouse's hit band
  std::string label;
  std::string content;        // text of a field, current value of a value button; empty otherwise
  Menu* father_menu = nullptr;
  int invisible = 0;          // not drawn, not activated, not hit by the mouse; the keys can still mark it

  virtual ~Button() = default;
  virtual void update(int dir) = 0;
  virtual std::string getValue();
  // 0 normal, 1 marked, 2 active.
  virtual void draw(int active);
  virtual void deactivate();
  // The caption as drawn: label, ":" and content; a button other than a text field shows its bare
  // label while its content is empty.
  std::string shown_text() const;
};

// A text field: stays active while the player types, until Return.
class ButtonInput : public Button {
 public:
  void update(int dir) override;
};

class ButtonFunction : public Button {
 public:
  std::function<void()> func;
  void update(int dir) override;
};

class ButtonMenu : public Button {
 public:
  // The page to switch to. It hides the inherited text of the same name, which stays empty, so the
  // caption is drawn without a value.
  Menu* content = nullptr;
  void update(int dir) override;
};

// Cycles through its values, forward or backward.
class ButtonValue : public Button {
 public:
  std::vector<std::string> array;
  // Shown in place of the value at the same index of `array` (a level's proper name for its folder);
  // values without one show themselves.
  std::vector<std::string> captions;
  void update(int dir) override;
};

// An image or a framed text on a page; it jumps aside while the mouse is inside it.
class MInfo {
 public:
  int typ = 0;  // 0 image box, 1 text box
  Image image;
  std::string title;
  std::string content;  // "<br>" is a forced line break
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<std::string> lines;  // content wrapped by setLines
  int invisible = 0;
  int locked = 0;  // an image box draws the lock over its picture

  static MInfoPtr CreateImage(Image img, int x, int y, int width, int height);
  static MInfoPtr CreateText(const std::string& title, const std::string& content, int x, int y, int width,
                             int height);
  void changeImage(Image img);
  void changeText(const std::string& title, const std::string& content);
  void setLines();
  void draw();
  void DrawImg();
  void DrawRct();
  void DrawTxt();
  // Where the box is drawn this frame: (x, y), or beside itself while the mouse is inside it.
  void drawn_position(int& fx, int& fy) const;
};

// The menu root; made at program start.
extern std::shared_ptr<MGUI> m;
